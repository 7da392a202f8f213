// The framework's own DriverClient running our driver: in embedded mode the daemon, the MCP
// process, a second host attached through mcpLaunch(), stop() taking the browser down, and profile
// sessions one after another; in installed mode the one driver every host shares.
#include "Browser/ProfileBrowserSession.h"
#include "DaemonProcess.h"
#include "Driver/DriverClient.h"
#include "McpPeer.h"
#include "PracticeServer.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>

using namespace corvane;

namespace {

QString processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QStringLiteral("gone");
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return QString::fromLatin1(fields.value(2)); // Z when only a zombie is left
}

// Waits on real timers and remembers every wait, so a test can tell how long a session looked
// at a busy profile.
class CountingSleeper : public TimerSleeper {
public:
    QList<std::chrono::milliseconds> waits;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) override
    {
        waits.append(duration);
        co_await TimerSleeper::sleep(duration, token);
    }
};

// The profile wait looks every 0.3 s; nothing else in a session's start waits that long per look.
qsizetype profileLooks(const QList<std::chrono::milliseconds>& waits)
{
    return std::count(waits.cbegin(), waits.cend(), std::chrono::milliseconds(300));
}

} // namespace

class TestWithClient : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        qputenv("CUA_DRIVER_HEADLESS", "1");
        QVERIFY(m_practice.listen());
    }

    void embeddedDriverServesTheClientAndASecondHost()
    {
        DriverClient client(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        test::await(client.start());
        QVERIFY(client.isRunning());
        QVERIFY(QFileInfo::exists(client.socketPath()));

        const auto call
            = [&](const QString& tool, JSON args) { return test::await(client.call(tool, std::move(args), 90)); };
        QVERIFY(!call(QStringLiteral("start_session"), JSON::object({ { "session", "cv-1-555" } })).isError);
        const ToolResult prepared = call(QStringLiteral("browser_prepare"),
            JSON::object({ { "session", "cv-1-555" }, { "allow_launch", true },
                { "profile", JSON::object({ { "mode", "isolated_named" }, { "name", "Corvane" } }) } }));
        QVERIFY2(!prepared.isError, qPrintable(prepared.text));
        const qint64 pid = prepared.structured[u"prepared_pid"].integer().value_or(0);
        QVERIFY(pid > 0);
        // The profile folder is where the application looks for it.
        QVERIFY(QFileInfo::exists(
            m_home->file(QStringLiteral("data/Corvane/CuaDriver/BrowserProfiles/Corvane/Local State"))));

        const ToolResult windows = call(QStringLiteral("list_windows"), JSON::object({ { "pid", pid } }));
        const qint64 window = (*windows.structured[u"windows"].arrayValue()).at(0)[u"window_id"].integer().value_or(0);
        const ToolResult bound = call(QStringLiteral("get_browser_state"),
            JSON::object({ { "pid", pid }, { "window_id", window }, { "session", "cv-1-555" } }));
        const QString target = bound.structured[u"target_id"].string().value_or(QString());
        JSON page = JSON::object({ { "target_id", target }, { "tab_id", target }, { "session", "cv-1-555" } });
        JSON navigate = page;
        navigate.insert(QStringLiteral("url"), m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/q1/thread"));
        QVERIFY(!call(QStringLiteral("browser_navigate"), navigate).isError);
        JSON read = page;
        read.insert(QStringLiteral("snapshot_format"), QStringLiteral("semantic_v2"));
        read.insert(QStringLiteral("include_screenshot"), true);
        const ToolResult snapshot = call(QStringLiteral("get_browser_state"), read);
        QVERIFY(snapshot.structured[u"outline"].string()->contains(u"Add a comment"));
        QCOMPARE(snapshot.images.size(), 1);
        QVERIFY(snapshot.images.first().startsWith("\x89PNG"));

        // A second MCP host started the way Claude Code would start it shares the session.
        const DriverMCPLaunch launch = client.mcpLaunch();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = launch.env.cbegin(); it != launch.env.cend(); ++it)
            env.insert(it.key(), it.value());
        {
            test::McpPeer host(launch.command, launch.args, env);
            QVERIFY(host.started());
            const QJsonObject state = host.tool(QStringLiteral("get_browser_state"),
                { { "target_id", target }, { "tab_id", target }, { "session", "cv-1-555" },
                    { "snapshot_format", "semantic_v2" } });
            QCOMPARE(state.value(u"page").toObject().value(u"url").toString(),
                m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/q1/thread"));
        }

        client.stop();
        QVERIFY(!client.isRunning());
        // The daemon ends and takes its browser with it.
        QTRY_VERIFY_WITH_TIMEOUT(processState(pid) == u"gone" || processState(pid) == u"Z", 20000);
    }

    // A reset: the application stops its driver and at once starts a new one on the same socket
    // path. The old daemon, held still here, ends only after the new one listens; a host that
    // comes after that (Claude Code's own MCP process) must still reach the new one.
    void aResetLeavesTheNewDaemonReachable()
    {
        auto client = std::make_unique<DriverClient>(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        test::await(client->start());
        const qint64 old = test::daemonOf(client->socketPath());
        QVERIFY(old > 0);
        QCOMPARE(::kill(pid_t(old), SIGSTOP), 0);
        client->stop();
        client.reset();
        DriverClient next(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH), QStringLiteral("com.brimlake.corvane"),
            true, m_home->path());
        test::await(next.start());
        QCOMPARE(::kill(pid_t(old), SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processState(old) == u"gone" || processState(old) == u"Z", 20000);

        const DriverMCPLaunch launch = next.mcpLaunch();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = launch.env.cbegin(); it != launch.env.cend(); ++it)
            env.insert(it.key(), it.value());
        test::McpPeer host(launch.command, launch.args, env);
        QVERIFY(host.started());
        QVERIFY(host.request(QStringLiteral("ping"), {}).contains(u"result"));
        next.stop();
    }

    // Every post and every sign-in check starts a profile session and closes it again. A session
    // waits for the profile to be free before it asks for it, so the driver must not keep a browser
    // on the profile once the session that wanted it has ended.
    void laterProfileSessionsFindTheProfileFree()
    {
        DriverClient client(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        for (int round = 0; round < 3; ++round) {
            auto sleeper = std::make_shared<CountingSleeper>();
            ProfileBrowserSession session(
                client, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), nullptr, sleeper, SystemClock());
            test::await(session.start());
            const qint64 pid = session.pid();
            test::await(session.close());
            // 50 looks is the whole 15 s the wait allows before it gives up.
            QVERIFY2(profileLooks(sleeper->waits) < 50,
                qPrintable(QStringLiteral("round %1 looked %2 times").arg(round).arg(profileLooks(sleeper->waits))));
            QVERIFY(processState(pid) == u"gone" || processState(pid) == u"Z");
        }
        client.stop();
    }

    // A driver that died the hard way leaves its browser on the profile until the browser, told
    // to end by the driver's death, has written the profile out. The next driver waits for it
    // rather than refusing the profile as someone else's.
    void aDeadDriversBrowserIsWaitedFor()
    {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QJsonObject prepare{ { "allow_launch", true },
            { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "Corvane" } } } };
        const QString deadSocket = m_home->file(QStringLiteral("dead.sock"));
        QProcess dead;
        dead.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", deadSocket });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(deadSocket), 15000);
        qint64 orphan = 0;
        {
            test::McpPeer host(QStringLiteral(CUA_DRIVER_PATH), { "mcp", "--embedded", "--socket", deadSocket }, env);
            orphan = host.tool(QStringLiteral("browser_prepare"), prepare, 90000).value(u"prepared_pid").toInteger();
            QVERIFY(orphan > 0);
            // Held still, the browser cannot be gone before the next driver asks for the profile.
            QCOMPARE(::kill(pid_t(orphan), SIGSTOP), 0);
            dead.kill();
            QVERIFY(dead.waitForFinished(15000));
        }
        const QString nextSocket = m_home->file(QStringLiteral("next.sock"));
        QProcess next;
        next.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", nextSocket });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(nextSocket), 15000);
        {
            test::McpPeer host(QStringLiteral(CUA_DRIVER_PATH), { "mcp", "--embedded", "--socket", nextSocket }, env);
            QTimer::singleShot(1500, &next, [orphan] { ::kill(pid_t(orphan), SIGCONT); });
            const QJsonObject prepared = host.tool(QStringLiteral("browser_prepare"), prepare, 90000);
            const qint64 pid = prepared.value(u"prepared_pid").toInteger();
            QVERIFY2(pid > 0 && pid != orphan, QJsonDocument(prepared).toJson());
            QVERIFY(processState(orphan) == u"gone" || processState(orphan) == u"Z");
        }
        next.terminate();
        QVERIFY(next.waitForFinished(15000));
    }

    // Installed, every `cua-driver mcp` is one MCP host of the same per-user driver, with the
    // grant an installed driver has: the application and Claude Code's own process see the same
    // browsers, also when both start their driver at the same moment.
    void installedDriversShareOneDaemon()
    {
        // No everyday browser answers on this port: the grant shows in how the tab layer refuses.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        qputenv("CUA_DRIVER_BROWSER_PORT", QByteArray::number(probe.serverPort()));
        probe.close();
        DriverClient app(
            DriverMode::installed, QStringLiteral(CUA_DRIVER_PATH), QStringLiteral("com.brimlake.corvane"), false);
        DriverClient other(
            DriverMode::installed, QStringLiteral(CUA_DRIVER_PATH), QStringLiteral("com.brimlake.corvane"), false);
        auto starting = app.start();
        test::await(other.start());
        test::await(std::move(starting));
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/cua-driver.sock");
        QVERIFY(QFileInfo::exists(socket));
        QCOMPARE(test::daemonsOf(socket).size(), 1);

        const auto call = [](DriverClient& client, const QString& tool, JSON args) {
            return test::await(client.call(tool, std::move(args), 90));
        };
        QVERIFY(!call(app, QStringLiteral("start_session"), JSON::object({ { "session", "cv-1-321" } })).isError);
        const ToolResult prepared = call(app, QStringLiteral("browser_prepare"),
            JSON::object({ { "session", "cv-1-321" }, { "allow_launch", true },
                { "profile", JSON::object({ { "mode", "isolated_named" }, { "name", "Corvane" } }) } }));
        QVERIFY2(!prepared.isError, qPrintable(prepared.text));
        const qint64 pid = prepared.structured[u"prepared_pid"].integer().value_or(0);

        const auto seesTheBrowser = [&](const ToolResult& windows) {
            const JSON::Array& list = windows.structured[u"windows"].elements();
            return std::any_of(
                list.cbegin(), list.cend(), [&](const JSON& window) { return window[u"pid"].integer() == pid; });
        };
        QVERIFY(seesTheBrowser(call(other, QStringLiteral("list_windows"), JSON(JSON::Object{}))));
        const DriverMCPLaunch launch = app.mcpLaunch();
        QCOMPARE(launch.args, QStringList{ QStringLiteral("mcp") });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = launch.env.cbegin(); it != launch.env.cend(); ++it)
            env.insert(it.key(), it.value());
        {
            test::McpPeer claude(launch.command, launch.args, env);
            QVERIFY(claude.started());
            const QJsonArray windows = claude.tool(QStringLiteral("list_windows"), {}).value(u"windows").toArray();
            QVERIFY(std::any_of(windows.begin(), windows.end(),
                [&](const QJsonValue& window) { return window.toObject().value(u"pid").toInteger() == pid; }));
            // Granted: the everyday browser is refused only for not running.
            QCOMPARE(claude.tool(QStringLiteral("browser_tab_open"), { { "app", "Chromium" } })
                         .value(u"error")
                         .toObject()
                         .value(u"code")
                         .toString(),
                QStringLiteral("not_reachable"));
        }

        call(app, QStringLiteral("end_session"), JSON::object({ { "session", "cv-1-321" } }));
        app.stop();
        other.stop();
        // The shared driver outlives its hosts; it ends with its socket.
        QCOMPARE(test::daemonsOf(socket).size(), 1);
        QVERIFY(QFile::remove(socket));
        QTRY_VERIFY_WITH_TIMEOUT(test::daemonsOf(socket).isEmpty(), 20000);
        qunsetenv("CUA_DRIVER_BROWSER_PORT");
    }
};

QTEST_GUILESS_MAIN(TestWithClient)
#include "tst_withclient.moc"
