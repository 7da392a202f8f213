// The Claude page (the local MCP server's switch, when Claude last helped, opening Claude Code,
// the start error) and the Appearance page.
#include "Core/Clock.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "MCP/LocalMCPServer.h"
#include "Model/ModelStores.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ServerAccess.h"
#include "Model/StartupController.h"
#include "Screenshots.h"
#include "SettingsRig.h"
#include "Views/Settings/AppearanceSettings.h"
#include "Views/Settings/ClaudeSettings.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Theme/RelativeTime.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// A model whose local MCP server runs on a free port.
void startServer(SettingsRig& rig)
{
    // Stored before the start because the server takes its port from the preferences.
    rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = freePort(); });
    rig->startupController().startMCP();
    // A failed check returns from this helper only. The test that called it is marked as failed
    // but runs on.
    QVERIFY(rig->stores().mcpServer());
}

// Reads the keychain afresh on each call and gives an empty string when no token is stored.
QString token(SettingsRig& rig)
{
    return rig.keychain->get(mcpTokenAccount()).value_or(QString());
}

// Reads what was written to disk, not the preferences in memory. A missing or unreadable file
// gives an empty object, so a looked-up key is empty and the comparison fails.
QJsonObject prefsFile(SettingsRig& rig)
{
    QFile file(QDir(rig->stores().supportDir()).filePath(QStringLiteral("prefs.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Covers two pages that share one pattern: a click on the page, settle() where queued work has to
// run, then checks on the model, the fakes and the page itself. Tests build their own rig; only
// the home is shared.
class TestClaudeAppearance : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void freshPreferences()
    {
        SettingsRig rig;
        rig.open(SettingsTab::claude);
        QVERIFY(rig.view<ClaudeSettings>().helpSwitch()->isOn());
        // isHidden tells whether the line itself was hidden, whatever the state of the window
        // around it.
        QVERIFY(rig.view<ClaudeSettings>().errorLine()->isHidden());
        // Changes the tab in the navigation state, without open(). view() dereferences its cast
        // unchecked, so the Appearance page has to be up before it is asked for; settle() sees to
        // that.
        rig->navigation().setSettingsTab(SettingsTab::appearance);
        rig.settle();
        QCOMPARE(rig.view<AppearanceSettings>().shown(), Appearance::dark);
        QCOMPARE(rig.view<AppearanceSettings>().segments().size(), 3);
        QCOMPARE(rig.view<AppearanceSettings>().segments().at(0)->text(), QStringLiteral("System"));
    }

    void theSwitchStopsAndStartsTheServer()
    {
        SettingsRig rig;
        startServer(rig);
        // Kept to show that the server comes back on the same port after it was switched off.
        const quint16 port = rig->preferences().prefs().mcpPort;
        QCOMPARE(mcpStatus(port, token(rig)), 200);
        rig.open(SettingsTab::claude);
        SwitchToggle* toggle = rig.view<ClaudeSettings>().helpSwitch();

        QTest::mouseClick(toggle, Qt::LeftButton);
        rig.settle();
        QVERIFY(!rig->stores().mcpServer());
        QVERIFY(!rig->preferences().prefs().mcpEnabled);
        QVERIFY(!toggle->isOn());
        // 0 means nothing answers on the port: the server has really closed, not just left the
        // model.
        QCOMPARE(mcpStatus(port, token(rig)), 0);

        QTest::mouseClick(toggle, Qt::LeftButton);
        rig.settle();
        QVERIFY(rig->stores().mcpServer());
        QVERIFY(rig->preferences().prefs().mcpEnabled);
        QCOMPARE(rig->stores().mcpServer()->port(), port);
        QCOMPARE(mcpStatus(port, token(rig)), 200);
        // Shows that the 200 above depends on the token: the same server refuses another one with
        // 401.
        QCOMPARE(mcpStatus(port, QStringLiteral("cvm_wrong")), 401);
    }

    void aFailedStartShowsItsErrorAndTheSwitchStaysOn()
    {
        SettingsRig rig;
        QTcpServer squatter;
        // Port 0 lets the system choose a free port. The squatter then holds it, so the MCP server
        // cannot open it.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        rig->preferences().updatePrefs([&](Prefs& prefs) {
            prefs.mcpPort = squatter.serverPort();
            // Starts switched off, so the first click below is the one that tries to start the
            // server.
            prefs.mcpEnabled = false;
        });
        rig.open(SettingsTab::claude);
        auto& page = rig.view<ClaudeSettings>();
        QTest::mouseClick(page.helpSwitch(), Qt::LeftButton);
        rig.settle();
        QVERIFY(!rig->stores().mcpServer());
        // The switch shows the user's choice, not whether the server runs, so it stays on after a
        // failed start.
        QVERIFY(page.helpSwitch()->isOn());
        QVERIFY(!page.errorLine()->isHidden());
        // Only the beginning is compared, since the text after the colon is the reason for the
        // failure.
        QVERIFY(page.errorLine()->text().startsWith(
            QStringLiteral("Couldn't open port ") + QString::number(squatter.serverPort()) + QStringLiteral(": ")));
        QCOMPARE(page.errorLine()->color(), Brand::bad());
        // Switching off keeps the error; only a start that works clears it.
        QTest::mouseClick(page.helpSwitch(), Qt::LeftButton);
        rig.settle();
        QVERIFY(!page.errorLine()->isHidden());
        // Frees the port. The clicks so far were on (failed) and off, so the next one turns the
        // server on, and this time it can start.
        squatter.close();
        QTest::mouseClick(page.helpSwitch(), Qt::LeftButton);
        rig.settle();
        QVERIFY(rig->stores().mcpServer());
        QVERIFY(page.errorLine()->isHidden());
    }

    void openClaudeRow()
    {
        SettingsRig rig;
        rig.posting->installed = true;
        rig.open(SettingsTab::claude);
        auto& page = rig.view<ClaudeSettings>();
        QCOMPARE(page.openRow()->note(), QStringLiteral("Everything is already set up for it."));
        // The row follows this change at once, without settle(), and the call's time equals the
        // clock's, hence "just now".
        rig->notices().setLastClaudeCall(ClaudeCall{ QStringLiteral("status"), rig->services().clock->now() });
        QCOMPARE(page.openRow()->note(), QStringLiteral("Last helped just now."));

        rig.advance(2min);
        // Going to another page and back makes the row work out its note again after the two
        // minutes. The view is fetched anew from here on, since the page reference taken above may
        // no longer be the one shown.
        rig->navigation().setSettingsTab(SettingsTab::account);
        rig->navigation().setSettingsTab(SettingsTab::claude);
        rig.settle();
        QCOMPARE(rig.view<ClaudeSettings>().openRow()->note(),
            QStringLiteral("Last helped ") + relative(rig->services().clock->now().addSecs(-120), *rig.clock) + u'.');
        // Guards the comparison above, which would also pass if both sides still said "just now".
        QVERIFY(rig.view<ClaudeSettings>().openRow()->note() != QStringLiteral("Last helped just now."));

        QTest::mouseClick(rig.view<ClaudeSettings>().openButton(), Qt::LeftButton);
        QCOMPARE(rig.assistant->opened.size(), 1);
        // The button opens Claude Code with no argument given.
        QCOMPARE(rig.assistant->opened.first(), std::nullopt);

        // No terminal would start: said, not passed over.
        rig.assistant->opens = false;
        QTest::mouseClick(rig.view<ClaudeSettings>().openButton(), Qt::LeftButton);
        QVERIFY(rig.toastIsError());
        QVERIFY(rig.toast().startsWith(QStringLiteral("Couldn't open Claude Code")));
    }

    // Without Claude Code the row does not claim all is set up: its button sets Claude up.
    void openClaudeRowWithoutClaudeCode()
    {
        SettingsRig rig;
        rig.posting->installed = false;
        rig.open(SettingsTab::claude);
        auto& page = rig.view<ClaudeSettings>();
        QCOMPARE(page.openRow()->note(),
            QStringLiteral("Claude isn't on this computer yet. Set Up Claude installs it and signs you in."));
        QCOMPARE(page.openButton()->text(), QStringLiteral("Set Up Claude"));
        QTest::mouseClick(page.openButton(), Qt::LeftButton);
        QVERIFY(rig.actions->calls.contains(QStringLiteral("setUpClaude")));
        // In this state the same button goes to the set-up action and must not try to open Claude
        // Code.
        QVERIFY(rig.assistant->opened.isEmpty());

        rig->posting().setClaudeInstalling(true);
        QCOMPARE(page.openRow()->note(), QStringLiteral("Installing Claude on this computer (about a minute)…"));
        QVERIFY(!page.openButton()->isEnabled());
        // Set before the installing flag drops, so that Claude is found when that change reaches
        // the page. The other way round the row would go back to offering set-up.
        rig.posting->installed = true;
        rig->posting().setClaudeInstalling(false);
        QCOMPARE(page.openRow()->note(), QStringLiteral("Everything is already set up for it."));
        QCOMPARE(page.openButton()->text(), QStringLiteral("Open"));
        QVERIFY(page.openButton()->isEnabled());
    }

    // The segment is also the number of the Appearance value. Dark has no row because a fresh rig
    // already shows it, so choosing it would change nothing.
    void choosingALookSavesItAndPutsItOn_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("stored");
        QTest::newRow("system") << 0 << "system";
        QTest::newRow("light") << 1 << "light";
    }

    void choosingALookSavesItAndPutsItOn()
    {
        QFETCH(int, segment);
        QFETCH(QString, stored);
        SettingsRig rig;
        rig.open(SettingsTab::appearance);
        QTest::mouseClick(rig.view<AppearanceSettings>().segments().at(segment), Qt::LeftButton);
        rig.settle();
        // Checked in the file itself, so this covers the saving and not only the model. The next
        // line covers the look being put on.
        QCOMPARE(prefsFile(rig).value(QStringLiteral("appearance")).toString(), stored);
        QCOMPARE(rig.desktop->appearances.last(), Appearance(segment));
        QCOMPARE(rig.view<AppearanceSettings>().shown(), Appearance(segment));
    }

    void aForcedLookStillSavesTheChoice()
    {
        SettingsRig rig;
        // This setting forces the dark look. The click must still store light, while the desktop
        // goes on being told dark.
        rig.settings->setValue(QStringLiteral("CVAppearance"), QStringLiteral("dark"));
        rig.open(SettingsTab::appearance);
        QTest::mouseClick(rig.view<AppearanceSettings>().segments().at(1), Qt::LeftButton);
        QCOMPARE(rig->preferences().prefs().appearance, Appearance::light);
        QCOMPARE(rig.desktop->appearances.last(), Appearance::dark);
    }

    void screenshots()
    {
        SettingsRig rig;
        // Both notices are put straight into the model, so the picture shows the error line and
        // the last call with no server involved.
        rig->notices().setMcpError(QStringLiteral("Couldn't open port 47821: The address is already in use"));
        rig->notices().setLastClaudeCall(ClaudeCall{ QStringLiteral("status"), rig->services().clock->now() });
        rig.open(SettingsTab::claude);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-claude"), theme()).saved);
        rig.open(SettingsTab::appearance);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-appearance"), theme()).saved);
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included below, after the
// class.
QTEST_MAIN(TestClaudeAppearance)
#include "tst_claudeappearance.moc"
