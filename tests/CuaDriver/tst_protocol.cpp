// The driver's MCP surface without a browser: handshake, tool table, refusals.
#include "McpPeer.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

using namespace corvane;

namespace {

// Gives the inode of the path itself, without following a symlink, or 0 when nothing is there.
// Callers can therefore tell a missing file (0) from a file replaced under the same name (a
// different number).
ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// One driver process, started in initTestCase, answers most of these tests in turn, so a test must
// leave it running and able to reply. Tests that end a process or play with sockets start their
// own. The home is declared before the peer and so outlives it on destruction.
class TestProtocol : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<test::McpPeer> m_peer;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        // The environment is copied at this call, after the test home exists, so variables changed
        // later in this process do not reach the driver.
        m_peer = std::make_unique<test::McpPeer>(QStringLiteral(CUA_DRIVER_PATH), QStringList{ QStringLiteral("mcp") },
            QProcessEnvironment::systemEnvironment());
        QVERIFY(m_peer->started());
    }

    void handshakeAndToolTable()
    {
        const QJsonObject init = m_peer->request(QStringLiteral("initialize"),
            { { QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18") },
                { QStringLiteral("capabilities"), QJsonObject() } });
        QCOMPARE(init.value(u"result").toObject().value(u"protocolVersion").toString(), QStringLiteral("2025-06-18"));
        // A notification gets no answer: the next answer is the next request's.
        m_peer->process().write("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n");
        const QJsonArray tools
            = m_peer->request(QStringLiteral("tools/list"), {}).value(u"result").toObject().value(u"tools").toArray();
        // A set makes the check independent of order and lets the driver offer more tools than the
        // list below; only a missing name fails, and the failure message is that name.
        QSet<QString> names;
        for (const auto& tool : tools)
            names.insert(tool.toObject().value(u"name").toString());
        for (const char* expected : { "start_session", "end_session", "browser_prepare", "list_windows",
                 "get_browser_state", "browser_navigate", "browser_click", "browser_type", "get_window_state",
                 "run_steps", "launch_app", "bring_to_front", "clipboard_write", "hotkey", "press_key", "zoom",
                 "check_permissions", "click", "double_click", "scroll" })
            QVERIFY2(names.contains(QString::fromLatin1(expected)), expected);
    }

    void badLinesAndUnknownMethods()
    {
        // Two bad lines in one write: one that is not JSON and one that is empty. Neither may end
        // the driver or throw it out of step, which the next request shows by getting its own
        // answer.
        m_peer->process().write("this is not json\n\n");
        const QJsonObject unknown = m_peer->request(QStringLiteral("no/such"), {});
        // -32601 is JSON-RPC's "method not found". The ping after it shows that the connection
        // outlives the error.
        QCOMPARE(unknown.value(u"error").toObject().value(u"code").toInt(), -32601);
        QVERIFY(m_peer->request(QStringLiteral("ping"), {}).contains(u"result"));
    }

    // Each row is a tool, its arguments and the refusal code expected for them. Plain literals fit
    // the QString columns because QtTest stores a const char* as a QString.
    void refusals_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown tool") << "fly" << QJsonObject() << "unknown_tool";
        QTest::newRow("session without id") << "start_session" << QJsonObject() << "bad_arguments";
        // Launching is allowed here, so the refusal has to come from the name, which would climb
        // out of its folder.
        QTest::newRow("profile name with a path")
            << "browser_prepare"
            << QJsonObject{ { "allow_launch", true },
                   { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "../x" } } } }
            << "bad_profile_name";
        // The name is the same one the next row uses, so the mode is what gets this row refused.
        QTest::newRow("other profile mode")
            << "browser_prepare"
            << QJsonObject{ { "profile", QJsonObject{ { "mode", "default" }, { "name", "Corvane" } } } }
            << "unsupported_profile_mode";
        // The mode and name are acceptable, so the call gets as far as looking for a running
        // browser; with launching forbidden and none running, it must say so rather than start
        // one.
        QTest::newRow("no launch allowed")
            << "browser_prepare"
            << QJsonObject{ { "allow_launch", false },
                   { "profile", QJsonObject{ { "mode", "isolated_named" }, { "name", "Corvane" } } } }
            << "not_running";
        QTest::newRow("page of an unknown session")
            << "get_browser_state" << QJsonObject{ { "session", "nobody" }, { "target_id", "T" }, { "tab_id", "T" } }
            << "unknown_session";
        QTest::newRow("page before binding") << "browser_click" << QJsonObject{ { "ref", "e1" } } << "not_bound";
        QTest::newRow("window nobody has")
            << "get_window_state" << QJsonObject{ { "pid", 1 }, { "window_id", 2 } } << "no_such_window";
    }

    // A refusal arrives as an ordinary result marked isError, unlike the unknown method above,
    // which comes back as a JSON-RPC error.
    void refusals()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, code);
        const QJsonObject result = m_peer->call(tool, arguments);
        QVERIFY(result.value(u"isError").toBool());
        const QJsonObject structured = result.value(u"structuredContent").toObject();
        QCOMPARE(structured.value(u"status").toString(), QStringLiteral("refused"));
        QCOMPARE(structured.value(u"error").toObject().value(u"code").toString(), code);
        // The hint is what the framework shows; it is also the text part.
        QVERIFY(!structured.value(u"error").toObject().value(u"hint").toString().isEmpty());
        QCOMPARE(result.value(u"content").toArray().first().toObject().value(u"text").toString(),
            structured.value(u"error").toObject().value(u"hint").toString());
    }

    void failedStepsSayOkFalse()
    {
        const QJsonObject result = m_peer->call(
            QStringLiteral("run_steps"), { { "pid", 1 }, { "window_id", 1 }, { "steps", QJsonArray() } });
        QVERIFY(result.value(u"isError").toBool());
        // The default of true makes a missing "ok" fail as well: the field has to be present and
        // false.
        QCOMPARE(result.value(u"structuredContent").toObject().value(u"ok").toBool(true), false);
    }

    // Ending the same session twice is not an error: the first call reports ended as true, the
    // second as false because nothing is left to end.
    void sessionsOpenAndEnd()
    {
        QCOMPARE(
            m_peer->tool(QStringLiteral("start_session"), { { "session", "cv-1-100" } }).value(u"status").toString(),
            QStringLiteral("ok"));
        QCOMPARE(
            m_peer->tool(QStringLiteral("end_session"), { { "session", "cv-1-100" } }).value(u"ended").toBool(), true);
        QCOMPARE(
            m_peer->tool(QStringLiteral("end_session"), { { "session", "cv-1-100" } }).value(u"ended").toBool(), false);
    }

    void permissionsOnLinux()
    {
        const QJsonObject report = m_peer->tool(QStringLiteral("check_permissions"), {});
        QCOMPARE(report.value(u"accessibility").toBool(), true);
        QCOMPARE(report.value(u"screen_recording").toBool(), true);
        QCOMPARE(report.value(u"platform").toString(), QStringLiteral("linux"));
    }

    // A host that is done closes the installed driver's standard input: the driver ends at once,
    // with success and without blaming the daemon, which goes on serving the other hosts.
    void aHostClosingItsInputEndsTheDriverQuietly()
    {
        // A separate process, because closing the shared peer's input would take it away from the
        // tests that follow.
        QProcess host;
        host.start(QStringLiteral(CUA_DRIVER_PATH), { QStringLiteral("mcp") });
        QVERIFY(host.waitForStarted(5000));
        host.write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
        // Waits for a whole line, since readLine could otherwise return part of the answer.
        QTRY_VERIFY_WITH_TIMEOUT(host.canReadLine(), 15000);
        QVERIFY(host.readLine().contains("\"result\""));
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(5000));
        // The exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.readAllStandardError(), QByteArray());
        // The shared peer still answers after the other host has gone.
        QVERIFY(m_peer->request(QStringLiteral("ping"), {}).contains(u"result"));
    }

    // A daemon that starts on the path of one still running takes the path over; the last one,
    // ending, must leave the next one's socket alone. The last one is held still until the next
    // one listens, so it cannot end before the takeover.
    void anEndingDaemonLeavesTheNextOnesSocket()
    {
        const QString socket = m_home->file(QStringLiteral("next.sock"));
        QProcess last;
        last.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", socket });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        // Taken before the second daemon starts, as the mark by which the takeover is recognised.
        const ino_t lastInode = inodeOf(socket);
        QCOMPARE(::kill(pid_t(last.processId()), SIGSTOP), 0);
        QProcess next;
        next.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", socket });
        // Both conditions are needed. If the path read 41, then 0 while the file was gone, then
        // 57, the inequality alone would already pass at 0; together they wait for 57.
        QTRY_VERIFY_WITH_TIMEOUT(inodeOf(socket) != 0 && inodeOf(socket) != lastInode, 15000);
        // A stopped process cannot exit, so it must be resumed before its end is awaited.
        QCOMPARE(::kill(pid_t(last.processId()), SIGCONT), 0);
        // Nobody can reach it any more, so it ends by itself.
        QVERIFY(last.waitForFinished(15000));
        QCOMPARE(last.exitStatus(), QProcess::NormalExit);
        QCOMPARE(last.exitCode(), 0);
        // An answer through the socket proves that the second daemon is listening there, which the
        // file's existence alone would not.
        test::McpPeer relay(QStringLiteral(CUA_DRIVER_PATH), { "mcp", "--embedded", "--socket", socket },
            QProcessEnvironment::systemEnvironment());
        QVERIFY(relay.started());
        QVERIFY(relay.request(QStringLiteral("ping"), {}).contains(u"result"));
        // Its own socket a daemon does take away.
        next.terminate();
        QVERIFY(next.waitForFinished(15000));
        QVERIFY(!QFileInfo::exists(socket));
    }

    // A daemon whose socket is removed (a client starting afresh, the runtime folder going at
    // logout) can never be reached again, and ends rather than lingering.
    void aDaemonWhoseSocketIsRemovedEnds()
    {
        const QString socket = m_home->file(QStringLiteral("gone.sock"));
        QProcess daemon;
        daemon.start(QStringLiteral(CUA_DRIVER_PATH), { "serve", "--embedded", "--socket", socket });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        // Removal fails on a missing file, hence the wait for the socket first.
        QVERIFY(QFile::remove(socket));
        QVERIFY(daemon.waitForFinished(15000));
        QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
        QCOMPARE(daemon.exitCode(), 0);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("serve without socket") << QStringList{ "serve", "--embedded" };
        QTest::newRow("relay without socket") << QStringList{ "mcp", "--embedded" };
        // A socket is given here, so the unknown grant is what makes the line wrong.
        QTest::newRow("unknown grant") << QStringList{ "serve", "--socket", "/tmp/x", "--grant", "everything" };
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QProcess process;
        process.start(QStringLiteral(CUA_DRIVER_PATH), args);
        // A driver that accepted the arguments and went on serving would fail here by running out
        // of time.
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().startsWith("usage:"));
    }
};

// No GUI application is created, so this test itself needs no display.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
