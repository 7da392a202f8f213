// With no Secret Service to keep them, secrets are never reported saved: the Claude code is
// refused with its own message, and a copied MCP token is said to last only this run.
#include "Core/Clock.h"
#include "Core/Keychain.h"
#include "Model/NoticeState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ServerAccess.h"
#include "Model/StartupController.h"
#include "SettingsRig.h"
#include "Views/Settings/AdvancedSettings.h"
#include "Views/Settings/PostingSettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestNoSecrets : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void aCodeTheSecretServiceRefusedIsNotCalledSaved()
    {
        SettingsRig rig;
        rig->preferences().updatePrefs([&](Prefs& prefs) { prefs.signedInCheckedAt = rig->services().clock->now(); });
        rig.posting->installed = true;
        rig.open(SettingsTab::posting);
        auto& page = rig.view<PostingSettings>();
        page.codeField()->setFocus();
        QTest::keyClicks(page.codeField(), QString(30, u'c'));
        QTest::mouseClick(page.codeSave(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !rig.toast().isEmpty(); }));
        QVERIFY(rig.toastIsError());
        QVERIFY(rig.toast() != QStringLiteral("Saved. Claude stays signed in for posting."));
        QVERIFY(rig.toast().startsWith(QStringLiteral("Couldn't save the code")));
        QVERIFY(!page.codeSaved());
        QCOMPARE(page.codeField()->text(), QString(30, u'c'));
        QCOMPARE(rig.keychain->get(QStringLiteral("claude-long-code")), std::nullopt);
    }

    // A code the Secret Service held when Corvane started, and that it then refuses to delete,
    // would be back at the next launch: the page says so and keeps Remove to try again.
    void aRemovalTheSecretServiceRefusedIsNotCalledDone()
    {
        SettingsRig rig;
        rig->preferences().updatePrefs([&](Prefs& prefs) { prefs.signedInCheckedAt = rig->services().clock->now(); });
        rig.posting->installed = true;
        rig.keychain->set(QStringLiteral("sk-ant-") + QString(20, u'c'), QStringLiteral("claude-long-code"));
        rig.open(SettingsTab::posting);
        auto& page = rig.view<PostingSettings>();
        QVERIFY(page.codeSaved());
        rig->notices().setToast(std::nullopt);
        QTest::mouseClick(page.codeRemove(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !rig.toast().isEmpty(); }));
        QVERIFY(rig.toastIsError());
        QVERIFY(rig.toast().startsWith(QStringLiteral("Couldn't remove the code")));
        QVERIFY(page.codeSaved());
        QVERIFY(!page.codeRemove()->isHidden());
        QVERIFY(page.codeRemove()->isEnabled());
    }

    void aTokenTheSecretServiceRefusedIsReported()
    {
        SettingsRig rig;
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = freePort(); });
        rig.open(SettingsTab::advanced);
        QTest::mouseClick(rig.view<AdvancedSettings>().copyButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig.view<AdvancedSettings>().copied(); }));
        const std::optional<QString> token = rig.keychain->get(mcpTokenAccount());
        QVERIFY(token);
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(*token + u'"'));
        QVERIFY(rig.toastIsError());
        QVERIFY(rig.toast().contains(QStringLiteral("works until Corvane quits")));
        // For this run the line still works: the server answers to the same token.
        rig->startupController().startMCP();
        QCOMPARE(mcpStatus(rig->preferences().prefs().mcpPort, *token), 200);
    }
};

QTEST_MAIN(TestNoSecrets)
#include "tst_nosecrets.moc"
