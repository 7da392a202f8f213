// A posting run that stops is told on the desktop while the window, where its toast shows, is out
// of sight: the shell over the real posting service and the fake browser driver, its
// notifications on a notification server of a private session bus (the test runs under
// dbus-run-session).
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "NotificationServer.h"
#include "Platform/SystemNotice.h"
#include "PostingRig.h"
#include "Views/Shell/Shell.h"
#include "Views/Shell/TrayIcon.h"

#include <QAction>
#include <QDBusConnection>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QString a = QStringLiteral("a");
const QString endMark = QStringLiteral("end of the test's run");

// The application's shell over a model with the real posting service, its notifications sent to
// the session bus. One approved Reddit reply waits; the everyday browser is chosen.
struct NoticeRig : PostingRig {
    std::unique_ptr<Shell> shell;

    NoticeRig(bool browserRunning, bool servesTools)
    {
        servesMCP = servesTools;
        parts.browserRunning = [browserRunning](const QString&) { return browserRunning; };
        services.notifier = std::make_shared<SystemNotice>(QDBusConnection::sessionBus());
        make();
        // Practice mode reads its own environment's key.
        storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
        shell = std::make_unique<Shell>(model(), Screens(), [] {});
        seed({ { a, QStringLiteral("reddit") } });
        ready();
    }

    void settleViews()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestRunNotice : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
        home = std::make_unique<TestHome>();
    }

    // Whoever started the run; only a stop is told, and only where the window cannot say it.
    void aStoppedRunIsToldWhileTheWindowIsOutOfSight_data()
    {
        QTest::addColumn<QString>("door");
        QTest::addColumn<bool>("browserRunning");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("told");
        QTest::newRow("the tray's Send, the window hidden") << "tray" << false << false << true;
        QTest::newRow("automatic posting, the window hidden") << "auto" << false << false << true;
        QTest::newRow("Claude's send tool, the window hidden") << "claude" << false << false << true;
        QTest::newRow("the tray's Send, the window shown") << "tray" << false << true << false;
        QTest::newRow("a finished run, the window hidden") << "tray" << true << false << false;
    }
    void aStoppedRunIsToldWhileTheWindowIsOutOfSight()
    {
        QFETCH(QString, door);
        QFETCH(bool, browserRunning);
        QFETCH(bool, windowShown);
        QFETCH(bool, told);
        NotificationServer server;
        QVERIFY(server.registered());
        NoticeRig rig(browserRunning, door == u"claude");
        if (!browserRunning) {
            // Practice posts go through the browser itself, which has no window: it is not running.
            rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
            rig.driver->setScript(R"({"answers":{"list_windows":[{"structured":{"windows":[]}}]}})");
        }
        MainWindow& window = rig.shell->window();
        if (windowShown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        QCOMPARE(window.isVisible(), windowShown);
        rig.settleViews();

        if (door == u"tray") {
            QAction* send = rig.shell->tray().sendItem();
            QVERIFY(send->isVisible() && send->isEnabled());
            send->trigger();
        } else if (door == u"auto") {
            rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
            rig.ports().autoPosting->scheduleAutoPost(1);
            rig.sleeper->advance(1s);
        } else {
            rig.callTool(QStringLiteral("send_approved"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.state().lastRunEnd().has_value(), 20000);
        QVERIFY(rig.waitForRunEnd());
        const RunEnd end = *rig.state().lastRunEnd();
        QCOMPARE(end.kind, browserRunning ? RunEnd::Kind::finished : RunEnd::Kind::stopped);

        // What the run's end says in the window, and in a notification only while it is out of sight.
        const QString stopped
            = QStringLiteral("Sending stopped. Corvane couldn't open your browser. Your approvals are kept.");
        const QString toast = browserRunning
            ? QStringLiteral("Posted 1 of 1. See them in Sent, each with a screenshot of the posted reply.")
            : stopped;
        QCOMPARE(rig->notices().toast(), std::optional(toast));
        // Notifications reach the server in the order they are sent: once the mark is in, any
        // notification of the run is in before it.
        rig.services.notifier->post(endMark, QString());
        QTRY_VERIFY(!server.calls.isEmpty() && server.calls.last().summary == endMark);
        QList<QPair<QString, QString>> expected;
        if (told)
            expected.append(qMakePair(QStringLiteral("Sending stopped"), stopped));
        expected.append(qMakePair(endMark, QString()));
        QCOMPARE(server.said(), expected);
        // The tray's headline keeps to its own states.
        QCOMPARE(rig.shell->tray().headlineItem()->text(), QStringLiteral("You're all caught up"));
    }
};

QTEST_MAIN(TestRunNotice)
#include "tst_runnotice.moc"
