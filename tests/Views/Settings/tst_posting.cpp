// The Posting page: its rows and when they show, the browser it posts from, the access rows, the
// three switches, the sites with their sign-in states, and the Claude and backup-brain rows.
#include "Core/Keychain.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/StartupController.h"
#include "NoTerminalSetUp.h"
#include "Platform/PortListener.h"
#include "Platform/XdgAutostart.h"
#include "PrivateKeyring.h"
#include "RunningBrowser.h"
#include "Screenshots.h"
#include "SettingsRig.h"
#include "Views/Settings/BlockedSiteRow.h"
#include "Views/Settings/ClaudeSettings.h"
#include "Views/Settings/PostingSettings.h"
#include "Views/Settings/SettingsPage.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSpot.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QString codeAccount = QStringLiteral("claude-long-code");

PostingSettings& posting(SettingsRig& rig)
{
    return rig.view<PostingSettings>();
}

QString note(SettingsRig& rig, const QString& title)
{
    return posting(rig).row(title)->note().value_or(QString());
}

// Everything checked a minute ago, so showing the page starts no check.
void freshCheck(SettingsRig& rig, QMap<QString, QString> states = {})
{
    rig->updatePrefs([&](Prefs& prefs) {
        prefs.signedIn = states;
        prefs.signedInCheckedAt = rig->now().addSecs(-60);
    });
}

// Pastes the code into the field.
void typeCode(SettingsRig& rig, const QString& code)
{
    QLineEdit* field = posting(rig).codeField();
    field->setFocus();
    field->insert(code);
}

} // namespace

class TestPosting : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void rowsInOrderAndWhenTheyShow_data()
    {
        QTest::addColumn<bool>("permissions");
        QTest::addColumn<bool>("claude");
        QTest::addColumn<bool>("runner");
        QTest::addColumn<QStringList>("rows");
        const QString from = QStringLiteral("Post from"), access = QStringLiteral("Click and type in your browser"),
                      shots = QStringLiteral("Proof screenshots (optional)"),
                      claude = QStringLiteral("Claude posts for me"), keep = QStringLiteral("Keep Claude signed in"),
                      brain = QStringLiteral("Backup brain on this computer"),
                      autoPost = QStringLiteral("Post automatically"), login = QStringLiteral("Open at login"),
                      pause = QStringLiteral("Pause posting");
        QTest::newRow("everything") << true << true << true
                                    << QStringList{ from, access, shots, claude, keep, brain, autoPost, login, pause };
        QTest::newRow("no access rows, no claude, no runner")
            << false << false << false << QStringList{ from, claude, autoPost, login, pause };
    }

    void rowsInOrderAndWhenTheyShow()
    {
        QFETCH(bool, permissions);
        QFETCH(bool, claude);
        QFETCH(bool, runner);
        QFETCH(QStringList, rows);
        SettingsRig rig;
        freshCheck(rig);
        rig.actions->showsPermissions = permissions;
        rig.actions->brain.runnerFound = runner;
        rig.posting->installed = claude;
        rig.open(SettingsTab::posting);
        QCOMPARE(posting(rig).shownRowTitles(), rows);
        QVERIFY(!posting(rig).row(QStringLiteral("Pause posting"))->hasDivider());
        QVERIFY(posting(rig).row(QStringLiteral("Open at login"))->hasDivider());
        QCOMPARE(note(rig, QStringLiteral("Claude posts for me")),
            claude ? QStringLiteral("Claude looks at the screen and posts, free on your Claude plan.")
                   : QStringLiteral("Claude isn't on this computer yet. Set Up Claude installs it and signs you in."));
        QCOMPARE(posting(rig).setUpClaude()->isHidden(), claude);
        // The switch shows the choice whether Claude is on this computer or not.
        QVERIFY(rig->prefs().useClaude);
        SwitchToggle* useClaude = posting(rig).switchOf(QStringLiteral("Claude posts for me"));
        QVERIFY(useClaude->isOn());
        QVERIFY(useClaude->isEnabled());
    }

    // Without Claude Code the switch still sets the choice, and only the choice: nothing is
    // installed or sent, Set Up Claude stays beside it, and the code row waits for the program.
    void theClaudeSwitchWorksWhileClaudeIsMissing()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.open(SettingsTab::posting);
        SwitchToggle* useClaude = posting(rig).switchOf(QStringLiteral("Claude posts for me"));
        const QString keep = QStringLiteral("Keep Claude signed in");
        for (const bool on : { false, true }) {
            Prefs expected = rig->prefs();
            expected.useClaude = on;
            QTest::mouseClick(useClaude, Qt::LeftButton);
            QCOMPARE(rig->prefs(), expected);
            QCOMPARE(useClaude->isOn(), on);
            QVERIFY(!posting(rig).setUpClaude()->isHidden());
            QVERIFY(!posting(rig).shownRowTitles().contains(keep));
        }
        rig.settle();
        QVERIFY(!rig.actions->calls.contains(QStringLiteral("setUpClaude")));
        QVERIFY(rig.actions->sends.isEmpty());
        QVERIFY(rig.posting->sends.isEmpty());
        QVERIFY(!rig->posting().claudeInstalling());
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-posting-claude-missing-on"), theme()).saved);
        QTest::mouseClick(useClaude, Qt::LeftButton);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-posting-claude-missing-off"), theme()).saved);
    }

    // With no terminal program to finish a failed install in, the command to run by hand takes the
    // place of the "Installing…" toast, from either page's Set Up Claude, and again when pressed
    // while the command still shows.
    void setUpWithoutATerminal_data()
    {
        QTest::addColumn<SettingsTab>("tab");
        QTest::newRow("Posting") << SettingsTab::posting;
        QTest::newRow("Claude") << SettingsTab::claude;
    }

    void setUpWithoutATerminal()
    {
        QFETCH(SettingsTab, tab);
        SettingsRig rig(
            true, [](SettingsRig& rig) { rig.joinPosting(std::make_shared<NoTerminalSetUp>(rig, rig.actions)); });
        freshCheck(rig);
        rig.open(tab);
        QPushButton* setUp
            = tab == SettingsTab::posting ? posting(rig).setUpClaude() : rig.view<ClaudeSettings>().openButton();
        QCOMPARE(setUp->text(), QStringLiteral("Set Up Claude"));
        for (int press = 0; press < 2; ++press) {
            QTest::mouseClick(setUp, Qt::LeftButton);
            QCOMPARE(rig.toast(), QStringLiteral("Installing Claude on this computer. It takes about a minute."));
            QTRY_VERIFY_WITH_TIMEOUT(!rig->posting().claudeInstalling(), 10000);
            QVERIFY(rig->posting().handCommand().has_value());
            QVERIFY(rig->posting().handCommand()->text.startsWith(
                QStringLiteral("Claude didn't install by itself, and Corvane found no terminal program")));
            QCOMPARE(rig->notices().toast(), std::nullopt);
        }
        QVERIFY(rig.desktop->started.isEmpty());
    }

    void accessRowFollowsThePermission()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.actions->accessAllowed = false;
        rig.open(SettingsTab::posting);
        const QString access = QStringLiteral("Click and type in your browser");
        QVERIFY(note(rig, access).startsWith(QStringLiteral("Not allowed yet, so nothing can be posted.")));
        QVERIFY(!posting(rig).accessTurnOn()->isHidden());
        QTest::mouseClick(posting(rig).accessTurnOn(), Qt::LeftButton);
        QVERIFY(rig.actions->calls.contains(QStringLiteral("allowBrowserAccess")));

        // Granted elsewhere: the page sees it within two seconds.
        rig.actions->accessAllowed = true;
        rig.advance(1999ms);
        QVERIFY(!posting(rig).accessTurnOn()->isHidden());
        rig.advance(1ms);
        QCOMPARE(note(rig, access), QStringLiteral("Allowed. Corvane can post the replies you approve."));
        QVERIFY(posting(rig).accessTurnOn()->isHidden());
        QCOMPARE(note(rig, QStringLiteral("Proof screenshots (optional)")),
            QStringLiteral("Allowed. A screenshot of each reply Corvane posts is saved under Sent."));
    }

    // An everyday browser can be clicked and typed in only while it is the browser answering on
    // the driver's debugging port: the row says so for the browser chosen, and Turn On starts it
    // that way; the separate window is always the driver's own.
    void accessRowTellsWhetherTheEverydayBrowserRuns()
    {
        QTemporaryDir bin;
        QFile program(bin.filePath(QStringLiteral("chromium")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        qputenv("CUA_DRIVER_BROWSER_PORT", "9");
        SettingsRig rig;
        freshCheck(rig);
        rig->updatePrefs([](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Chromium")); });
        rig.open(SettingsTab::posting);
        const QString access = QStringLiteral("Click and type in your browser");
        QTRY_VERIFY(posting(rig).everydayAnswers().has_value());
        QCOMPARE(note(rig, access),
            QStringLiteral("Chromium isn't running for Corvane, so nothing can be posted from it. Press Turn On: "
                           "Corvane opens Chromium with remote debugging on a profile of its own, where you sign in "
                           "to the sites once."));
        QVERIFY(!posting(rig).accessTurnOn()->isHidden());
        test::screenshot(rig.window(), QStringLiteral("settings-posting-everyday-not-running"), theme());

        QTest::mouseClick(posting(rig).accessTurnOn(), Qt::LeftButton);
        QCOMPARE(rig.desktop->started.size(), 1);
        QCOMPARE(rig.desktop->started.first().first, bin.filePath(QStringLiteral("chromium")));
        QVERIFY(rig.desktop->started.first().second.contains(QStringLiteral("--remote-debugging-port=9")));
        QVERIFY(!rig.actions->calls.contains(QStringLiteral("allowBrowserAccess")));
        // A browser that never answers (here: the stand-in program does nothing) is said not to.
        for (int step = 0; step < 8; ++step) {
            rig.advance(PostingSettings::permissionInterval);
            QTest::qWait(20);
        }
        QCOMPARE(rig.toast(),
            QStringLiteral(
                "Chromium didn't answer for Corvane, so it may not have started. Try again; if it still doesn't, quit "
                "Chromium first."));
        QVERIFY(rig.toastIsError());
        // Started again, it answers a moment later, and the row says so.
        QTest::mouseClick(posting(rig).accessTurnOn(), Qt::LeftButton);
        const PortListener::Walks walksBefore = PortListener::walks();
        const RunningBrowser running(QStringLiteral(FAKE_BROWSER_PATH), QStringLiteral("chromium"));
        QVERIFY(running.answering());
        running.useAsDebuggingPort();
        for (int step = 0; step < 20 && !posting(rig).everydayAnswers().value_or(false); ++step) {
            rig.advance(500ms);
            QTest::qWait(50);
        }
        QCOMPARE(note(rig, access), QStringLiteral("Allowed. Corvane can post the replies you approve."));
        QVERIFY(posting(rig).accessTurnOn()->isHidden());
        // The page looks every two seconds; which program holds the port is looked for through every
        // process once, off the window's thread, and not again while the same browser answers.
        for (int tick = 0; tick < 5; ++tick) {
            rig.advance(PostingSettings::permissionInterval);
            QTest::qWait(20);
        }
        QTRY_COMPARE(PortListener::walks().total, walksBefore.total + 1);
        QCOMPARE(PortListener::walks().onMainThread, walksBefore.onMainThread);

        // Another everyday browser chosen while Chromium answers: not that one.
        rig->updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Brave Browser")); });
        rig.advance(PostingSettings::permissionInterval);
        QTRY_COMPARE(posting(rig).everydayAnswers(), std::optional(false));
        QVERIFY(note(rig, access).startsWith(QStringLiteral("Brave isn't running for Corvane")));
        // The separate window is the driver's own.
        rig->updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane")); });
        rig.advance(PostingSettings::permissionInterval);
        QTRY_COMPARE(note(rig, access), QStringLiteral("Allowed. Corvane can post the replies you approve."));
        qputenv("PATH", path);
        qunsetenv("CUA_DRIVER_BROWSER_PORT");
    }

    void postFromPicker()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig->updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Brave Browser")); });
        rig.actions->checkHold = std::make_shared<CancellationToken>();
        rig.open(SettingsTab::posting);
        QCOMPARE(note(rig, QStringLiteral("Post from")),
            QStringLiteral("One new tab in your browser, closed when it's done. Your other tabs are never touched."));
        QCOMPARE(posting(rig).browserPicker()->text(), QStringLiteral("Brave"));

        QMenu* menu = posting(rig).browserPicker()->menu();
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> items = menu->actions();
        QVERIFY(items.size() >= 2);
        QVERIFY(items.at(items.size() - 2)->isSeparator());
        QAction* separate = items.last();
        QCOMPARE(separate->text(), QStringLiteral("A separate window"));
        QVERIFY(!separate->isChecked());
        for (QAction* item : items)
            QVERIFY(item->isSeparator() || !item->text().contains(QStringLiteral("Browser")));

        separate->trigger();
        rig.settle();
        QCOMPARE(rig->prefs().browser, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        QVERIFY(rig->prefs().browserChosen);
        QCOMPARE(rig.actions->calls.count(QStringLiteral("checkSignIns")), 1);
        QCOMPARE(note(rig, QStringLiteral("Post from")), QStringLiteral("A separate browser window just for Corvane."));
        // Picked again while that check runs: stored, and no second check.
        separate->trigger();
        rig.settle();
        QCOMPARE(rig.actions->calls.count(QStringLiteral("checkSignIns")), 1);
        rig.actions->checkHold->cancel();
        rig.settle();
        QVERIFY(!posting(rig).checking());
    }

    // The picker's chevron stands apart from its title, centred beside it.
    void postFromPickerKeepsItsChevronApart()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.open(SettingsTab::posting);
        QToolButton* picker = posting(rig).browserPicker();
        QCOMPARE(picker->text(), QStringLiteral("A separate window"));
        const QImage image = picker->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        const auto inked = [&](int x, int y) { return contrast(image.pixelColor(x, y), background) > 1.2; };
        const auto inkedColumn = [&](int x) {
            for (int y = 0; y < image.height(); ++y)
                if (inked(x, y))
                    return true;
            return false;
        };
        // The chevron is the last run of inked columns; clear columns part it from the title.
        int right = image.width() - 1;
        while (right > 0 && !inkedColumn(right))
            --right;
        int left = right;
        while (left > 0 && inkedColumn(left - 1))
            --left;
        int gap = 0;
        while (left - gap - 1 >= 0 && !inkedColumn(left - gap - 1))
            ++gap;
        QVERIFY2(gap >= 4, qPrintable(QStringLiteral("%1 clear columns").arg(gap)));
        int top = image.height(), bottom = -1;
        for (int x = left; x <= right; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (inked(x, y))
                    std::tie(top, bottom) = std::pair(std::min(top, y), std::max(bottom, y));
        QVERIFY2(std::abs((top + bottom) - image.height()) <= 3,
            qPrintable(QStringLiteral("chevron from %1 to %2 of %3").arg(top).arg(bottom).arg(image.height())));
    }

    void switchesCallTheModel()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.open(SettingsTab::posting);
        QTest::mouseClick(posting(rig).switchOf(QStringLiteral("Post automatically")), Qt::LeftButton);
        QCOMPARE(rig.posting->autoPostSet, QList<bool>{ true });

        // The pause switch writes no preference: it calls the model and follows its state.
        const Prefs before = rig->prefs();
        QTest::mouseClick(posting(rig).switchOf(QStringLiteral("Pause posting")), Qt::LeftButton);
        QCOMPARE(rig.posting->pauses, QList<bool>{ true });
        QCOMPARE(rig->prefs(), before);
        QVERIFY(!posting(rig).switchOf(QStringLiteral("Pause posting"))->isOn());
        rig->posting().setPaused(true);
        QVERIFY(posting(rig).switchOf(QStringLiteral("Pause posting"))->isOn());
    }

    void openAtLoginWritesAndRemovesTheAutostartEntry()
    {
        // A copy installed in ~/.local: the program with its desktop entry.
        const QString prefix = QDir::homePath() + QStringLiteral("/.local");
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
        QFile installed(prefix + QStringLiteral("/share/applications/corvane.desktop"));
        QVERIFY(installed.open(QIODevice::WriteOnly));
        installed.close();
        const QString executable = prefix + QStringLiteral("/bin/corvane");
        SettingsRig rig(
            true, [&](SettingsRig& rig) { rig.services.loginItem = std::make_shared<XdgAutostart>(executable); });
        freshCheck(rig);
        rig->updatePrefs([](Prefs& prefs) { prefs.openAtLogin = false; });
        rig.open(SettingsTab::posting);
        SwitchToggle* toggle = posting(rig).switchOf(QStringLiteral("Open at login"));
        QVERIFY(!QFile::exists(XdgAutostart::entryPath()));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(rig->prefs().openAtLogin);
        QVERIFY(toggle->isOn());
        QVERIFY(QFile::exists(XdgAutostart::entryPath()));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!rig->prefs().openAtLogin);
        QVERIFY(!QFile::exists(XdgAutostart::entryPath()));
    }

    // A copy that cannot register itself does not show the switch on while nothing is written.
    void openAtLoginSaysWhyItCannotApply_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("note");
        QTest::newRow("build folder") << QStringLiteral("/srv/build/App/corvane") << QString()
                                      << QStringLiteral("Only an installed Corvane can open when you log in, and this "
                                                        "one runs from ");
        QTest::newRow("profile") << QDir::homePath() + QStringLiteral("/.local/bin/corvane") << QStringLiteral("work")
                                 << QStringLiteral("A copy started with a profile doesn't open at login");
    }

    void openAtLoginSaysWhyItCannotApply()
    {
        QFETCH(QString, executable);
        QFETCH(QString, profile);
        QFETCH(QString, note);
        SettingsRig rig(true, [&](SettingsRig& rig) {
            rig.services.loginItem = std::make_shared<XdgAutostart>(executable);
            if (!profile.isEmpty())
                rig.services.profile = profile;
        });
        freshCheck(rig);
        rig->updatePrefs([](Prefs& prefs) { prefs.openAtLogin = true; });
        rig->startupController().applyOpenAtLogin();
        rig.open(SettingsTab::posting);
        SwitchToggle* toggle = posting(rig).switchOf(QStringLiteral("Open at login"));
        QVERIFY(!toggle->isOn());
        QVERIFY(!toggle->isEnabled());
        QVERIFY2(::note(rig, QStringLiteral("Open at login")).startsWith(note),
            qPrintable(::note(rig, QStringLiteral("Open at login"))));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->isOn());
        QVERIFY(!QFile::exists(XdgAutostart::entryPath()));
    }

    void openAtLoginRefusedStaysOnAndSaysSo()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.loginItem->refuse = true;
        rig->updatePrefs([](Prefs& prefs) { prefs.openAtLogin = false; });
        rig.open(SettingsTab::posting);
        QTest::mouseClick(posting(rig).switchOf(QStringLiteral("Open at login")), Qt::LeftButton);
        QVERIFY(rig->prefs().openAtLogin);
        QVERIFY(posting(rig).switchOf(QStringLiteral("Open at login"))->isOn());
        QVERIFY(rig.toastIsError());
        QVERIFY(rig.toast().startsWith(QStringLiteral("Corvane couldn't add itself")));
    }

    void siteNotes_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("signIn");
        QTest::newRow("signed out") << true << "signed out"
                                    << "Not signed in" << true;
        QTest::newRow("signed in") << true << "signed in"
                                   << "Signed in" << false;
        QTest::newRow("practice page") << true << "test_user (practice page)"
                                       << "Signed in" << false;
        QTest::newRow("not looked at") << true << ""
                                       << "On" << false;
        QTest::newRow("switched off") << false << "signed out"
                                      << "Off" << false;
    }

    void siteNotes()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, state);
        QFETCH(QString, note);
        QFETCH(bool, signIn);
        SettingsRig rig;
        QMap<QString, QString> states;
        if (!state.isEmpty())
            states.insert(QStringLiteral("linkedin"), state);
        freshCheck(rig, states);
        if (!enabled)
            rig->updatePrefs([](Prefs& prefs) { prefs.enabledSites.removeAll(Site::linkedin); });
        rig.open(SettingsTab::posting);
        QCOMPARE(posting(rig).siteRow(Site::linkedin)->note(), note);
        QCOMPARE(!posting(rig).signInButton(Site::linkedin)->isHidden(), signIn);
        QCOMPARE(posting(rig).siteSwitch(Site::linkedin)->isOn(), enabled);
        if (signIn) {
            QTest::mouseClick(posting(rig).signInButton(Site::linkedin), Qt::LeftButton);
            QCOMPARE(rig.actions->signInPages, QStringList{ signInURL(Site::linkedin) });
        }
    }

    void xIsLockedOutsidePracticeMode()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.open(SettingsTab::posting);
        BlockedSiteRow* blocked = posting(rig).blockedX();
        QVERIFY(!blocked->isHidden());
        QVERIFY(posting(rig).siteRow(Site::x)->isHidden());
        QVERIFY(blocked->why().startsWith(QStringLiteral("Off for your safety.")));
        QVERIFY(blocked->toolTip().contains(QStringLiteral("X suspends accounts")));
        QVERIFY(!blocked->toggle()->isEnabled());
        QVERIFY(!blocked->toggle()->isOn());
        QVERIFY(blocked->hasDivider());
        QVERIFY(blocked->findChild<QWidget*>(QStringLiteral("notPosted")));
        QVERIFY(!posting(rig).siteRow(Site::youtube)->hasDivider());
        QVERIFY(posting(rig).siteRow(Site::hn)->hasDivider());

        // In practice mode X is an ordinary row, and no check starts.
        SettingsRig practice;
        practice->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        practice.open(SettingsTab::posting);
        QVERIFY(posting(practice).blockedX()->isHidden());
        QVERIFY(!posting(practice).siteRow(Site::x)->isHidden());
        QCOMPARE(practice.actions->calls.count(QStringLiteral("checkSignIns")), 0);
    }

    void staleStatesAreCheckedWhenShown_data()
    {
        QTest::addColumn<int>("checkedSecondsAgo"); // -1: never
        QTest::addColumn<bool>("checks");
        QTest::newRow("never") << -1 << true;
        QTest::newRow("nine minutes") << 540 << false;
        QTest::newRow("eleven minutes") << 660 << true;
        QTest::newRow("exactly ten minutes") << 600 << false;
        QTest::newRow("in the future") << -3600 << false;
    }

    void staleStatesAreCheckedWhenShown()
    {
        QFETCH(int, checkedSecondsAgo);
        QFETCH(bool, checks);
        SettingsRig rig;
        rig->updatePrefs([&](Prefs& prefs) {
            prefs.signedIn = { { QStringLiteral("reddit"), QStringLiteral("signed in") } };
            prefs.signedInCheckedAt
                = checkedSecondsAgo == -1 ? std::nullopt : std::optional(rig->now().addSecs(-checkedSecondsAgo));
        });
        rig.actions->checkHold = std::make_shared<CancellationToken>();
        rig.open(SettingsTab::posting);
        QCOMPARE(rig.actions->calls.count(QStringLiteral("checkSignIns")), checks ? 1 : 0);
        QCOMPARE(posting(rig).siteRow(Site::hn)->note(), checks ? QStringLiteral("Checking…") : QStringLiteral("On"));
        QCOMPARE(posting(rig).siteRow(Site::reddit)->note(), QStringLiteral("Signed in"));
        rig.actions->checkHold->cancel();
        rig.settle();
        QCOMPARE(posting(rig).siteRow(Site::hn)->note(), QStringLiteral("On"));
    }

    void switchingASiteChangesOnlyTheList()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.open(SettingsTab::posting);
        QTest::mouseClick(posting(rig).siteSwitch(Site::hn), Qt::LeftButton);
        QVERIFY(!rig->prefs().enabledSites.contains(Site::hn));
        QCOMPARE(posting(rig).siteRow(Site::hn)->note(), QStringLiteral("Off"));
        QTest::mouseClick(posting(rig).siteSwitch(Site::hn), Qt::LeftButton);
        QCOMPARE(rig->prefs().enabledSites.count(Site::hn), 1);
        QCOMPARE(rig.actions->calls.count(QStringLiteral("checkSignIns")), 0);
    }

    void claudeInstallingShowsASpinner()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.open(SettingsTab::posting);
        QTest::mouseClick(posting(rig).setUpClaude(), Qt::LeftButton);
        QVERIFY(rig.actions->calls.contains(QStringLiteral("setUpClaude")));
        rig->posting().setClaudeInstalling(true);
        QVERIFY(posting(rig).setUpClaude()->isHidden());
        QVERIFY(!posting(rig).installSpinner()->isHidden());
        QCOMPARE(note(rig, QStringLiteral("Claude posts for me")),
            QStringLiteral("Installing Claude on this computer (about a minute)…"));
    }

    void theCodeRowOnlyWithClaudeOn()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.posting->installed = true;
        rig->updatePrefs([](Prefs& prefs) { prefs.useClaude = false; });
        rig.open(SettingsTab::posting);
        QVERIFY(!posting(rig).shownRowTitles().contains(QStringLiteral("Keep Claude signed in")));
        QTest::mouseClick(posting(rig).switchOf(QStringLiteral("Claude posts for me")), Qt::LeftButton);
        QVERIFY(rig->prefs().useClaude);
        QVERIFY(posting(rig).shownRowTitles().contains(QStringLiteral("Keep Claude signed in")));
    }

    void aShortCodeIsRefusedAWholeOneSaved()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.posting->installed = true;
        rig.open(SettingsTab::posting);
        QVERIFY(!posting(rig).codeSave()->isEnabled());
        typeCode(rig, QStringLiteral("   "));
        QVERIFY(posting(rig).codeSave()->isEnabled());
        posting(rig).codeField()->clear();

        typeCode(rig, QStringLiteral("  ") + QString(20, u'a') + QStringLiteral(" \n"));
        QTest::mouseClick(posting(rig).codeSave(), Qt::LeftButton);
        rig.settle();
        QCOMPARE(
            rig.toast(), QStringLiteral("That doesn't look like the whole code. Copy all of it from the terminal."));
        QVERIFY(rig.toastIsError());
        QCOMPARE(rig.keychain->get(codeAccount), std::nullopt);
        QVERIFY(!posting(rig).codeField()->text().isEmpty());

        posting(rig).codeField()->clear();
        const QString code = QStringLiteral("sk-ant-") + QString(14, u'b');
        typeCode(rig, QStringLiteral(" ") + code + QStringLiteral(" "));
        QTest::mouseClick(posting(rig).codeSave(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return posting(rig).codeSaved(); }));
        QCOMPARE(rig.toast(), QStringLiteral("Saved. Claude stays signed in for posting."));
        QVERIFY(!rig.toastIsError());
        QCOMPARE(rig.keychain->get(codeAccount), code);
        QVERIFY(posting(rig).codeField()->text().isEmpty());
        QVERIFY(posting(rig).codeField()->isHidden());
        QVERIFY(!posting(rig).codeRemove()->isHidden());
        QVERIFY(
            note(rig, QStringLiteral("Keep Claude signed in")).startsWith(QStringLiteral("Saved on this computer.")));

        QTest::mouseClick(posting(rig).codeRemove(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !posting(rig).codeSaved(); }));
        QCOMPARE(rig.keychain->get(codeAccount), std::nullopt);
        QVERIFY(!posting(rig).codeField()->isHidden());
        QVERIFY(!posting(rig).codeSave()->isHidden());
        QVERIFY(posting(rig).codeRemove()->isHidden());
    }

    void backupBrainRow()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.actions->brain.runnerFound = true;
        rig.actions->downloadHold = std::make_shared<CancellationToken>();
        rig.open(SettingsTab::posting);
        const QString title = QStringLiteral("Backup brain on this computer");
        QCOMPARE(note(rig, title),
            QStringLiteral("A small AI that runs on this computer when Claude can't. 0.8 GB, only if you turn it on."));

        QTest::mouseClick(posting(rig).switchOf(title), Qt::LeftButton);
        QVERIFY(rig->prefs().useLocalBrain);
        QCOMPARE(note(rig, title), QStringLiteral("Downloading (0.8 GB)…"));
        rig.actions->downloadHold->cancel();
        rig.settle();
        QCOMPARE(rig.toast(), QStringLiteral("Backup brain is ready."));
        rig.actions->brain.sizeOnDisk = 812'300'000;
        rig->updatePrefs([](Prefs&) {});
        QCOMPARE(note(rig, title), QStringLiteral("Ready. Used only when Claude can't post. Takes 812.3 MB."));

        // Already there: switching on again downloads nothing.
        QTest::mouseClick(posting(rig).switchOf(title), Qt::LeftButton);
        QTest::mouseClick(posting(rig).switchOf(title), Qt::LeftButton);
        QCOMPARE(rig.actions->calls.count(QStringLiteral("downloadBackupBrain")), 1);

        QTest::mouseClick(posting(rig).brainRemove(), Qt::LeftButton);
        QVERIFY(rig.actions->calls.contains(QStringLiteral("removeBackupBrain")));
        QVERIFY(!rig->prefs().useLocalBrain);
        QVERIFY(!posting(rig).switchOf(title)->isOn());
        QVERIFY(note(rig, title).startsWith(QStringLiteral("A small AI")));
    }

    void aFailedDownloadSaysWhy()
    {
        SettingsRig rig;
        freshCheck(rig);
        rig.actions->brain.runnerFound = true;
        rig.actions->downloadProblem = QStringLiteral("The download didn't finish. Check your internet and try again.");
        rig.open(SettingsTab::posting);
        QTest::mouseClick(posting(rig).switchOf(QStringLiteral("Backup brain on this computer")), Qt::LeftButton);
        rig.settle();
        QCOMPARE(rig.toast(), *rig.actions->downloadProblem);
        QVERIFY(rig.toastIsError());
        QVERIFY(rig->prefs().useLocalBrain);
        QCOMPARE(note(rig, QStringLiteral("Backup brain on this computer")), QStringLiteral("Not downloaded yet."));
    }

    void screenshots()
    {
        SettingsRig rig;
        freshCheck(rig,
            { { QStringLiteral("reddit"), QStringLiteral("signed in") },
                { QStringLiteral("linkedin"), QStringLiteral("signed out") } });
        rig.posting->installed = true;
        rig.actions->brain.runnerFound = true;
        rig.open(SettingsTab::posting);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-posting"), theme()).saved);
        rig.page().scrollArea()->verticalScrollBar()->setValue(10000);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-posting-sites"), theme()).saved);
    }
};

CORVANE_TEST_MAIN_WITH_KEYRING(TestPosting)
#include "tst_posting.moc"
