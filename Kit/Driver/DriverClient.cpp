#include "Driver/DriverClient.h"

#include "Core/Characters.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

// One call waiting for its answer. Whoever removes it from `m_pending` completes it, once.
struct detail::DriverWaiting {
    std::coroutine_handle<> handle;
    std::optional<JSON> result;
    std::exception_ptr error;
    bool done = false;

    void complete(std::optional<JSON> value, std::exception_ptr failure)
    {
        if (done)
            return;
        done = true;
        result = std::move(value);
        error = std::move(failure);
        // Resume from the event loop, never from inside ingest or stop: the caller may well
        // start the next call, and that must not happen while the table is being changed.
        if (handle) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
        }
    }
};

namespace {

struct WaitingAwaiter {
    std::shared_ptr<detail::DriverWaiting> waiting;
    bool await_ready() const noexcept { return waiting->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiting->handle = handle; }
    JSON await_resume()
    {
        if (waiting->error)
            std::rethrow_exception(waiting->error);
        return std::move(*waiting->result);
    }
};

// Made outside the coroutine: GCC 12 destroys a braced temporary awaited inside a coroutine
// twice, and this one holds a share of the waiting call.
WaitingAwaiter awaiting(std::shared_ptr<detail::DriverWaiting> waiting)
{
    return WaitingAwaiter{ std::move(waiting) };
}

QString socketFileName()
{
    return QStringLiteral("cv-cua-%1.sock").arg(QCoreApplication::applicationPid());
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

int milliseconds(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!(ms > 0))
        return 0;
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

// Message bodies are built outside the coroutines: GCC 12 mishandles string-literal temporaries
// in a coroutine frame.
JSON initializeParams()
{
    return JSON::object(
        { { QStringLiteral("protocolVersion"), "2025-06-18" }, { QStringLiteral("capabilities"), JSON(JSON::Object{}) },
            { QStringLiteral("clientInfo"),
                JSON::object({ { QStringLiteral("name"), "Corvane" }, { QStringLiteral("version"), "1.0" } }) } });
}

JSON initializedNotification()
{
    return JSON::object(
        { { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("method"), "notifications/initialized" } });
}

JSON request(qint64 id, const QString& method, JSON params)
{
    return JSON::object({ { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("id"), id },
        { QStringLiteral("method"), method }, { QStringLiteral("params"), std::move(params) } });
}

JSON toolCallParams(const QString& name, JSON arguments)
{
    return JSON::object({ { QStringLiteral("name"), name }, { QStringLiteral("arguments"), std::move(arguments) } });
}

} // namespace

DriverClient::DriverClient(DriverMode mode, QString binary, QString hostBundleID, bool allowExistingProfile,
    std::optional<QString> socketDirectory, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
    , m_binary(std::move(binary))
    , m_hostBundleID(std::move(hostBundleID))
    , m_allowExistingProfile(allowExistingProfile)
{
    // The socket is the daemon's front door: anyone who can reach it drives the user's browser.
    // So it lives in a folder only this user can enter, never under a guessable name in /tmp.
    const QString folder = socketDirectory.value_or(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    m_socketPath = folder + QLatin1Char('/') + socketFileName();
    // A unix socket's path must fit the kernel's address field; a long folder gets a private
    // folder of random name under /tmp instead.
    if (folder.isEmpty() || m_socketPath.toUtf8().size() >= 101) {
        m_privateSocketDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/cv-cua-XXXXXX"));
        m_socketPath = m_privateSocketDir->path() + QLatin1Char('/') + socketFileName();
    }
}

DriverClient::~DriverClient()
{
    stop();
}

QString DriverClient::profilesFolder()
{
    const QString set = qEnvironmentVariable("CUA_DRIVER_PROFILES_DIR");
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corvane/CuaDriver/BrowserProfiles");
}

std::optional<QString> DriverClient::locateBinary(DriverMode mode, const QString& applicationDir)
{
    QStringList candidates;
    if (mode == DriverMode::embedded) {
        candidates << applicationDir + QStringLiteral("/Driver/cua-driver")
                   << QDir::cleanPath(applicationDir + QStringLiteral("/../libexec/corvane/cua-driver"));
    }
    candidates << QDir::homePath() + QStringLiteral("/.local/bin/cua-driver");
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("cua-driver"));
    if (!onPath.isEmpty())
        return onPath;
    return std::nullopt;
}

QProcessEnvironment DriverClient::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const DriverMCPLaunch description = mcpLaunch();
    for (auto it = description.env.begin(); it != description.env.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

DriverMCPLaunch DriverClient::mcpLaunch() const
{
    DriverMCPLaunch launch;
    launch.command = m_binary;
    launch.args = { QStringLiteral("mcp") };
    launch.env = { { QStringLiteral("CUA_DRIVER_NO_UPDATE_CHECK"), QStringLiteral("1") },
        { QStringLiteral("CUA_TELEMETRY_ENABLED"), QStringLiteral("false") } };
    if (m_mode == DriverMode::embedded) {
        launch.args << QStringLiteral("--embedded") << QStringLiteral("--socket") << m_socketPath;
        launch.env.insert(QStringLiteral("CUA_DRIVER_EMBEDDED"), QStringLiteral("1"));
        launch.env.insert(QStringLiteral("CUA_DRIVER_HOST_BUNDLE_ID"), m_hostBundleID);
    }
    return launch;
}

QCoro::Task<void> DriverClient::start()
{
    if (m_isRunning)
        co_return;
    QPointer<DriverClient> self(this);
    // A start while another is under way waits for it rather than launching twice. When that one
    // fails, every waiter wakes; the first to run tries again and the others must see that new
    // start and wait once more: one start at a time, however many callers wait.
    while (m_starting) {
        co_await qCoro(this, &DriverClient::startSettled);
        if (!self)
            throw DriverError::notRunning();
    }
    if (m_isRunning)
        co_return;
    m_starting = true;
    std::exception_ptr failed;
    try {
        co_await launch();
    } catch (...) {
        failed = std::current_exception();
    }
    if (self) {
        m_starting = false;
        Q_EMIT startSettled();
    }
    if (failed)
        std::rethrow_exception(failed);
}

QCoro::Task<void> DriverClient::launch()
{
    QPointer<DriverClient> self(this);
    const quint64 generation = m_generation;
    const auto stillOurs = [&] {
        if (!self || m_generation != generation)
            throw DriverError::notRunning();
    };

    if (!isExecutableFile(m_binary))
        throw DriverError::notInstalled(m_binary);
    const QProcessEnvironment env = environment();

    if (m_mode == DriverMode::embedded) {
        QFile::remove(m_socketPath);
        // A daemon left from a start that failed halfway is ended before a new one takes its place.
        retire(m_serveProc);
        auto* serve = new QProcess;
        serve->setProgram(m_binary);
        QStringList args{ QStringLiteral("serve"), QStringLiteral("--embedded"), QStringLiteral("--socket"),
            m_socketPath };
        if (m_allowExistingProfile)
            args << QStringLiteral("--grant") << QStringLiteral("existing-profile");
        serve->setArguments(args);
        serve->setProcessEnvironment(env);
        serve->setStandardOutputFile(QProcess::nullDevice());
        serve->setInputChannelMode(QProcess::ForwardedInputChannel);
        connect(serve, &QProcess::readyReadStandardError, this, [this, serve] { readStderr(serve); });
        m_serveProc = serve;
        const bool launched = co_await qCoro(*serve).start(QIODevice::ReadOnly);
        stillOurs();
        if (!launched) {
            const QString message = serve->errorString();
            throw ProcessError(message);
        }
        co_await waitForSocket(generation);
        stillOurs();
    }

    retire(m_mcpProc);
    auto* mcp = new QProcess;
    mcp->setProgram(m_binary);
    mcp->setArguments(mcpLaunch().args);
    mcp->setProcessEnvironment(env);
    connect(mcp, &QProcess::readyReadStandardOutput, this, [this, mcp] { ingest(mcp->readAllStandardOutput()); });
    connect(mcp, &QProcess::readyReadStandardError, this, [this, mcp] { readStderr(mcp); });
    connect(mcp, &QProcess::finished, this, [this, mcp](int status) {
        if (mcp == m_mcpProc)
            didExit(status);
    });
    m_mcpProc = mcp;
    const bool launched = co_await qCoro(*mcp).start(QIODevice::ReadWrite);
    stillOurs();
    if (!launched) {
        const QString message = mcp->errorString();
        retire(mcp);
        m_mcpProc = nullptr;
        throw ProcessError(message);
    }
    m_stdinOpen = true;
    m_isRunning = true;

    // A driver that never finished its handshake is not a running driver: stop it, so the next
    // start launches afresh instead of reporting a broken process as ready.
    std::exception_ptr failed;
    try {
        co_await rpc(QStringLiteral("initialize"), initializeParams(), m_timing.handshakeTimeout);
        stillOurs();
        send(initializedNotification());
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        if (self && m_generation == generation)
            stop();
        std::rethrow_exception(failed);
    }
}

bool DriverClient::socketIsReady() const
{
    // Only a socket of our own counts: a file someone else put there must not pass for our daemon.
    struct stat info { };
    const QByteArray path = QFile::encodeName(m_socketPath);
    return ::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
}

QCoro::Task<void> DriverClient::waitForSocket(quint64 generation)
{
    QPointer<DriverClient> self(this);
    // The sleeper stays alive for this wait even if the client is dropped meanwhile.
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    // Bounded by the time waited between looks rather than by the wall clock, which may jump.
    for (auto waited = std::chrono::milliseconds(0);; waited += m_timing.socketPoll) {
        // The socket is looked at first: a daemon that made it and then ended still started.
        if (socketIsReady())
            co_return;
        if (!m_serveProc || m_serveProc->state() == QProcess::NotRunning)
            throw DriverError::exited(QStringLiteral("serve exited: ") + lastCharacters(m_lastStderr, 400));
        if (waited > m_timing.socketWait)
            throw DriverError::timeout(QStringLiteral("daemon socket"));
        co_await sleeper->sleep(m_timing.socketPoll);
        if (!self || m_generation != generation)
            throw DriverError::notRunning();
    }
}

void DriverClient::readStderr(QProcess* process)
{
    const QByteArray bytes = process->readAllStandardError();
    if (bytes.isEmpty())
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return;
    m_lastStderr = lastCharacters(m_lastStderr + text, 4000);
}

void DriverClient::didExit(int status)
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    failAll(DriverError::exited(QStringLiteral("status %1. ").arg(status) + lastCharacters(m_lastStderr, 300)));
}

void DriverClient::retire(QProcess* process)
{
    if (!process)
        return;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The object goes once the process is gone, whether or not this client is still there.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // Counted so that stopAndWait can wait for the last one.
    ++m_retiring;
    const auto gone = [this] {
        if (--m_retiring == 0)
            Q_EMIT retiredAll();
    };
    connect(process, &QProcess::finished, this, gone);
    connect(process, &QProcess::errorOccurred, this, [gone](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            gone();
    });
    process->terminate();
}

QCoro::Task<void> DriverClient::stopAndWait()
{
    stop();
    if (m_retiring > 0)
        co_await qCoro(this, &DriverClient::retiredAll);
}

void DriverClient::stop()
{
    m_isRunning = false;
    ++m_generation;
    if (m_mcpProc && m_stdinOpen)
        m_mcpProc->closeWriteChannel();
    m_stdinOpen = false;
    retire(m_mcpProc);
    retire(m_serveProc);
    m_mcpProc = nullptr;
    m_serveProc = nullptr;
    failAll(DriverError::notRunning());
    QFile::remove(m_socketPath);
}

void DriverClient::failAll(const DriverError& error)
{
    const auto waiting = std::exchange(m_pending, {});
    for (const auto& entry : waiting)
        entry->complete(std::nullopt, std::make_exception_ptr(error));
}

QCoro::Task<ToolResult> DriverClient::call(QString name, JSON arguments, double timeout)
{
    const JSON result = co_await rpc(QStringLiteral("tools/call"), toolCallParams(name, std::move(arguments)), timeout);
    co_return ToolResult::fromResult(result);
}

QCoro::Task<JSON> DriverClient::rpc(QString method, JSON params, double timeout)
{
    if (!m_isRunning)
        throw DriverError::notRunning();
    const qint64 id = m_nextID++;
    auto waiting = std::make_shared<detail::DriverWaiting>();
    m_pending.insert(id, waiting);
    try {
        send(request(id, method, std::move(params)));
    } catch (...) {
        m_pending.remove(id);
        waiting->complete(std::nullopt, std::current_exception());
    }
    if (!waiting->done)
        QTimer::singleShot(milliseconds(timeout), this, [this, id, method] { expire(id, method); });
    co_return co_await awaiting(waiting);
}

void DriverClient::send(const JSON& message)
{
    if (!m_mcpProc || !m_stdinOpen)
        throw DriverError::notRunning();
    const QByteArray line = message.data() + '\n';
    if (m_mcpProc->write(line) != line.size())
        throw ProcessError(m_mcpProc->errorString());
}

void DriverClient::ingest(const QByteArray& data)
{
    m_lines.append(data);
    while (const std::optional<QByteArray> line = m_lines.next()) {
        // Notifications, the driver's own requests and answers nobody waits for any more fall away.
        const std::optional<DriverAnswer> answer = DriverAnswer::read(*line);
        if (!answer)
            continue;
        const auto waiting = m_pending.take(answer->id);
        if (!waiting)
            continue;
        if (answer->error)
            waiting->complete(std::nullopt, std::make_exception_ptr(DriverError::protocolError(*answer->error)));
        else
            waiting->complete(answer->result, nullptr);
    }
}

void DriverClient::expire(qint64 id, const QString& method)
{
    if (const auto waiting = m_pending.take(id))
        waiting->complete(std::nullopt, std::make_exception_ptr(DriverError::timeout(method)));
}

} // namespace corvane
