// The backup brain's runner and model files: the download from a local host with its progress,
// the runner started with its own key against a fake runner program, kept warm, stopped, and
// leftovers of an earlier launch ended.
#include "Posting/LocalModel.h"
#include "TestSupport.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Serves fixed answers by path on 127.0.0.1 and notes every path asked for.
class FileHost : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    // Filled by the test before it downloads. A path with no entry is answered with 404.
    QMap<QByteArray, Answer> answers;
    // In order of arrival, including paths answered with an error, so tests can tell both what was
    // fetched and that nothing was.
    QList<QByteArray> asked;

    // Port 0 lets the system pick a free port, which url() then reads back. Each connection
    // carries one request and is closed after its answer.
    FileHost()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces. Peeking leaves the bytes in the buffer, so
                    // the next readyRead sees the request from its start and the answer waits for
                    // the blank line that ends the headers.
                    const QByteArray request = socket->peek(socket->bytesAvailable());
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Takes the request out of the buffer, so that it is not found and answered a
                    // second time.
                    socket->readAll();
                    // The request line "GET /weights HTTP/1.1" splits at the spaces, which puts
                    // /weights at index 1.
                    const QByteArray path = request.split(' ').value(1);
                    asked.append(path);
                    const Answer answer = answers.value(path, Answer{ 404, "missing" });
                    socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                        + " X\r\nConnection: close\r\nContent-Length: " + QByteArray::number(answer.body.size())
                        + "\r\n\r\n" + answer.body);
                    // Closes only after the written bytes have been sent, so a large body is not
                    // cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QByteArray& path) const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()) + QString::fromLatin1(path));
    }

private:
    QTcpServer m_server;
};

// Short waits (the health pauses) pass quickly on the event loop; the long idle wait holds until
// the test lets it pass or it is cancelled.
class IdleSleeper : public Sleeper {
public:
    QList<std::chrono::milliseconds> waits;
    // Set by a test to let the long wait pass. It stays in force until reset, so a wait begun
    // later would pass at once too.
    bool idlePasses = false;

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) override
    {
        waits.append(duration);
        if (duration < 1s) {
            co_await QCoro::sleepFor(20ms);
            co_return;
        }
        // Looks every 10 ms, up to 3000 times, so about 30 seconds at most. After that it returns
        // as if the wait had passed, which keeps a forgotten wait from holding the test run
        // forever.
        for (int look = 0; look < 3000; ++look) {
            // Checked before idlePasses, so a cancelled wait throws even when it would have been
            // allowed to pass.
            if (token && token->isCancelled())
                throw CancelledError();
            if (idlePasses)
                co_return;
            co_await QCoro::sleepFor(10ms);
        }
    }
    // Counts the idle waits begun, whether they passed, were cancelled or are still running.
    int idleWaits() const { return static_cast<int>(waits.count(300s)); }
};

// Lets the system choose a port and gives it back when probe is destroyed on return, so that the
// runner can listen on it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool gone(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process can be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    // A process that has ended but has not been waited for by its parent still answers signal 0.
    // Its state in /proc is then Z, which counts as gone.
    QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // search starts from the last one. In "12 (a b) Z 1" the state is two characters after it.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TestLocalModel : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<FileHost> host;
    std::shared_ptr<IdleSleeper> sleeper;
    std::shared_ptr<QNetworkAccessManager> network;
    // No value means that the free space could not be found out, which is not the same as zero.
    std::optional<qint64> freeSpace;
    quint16 port = 0;

    // Takes the port, network and sleeper as they are now, so a test must change those before
    // calling it. The free space is read through the lambda each time the model asks.
    LocalModel::Setup setup()
    {
        LocalModel::Setup made;
        made.supportDir = support->path();
        made.network = network;
        made.sleeper = sleeper;
        made.port = port;
        // The order matters to the tests: the weights are file 0 in the progress signals and are
        // fetched before the projector.
        made.files = { { QStringLiteral("Holo-3.1-0.8B.Q4_K_M.gguf"), host->url("/weights") },
            { QStringLiteral("Holo-3.1-0.8B.mmproj-Q8_0.gguf"), host->url("/projector") } };
        made.freeSpace = [this] { return freeSpace; };
        // Left empty so that a runner installed on the machine is not picked up. The only one is
        // what installRunner puts under Brain/bin.
        made.runnerPlaces = {};
        return made;
    }

    QString brain() const { return support->filePath(QStringLiteral("Brain")); }

    // Links the fake runner under the name the model looks for. QFile::link does not replace an
    // existing file, so this can be called once per test.
    void installRunner()
    {
        QDir().mkpath(brain() + QStringLiteral("/bin"));
        QVERIFY(QFile::link(QStringLiteral(FAKE_LLAMA_RUNNER_PATH), brain() + QStringLiteral("/bin/llama-server")));
    }

    // The files only have to exist: the fake runner stands in for the real one, and download()
    // does not fetch a file that is already there.
    void writeModel()
    {
        QDir().mkpath(brain());
        for (const char* name : { "Holo-3.1-0.8B.Q4_K_M.gguf", "Holo-3.1-0.8B.mmproj-Q8_0.gguf" }) {
            QFile file(brain() + QLatin1Char('/') + QString::fromLatin1(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("model");
        }
    }

    // The fake runner writes one JSON object per line, with argv for a start and path for a
    // request. No file yet means that nothing has run, so the list is empty.
    QList<QJsonObject> recorded() const
    {
        QList<QJsonObject> lines;
        QFile file(support->filePath(QStringLiteral("runner.jsonl")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    lines.append(QJsonDocument::fromJson(line).object());
            }
        }
        return lines;
    }

    QList<QJsonObject> starts() const
    {
        QList<QJsonObject> result;
        for (const QJsonObject& line : recorded()) {
            if (line.contains(QLatin1String("argv")))
                result.append(line);
        }
        return result;
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        host = std::make_unique<FileHost>();
        sleeper = std::make_shared<IdleSleeper>();
        network = std::make_shared<QNetworkAccessManager>();
        // Exactly the least amount the download accepts, so tests that do not care about space can
        // go ahead.
        freeSpace = 2'000'000'000;
        port = freePort();
        // The runner inherits this from the test process. The file is in the new support
        // directory, so records of an earlier test are not mixed in.
        qputenv("FAKE_LLAMA_RECORD", support->filePath(QStringLiteral("runner.jsonl")).toUtf8());
        // Environment variables outlast a test, so the delay set by the test of the warm runner is
        // removed here.
        qunsetenv("FAKE_LLAMA_READY_AFTER");
    }

    void downloadFetchesEachFileWithProgress()
    {
        const QByteArray weights(300 * 1024, 'w');
        host->answers.insert("/weights", { 200, weights });
        host->answers.insert("/projector", { 200, "projector" });
        LocalModel model(setup());
        QSignalSpy flag(&model, &LocalModel::downloadingChanged);
        QSignalSpy progress(&model, &LocalModel::downloadProgress);

        const std::optional<QString> message = await(model.download());

        // The files are in, but without a runner the brain cannot work yet.
        QCOMPARE(message, QStringLiteral("The backup brain is downloaded, but its runner isn't on this computer yet."));
        QFile first(brain() + QStringLiteral("/Holo-3.1-0.8B.Q4_K_M.gguf"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), weights);
        QVERIFY(QFile::exists(brain() + QStringLiteral("/Holo-3.1-0.8B.mmproj-Q8_0.gguf")));
        // Files are in place under their final names only, with no partial file left beside them.
        QCOMPARE(QDir(brain()).entryList(QStringList{ QStringLiteral("*.part") }, QDir::Files), QStringList());
        // One signal for the start and one for the end.
        QCOMPARE(flag.count(), 2);
        QVERIFY(!model.downloading());
        QVERIFY(!progress.isEmpty());
        // Keeps the last signal of file 0. Its values are the file's index, the number of files,
        // the bytes received and the total, so the final one must show 307200 of 307200.
        const QList<QVariant> lastOfFirst = [&] {
            QList<QVariant> found;
            for (const QList<QVariant>& signal : progress) {
                if (signal.value(0).toInt() == 0)
                    found = signal;
            }
            return found;
        }();
        QCOMPARE(lastOfFirst.value(1).toInt(), 2);
        QCOMPARE(lastOfFirst.value(2).toLongLong(), qint64(weights.size()));
        QCOMPARE(lastOfFirst.value(3).toLongLong(), qint64(weights.size()));
        // 307200 bytes of weights and the 9 of "projector" make 307209.
        QCOMPARE(model.sizeOnDisk(), qint64(weights.size() + 9));

        installRunner();
        QVERIFY(model.installed());
        // With both files and the runner there, nothing is left to do. The host still counts the
        // two requests of the first download.
        QCOMPARE(await(model.download()), std::nullopt);
        QCOMPARE(host->asked.size(), 2);
        model.remove();
        QVERIFY(!QDir(brain()).exists());
        QCOMPARE(model.sizeOnDisk(), 0);
    }

    // The limit is inclusive: 2,000,000,000 bytes are enough and one less is not. An unknown
    // amount is refused like too little.
    void needsTwoGigabytesFree_data()
    {
        QTest::addColumn<std::optional<qint64>>("free");
        QTest::addColumn<bool>("goesAhead");
        QTest::newRow("exactly enough") << std::optional<qint64>(2'000'000'000) << true;
        QTest::newRow("a byte short") << std::optional<qint64>(1'999'999'999) << false;
        QTest::newRow("unknown") << std::optional<qint64>() << false;
    }

    void needsTwoGigabytesFree()
    {
        QFETCH(std::optional<qint64>, free);
        QFETCH(bool, goesAhead);
        freeSpace = free;
        LocalModel model(setup());
        QSignalSpy flag(&model, &LocalModel::downloadingChanged);
        const std::optional<QString> message = await(model.download());
        // The host has no answers here, so a download that goes ahead gets a 404. That it asked at
        // all is what the row checks.
        QCOMPARE(!host->asked.isEmpty(), goesAhead);
        if (!goesAhead) {
            QCOMPARE(message,
                QStringLiteral("This computer needs about 2 GB free for the backup brain (it uses 0.8 GB). Free some "
                               "space, then try again."));
            // The refusal comes before the model counts as downloading, so the signal is not sent
            // even once.
            QCOMPARE(flag.count(), 0);
        }
    }

    void aFailedFileLeavesTheOnesBeforeIt()
    {
        host->answers.insert("/weights", { 200, "weights" });
        host->answers.insert("/projector", { 503, "busy" });
        LocalModel model(setup());
        QCOMPARE(
            await(model.download()), QStringLiteral("The download didn't finish. Check your internet and try again."));
        QVERIFY(!model.downloading());
        QVERIFY(QFile::exists(brain() + QStringLiteral("/Holo-3.1-0.8B.Q4_K_M.gguf")));
        // Comparing the whole directory also shows that the failed file left nothing behind.
        QCOMPARE(QDir(brain()).entryList(QDir::Files), QStringList{ QStringLiteral("Holo-3.1-0.8B.Q4_K_M.gguf") });

        // Emptied so that the list shows the second attempt alone, which must ask only for the
        // file still missing.
        host->asked.clear();
        host->answers.insert("/projector", { 200, "projector" });
        await(model.download());
        QCOMPARE(host->asked, QList<QByteArray>{ "/projector" });
    }

    void aSecondDownloadWhileOneRunsReturnsAtOnce()
    {
        host->answers.insert("/weights", { 200, "weights" });
        host->answers.insert("/projector", { 200, "projector" });
        LocalModel model(setup());
        // A QCoro task runs at once up to its first suspension, so the download is already under
        // way on the next line, before anything awaits it.
        QCoro::Task<std::optional<QString>> first = model.download();
        QVERIFY(model.downloading());
        QCOMPARE(await(model.download()), std::nullopt);
        await(std::move(first));
        // Two requests for two files: the second call fetched nothing of its own.
        QCOMPARE(host->asked.size(), 2);
    }

    void withoutARunnerThereIsNoBrain()
    {
        writeModel();
        LocalModel model(setup());
        QVERIFY(!model.installed());
        QVERIFY(!await(model.chat()));
        QCOMPARE(await(model.download()),
            QStringLiteral("The backup brain is downloaded, but its runner isn't on this computer yet."));
        // Both files are already there, so only the runner is missing and the network is not
        // needed to say so.
        QVERIFY(host->asked.isEmpty());
    }

    void theRunnerStartsWithItsOwnKeyAndStaysWarm()
    {
        writeModel();
        installRunner();
        qputenv("FAKE_LLAMA_READY_AFTER", "2");
        qputenv("FAKE_LLAMA_CONTENT", "{\"action\":\"done\"}");
        LocalModel model(setup());
        const std::shared_ptr<OpenAIStyleChat> chat = await(model.chat());
        QVERIFY(chat);
        QCOMPARE(chat->base, QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port)));
        QCOMPARE(chat->model, QStringLiteral("local"));

        QCOMPARE(starts().size(), 1);
        const QJsonObject start = starts().first();
        QStringList argv;
        for (const QJsonValue& value : start.value(QLatin1String("argv")).toArray())
            argv.append(value.toString());
        QCOMPARE(argv, LocalModel::runnerArguments(brain(), port));
        // The first argument is the flag and the second its value, the full path of the weights.
        QCOMPARE(argv.value(1), brain() + QStringLiteral("/Holo-3.1-0.8B.Q4_K_M.gguf"));
        // A fresh key of its own, never on the command line, and the one the client sends.
        const QString key = start.value(QLatin1String("key")).toString();
        QVERIFY(key.size() >= 40);
        QVERIFY(!argv.join(QLatin1Char(' ')).contains(key));
        QCOMPARE(chat->apiKey, key);
        // Asked until ready (twice not ready, then ready), half a second apart, always with the key.
        int health = 0;
        for (const QJsonObject& line : recorded()) {
            if (!line.contains(QLatin1String("path")))
                continue;
            ++health;
            QCOMPARE(line.value(QLatin1String("path")).toString(), QStringLiteral("/health"));
            QCOMPARE(line.value(QLatin1String("authorization")).toString(), QStringLiteral("Bearer ") + key);
        }
        // Two answers of not ready, as set above, and then the one that is ready.
        QCOMPARE(health, 3);
        QVERIFY(sleeper->waits.count(500ms) >= 2);
        // The runner answers the client's questions because it sends the key.
        QCOMPARE(await(chat->ask(QStringLiteral("sys"), QStringLiteral("user"), std::nullopt, 1)),
            QStringLiteral("{\"action\":\"done\"}"));

        // Warm: the next chat starts nothing and asks no health, but restarts the idle timer.
        const qsizetype requests = recorded().size();
        QVERIFY(await(model.chat()));
        QCOMPARE(starts().size(), 1);
        QCOMPARE(recorded().size(), requests);
        // One idle wait for the first chat and one for the second, which shows that asking again
        // restarts the timer.
        QCOMPARE(sleeper->idleWaits(), 2);

        // After the quiet spell the runner is stopped; the next chat starts a new one, new key.
        const qint64 pid = start.value(QLatin1String("pid")).toInteger();
        sleeper->idlePasses = true;
        QTRY_VERIFY_WITH_TIMEOUT(gone(pid), 10000);
        // Must be reset before the next chat, or the new runner's idle wait would pass at once and
        // stop it.
        sleeper->idlePasses = false;
        const std::shared_ptr<OpenAIStyleChat> again = await(model.chat());
        QVERIFY(again);
        QCOMPARE(starts().size(), 2);
        QVERIFY(again->apiKey != chat->apiKey);

        const qint64 second = starts().last().value(QLatin1String("pid")).toInteger();
        model.stop();
        QTRY_VERIFY_WITH_TIMEOUT(gone(second), 10000);
    }

    // Starts two copies of the same program with arguments of the same form, which differ in their
    // Brain directory and port. Only the one that belongs to this brain may be ended.
    void leftoversOfThisBrainAreEnded()
    {
        writeModel();
        installRunner();
        // Started by the test itself, so the model has no record of them and has to find them
        // among the running processes.
        const auto startLeftover = [](const QString& program, const QString& brainDir, quint16 on) {
            auto* process = new QProcess;
            process->start(program, LocalModel::runnerArguments(brainDir, on));
            return process;
        };
        std::unique_ptr<QProcess> ours(
            startLeftover(brain() + QStringLiteral("/bin/llama-server"), brain(), freePort()));
        QTemporaryDir elsewhere;
        QDir().mkpath(elsewhere.filePath(QStringLiteral("Brain/bin")));
        QFile::link(
            QStringLiteral(FAKE_LLAMA_RUNNER_PATH), elsewhere.filePath(QStringLiteral("Brain/bin/llama-server")));
        std::unique_ptr<QProcess> theirs(startLeftover(elsewhere.filePath(QStringLiteral("Brain/bin/llama-server")),
            elsewhere.filePath(QStringLiteral("Brain")), freePort()));
        // Both must be running before the search, or surviving it would prove nothing.
        QVERIFY(ours->waitForStarted() && theirs->waitForStarted());

        LocalModel model(setup());
        await(model.stopLeftovers());
        QVERIFY(ours->waitForFinished(10000));
        QCOMPARE(theirs->state(), QProcess::Running);
        // Ended by the test, since stopLeftovers was right to leave it. A QProcess destroyed while
        // its program runs would warn and kill it.
        theirs->kill();
        theirs->waitForFinished();
    }

    // The model's own runner uses the same program and directory as a leftover would, so those
    // alone must not be enough to end it.
    void leftoversAreLeftAloneWhileOurRunnerRuns()
    {
        writeModel();
        installRunner();
        LocalModel model(setup());
        QVERIFY(await(model.chat()));
        const qint64 pid = starts().first().value(QLatin1String("pid")).toInteger();
        await(model.stopLeftovers());
        QVERIFY(!gone(pid));
        model.stop();
        QTRY_VERIFY_WITH_TIMEOUT(gone(pid), 10000);
    }
};

QTEST_GUILESS_MAIN(TestLocalModel)
#include "tst_local_model.moc"
