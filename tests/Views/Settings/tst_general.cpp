// The General page: the account and credits rows, and the three account fields that save
// themselves, sending only what the user changed.
#include "Core/Keychain.h"
#include "Keyring.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/NavigationState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewState.h"
#include "Screenshots.h"
#include "SettingsRig.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/SettingsRow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

using Field = GeneralSettings::Field;

QList<QJsonObject> patches(SettingsRig& rig)
{
    QList<QJsonObject> bodies;
    for (const FakeRequest& request : rig.requests("PATCH", QStringLiteral("api/settings")))
        bodies.append(QJsonDocument::fromJson(request.body).object());
    return bodies;
}

void type(SettingsRig& rig, QLineEdit* field, const QString& text)
{
    field->setFocus();
    for (const QChar c : text) {
        QTest::keyClick(field, c.toLatin1());
        rig.advance(200ms);
    }
}

} // namespace

class TestGeneral : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void openingSendsNothingAndFillsTheFields()
    {
        SettingsRig rig;
        rig.account->settings.insert(QStringLiteral("reddit_username"), QStringLiteral("sam_builds"));
        await(rig->reviewSync().refresh());
        rig.open(SettingsTab::account);
        auto& page = rig.view<GeneralSettings>();
        QCOMPARE(page.field(Field::senderName)->text(), QStringLiteral("Sam"));
        QCOMPARE(page.field(Field::mailing)->text(), QString());
        QCOMPARE(page.field(Field::redditUser)->text(), QStringLiteral("sam_builds"));
        QCOMPARE(page.field(Field::mailing)->placeholderText(), QStringLiteral("Address"));
        QCOMPARE(page.field(Field::redditUser)->placeholderText(), QStringLiteral("username"));
        QCOMPARE(page.field(Field::senderName)->width(), 220);
        rig.advance(5s);
        QVERIFY(patches(rig).isEmpty());
        QVERIFY(!page.savePending());
    }

    void typingSendsOneSaveOfWhatWasEdited()
    {
        SettingsRig rig;
        rig.open(SettingsTab::account);
        auto& page = rig.view<GeneralSettings>();
        QLineEdit* name = page.field(Field::senderName);
        name->clear();
        type(rig, name, QStringLiteral("Ann"));
        QVERIFY(patches(rig).isEmpty());
        rig.advance(699ms);
        QVERIFY(patches(rig).isEmpty());
        rig.advance(1ms);
        const QList<QJsonObject> sent = patches(rig);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("sender_name")).toString(), QStringLiteral("Ann"));
        // The address was never loaded and never touched: no empty value goes out for it.
        QVERIFY(!sent.first().contains(QStringLiteral("mailing_address")));
        QVERIFY(!sent.first().contains(QStringLiteral("reddit_username")));
        QCOMPARE(rig.toast(), QString());
        QCOMPARE(rig->review().settings()->sender_name, QStringLiteral("Ann"));
    }

    void clearingAFieldSendsItEmpty()
    {
        SettingsRig rig;
        rig.open(SettingsTab::account);
        QLineEdit* name = rig.view<GeneralSettings>().field(Field::senderName);
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        rig.advance(900ms);
        QCOMPARE(patches(rig).size(), 1);
        QCOMPARE(patches(rig).first().value(QStringLiteral("sender_name")), QJsonValue(QString()));
    }

    void returnSavesAtOnceAndSaysSo()
    {
        SettingsRig rig;
        rig.open(SettingsTab::account);
        QLineEdit* reddit = rig.view<GeneralSettings>().field(Field::redditUser);
        type(rig, reddit, QStringLiteral("ab"));
        QTest::keyClick(reddit, Qt::Key_Return);
        rig.settle();
        QCOMPARE(patches(rig).size(), 1);
        QCOMPARE(patches(rig).first().value(QStringLiteral("reddit_username")).toString(), QStringLiteral("ab"));
        QCOMPARE(rig.toast(), QStringLiteral("Saved."));
        QVERIFY(!rig.toastIsError());
        // The quiet save armed by the typing still follows, with the same values.
        rig.advance(900ms);
        QCOMPARE(patches(rig).size(), 2);
        QCOMPARE(patches(rig).last(), patches(rig).first());
    }

    void aFailedSaveSaysSoQuietOrNot()
    {
        SettingsRig rig;
        rig.web->script("PATCH", QStringLiteral("api/settings"), FakeAnswer::json("{\"error\":\"down\"}", 500));
        rig.open(SettingsTab::account);
        QLineEdit* name = rig.view<GeneralSettings>().field(Field::senderName);
        type(rig, name, QStringLiteral("x"));
        rig.advance(900ms);
        QCOMPARE(rig.toast(), QStringLiteral("Couldn't save."));
        QVERIFY(rig.toastIsError());
        QCOMPARE(name->text(), QStringLiteral("Samx"));
        QCOMPARE(rig->review().settings()->sender_name, QStringLiteral("Sam"));
    }

    void fieldsWaitForTheAccountSettings()
    {
        SettingsRig rig(false);
        rig.open(SettingsTab::account);
        auto& page = rig.view<GeneralSettings>();
        for (const Field field : { Field::senderName, Field::mailing, Field::redditUser })
            QVERIFY(!page.field(field)->isEnabled());
        QCOMPARE(page.accountRow()->title(), QStringLiteral("Not signed in"));

        rig.signInAndRefresh();
        rig.settle();
        QVERIFY(page.field(Field::senderName)->isEnabled());
        QCOMPARE(page.field(Field::senderName)->text(), QStringLiteral("Sam"));
        QCOMPARE(page.accountRow()->title(), QStringLiteral("sam@example.com"));
        rig.advance(5s);
        QVERIFY(patches(rig).isEmpty());
    }

    void leavingThePageKeepsWhatWasTyped()
    {
        SettingsRig rig;
        rig.open(SettingsTab::account);
        type(rig, rig.view<GeneralSettings>().field(Field::mailing), QStringLiteral("1 Road"));
        rig->navigation().setSettingsTab(SettingsTab::claude);
        rig.settle();
        QVERIFY(QTest::qWaitFor([&] { return patches(rig).size() == 1; }));
        QCOMPARE(patches(rig).first().value(QStringLiteral("mailing_address")).toString(), QStringLiteral("1 Road"));
        rig.advance(2s);
        QCOMPARE(patches(rig).size(), 1);
    }

    void aSaveThatFailsAfterThePageWentIsStillSaid()
    {
        SettingsRig rig;
        rig.web->script("PATCH", QStringLiteral("api/settings"), FakeAnswer::json("{\"error\":\"down\"}", 500));
        rig.open(SettingsTab::account);
        QPointer<GeneralSettings> page = &rig.view<GeneralSettings>();
        type(rig, page->field(Field::mailing), QStringLiteral("1 Road"));
        rig->navigation().setSettingsTab(SettingsTab::claude);
        rig.settle();
        QVERIFY(!page);
        QVERIFY(QTest::qWaitFor([&] { return !rig.toast().isEmpty(); }));
        QCOMPARE(rig.toast(), QStringLiteral("Couldn't save."));
        QVERIFY(rig.toastIsError());
    }

    void creditsRow_data()
    {
        QTest::addColumn<QJsonValue>("balance");
        QTest::addColumn<QString>("title");
        QTest::newRow("fraction dropped") << QJsonValue(12.9) << "12 credits";
        QTest::newRow("one") << QJsonValue(1) << "1 credits";
        QTest::newRow("zero") << QJsonValue(0) << "0 credits";
        QTest::newRow("none") << QJsonValue() << "Credits";
    }

    void creditsRow()
    {
        QFETCH(QJsonValue, balance);
        QFETCH(QString, title);
        SettingsRig rig;
        if (balance.isNull())
            rig.account->credits.remove(QStringLiteral("balance"));
        else
            rig.account->credits.insert(QStringLiteral("balance"), balance);
        await(rig->reviewSync().refresh());
        rig.open(SettingsTab::account);
        auto& page = rig.view<GeneralSettings>();
        QCOMPARE(page.creditsRow()->title(), title);
        QCOMPARE(
            page.creditsRow()->note(), QStringLiteral("Finding people uses credits. Posting from this app is free."));
    }

    // The account row names where the account lives: the service's domain, or, for a service on a
    // bare address (the demo's), that address, never a number as if it were a site.
    void accountRowNamesTheService_data()
    {
        QTest::addColumn<QString>("staging");
        QTest::addColumn<QString>("note");
        QTest::newRow("domain") << "https://staging.corvane.app/"
                                << "Same account, products and credits as staging.corvane.app.";
        QTest::newRow("address") << "http://127.0.0.1:8807/"
                                 << "Same account, products and credits as the web service at 127.0.0.1:8807.";
        QTest::newRow("localhost") << "http://localhost:8807/"
                                   << "Same account, products and credits as the web service at localhost:8807.";
    }
    void accountRowNamesTheService()
    {
        QFETCH(QString, staging);
        QFETCH(QString, note);
        SettingsRig rig(true, [&staging](SettingsRig& rig) { rig.services.servers.staging = QUrl(staging); });
        rig->preferences().setServerOverride(ServerEnv::staging);
        rig.open(SettingsTab::account);
        QCOMPARE(rig.view<GeneralSettings>().accountRow()->note(), note);
    }

    void buyCreditsOpensThePricingPageOfTheServerInForce()
    {
        // Staging is told apart by a path of its own; nothing is fetched from it.
        QString staging;
        SettingsRig rig(true, [&staging](SettingsRig& rig) {
            staging = rig.web->base().toString(QUrl::StripTrailingSlash) + QStringLiteral("/stage/");
            rig.services.servers.staging = QUrl(staging);
        });
        rig->preferences().setServerOverride(ServerEnv::staging);
        rig.open(SettingsTab::account);
        QTest::mouseClick(rig.view<GeneralSettings>().buyCreditsButton(), Qt::LeftButton);
        QCOMPARE(rig.desktop->opened.size(), 1);
        QCOMPARE(rig.desktop->opened.first().toString(), staging + QStringLiteral("#pricing"));
    }

    void signOutActsAtOnce()
    {
        SettingsRig rig;
        rig.open(SettingsTab::account);
        QTest::mouseClick(rig.view<GeneralSettings>().signOutButton(), Qt::LeftButton);
        QCOMPARE(rig->account().apiKey(), std::nullopt);
        QCOMPARE(rig.view<GeneralSettings>().accountRow()->title(), QStringLiteral("Not signed in"));
    }

    // A key the Secret Service did not keep is gone at the next launch: the user hears so at
    // once, and only then.
    void aSignInTheKeyringDidNotKeepIsSaid_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("kept") << false;
        QTest::newRow("keyring locked") << true;
    }

    void aSignInTheKeyringDidNotKeepIsSaid()
    {
        QFETCH(bool, locked);
        SettingsRig rig(false);
        if (locked)
            QVERIFY(lockKeyring());
        await(rig->accountController().signInWithPassword(
            QStringLiteral("sam@example.com"), QStringLiteral("pw"), false, true));
        QVERIFY(await(rig.keychain->flush()) != locked);
        rig.settle();
        if (locked)
            QVERIFY(unlockKeyring());
        QCOMPARE(rig->account().apiKey(), std::optional<QString>(QStringLiteral("key-1")));
        if (locked) {
            QVERIFY(rig.toastIsError());
            QVERIFY(rig.toast().startsWith(QStringLiteral("Signed in for now only")));
        } else {
            QVERIFY(!rig.toast().startsWith(QStringLiteral("Signed in for now only")));
        }
    }

    void screenshots()
    {
        SettingsRig rig;
        rig.open(SettingsTab::account);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-general"), theme()).saved);
    }
};

QTEST_MAIN(TestGeneral)
#include "tst_general.moc"
