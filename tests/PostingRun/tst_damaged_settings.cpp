// A damaged settings file that may have lost the profile to open or the practice-mode switch: the
// user hears of it on the screen the launch shows, the sign-in screen included, with a count of
// what was damaged; and with the practice mode unknown nothing goes to a real site until the user
// has chosen the mode again.
#include "Core/Settings.h"
#include "Model/AccountController.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/SettingsController.h"
#include "PostingRig.h"
#include "Screenshots.h"
#include "Views/Settings/AdvancedSettings.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Shell/Shell.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/Banners.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString practiceUnknown = QStringLiteral("Corvane couldn't read whether practice mode should be on, so it posts "
                                               "nothing to real sites until you choose again in Settings › "
                                               "Advanced › Practice mode.");
const QString profileUnknown = QStringLiteral("The name of the profile Corvane should open may have been in what was "
                                              "lost, so it opened its main profile.");

QString settingsPath(PostingRig& rig)
{
    return rig.dir.filePath(QStringLiteral("config/settings.ini"));
}

// Reads the settings file afresh, as a launch does.
void openSettings(PostingRig& rig)
{
    rig.settings = std::make_shared<Settings>(settingsPath(rig), rig.storeWatch);
    rig.services.settings = rig.settings;
}

// The settings file holds `bytes` at the next launch; the update check still asks the fake.
void damageSettings(PostingRig& rig, const QByteArray& bytes)
{
    QFile file(settingsPath(rig));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    openSettings(rig);
    rig.settings->setValue(QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("update.json"));
}

QString asideOf(const QString& path)
{
    const QFileInfo info(path);
    const QStringList found = info.absoluteDir().entryList({ info.fileName() + QStringLiteral(".unreadable-*") });
    return found.size() == 1 ? QDir::toNativeSeparators(info.absoluteDir().filePath(found.first())) : QString();
}

QString send(PostingRig& rig)
{
    return rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
}

} // namespace

class TestDamagedSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void theScreenShownTellsWhatWasLost_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("practice");
        const QByteArray eight("[General]\ncv.install-id=abc\ncv.last-version=1.4.0\nCVTutorialDockClosed=true\n"
                               "email-production=sam@example.com\nCVDarkDefault1313=true\nCVPostingTerms=2026-12-06\n"
                               "CVBrain=claude\nCVDriver=embedded\n");
        // Which lines the junk took the place of is not known: the profile and the practice switch
        // may have been among them.
        QTest::newRow("three junk lines") << eight + "junk one\n\x01\x02\xff junk two\njunk three\n"
                                          << "Your settings had 3 damaged entries; Corvane kept the other 8 and a "
                                             "copy of the whole file at "
                                          << true << true;
        QTest::newRow("practice mode unreadable beside a line not UTF-8")
            << QByteArray("[General]\nCVTestMode=banana\nemail-production=sam\xff@example.com\ncv.install-id=abc\n")
            << "Your settings had 1 damaged entry; Corvane kept the other 2 and a copy of the whole file at " << false
            << true;
        QTest::newRow("the profile's name not UTF-8")
            << QByteArray("[General]\nCVProfile=w\xffork\ncv.install-id=abc\nCVTestMode=false\n")
            << "Your settings had 1 damaged entry; Corvane kept the other 2 and a copy of the whole file at " << true
            << false;
        // No copy writes an empty file: one that is lost whatever it held.
        QTest::newRow("an empty file") << QByteArray()
                                       << "Your settings couldn't be read, so Corvane started afresh and kept the old "
                                          "file at "
                                       << true << true;
    }
    void theScreenShownTellsWhatWasLost()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, damage);
        QFETCH(bool, profile);
        QFETCH(bool, practice);
        PostingRig rig;
        damageSettings(rig, bytes);
        rig.make();
        rig->updatePrefs([](Prefs& prefs) { prefs.mcpPort = 0; });
        Shell shell(rig.model(), Screens::built(), [] {});
        shell.launch();
        QTRY_VERIFY_WITH_TIMEOUT(rig.sleeper->waitingFor(std::chrono::seconds(300)), 20000);

        const QString told = rig->notices().storeNotice().value_or(QString());
        QVERIFY2(told.startsWith(damage + asideOf(settingsPath(rig)) + u'.'), qPrintable(told));
        QCOMPARE(told.contains(profileUnknown), profile);
        QCOMPARE(told.contains(practiceUnknown), practice);
        // Signed out: the sign-in screen is what shows, and the notice is on it.
        QCOMPARE(shell.window().root(), MainWindow::Root::onboarding);
        QVERIFY(shell.window().rootWidget()->isVisible());
        StoreBanner* banner = shell.window().storeBanner();
        QVERIFY(banner);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->textLabel()->text(), told);
        Theme theme(nullptr);
        QVERIFY(screenshot(shell.window(), QStringLiteral("damaged-settings-") + QTest::currentDataTag(), theme).saved);
    }

    // Whether the line that could not be read stays in the file (a value that is no yes or no) or
    // goes with the next save (a value that is not UTF-8): the mark kept beside it holds either way.
    void practiceModeUnknownPostsNothingRealUntilChosen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("lineStays");
        QTest::newRow("the line stays") << QByteArray(
            "[General]\nCVTestMode=banana\nemail-production=sam\xff@example.com\n")
                                        << true;
        QTest::newRow("the line goes") << QByteArray("[General]\nCVTestMode=tr\xffue\ncv.install-id=abc\n") << false;
    }
    void practiceModeUnknownPostsNothingRealUntilChosen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, lineStays);
        PostingRig rig;
        damageSettings(rig, bytes);
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        QCOMPARE(send(rig), practiceUnknown);
        QCOMPARE(rig->notices().toast(), practiceUnknown);
        QVERIFY(!rig.state().isSending());

        // A relaunch has not chosen either.
        QFile file(settingsPath(rig));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().contains("CVTestMode="), lineStays);
        file.close();
        openSettings(rig);
        rig.relaunch();
        await(rig->reviewSync().refresh());
        QCOMPARE(send(rig), practiceUnknown);
        QVERIFY(rig->notices().storeNotice().value_or(QString()).contains(practiceUnknown));

        // The Advanced page offers the choice itself: one press chooses real posting, with the
        // account and its replies as they are.
        {
            Theme theme(nullptr);
            AdvancedSettings page(
                rig->preferences(), rig->services(), rig->accountController(), rig->settingsController());
            page.show();
            QVERIFY(!page.practiceSwitch()->isVisible());
            QVERIFY(page.choosePracticeButton()->isVisible());
            QCOMPARE(page.practiceRow()->note(),
                QStringLiteral(
                    "Corvane couldn't read whether this was on, so nothing goes to real sites until you choose."));
            QVERIFY(screenshot(page, QStringLiteral("practice-mode-choice"), theme).saved);
            QTest::mouseClick(page.choosePostForRealButton(), Qt::LeftButton);
            QVERIFY(!rig->prefs().testMode);
            QVERIFY(rig->reviewQuery().lead(QStringLiteral("a")));
            QVERIFY(!page.choosePostForRealButton()->isVisible());
            QVERIFY(page.practiceSwitch()->isVisible());
            QVERIFY(!page.practiceSwitch()->isOn());
        }
        QVERIFY(rig.settle());
        QVERIFY(!rig->notices().storeNotice().value_or(QString()).contains(practiceUnknown));
        openSettings(rig);
        rig.relaunch();
        await(rig->reviewSync().refresh());
        QVERIFY(!rig->notices().storeNotice().value_or(QString()).contains(practiceUnknown));
        QVERIFY(send(rig).startsWith(u"Started sending 1"));
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 1);
        QVERIFY(!rig->prefs().testMode);
    }
};

QTEST_MAIN(TestDamagedSettings)
#include "tst_damaged_settings.moc"
