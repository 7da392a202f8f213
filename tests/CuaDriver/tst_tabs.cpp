// The own-tab layer against an everyday browser that runs with remote debugging on a loopback
// port (a headless Chromium started here plays the user's browser).
#include "McpPeer.h"
#include "PracticeServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <csignal>

using namespace corvane;

namespace {

// A process that ended, also when nobody reaped it (a zombie).
bool processGone(qint64 pid)
{
    // The kernel writes this file as pid, program name in parentheses, then a one-letter state.
    // The entry disappears once the process is reaped, so a failed open counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name may itself hold spaces or parentheses, so the state is found from the last closing
    // one. In "412 (chromium) Z 1" that is index 13, and index 15 gives Z. An empty read gives no
    // letter and counts as still there, which the polling callers simply ask again.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// The functions share one daemon, one relay and one browser port, and Qt Test runs them in the
// order they are declared, which matters here. The first needs nothing listening on the port, and
// the launch rows start a browser there and end it again. ownTabLifecycle then starts m_browser,
// which stays up for the two tests after it. A new test that starts or stops a browser on m_port
// has to fit into that order.
class TestTabs : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_browser;
    QProcess m_daemon;
    // Given to both daemons and both relays, so they agree on the browser port. m_browser does not
    // get it and learns the port from its command line.
    QProcessEnvironment m_env;
    // Talks to m_daemon through its socket, so it is created after the daemon listens and dropped
    // before the daemon is ended.
    std::unique_ptr<test::McpPeer> m_peer;
    int m_port = 0;

    // Returns the whole reply of call(), because callers need isError and structuredContent. The
    // replies of tool() are read for their fields directly.
    QJsonObject tabOpen() { return m_peer->call(QStringLiteral("browser_tab_open"), { { "app", "Chromium" } }); }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        // Listening on port 0 makes the system pick a free port, so the test does not depend on a
        // fixed number.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        // Only the number is kept. The port has to be released before a browser can listen on it,
        // and the first test relies on nobody answering there.
        probe.close();
        // This is a copy of the environment as it stands now. A variable set in this process later
        // would not reach the daemon or the relays.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CUA_DRIVER_HEADLESS"), QStringLiteral("1"));
        m_env.insert(QStringLiteral("CUA_DRIVER_BROWSER_PORT"), QString::number(m_port));
        const QString socket = m_home->file(QStringLiteral("cv-cua.sock"));
        m_daemon.setProcessEnvironment(m_env);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The grant is what opens the everyday browser to the tools. The last test starts a daemon
        // without it and gets not_allowed.
        m_daemon.start(QStringLiteral(CUA_DRIVER_PATH),
            { "serve", "--embedded", "--socket", socket, "--grant", "existing-profile" });
        // The socket file is the sign that the daemon is up. A relay started earlier would have
        // nothing to connect to.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        m_peer = std::make_unique<test::McpPeer>(
            QStringLiteral(CUA_DRIVER_PATH), QStringList{ "mcp", "--embedded", "--socket", socket }, m_env);
        QVERIFY(m_peer->started());
    }

    void noBrowserSaysHowToStartOne()
    {
        const QJsonObject refused = tabOpen();
        QVERIFY(refused.value(u"isError").toBool());
        const QString hint
            = refused.value(u"structuredContent").toObject().value(u"error").toObject().value(u"hint").toString();
        // The hint has to carry the configured port, not a general one: with m_port 40123 it must
        // contain --remote-debugging-port=40123.
        QVERIFY2(hint.contains(QStringLiteral("--remote-debugging-port=%1").arg(m_port)), qPrintable(hint));
        QVERIFY(hint.contains(u"--user-data-dir"));
    }

    void launchAppStartsTheNamedBrowser_data()
    {
        // The error code expected from launch_app. Empty means that the launch has to succeed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("desktop entry id") << "corvane-test-browser.desktop"
                                          << "";
        QTest::newRow("program on PATH") << "chromium"
                                         << "";
        QTest::newRow("the browser's name") << "Chromium"
                                            << "";
        // Being an installed program is not enough: sh has to be refused with the same code as a
        // name that does not exist.
        QTest::newRow("a program that is no browser") << "sh"
                                                      << "no_such_app";
        QTest::newRow("nothing by that name") << "no-such-browser"
                                              << "no_such_app";
    }

    void launchAppStartsTheNamedBrowser()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        // This function runs once per data row, so the entry is written anew each time. Opening it
        // with WriteOnly empties the old file first.
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(applications));
        QFile entry(applications + QStringLiteral("/corvane-test-browser.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The entry runs chromium, so the row that asks by desktop id ends at the same program as
        // the row that asks by program name.
        entry.write("[Desktop Entry]\nType=Application\nName=Test Browser\nExec=chromium %U\n");
        // Closing writes out the buffered text, so the daemon finds a complete entry when it is
        // asked next.
        entry.close();

        const QJsonObject launched = m_peer->tool(QStringLiteral("launch_app"), { { "app_name", name } });
        // A refused row started no browser, so it has none to check or end.
        if (!refusal.isEmpty()) {
            QCOMPARE(launched.value(u"error").toObject().value(u"code").toString(), refusal);
            return;
        }
        const qint64 pid = launched.value(u"pid").toInteger();
        QVERIFY2(pid > 0 && launched.value(u"launched").toBool(), QJsonDocument(launched).toJson());
        // Started the way the driver reaches it: debugging on the loopback port, its own profile.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        // Arguments are separated by NUL bytes here. After the split, contains() compares whole
        // arguments, so a longer port number that merely begins with the right digits does not
        // match.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        QVERIFY(args.contains(QStringLiteral("--remote-debugging-port=%1").arg(m_port).toUtf8()));
        QVERIFY(args.contains("--user-data-dir=" + qgetenv("XDG_CONFIG_HOME") + "/corvane-browser"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_peer->tool(QStringLiteral("list_windows"), { { "pid", pid } }).value(u"windows").toArray().isEmpty(),
            20000);
        // Asked again, the running browser is the answer.
        const QJsonObject again = m_peer->tool(QStringLiteral("launch_app"), { { "app_name", name } });
        QCOMPARE(again.value(u"pid").toInteger(), pid);
        QCOMPARE(again.value(u"launched").toBool(), false);

        // Started on its own, it outlives nothing of ours: the test ends it.
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        // The test did not start this process through QProcess and cannot wait for it that way, so
        // it watches /proc. The next row launches on the same port and expects a fresh start, so
        // this browser has to be gone first.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 20000);
        // The daemon has to have noticed the end as well. If it still counted the old browser as
        // running, the next row would not get launched as true.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_peer->tool(QStringLiteral("list_windows"), { { "pid", pid } }).value(u"windows").toArray().isEmpty(),
            20000);
    }

    void ownTabLifecycle()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY(!chromium.isEmpty());
        // The port is the one the daemon was given in its environment, which is how it finds this
        // browser. The profile folder lies in the test home, apart from any real profile.
        m_browser.start(chromium,
            { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic",
                QStringLiteral("--remote-debugging-port=%1").arg(m_port),
                "--user-data-dir=" + m_home->file(QStringLiteral("everyday")), "about:blank" });
        QVERIFY(m_browser.waitForStarted());
        QJsonObject opened;
        // The browser needs a moment before it answers on its port. The condition can be evaluated
        // more than once, and each evaluation is another browser_tab_open call. opened keeps the
        // reply of the last one, and the rest of the test works with that tab.
        QTRY_VERIFY_WITH_TIMEOUT(!(opened = tabOpen()).value(u"isError").toBool(), 20000);
        const QJsonObject tab = opened.value(u"structuredContent").toObject();
        const QString tabID = tab.value(u"tab_id").toString();
        const qint64 pid = tab.value(u"pid").toInteger();
        const int windowID = tab.value(u"window_id").toInt();
        QCOMPARE(pid, m_browser.processId());
        QCOMPARE(tab.value(u"app_name").toString(), QStringLiteral("Chromium"));

        const QString thread = m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/t1/thread");
        QCOMPARE(m_peer->tool(QStringLiteral("browser_navigate"), { { "tab_id", tabID }, { "url", thread } })
                     .value(u"status")
                     .toString(),
            QStringLiteral("ok"));
        // Read once, without polling: an ok from browser_navigate has to mean that the page is
        // already loaded, so loading must be false here.
        QJsonObject state = m_peer->tool(QStringLiteral("browser_tab_state"), { { "tab_id", tabID } });
        QVERIFY2(state.value(u"url").toString() == thread, QJsonDocument(state).toJson());
        QCOMPARE(state.value(u"active").toBool(), true);
        QCOMPARE(state.value(u"loading").toBool(), false);

        // The window tools see the same window and read the tab's page.
        const QJsonArray windows
            = m_peer->tool(QStringLiteral("list_windows"), { { "app", "Chromium" } }).value(u"windows").toArray();
        QVERIFY(std::any_of(windows.begin(), windows.end(),
            [&](const QJsonValue& w) { return w.toObject().value(u"window_id").toInt() == windowID; }));
        const QJsonArray elements
            = m_peer
                  ->tool(QStringLiteral("get_window_state"),
                      { { "pid", pid }, { "window_id", windowID }, { "tree_format", "elements" } })
                  .value(u"elements")
                  .toArray();
        QVERIFY(std::any_of(elements.begin(), elements.end(), [](const QJsonValue& e) {
            return e.toObject().value(u"label").toString() == u"Add a comment"
                && e.toObject().contains(u"element_token");
        }));

        // Another tab comes to the front: the own tab is no longer the active one.
        const QJsonObject steps = m_peer->tool(QStringLiteral("run_steps"),
            { { "pid", pid }, { "window_id", windowID },
                { "steps",
                    QJsonArray{ QJsonObject{ { "hotkey", QJsonObject{ { "keys", QJsonArray{ "cmd", "t" } } } } } } } });
        QCOMPARE(steps.value(u"ok").toBool(), true);
        state = m_peer->tool(QStringLiteral("browser_tab_state"), { { "tab_id", tabID } });
        QCOMPARE(state.value(u"active").toBool(), false);
        QVERIFY(state.value(u"active_tab_id").toString() != tabID);

        QCOMPARE(m_peer->tool(QStringLiteral("browser_tab_close"), { { "tab_id", tabID } }).value(u"effect").toString(),
            QStringLiteral("closed"));
        // A loaded machine can take a while to tear the tab down.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->tool(QStringLiteral("browser_tab_state"), { { "tab_id", tabID } })
                                      .value(u"error")
                                      .toObject()
                                      .value(u"code")
                                      .toString(),
            QStringLiteral("no_such_tab"), 20000);
    }

    // The everyday browser and the application's own profile browser are both Chromium. A window
    // tool bound to the own tab acts in the browser and window that hold it, and nowhere else.
    void windowToolsBoundToTheOwnTabRefuseOtherWindows()
    {
        // The browser comes from ownTabLifecycle. Run on its own, this test stops here.
        QVERIFY(m_browser.state() == QProcess::Running);
        const QJsonObject tab = tabOpen().value(u"structuredContent").toObject();
        const QString tabID = tab.value(u"tab_id").toString();
        const qint64 pid = tab.value(u"pid").toInteger();
        const int windowID = tab.value(u"window_id").toInt();
        QVERIFY(!tabID.isEmpty());
        // A different thread from the one in ownTabLifecycle, so the address checks below cannot
        // be met by a page left over from there.
        const QString thread = m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/b1/thread");
        QCOMPARE(m_peer
                     ->tool(QStringLiteral("browser_navigate"),
                         { { "tab_id", tabID }, { "url", thread }, { "pid", pid }, { "window_id", windowID } })
                     .value(u"status")
                     .toString(),
            QStringLiteral("ok"));

        QCOMPARE(m_peer->tool(QStringLiteral("start_session"), { { "session", "cv-1-777" } }).value(u"status"),
            QJsonValue("ok"));
        const QJsonObject prepared = m_peer->tool(QStringLiteral("browser_prepare"),
            { { "session", "cv-1-777" }, { "allow_launch", true },
                { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "Corvane" } } } },
            90000);
        // The two pids have to differ, otherwise the cases with the profile browser would not test
        // a foreign browser at all.
        const qint64 profilePid = prepared.value(u"prepared_pid").toInteger();
        QVERIFY2(profilePid > 0 && profilePid != pid, QJsonDocument(prepared).toJson());
        // first() needs a list that is not empty, so the profile browser's window has to be listed
        // as soon as browser_prepare has returned.
        const int profileWindow = m_peer->tool(QStringLiteral("list_windows"), { { "pid", profilePid } })
                                      .value(u"windows")
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(u"window_id")
                                      .toInt();
        // This window belongs to the everyday browser too. It gives a case where the pid is right
        // and only the window is wrong.
        const int otherWindow
            = m_peer->tool(QStringLiteral("browser_tab_open"), { { "new_window", true } }).value(u"window_id").toInt();
        QVERIFY(otherWindow != windowID);

        struct Case {
            const char* what;
            qint64 pid;
            int window;
            const char* code;
        };
        // Pid and window are each wrong once while the other is right, so a check of just one of
        // them would let a case through. The matching pair comes last and shows that the refusals
        // before it did not disturb the tab. An empty code means that the calls have to succeed.
        const Case cases[] = {
            { "the profile browser's window", profilePid, profileWindow, "wrong_window" },
            { "the profile browser's pid with the tab's window id", profilePid, windowID, "wrong_window" },
            { "another window of the everyday browser", pid, otherWindow, "wrong_window" },
            { "the window that holds the tab", pid, windowID, "" },
        };
        const QJsonArray typing{ QJsonObject{ { "type_text", QJsonObject{ { "text", "typed here" } } } } };
        for (const Case& c : cases) {
            const QJsonObject where{ { "pid", c.pid }, { "window_id", c.window }, { "tab_id", tabID } };
            QJsonObject read = where;
            // Only the page address is compared below, so the element tree is left out.
            read.insert("include_accessibility_tree", false);
            const QJsonObject state = m_peer->tool(QStringLiteral("get_window_state"), read);
            QJsonObject steps = where;
            steps.insert("steps", typing);
            const QJsonObject typed = m_peer->tool(QStringLiteral("run_steps"), steps);
            const QJsonObject front = m_peer->tool(QStringLiteral("browser_tab_state"), where);
            if (QByteArray(c.code).isEmpty()) {
                QCOMPARE(state.value(u"page").toObject().value(u"url").toString(), thread);
                QCOMPARE(typed.value(u"ok").toBool(), true);
                QCOMPARE(front.value(u"tab_id").toString(), tabID);
                continue;
            }
            QVERIFY2(state.value(u"error").toObject().value(u"code").toString() == QLatin1String(c.code), c.what);
            // The default is true, so a reply without an ok field fails here instead of passing as
            // a refusal.
            QVERIFY2(typed.value(u"ok").toBool(true) == false, c.what);
            QVERIFY2(front.value(u"error").toObject().value(u"code").toString() == QLatin1String(c.code), c.what);
        }

        // Bound to the tab, a call reads it even when another tab of its window came forward.
        QCOMPARE(m_peer
                     ->tool(QStringLiteral("hotkey"),
                         { { "pid", pid }, { "window_id", windowID }, { "keys", QJsonArray{ "cmd", "t" } } })
                     .value(u"ok")
                     .toBool(),
            true);
        // The hotkey has just put a new tab in front. Without the binding, the window's front tab
        // would be read, and its address is not the thread.
        QCOMPARE(m_peer
                     ->tool(QStringLiteral("get_window_state"),
                         { { "pid", pid }, { "window_id", windowID }, { "tab_id", tabID },
                             { "include_accessibility_tree", false } })
                     .value(u"page")
                     .toObject()
                     .value(u"url")
                     .toString(),
            thread);
        m_peer->tool(QStringLiteral("end_session"), { { "session", "cv-1-777" } });
        m_peer->tool(QStringLiteral("browser_tab_close"), { { "tab_id", tabID } });
        // The window is still open with the tab from the hotkey. The call has to report the
        // missing tab rather than fall back to the one in front, and closing may take a while, so
        // it is asked repeatedly.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer
                                      ->tool(QStringLiteral("get_window_state"),
                                          { { "pid", pid }, { "window_id", windowID }, { "tab_id", tabID } })
                                      .value(u"error")
                                      .toObject()
                                      .value(u"code")
                                      .toString(),
            QStringLiteral("no_such_tab"), 20000);
    }

    void withoutTheGrantTheUsersBrowserIsLeftAlone()
    {
        // A socket of its own lets this daemon run beside m_daemon.
        const QString socket = m_home->file(QStringLiteral("plain.sock"));
        QProcess plain;
        plain.setProcessEnvironment(m_env);
        // The environment, and with it the browser port, is the same as for m_daemon, and
        // m_browser is still running. The missing grant is the only difference in the arguments,
        // so not_allowed cannot come from an unreachable browser.
        plain.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", socket });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        {
            // The inner block ends the relay before its daemon is told to stop.
            test::McpPeer relay(QStringLiteral(CUA_DRIVER_PATH), { "mcp", "--embedded", "--socket", socket }, m_env);
            QVERIFY(relay.started());
            for (const char* tool : { "browser_tab_open", "launch_app" })
                QCOMPARE(relay.tool(QString::fromLatin1(tool), { { "app", "Chromium" } })
                             .value(u"error")
                             .toObject()
                             .value(u"code")
                             .toString(),
                    QStringLiteral("not_allowed"));
            // The everyday browser has open windows at this point, yet this daemon must not list
            // them.
            QCOMPARE(relay.tool(QStringLiteral("list_windows"), {}).value(u"windows").toArray().size(), 0);
        }
        plain.terminate();
        QVERIFY(plain.waitForFinished(15000));
    }

    void cleanupTestCase()
    {
        // The relay goes first, then the daemon it talks to, then the browser. This also runs when
        // a test has failed; if m_browser was not started, its two calls return at once.
        m_peer.reset();
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
        m_browser.terminate();
        m_browser.waitForFinished(10000);
    }
};

// QProcess and the sockets need an event loop but no display, so the variant without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestTabs)
#include "tst_tabs.moc"
