// Launch and quit: one background task however often launching is reported, and the quit steps:
// the MCP server and the model runner stopped, the driver given at most two seconds.
#include "Core/Settings.h"
#include "MCP/LocalMCPServer.h"
#include "Model/ModelStores.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/StartupController.h"
#include "ShellRig.h"
#include "Views/Sheets/QuestionSheet.h"
#include "Views/Shell/AppDelegate.h"
#include "Views/Shell/AppMenus.h"
#include "Views/Shell/DialogPrompter.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/ShellDesktop.h"
#include "Views/Shell/TrayIcon.h"
#include "Views/Theme/Theme.h"

#include <QDBusConnection>
#include <QPushButton>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

// Each test makes a Shell on its own ShellRig and drives launching or quitting through the
// AppDelegate or the window. The rig counts exits instead of ending the process, records the
// posting calls by name, and has a sleeper whose time moves only when a test advances it. The
// two-second limit can therefore be tested to the millisecond without real waiting. Quitting
// finishes through the event loop, so exits are mostly waited for.
class TestQuit : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void launchStartsOneBackgroundTask()
    {
        ShellRig rig;
        rig.settings->setValue(QStringLiteral("CVAppearance"), QStringLiteral("dark"));
        AppDelegate& delegate = rig.makeShell().delegate();
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = 0; });
        delegate.didFinishLaunching();
        QCOMPARE(rig.desktop->appearances, QList<Appearance>{ Appearance::dark });
        // Waits until the background task has got as far as recovery, so the second launch report
        // comes when the task has clearly been started.
        QTRY_VERIFY(rig.posting->calls.contains(QStringLiteral("recoverInterruptedRun")));
        delegate.didFinishLaunching();
        QVERIFY(rig.settle());
        // After two launch reports the task's stopLeftovers step is counted once, while the config
        // requests come to two in all.
        QCOMPARE(rig.posting->calls.count(QStringLiteral("stopLeftovers")), 1);
        QCOMPARE(rig.requests("GET", QStringLiteral("api/config")).size(), 2);
    }

    void quitWithoutDriverIsImmediate()
    {
        ShellRig rig;
        rig.settings->setValue(QStringLiteral("CVAppearance"), QStringLiteral("light"));
        AppDelegate& delegate = rig.makeShell().delegate();
        // Any free port: tests run side by side.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = 0; });
        delegate.didFinishLaunching();
        // The server is started in the background after launching, so the test has to wait before
        // there is one to stop.
        QTRY_VERIFY(rig->stores().mcpServer() != nullptr);
        // Sharing ownership keeps the server object alive after the stores let go of it. Its port
        // can then be read after quitting, where 0 shows that it stopped listening.
        const std::shared_ptr<LocalMCPServer> server = rig->stores().mcpServer();
        // Launching may have asked for waits of its own. Remembering the count limits the later
        // check to waits asked for while quitting.
        const int waitsBefore = int(rig.sleeper->asked().size());
        await(delegate.quit());
        QCOMPARE(rig.exits, 1);
        QCOMPARE(rig->stores().mcpServer(), nullptr);
        QCOMPARE(server->listeningPort(), 0);
        QVERIFY(rig.posting->calls.contains(QStringLiteral("stopModelRunner")));
        QVERIFY(rig.posting->calls.contains(QStringLiteral("resetDriver")));
        // The reset ended at once: no two-second wait was even asked for.
        for (qsizetype i = waitsBefore; i < rig.sleeper->asked().size(); ++i)
            QVERIFY(rig.sleeper->asked().at(i) != StartupController::driverWait);
    }

    void hungDriverGetsTwoSeconds()
    {
        ShellRig rig;
        rig.posting->driverResetHangs = true;
        AppDelegate& delegate = rig.makeShell().delegate();
        // requestQuit() returns at once and leaves the quit steps running, unlike quit(), which
        // the other tests await. The quitting flag is already set when it returns.
        delegate.requestQuit();
        QVERIFY(delegate.isQuitting());
        // The clock may only be moved once the driver wait has begun; time advanced earlier would
        // not count towards it.
        QTRY_VERIFY(rig.sleeper->waitingFor(StartupController::driverWait));
        QCoreApplication::processEvents();
        QCOMPARE(rig.exits, 0);
        // A second quit while the first waits changes nothing.
        delegate.requestQuit();
        // At 1999 ms the app must still be waiting. One more millisecond makes 2000, the full
        // driver wait, and the exit follows.
        rig.sleeper->advance(1999ms);
        QCOMPARE(rig.exits, 0);
        rig.sleeper->advance(1ms);
        QTRY_COMPARE(rig.exits, 1);
        // The reset that finishes late finds nobody waiting.
        rig.posting->driverReleased.cancel();
        // Gives the late reset a chance to run on; a second exit would show in the count below.
        QCoreApplication::processEvents();
        QCOMPARE(rig.exits, 1);
    }

    void driverThatStopsInTimeEndsTheWait()
    {
        ShellRig rig;
        rig.posting->driverResetHangs = true;
        AppDelegate& delegate = rig.makeShell().delegate();
        delegate.requestQuit();
        QTRY_VERIFY(rig.sleeper->waitingFor(StartupController::driverWait));
        rig.sleeper->advance(500ms);
        // Cancelling is how the test lets the hanging reset finish. Only 500 ms of the two seconds
        // have passed and the clock is not moved again, so the exit can only come from the reset
        // ending.
        rig.posting->driverReleased.cancel();
        QTRY_COMPARE(rig.exits, 1);
    }

    // Launching is never reported here, so there is no MCP server, and the quit steps must cope
    // with the null pointer and carry on.
    void quitWithoutMcpServerStillStopsTheRunner()
    {
        ShellRig rig;
        AppDelegate& delegate = rig.makeShell().delegate();
        QCOMPARE(rig->stores().mcpServer(), nullptr);
        await(delegate.quit());
        QVERIFY(rig.posting->calls.contains(QStringLiteral("stopModelRunner")));
        QCOMPARE(rig.exits, 1);
    }

    // The model's desktop reaches the window, the look and the quit steps through the shell.
    void desktopGoesThroughTheShell()
    {
        ShellRig rig;
        Shell& shell = rig.makeShell();
        // The badge gets a bus connection that was never opened, so nothing is sent out. The count
        // is still kept, which is what the badge check below reads.
        ShellDesktop desktop(LauncherBadge(QDBusConnection(QStringLiteral("none")), QStringLiteral("corvane.desktop")));
        Theme theme(nullptr);
        // Must come before the calls below: it ties the desktop to this shell's window and quit
        // steps and to the theme.
        shell.attach(desktop, &theme);
        desktop.setAppearance(Appearance::dark);
        QCOMPARE(theme.scheme(), Scheme::dark);
        desktop.setAppearance(Appearance::light);
        QCOMPARE(theme.scheme(), Scheme::light);
        // The window starts hidden, so being visible after bringToFront() is that call's doing.
        QVERIFY(!shell.window().isVisible());
        desktop.bringToFront();
        QVERIFY(shell.window().isVisible());
        desktop.setBadge(4);
        QCOMPARE(desktop.badge().count(), 4);
        desktop.quit();
        QTRY_COMPARE(rig.exits, 1);
    }

    void dialogAnswersWithTheButtonPressed()
    {
        DialogPrompter prompter;
        QWidget window;
        window.show();
        // The sheet is made a child of this window, and that is how the test finds it below.
        prompter.setWindow(&window);
        PromptQuestion question{ QStringLiteral("Approve this reply?"), QStringLiteral("Claude asks to approve it."),
            { QStringLiteral("Approve"), QStringLiteral("Not Now") }, PromptQuestion::Style::informational };
        // The task is held unfinished while the sheet is open, so the test can press a button
        // before awaiting the answer.
        QCoro::Task<int> answer = prompter.ask(question);
        QuestionSheet* box = nullptr;
        QTRY_VERIFY((box = window.findChild<QuestionSheet*>()) != nullptr);
        QCOMPARE(box->text(), QStringLiteral("Approve this reply?"));
        QVERIFY(box->buttons().first()->isDefault());
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("Approve"));
        const QList<QPushButton*> buttons = box->buttons();
        // The button is looked up by its title, so the test does not rely on the order in which
        // the sheet lays its buttons out.
        const auto notNow
            = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->text() == u"Not Now"; });
        QVERIFY(notNow != buttons.end());
        (*notNow)->click();
        // The answer is the position in the question's button list: "Approve" is 0 and "Not Now"
        // is 1.
        QCOMPARE(await(std::move(answer)), 1);

        // A queued answer is given without showing anything.
        prompter.setNextAnswer(0);
        QCOMPARE(await(prompter.ask(question)), 0);
        // Both questions are recorded, including the one answered from the queue without a sheet.
        QCOMPARE(prompter.asked().size(), 2);
    }

    // Without a tray nothing would bring a closed window back, so closing it quits, by the window's
    // own close and by the menu's Close Window alike. While a run posts, the user is asked first,
    // and the window stays unless they choose Quit.
    void closingWithoutTrayQuits_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("sending");
        // The answer to the question; none: no question may be asked.
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<bool>("quits");
        // Each row closes the window by one of the two ways. Answers are positions in the button
        // list, so 0 is Keep Open and 1 is Quit, while -1 stands for a dismissed dialog. Only 1,
        // or having no run at all, leads to an exit.
        QTest::newRow("window, no run") << false << false << std::optional<int>() << true;
        QTest::newRow("menu, no run") << true << false << std::optional<int>() << true;
        QTest::newRow("window, run, Keep Open") << false << true << std::optional<int>(0) << false;
        QTest::newRow("menu, run, Keep Open") << true << true << std::optional<int>(0) << false;
        QTest::newRow("window, run, dialog dismissed") << false << true << std::optional<int>(-1) << false;
        QTest::newRow("window, run, Quit") << false << true << std::optional<int>(1) << true;
        QTest::newRow("menu, run, Quit") << true << true << std::optional<int>(1) << true;
    }
    void closingWithoutTrayQuits()
    {
        QFETCH(bool, byMenu);
        QFETCH(bool, sending);
        QFETCH(std::optional<int>, answer);
        QFETCH(bool, quits);
        // With a tray, closing the window does not have to quit, so the expected results would not
        // apply.
        if (TrayIcon::trayAvailable())
            QSKIP("this desktop has a tray");
        ShellRig rig;
        Shell& shell = rig.makeShell();
        rig->posting().setIsSending(sending);
        // Only a real button can be queued. For -1 nothing is queued, yet the question is still
        // expected, and its outcome must count as staying open.
        if (answer && *answer >= 0)
            rig.prompter->setNextAnswer(*answer);
        shell.window().show();
        if (byMenu)
            shell.menus().closeWindow()->trigger();
        else
            shell.window().close();
        // The question is asked after the close call has returned, so the rig has to settle before
        // anything is counted.
        QVERIFY(rig.settle());
        if (answer) {
            QCOMPARE(rig.prompter->asked().size(), 1);
            const PromptQuestion& asked = rig.prompter->asked().first();
            // Keep Open is listed first, which ties the numbers in the answer column to these
            // buttons.
            QCOMPARE(asked.message, QStringLiteral("Quit while replies are being posted?"));
            QCOMPARE(asked.buttons, (QStringList{ "Keep Open", "Quit" }));
        } else {
            QVERIFY(rig.prompter->asked().isEmpty());
        }
        // Rows that quit end in this branch. The checks after it are for the rows where the app
        // stays.
        if (quits) {
            QTRY_COMPARE(rig.exits, 1);
            QVERIFY(rig.posting->calls.contains(QStringLiteral("resetDriver")));
            return;
        }
        // Refusing must leave no trace: the window is visible, nothing has exited, and the
        // quitting flag is unset so that a later quit can still start.
        QVERIFY(shell.window().isVisible());
        QCOMPARE(rig.exits, 0);
        QVERIFY(!shell.delegate().isQuitting());
        // Asked again at the next close.
        shell.window().close();
        QVERIFY(rig.settle());
        // The count goes from one to two, so an earlier refusal is not remembered. The second
        // close goes through the window even in the menu rows.
        QCOMPARE(rig.prompter->asked().size(), 2);
    }
};

// The dialogs and windows need a full QApplication, which this main function creates.
QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
