/*
 * Runs DriverClient against a scripted fake of the cua-driver program and checks what it launches,
 * what it writes on the wire and how it reports failures. A typical test gives the fake a script,
 * builds a client with client(), awaits start() and then call(), and compares the result or error
 * text with what the fake recorded. In installed mode the client launches one "mcp" process; in
 * embedded mode it first launches a "serve" daemon, waits for its socket and then launches "mcp"
 * on that socket. Request ids count up from the handshake's 1, and some scripts depend on that.
 * The home folder lasts for the whole run, while the fake is replaced before each test function
 * and data row.
 */
#include "Driver/DriverClient.h"
#include "FakeDriver.h"
#include "ManualSleeper.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Turns the outcome of a task into text that QCOMPARE can check. Only corvane's Error is caught,
// so another kind of exception leaves the test instead of passing for an expected message; a task
// that succeeds gives "(no error)".
template <class T> QString failure(QCoro::Task<T>&& task)
{
    try {
        test::await(std::move(task));
    } catch (const Error& error) {
        return error.errorDescription();
    }
    return QStringLiteral("(no error)");
}

// Wraps scripted answers under the script's "answers" key. The inner keys are tool names, or
// "initialize" for the handshake.
QJsonObject answers(const QJsonObject& byKey)
{
    return { { "answers", byKey } };
}

// The script holds a list of answers for a key, so a single answer has to be put in an array.
QJsonArray one(const QJsonObject& answer)
{
    return QJsonArray{ answer };
}

const QString hostID = QStringLiteral("com.brimlake.corvane");

} // namespace

// QCOMPARE, QVERIFY and QSKIP return from the test at once when they fail or skip. That is why
// process-wide changes, such as HOME or the signal mask, are put back before the results are
// compared.
class TestDriverClient : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> home;
    std::unique_ptr<test::FakeDriver> fake;

    // Builds a client that launches the fake's binary and keeps its socket in the "support"
    // folder. It isn't started yet, so a test can still change its timing or sleeper before
    // calling start().
    std::unique_ptr<DriverClient> client(DriverMode mode, bool allowExisting = true)
    {
        auto made = std::make_unique<DriverClient>(
            mode, test::FakeDriver::binary(), hostID, allowExisting, home->file(QStringLiteral("support")));
        // In order: how long to wait for the daemon's socket, the pause between two looks at it,
        // and the handshake's limit in seconds. Tests that expect a timeout set shorter values.
        made->setTiming({ 10000ms, 20ms, 10 });
        return made;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Created once, and with it the support folder, because tests put sockets and leftover
        // files there themselves.
        home = std::make_unique<test::TestHome>();
        QDir().mkpath(home->file(QStringLiteral("support")));
    }

    // Qt Test calls this before every test function and every data row, so scripts and recorded
    // launches don't carry over from one to the next.
    void init() { fake = std::make_unique<test::FakeDriver>(); }

    void socketPathStaysPrivate_data()
    {
        // Counts the bytes of the whole socket path, folder and file name together. A Unix socket
        // address has room for only about a hundred (108 on Linux), so a longer path can't be
        // bound; the rows place the client's own limit between 100 and 101.
        QTest::addColumn<int>("folderBytes");
        QTest::addColumn<bool>("keepsFolder");
        QTest::newRow("fits exactly") << 100 << true;
        QTest::newRow("one byte over") << 101 << false;
    }

    void socketPathStaysPrivate()
    {
        QFETCH(int, folderBytes);
        QFETCH(bool, keepsFolder);
        const QString name = QStringLiteral("/cv-cua-%1.sock").arg(QCoreApplication::applicationPid());
        const QString base = home->file(QStringLiteral("s"));
        // Pads the folder name until the full path has the wanted length. With process id 12345
        // the name takes 18 characters; if the base takes 30, then 100 - 18 - 30 = 52 letters are
        // added. The next line checks the result in bytes, as that is what the limit counts.
        const QString folder = base + QString(folderBytes - name.size() - base.size(), QLatin1Char('d'));
        QCOMPARE((folder + name).toUtf8().size(), folderBytes);
        DriverClient made(DriverMode::embedded, test::FakeDriver::binary(), hostID, true, folder);
        if (keepsFolder) {
            QCOMPARE(made.socketPath(), folder + name);
            return;
        }
        // Not the guessable "/tmp/cv-cua-PID.sock": a private folder of random name.
        const QFileInfo dir(QFileInfo(made.socketPath()).path());
        QVERIFY(made.socketPath().startsWith(QStringLiteral("/tmp/cv-cua-")));
        QVERIFY(made.socketPath().endsWith(name));
        // The two checks above would also accept "/tmp/cv-cua-PID.sock", which has the same start
        // and the same end. Only the parent folder tells the two apart.
        QVERIFY(dir.absoluteFilePath() != QStringLiteral("/tmp"));
        // The folder must shut out other users, and below it must belong to the user running the
        // test, since whoever can enter it could reach the socket.
        QCOMPARE(dir.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther | QFile::WriteOther),
            QFile::Permissions());
        QCOMPARE(dir.ownerId(), ::geteuid());
    }

    void socketPathDefaultsToRuntimeFolder()
    {
        // Leaves out the folder argument that client() always passes, so the path comes from the
        // default, which lies inside the test home.
        DriverClient made(DriverMode::embedded, test::FakeDriver::binary(), hostID, true);
        QCOMPARE(QFileInfo(made.socketPath()).path(), home->file(QStringLiteral("runtime")));
    }

    void locatesBinary_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Listed in search order, so cutting entries off the front with mid() shows which place is
        // tried next: all.mid(1) starts at libexec, and all.mid(3) leaves only the one on PATH.
        const QStringList all{ "app/Driver/cua-driver", "libexec/corvane/cua-driver", "home/.local/bin/cua-driver",
            "path/cua-driver" };
        QTest::newRow("beside the app") << all << int(DriverMode::embedded) << "app/Driver/cua-driver";
        QTest::newRow("libexec") << all.mid(1) << int(DriverMode::embedded) << "libexec/corvane/cua-driver";
        // All four copies exist here, yet both the one beside the app and the one in libexec are
        // passed over in this mode.
        QTest::newRow("installed skips the app") << all << int(DriverMode::installed) << "home/.local/bin/cua-driver";
        QTest::newRow("path") << all.mid(3) << int(DriverMode::embedded) << "path/cua-driver";
        QTest::newRow("none") << QStringList() << int(DriverMode::installed) << QString();
    }

    void locatesBinary()
    {
        QFETCH(QStringList, present);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QTemporaryDir root;
        const QString savedHome = qEnvironmentVariable("HOME");
        const QString savedPath = qEnvironmentVariable("PATH");
        // The search reads HOME and PATH, so both point into the temporary folder; otherwise a
        // driver installed on the test machine could be found instead.
        qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("PATH", root.filePath(QStringLiteral("path")).toUtf8());
        for (const QString& relative : present) {
            QDir().mkpath(QFileInfo(root.filePath(relative)).path());
            QFile file(root.filePath(relative));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A copy that is not executable never counts.
        QDir().mkpath(root.filePath(QStringLiteral("app/Driver")));
        // In the rows that leave out the app's copy, a file without the execute permission takes
        // its place. The embedded rows must then pass over it and go on to libexec or PATH.
        if (!present.contains(QStringLiteral("app/Driver/cua-driver"))) {
            QFile plain(root.filePath(QStringLiteral("app/Driver/cua-driver")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        // The app folder is root/app and libexec is its sibling. The result is compared as text,
        // so a path still containing ".." would not match.
        const auto found = DriverClient::locateBinary(DriverMode(mode), root.filePath(QStringLiteral("app")));
        qputenv("HOME", savedHome.toUtf8());
        qputenv("PATH", savedPath.toUtf8());
        QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : root.filePath(expected));
    }

    void startsInstalled()
    {
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        QVERIFY(driver->isRunning());
        const auto starts = fake->starts(QStringLiteral("mcp"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0]["argv"].toArray(), QJsonArray{ "mcp" });
        QCOMPARE(starts[0]["env"].toObject(),
            (QJsonObject{ { "CUA_DRIVER_NO_UPDATE_CHECK", "1" }, { "CUA_TELEMETRY_ENABLED", "false" } }));
        // The second message is a notification, which gets no answer to wait for. start() may
        // therefore return before the fake has recorded it, so the check polls.
        QTRY_COMPARE(fake->lines().size(), 2);
        // Compared byte for byte, which also fixes the order of the keys: QJsonObject writes them
        // sorted. The handshake takes id 1, and the notification after it has no id.
        QCOMPARE(fake->lines()[0],
            QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
                       R"("clientInfo":{"name":"Corvane","version":"1.0"},"protocolVersion":"2025-06-18"}})"));
        QCOMPARE(fake->lines()[1], QByteArray(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));

        // A second start launches and sends nothing.
        test::await(driver->start());
        QCOMPARE(fake->starts(QStringLiteral("mcp")).size(), 1);
        QCOMPARE(fake->lines().size(), 2);

        // mcpLaunch() describes the command for reaching the same driver, so its arguments and
        // variables must agree with what start() itself used above.
        const DriverMCPLaunch launch = driver->mcpLaunch();
        QCOMPARE(launch.command, test::FakeDriver::binary());
        QCOMPARE(launch.args, QStringList{ "mcp" });
        QCOMPARE(launch.env.size(), 2);
        driver->stop();
    }

    void startsEmbedded_data()
    {
        QTest::addColumn<bool>("allowExisting");
        QTest::newRow("existing profile allowed") << true;
        QTest::newRow("own profile only") << false;
    }

    // Embedded mode launches two processes that must agree on one socket path: the daemon creates
    // the socket and the mcp process is told to use it. Both get the same four variables, and the
    // permission to use an existing profile goes to the daemon alone.
    void startsEmbedded()
    {
        QFETCH(bool, allowExisting);
        auto driver = client(DriverMode::embedded, allowExisting);
        test::await(driver->start());
        QVERIFY(driver->isRunning());
        const QString socket = driver->socketPath();
        QCOMPARE(QFileInfo(socket).path(), home->file(QStringLiteral("support")));

        QJsonArray serveArgs{ "serve", "--embedded", "--socket", socket };
        if (allowExisting) {
            serveArgs.append("--grant");
            serveArgs.append("existing-profile");
        }
        const QJsonObject env{ { "CUA_DRIVER_NO_UPDATE_CHECK", "1" }, { "CUA_TELEMETRY_ENABLED", "false" },
            { "CUA_DRIVER_EMBEDDED", "1" }, { "CUA_DRIVER_HOST_BUNDLE_ID", hostID } };
        const auto serve = fake->starts(QStringLiteral("serve"));
        const auto mcp = fake->starts(QStringLiteral("mcp"));
        QCOMPARE(serve.size(), 1);
        QCOMPARE(mcp.size(), 1);
        QCOMPARE(serve[0]["argv"].toArray(), serveArgs);
        QCOMPARE(serve[0]["env"].toObject(), env);
        QCOMPARE(mcp[0]["argv"].toArray(), (QJsonArray{ "mcp", "--embedded", "--socket", socket }));
        QCOMPARE(mcp[0]["env"].toObject(), env);

        const DriverMCPLaunch launch = driver->mcpLaunch();
        QCOMPARE(launch.args, (QStringList{ "mcp", "--embedded", "--socket", socket }));
        QCOMPARE(launch.env.value(QStringLiteral("CUA_DRIVER_HOST_BUNDLE_ID")), hostID);
        QCOMPARE(launch.env.size(), 4);

        driver->stop();
        // stop() also has to remove the socket file.
        QVERIFY(!QFileInfo::exists(socket));
    }

    void daemonThatDiesFailsAtOnce()
    {
        // 900 characters, of which the error keeps only the last 400. With the letters split at
        // that point, a message cut at the wrong end would show "a" instead of "b".
        const QString message = QString(500, QLatin1Char('a')) + QString(400, QLatin1Char('b'));
        fake->setScript(QJsonObject{ { "serve", QJsonObject{ { "behaviour", "fail" }, { "stderr", message } } } });
        auto driver = client(DriverMode::embedded);
        // The socket wait is longer than the 10 seconds allowed below, so the test passes only if
        // the daemon's end breaks off the wait, not if the wait simply runs out.
        driver->setTiming({ 15000ms, 20ms, 5 });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(
            failure(driver->start()), "The browser driver stopped: serve exited: " + QString(400, QLatin1Char('b')));
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!driver->isRunning());
        QVERIFY(fake->starts(QStringLiteral("mcp")).isEmpty());
    }

    // Only a socket of this user's at the path counts; anything left there before is cleared first.
    void socketWaitNeedsOurSocket_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("staleSocket");
        QTest::addColumn<int>("owner"); // -1: the socket stays its maker's
        QTest::newRow("a plain file") << "plainfile" << false << -1;
        QTest::newRow("a stale socket of an earlier run") << "silent" << true << -1;
        // Only root can hand a socket to another user; "nobody" stands for anyone else.
        QTest::newRow("a socket of another user") << "socket" << false << 65534;
    }

    void socketWaitNeedsOurSocket()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, staleSocket);
        QFETCH(int, owner);
        // Changing a file's owner needs root, so an ordinary user skips this row instead of seeing
        // it fail.
        if (owner >= 0 && ::geteuid() != 0)
            QSKIP("only root can hand a socket to another user");
        QJsonObject serve{ { "behaviour", behaviour } };
        if (owner >= 0)
            serve.insert(QStringLiteral("owner"), owner);
        fake->setScript(QJsonObject{ { "serve", serve } });
        auto driver = client(DriverMode::embedded);
        driver->setTiming({ 400ms, 20ms, 5 });
        int fd = -1;
        // bind() creates the socket file under the current user, so it would pass the ownership
        // check. The scripted daemon stays silent, so if start() left the old file in place it
        // would be taken for the daemon's.
        if (staleSocket) {
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, QFile::encodeName(driver->socketPath()).constData(), sizeof(addr.sun_path));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        }
        // All rows end in the same timeout: a wrong file at the path is treated like none at all,
        // and the client goes on looking until the 400 ms are over.
        QCOMPARE(failure(driver->start()), QStringLiteral("The browser driver didn't answer in time (daemon socket)."));
        QVERIFY(!driver->isRunning());
        driver->stop();
        if (fd >= 0)
            ::close(fd);
    }

    // The wait for the daemon's socket is made of the client's sleeper's polls, so it ends after
    // the configured time of them, whatever the wall clock does meanwhile.
    void socketWaitIsCountedInPolls()
    {
        fake->setScript(QJsonObject{ { "serve", QJsonObject{ { "behaviour", "silent" } } } });
        auto driver = client(DriverMode::embedded);
        driver->setTiming({ 400ms, 20ms, 5 });
        const auto sleeper = std::make_shared<test::ManualSleeper>();
        driver->setSleeper(sleeper);
        QCOMPARE(failure(driver->start()), QStringLiteral("The browser driver didn't answer in time (daemon socket)."));
        QVERIFY(!sleeper->waits.isEmpty());
        // Every pause must be the configured 20 ms, so the list is compared with one of equal
        // length filled with that value.
        QCOMPARE(sleeper->waits, QList<std::chrono::milliseconds>(sleeper->waits.size(), 20ms));
        const auto waited = sleeper->waits.size() * 20ms;
        // 400 ms in steps of 20 ms makes 20 polls; a 21st is allowed for a last look at the limit,
        // hence 420.
        QVERIFY2(waited >= 400ms && waited <= 420ms, qPrintable(QString::number(waited.count())));
        QVERIFY(!driver->isRunning());
    }

    // Callers that pile up behind a start that fails: one of them starts again and the rest wait
    // for it, so one daemon runs in the end and nobody's stop takes it down.
    void manyCallersOneStartAtATime()
    {
        // The script needs "serve" and "answers" side by side, so value() takes the inner object
        // out of the wrapper that answers() adds.
        fake->setScript(QJsonObject{ { "serve", QJsonObject{ { "failFirst", 1 }, { "stderr", "first fails" } } },
            { "answers", answers({ { "t", one({ { "text", "alive" } }) } }).value("answers") } });
        auto driver = client(DriverMode::embedded);
        // A daemon that a second launch ends at once still notes its start: the fake lets the end
        // signal through only once it has.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigset_t before;
        // A child process inherits the signal mask of the thread that starts it, so the block must
        // be in place before the first start() and stay until all four have finished.
        pthread_sigmask(SIG_BLOCK, &term, &before);
        std::vector<QCoro::Task<void>> starts;
        // A QCoro task runs as soon as it is called, up to its first suspension. All four callers
        // are therefore inside start() before the first one is awaited.
        for (int caller = 0; caller < 4; ++caller)
            starts.push_back(driver->start());
        const QString first = failure(std::move(starts[0]));
        QStringList others;
        for (int caller = 1; caller < 4; ++caller)
            others << failure(std::move(starts[caller]));
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // The first caller made the failing launch and gets its error; the other three share the
        // second launch. Four callers thus give two "serve" starts and one "mcp" start.
        QCOMPARE(first, QStringLiteral("The browser driver stopped: serve exited: first fails"));
        QCOMPARE(others, QStringList(3, QStringLiteral("(no error)")));
        QVERIFY(driver->isRunning());
        QCOMPARE(fake->starts(QStringLiteral("serve")).size(), 2);
        QCOMPARE(fake->starts(QStringLiteral("mcp")).size(), 1);
        QCOMPARE(test::await(driver->call(QStringLiteral("t"), JSON::object({}), 10)).text, QStringLiteral("alive"));
        driver->stop();
    }

    void failedHandshakeStopsTheDriver_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        // Only the silent driver needs the short handshake; the others answer, and a loaded
        // machine may take more than a second to start them.
        QTest::addColumn<double>("handshakeTimeout");
        QTest::newRow("error answer") << QJsonObject{ { "error", QJsonObject{ { "message", "unsupported" } } } }
                                      << "Driver protocol error: unsupported" << 30.0;
        QTest::newRow("no answer") << QJsonObject{ { "silent", true } }
                                   << "The browser driver didn't answer in time (initialize)." << 1.0;
        // The exit status and the standard error text are joined into one message: status 4 with
        // "bad flag" gives "status 4. bad flag".
        QTest::newRow("process ends") << QJsonObject{ { "exit", 4 }, { "stderr", "bad flag" } }
                                      << "The browser driver stopped: status 4. bad flag" << 30.0;
    }

    void failedHandshakeStopsTheDriver()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        QFETCH(double, handshakeTimeout);
        // Only the handshake is scripted, so the process does launch and the failure falls between
        // launching it and being ready. isRunning() must be false again afterwards.
        fake->setScript(answers({ { "initialize", one(answer) } }));
        auto driver = client(DriverMode::installed);
        driver->setTiming({ 2000ms, 20ms, handshakeTimeout });
        QCOMPARE(failure(driver->start()), error);
        QVERIFY(!driver->isRunning());

        // The next start launches afresh rather than trusting the half-started process.
        fake->setScript(answers({ { "t", one({ { "text", "fresh" } }) } }));
        driver->setTiming({ 2000ms, 20ms, 10 });
        test::await(driver->start());
        QVERIFY(driver->isRunning());
        QCOMPARE(test::await(driver->call(QStringLiteral("t"), JSON::object({}), 10)).text, QStringLiteral("fresh"));
        driver->stop();
    }

    // Uses embedded mode so that a daemon launched before the binary was checked would show up in
    // the fake's log too.
    void missingBinaryLaunchesNothing()
    {
        const QString path = home->file(QStringLiteral("nowhere/cua-driver"));
        DriverClient driver(DriverMode::embedded, path, hostID, true, home->file(QStringLiteral("support")));
        QCOMPARE(failure(driver.start()), "The browser driver isn't available at " + path + ".");
        QVERIFY(fake->log().isEmpty());
    }

    void callOnStoppedClientWritesNothing()
    {
        // Although installed mode launches no daemon, the client still has a socket path, and
        // stop() clears that too.
        auto driver = client(DriverMode::installed);
        QCOMPARE(failure(driver->call(QStringLiteral("t"), JSON::object({}), 5)),
            QStringLiteral("The browser driver isn't running."));
        // stop() on a client that never ran is harmless and clears a leftover socket.
        QFile leftover(driver->socketPath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        driver->stop();
        QVERIFY(!QFileInfo::exists(driver->socketPath()));
        QVERIFY(fake->log().isEmpty());
    }

    void readsAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("images");
        QTest::addColumn<bool>("isError");
        // The structured content as JSON text. "null" stands for an answer without any; error rows
        // leave it empty, as readsAnswers() doesn't look at it for them.
        QTest::addColumn<QByteArray>("structured");
        const QString ok = QStringLiteral(R"("result":{"content":[{"type":"text","text":"ok"}]}})");
        // A message ends at its newline, and only the last piece has one, so the client must
        // collect the pieces before parsing. The marker {id} stands for the id of the request
        // being answered.
        QTest::newRow("split over three reads") << QJsonObject{ { "chunks",
            QJsonArray{ R"({"jsonrpc":"2.0","id":{id},)", R"("result":{"content":[{"type":)",
                R"("text","text":"ok"}]}})"
                "\n" } } } << ""
                                                << "ok" << 0 << false << QByteArray("null");
        // Blank lines, text that isn't JSON, an array, an object without an id, a notification and
        // answers to unknown ids must all be skipped without ending the call or the connection.
        QTest::newRow("noise first") << QJsonObject{ { "raw",
            "\n\nnot json\n[1,2]\n{}\n{\"method\":\"notifications/progress\"}\n"
            "{\"id\":999,\"result\":{}}\n{\"id\":\"abc\",\"result\":{}}\n{\"id\":{id},"
                + ok + "\n" } } << ""
                                     << "ok" << 0 << false << QByteArray("null");
        QTest::newRow("id as text") << QJsonObject{ { "raw", "{\"id\":\"{id}\"," + ok + "\n" } } << ""
                                    << "ok" << 0 << false << QByteArray("null");
        // The fraction is cut off, not rounded: the first call after the handshake has id 2, so
        // 2.7 must still reach it, while rounding would give 3.
        QTest::newRow("id with a fraction") << QJsonObject{ { "raw", "{\"id\":{id}.7," + ok + "\n" } } << ""
                                            << "ok" << 0 << false << QByteArray("null");
        QTest::newRow("error with message")
            << QJsonObject{ { "error", QJsonObject{ { "message", "bad" }, { "code", 1 } } } }
            << "Driver protocol error: bad"
            << "" << 0 << false << QByteArray();
        // The presence of the "error" key decides, not its value, so even null makes the call
        // fail.
        QTest::newRow("error null") << QJsonObject{ { "raw", "{\"id\":{id},\"error\":null}\n" } }
                                    << "Driver protocol error: null"
                                    << "" << 0 << false << QByteArray();
        // Without a message the whole error object is shown as compact JSON, with sorted keys and
        // the slash left unescaped.
        QTest::newRow("error without message")
            << QJsonObject{ { "raw", "{\"id\":{id},\"error\":{\"data\":\"a/b\",\"code\":-1}}\n" } }
            << R"(Driver protocol error: {"code":-1,"data":"a/b"})"
            << "" << 0 << false << QByteArray();
        QTest::newRow("neither result nor error") << QJsonObject{ { "raw", "{\"id\":{id}}\n" } } << ""
                                                  << "" << 0 << false << QByteArray("null");
        // Texts are joined without a separator, giving "ab". The audio part is ignored although it
        // has a text, and the image with a line break inside its base64 is dropped, which leaves
        // one image. The string "YES" counts as true for isError.
        QTest::newRow("parts") << QJsonObject{ { "result",
            QJsonObject{ { "content",
                             QJsonArray{ QJsonObject{ { "type", "text" }, { "text", "a" } },
                                 QJsonObject{ { "type", "image" }, { "data", "iVBORw0K" } },
                                 QJsonObject{ { "type", "image" }, { "data", "iVBO\nRw0K" } },
                                 QJsonObject{ { "type", "text" }, { "text", "b" } },
                                 QJsonObject{ { "type", "audio" }, { "text", "c" } } } },
                { "structuredContent", QJsonObject{ { "k", 1 } } }, { "isError", "YES" } } } }
                               << ""
                               << "ab" << 1 << true << QByteArray(R"({"k":1})");
        QTest::newRow("isError zero") << QJsonObject{ { "result", QJsonObject{ { "isError", 0 } } } } << ""
                                      << "" << 0 << false << QByteArray("null");
    }

    void readsAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, images);
        QFETCH(bool, isError);
        QFETCH(QByteArray, structured);
        fake->setScript(answers({ { "t", one(answer) } }));
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        if (!error.isEmpty()) {
            QCOMPARE(failure(driver->call(QStringLiteral("t"), JSON::object({}), 5)), error);
        } else {
            const ToolResult result = test::await(driver->call(QStringLiteral("t"), JSON::object({}), 5));
            QCOMPARE(result.text, text);
            QCOMPARE(result.images.size(), images);
            QCOMPARE(result.isError, isError);
            QCOMPARE(result.structured.data(), structured);
            if (images)
                QCOMPARE(result.images[0], QByteArray::fromBase64("iVBORw0K"));
        }
        // Whatever came before, the conversation goes on.
        fake->setScript(answers({ { "t", one({ { "text", "again" } }) } }));
        // Sent to the same process without a new start(), so an answer that left half a line or a
        // waiting call behind would show here.
        QCOMPARE(test::await(driver->call(QStringLiteral("t"), JSON::object({}), 5)).text, QStringLiteral("again"));
        driver->stop();
    }

    void toolCallOnTheWire()
    {
        fake->setScript(answers({ { "list_windows", one({ { "text", "ok" } }) } }));
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        test::await(driver->call(QStringLiteral("list_windows"), JSON::object({ { QStringLiteral("pid"), 42 } }), 5));
        // The id is 2 because the handshake used 1 and the notification after it used none.
        QCOMPARE(fake->lines().last(),
            QByteArray(
                R"({"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"pid":42},"name":"list_windows"}})"));
        driver->stop();
    }

    void answersTogetherAndOutOfOrder()
    {
        // Calls 2 and 3 wait together; both answers come in one read, the later call's first.
        const QString both
            = QStringLiteral("{\"id\":3,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"B\"}]}}\n"
                             "{\"id\":2,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"A\"}]}}\n");
        // The ids in the raw answer are fixed numbers: the handshake takes 1, "a" takes 2 and "b"
        // takes 3. Another request sent earlier, or the two calls swapped, would break the match.
        fake->setScript(answers({ { "a", one({ { "silent", true } }) }, { "b", one({ { "raw", both } }) } }));
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        auto a = driver->call(QStringLiteral("a"), JSON::object({}), 5);
        auto b = driver->call(QStringLiteral("b"), JSON::object({}), 5);
        QCOMPARE(test::await(std::move(b)).text, QStringLiteral("B"));
        QCOMPARE(test::await(std::move(a)).text, QStringLiteral("A"));
        driver->stop();
    }

    void lateAnswerIsDropped()
    {
        // The call gives up after 0.2 seconds but its answer comes after 0.6, while the next call
        // is waiting. Only the id shows which call an answer belongs to.
        fake->setScript(answers(
            { { "slow", one({ { "text", "late" }, { "delayMs", 600 } }) }, { "t", one({ { "text", "ok" } }) } }));
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        QCOMPARE(failure(driver->call(QStringLiteral("slow"), JSON::object({}), 0.2)),
            QStringLiteral("The browser driver didn't answer in time (tools/call)."));
        // The late answer arrives before this call's own and must not be taken for it.
        QCOMPARE(test::await(driver->call(QStringLiteral("t"), JSON::object({}), 5)).text, QStringLiteral("ok"));
        driver->stop();
    }

    void processEndFailsWaitingCalls()
    {
        // "a" is never answered and "b" ends the process, so one exit has to fail both waiting
        // calls with the same message. A call made afterwards gets the "isn't running" error
        // instead.
        fake->setScript(
            answers({ { "a", one({ { "silent", true } }) }, { "b", one({ { "exit", 7 }, { "stderr", "boom" } }) } }));
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        auto a = driver->call(QStringLiteral("a"), JSON::object({}), 5);
        auto b = driver->call(QStringLiteral("b"), JSON::object({}), 5);
        const QString expected = QStringLiteral("The browser driver stopped: status 7. boom");
        QCOMPARE(failure(std::move(a)), expected);
        QCOMPARE(failure(std::move(b)), expected);
        QVERIFY(!driver->isRunning());
        QCOMPARE(failure(driver->call(QStringLiteral("a"), JSON::object({}), 5)),
            QStringLiteral("The browser driver isn't running."));
    }

    void stopFailsWaitingCalls()
    {
        fake->setScript(answers({ { "a", one({ { "silent", true } }) } }));
        auto driver = client(DriverMode::embedded);
        test::await(driver->start());
        auto a = driver->call(QStringLiteral("a"), JSON::object({}), 5);
        auto b = driver->call(QStringLiteral("a"), JSON::object({}), 5);
        // A deliberate stop fails the waiting calls with "isn't running", not with the "stopped"
        // message and exit status of a process that ended by itself.
        driver->stop();
        QCOMPARE(failure(std::move(a)), QStringLiteral("The browser driver isn't running."));
        QCOMPARE(failure(std::move(b)), QStringLiteral("The browser driver isn't running."));
        // The terminated process's exit, reported later, changes nothing.
        QTest::qWait(200);
        QVERIFY(!driver->isRunning());
        QVERIFY(driver->lastStderr().isEmpty());
    }

    void idsGoOnAcrossRestarts()
    {
        fake->setScript(answers({ { "t", one({ { "text", "ok" } }) } }));
        auto driver = client(DriverMode::embedded);
        test::await(driver->start());
        test::await(driver->call(QStringLiteral("t"), JSON::object({}), 5));
        driver->stop();
        test::await(driver->start());
        test::await(driver->call(QStringLiteral("t"), JSON::object({}), 5));
        QList<double> ids;
        for (const QJsonObject& message : fake->messages()) {
            // Notifications carry no id and are left out. Each run then adds two numbers, its
            // handshake and its call: 1 and 2, then 3 and 4. Starting again at 1 could let an
            // answer match the wrong request.
            if (message.contains(QStringLiteral("id")))
                ids << message["id"].toDouble();
        }
        QCOMPARE(ids, (QList<double>{ 1, 2, 3, 4 }));
        QCOMPARE(fake->starts(QStringLiteral("serve")).size(), 2);
        driver->stop();
    }

    void keepsTheEndOfStandardError()
    {
        // 4503 characters, of which the last 4000 are kept: 3997 times "x" and then "END".
        const QString burst = QString(4500, QLatin1Char('x')) + QStringLiteral("END");
        fake->setScript(QJsonObject{ { "mcp", QJsonObject{ { "stderr", burst } } } });
        auto driver = client(DriverMode::installed);
        test::await(driver->start());
        // Standard error has its own pipe, with no fixed order against the handshake on standard
        // output, so the text may arrive after start() has returned.
        QTRY_VERIFY(driver->lastStderr().endsWith(QStringLiteral("END")));
        QCOMPARE(driver->lastStderr().size(), 4000);
        driver->stop();
    }
};

// Provides the event loop that processes and timers need, without a window system. The moc include
// below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDriverClient)
#include "tst_driverclient.moc"
