/*
 * Runs a llama-server child process on the loopback address and hands out chat clients for it.
 * chat() starts the server when none runs, waits for it to load, and restarts an idle timer that
 * ends in stop(). The server and its key are set together and dropped together, and the
 * destructor, remove() and the idle timer all go through stop(). download() fills the Brain folder
 * with the model files that are missing, while the runner program is only looked for.
 * stopLeftovers() ends runners of the same folder that this object did not start.
 */
#include "Posting/LocalModel.h"

#include "Browser/ProfileBrowserSession.h"
#include "Core/DeletedLater.h"
#include "Core/DetachedTask.h"
#include "Model/StillCurrent.h"
#include "Posting/GroupedProcess.h"
#include "Posting/SetupTexts.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <csignal>
#include <sys/types.h>

namespace corvane {

using namespace std::chrono_literals;

namespace {

// runnerArguments() uses these two names whatever the setup's file list says, so the names on disk
// must match them.
const QString weightsFile = QStringLiteral("Holo-3.1-0.8B.Q4_K_M.gguf");
const QString projectorFile = QStringLiteral("Holo-3.1-0.8B.mmproj-Q8_0.gguf");
// The runner reads its key from here rather than from its command line, which every local user
// can read.
const QString keyVariable = QStringLiteral("LLAMA_API_KEY");
constexpr qint64 spaceNeeded = 2'000'000'000;
constexpr auto idleSpell = 300s;
constexpr auto healthPause = 500ms;
// 60 tries with 500 ms pauses make about 30 s when answers come at once, and up to 150 s when each
// request runs into its 2 s limit.
constexpr int healthTries = 60;
// A health request that gets no answer at all counts as one failed try.
constexpr int healthTimeoutMs = 2000;
// A download that has exchanged no data for this long has stalled.
constexpr int downloadStallMs = 60000;

QString freshKey()
{
    // 32 bytes are exactly eight 32-bit words, which is how the generator fills them. Without
    // padding they encode to 43 characters that can stand in an HTTP header as they are.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32*>(bytes.data()), reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isExecutableFile(const QString& path)
{
    // Directories usually carry the execute bit too, so that test alone would accept them.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QList<LocalModel::File> LocalModel::defaultFiles()
{
    const QString hub = QStringLiteral("https://huggingface.co/Hcompany/Holo-3.1-0.8B-GGUF/resolve/main/");
    return { { weightsFile, QUrl(hub + weightsFile) }, { projectorFile, QUrl(hub + projectorFile) } };
}

QStringList LocalModel::defaultRunnerPlaces()
{
    return { QDir::homePath() + QStringLiteral("/.local/bin/llama-server"),
        QStringLiteral("/usr/local/bin/llama-server"), QStringLiteral("/usr/bin/llama-server") };
}

LocalModel::LocalModel(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    // With an empty list installed() would ask for the runner alone and download() would fetch
    // nothing.
    if (m_setup.files.isEmpty())
        m_setup.files = defaultFiles();
}

LocalModel::~LocalModel()
{
    stop();
}

QString LocalModel::brainDir() const
{
    return m_setup.supportDir + QStringLiteral("/Brain");
}

// The copy in the Brain folder wins over the other places, which are tried in order. The disk is
// asked on every call, so a runner installed meanwhile is found.
std::optional<QString> LocalModel::runtime() const
{
    const QString own = brainDir() + QStringLiteral("/bin/llama-server");
    if (isExecutableFile(own))
        return own;
    for (const QString& place : m_setup.runnerPlaces) {
        if (isExecutableFile(place))
            return place;
    }
    return std::nullopt;
}

// Existence is enough as a test because fetch() gives a file its final name only once it is
// complete.
bool LocalModel::installed() const
{
    const QDir dir(brainDir());
    for (const File& file : m_setup.files) {
        if (!QFileInfo(dir.filePath(file.name)).isFile())
            return false;
    }
    return runtime().has_value();
}

qint64 LocalModel::sizeOnDisk() const
{
    qint64 total = 0;
    // Counts everything in the folder, including a runner in bin and a partial download, but no
    // symbolic links. A missing folder gives 0.
    QDirIterator it(
        brainDir(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

BackupBrain::State LocalModel::state() const
{
    return State{ runtime().has_value(), installed(), downloading(), sizeOnDisk() };
}

// The model option has to stay first, since isRunnerOf() recognises a runner by it. The loopback
// host keeps the server unreachable from other machines.
QStringList LocalModel::runnerArguments(const QString& brainDir, quint16 port)
{
    return { QStringLiteral("-m"), brainDir + QLatin1Char('/') + weightsFile, QStringLiteral("--mmproj"),
        brainDir + QLatin1Char('/') + projectorFile, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"), QString::number(port), QStringLiteral("-c"), QStringLiteral("8192"),
        QStringLiteral("-ngl"), QStringLiteral("99"), QStringLiteral("--no-webui") };
}

bool LocalModel::isRunnerOf(const QString& commandLine, const QString& brainDir)
{
    // The closing slash keeps similar folders apart: for /x/Brain, a runner started with "-m
    // /x/Brain/..." matches and one with "-m /x/Brain2/..." does not.
    return commandLine.contains(QStringLiteral("llama-server -m ") + brainDir + QLatin1Char('/'));
}

bool LocalModel::serverRunning() const
{
    return m_server && m_server->running();
}

QCoro::Task<std::shared_ptr<OpenAIStyleChat>> LocalModel::chat()
{
    const std::optional<QString> program = runtime();
    if (!installed() || !program)
        co_return std::shared_ptr<OpenAIStyleChat>();
    if (!serverRunning()) {
        const QString key = freshKey();
        GroupedProcess::Launch launch;
        launch.program = *program;
        launch.arguments = runnerArguments(brainDir(), m_setup.port);
        launch.environment.insert(keyVariable, key);
        launch.discardOutput = true;
        auto server = std::make_unique<GroupedProcess>();
        // start() returns an error text on failure, so a value here means that nothing runs. The
        // members are set only after a successful start.
        if (co_await server->start(launch))
            co_return std::shared_ptr<OpenAIStyleChat>();
        m_server = std::move(server);
        // Must be set before the wait, which sends the key with each health request.
        m_key = key;
        co_await waitUntilHealthy();
        // Only a server that died gives null. One still loading after the last try is handed out
        // all the same.
        if (!serverRunning())
            co_return std::shared_ptr<OpenAIStyleChat>();
    }
    // Idle time counts from the latest chat() call, not from the latest request a client makes.
    restartIdleTimer();
    const QUrl base(QStringLiteral("http://127.0.0.1:") + QString::number(m_setup.port));
    co_return std::make_shared<OpenAIStyleChat>(base, QStringLiteral("local"), m_key);
}

QCoro::Task<void> LocalModel::waitUntilHealthy()
{
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_setup.port) + QStringLiteral("/health")));
    request.setRawHeader("Authorization", "Bearer " + m_key.toLatin1());
    request.setTransferTimeout(healthTimeoutMs);
    const StillCurrent still = StillCurrent(this);
    for (int attempt = 0; attempt < healthTries; ++attempt) {
        const DeletedLater<QNetworkReply> reply(m_setup.network->get(request));
        co_await reply.get();
        if (!still)
            co_return;
        // A request without an answer has no status, which reads as 0, so it leads to another try
        // just like a status other than 200.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            co_return;
        // A runner that died while loading will not answer; there is nothing left to wait for.
        if (!serverRunning())
            co_return;
        try {
            co_await m_setup.sleeper->sleep(healthPause);
        } catch (const CancelledError&) {
            // A cut pause only shortens the wait; the tries still bound it.
        }
        if (!still)
            co_return;
    }
}

void LocalModel::restartIdleTimer()
{
    // The old wait must end first, or it would stop the server too early. With calls at 0 s and
    // 200 s, the stop comes at 500 s.
    if (m_idle)
        m_idle->cancel();
    m_idle = std::make_shared<CancellationToken>();
    runDetached(idleStop(m_idle), "The local model's idle stop");
}

// The coroutine shares ownership of the token, because m_idle may be replaced or reset while it
// sleeps.
QCoro::Task<void> LocalModel::idleStop(std::shared_ptr<CancellationToken> token)
{
    const StillCurrent still = StillCurrent(this);
    try {
        co_await m_setup.sleeper->sleep(idleSpell, token.get());
    } catch (const CancelledError&) {
        co_return;
    }
    // The token is tested again in case it was cancelled just as the sleep ran out.
    if (still && !token->isCancelled())
        stop();
}

void LocalModel::stop()
{
    if (m_idle) {
        m_idle->cancel();
        m_idle.reset();
    }
    // Asking first gives the group time to end by itself. Destroying a GroupedProcess that still
    // runs kills it at once; after terminateGroup() it has let go of the child.
    if (serverRunning())
        m_server->terminateGroup();
    m_server.reset();
    m_key.clear();
}

void LocalModel::remove()
{
    stop();
    // Takes the bin folder along, so a runner kept there is gone as well.
    QDir(brainDir()).removeRecursively();
}

QCoro::Task<void> LocalModel::stopLeftovers()
{
    // Our own runner would match the test below and be ended too.
    if (m_server)
        co_return;
    const QString dir = brainDir();
    const QStringList lines = co_await ownProcessLines(QStringLiteral("pid=,command="));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // A line such as "  4211 /x/llama-server -m ..." is trimmed and cut at its first space
        // into the number 4211 and the command.
        const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
        if (space <= 0)
            continue;
        bool ok = false;
        const qint64 pid = trimmed.left(space).toLongLong(&ok);
        // The check for a positive number matters: kill() takes zero and negative values as
        // process groups.
        if (ok && pid > 0 && pid != QCoreApplication::applicationPid() && isRunnerOf(trimmed.mid(space + 1), dir))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

void LocalModel::setDownloading(bool on)
{
    if (m_downloading == on)
        return;
    m_downloading = on;
    Q_EMIT downloadingChanged();
}

QCoro::Task<std::optional<QString>> LocalModel::download()
{
    // A call during a running download returns the same empty result as a success and starts
    // nothing.
    if (m_downloading)
        co_return std::nullopt;
    const std::optional<qint64> free = m_setup.freeSpace
        ? m_setup.freeSpace()
        : std::optional<qint64>(QStorageInfo(QDir::homePath()).bytesAvailable());
    // An unknown amount counts as too little. The full amount is asked for even when some of the
    // files are already there.
    if (!free || *free < spaceNeeded)
        co_return SetupTexts::brainNeedsSpace();
    setDownloading(true);
    QDir().mkpath(brainDir());
    const StillCurrent still = StillCurrent(this);
    for (int i = 0; i < m_setup.files.size(); ++i) {
        const File file = m_setup.files.at(i);
        // Files from an earlier attempt are kept, so a repeated download goes on with the first
        // missing one.
        if (QFileInfo::exists(QDir(brainDir()).filePath(file.name)))
            continue;
        const bool fetched = co_await fetch(file, i);
        if (!still)
            co_return std::nullopt;
        if (!fetched) {
            setDownloading(false);
            co_return SetupTexts::brainDownloadFailed();
        }
    }
    setDownloading(false);
    // Checked last: the model files stay in place even when there is no runner to load them.
    if (!runtime())
        co_return SetupTexts::brainRunnerMissing();
    co_return std::nullopt;
}

QCoro::Task<bool> LocalModel::fetch(File file, int index)
{
    const QString target = QDir(brainDir()).filePath(file.name);
    // Written beside the model and moved into place only when whole, so a cut download never
    // passes for a model file.
    QFile part(target + QStringLiteral(".part"));
    // Truncating means each attempt starts from the first byte; an older partial file is not
    // continued.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return false;
    QNetworkRequest request(file.address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(downloadStallMs);
    const DeletedLater<QNetworkReply> reply(m_setup.network->get(request));
    bool written = true;
    // Writing each chunk as it comes keeps the whole model out of memory. One short write, as on a
    // full disk, leaves `written` false for good.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&part, &written, raw = reply.get()] {
        const QByteArray chunk = raw->readAll();
        written = written && part.write(chunk) == chunk.size();
    });
    // `index` counts from 0, and `total` is -1 while the size is unknown.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, this,
        [this, index, count = static_cast<int>(m_setup.files.size())](
            qint64 received, qint64 total) { Q_EMIT downloadProgress(index, count, received, total); });
    const StillCurrent still = StillCurrent(this);
    // If the reply had already finished, its signal would not come again and the wait would never
    // end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (!still) {
        part.remove();
        co_return false;
    }
    // Picks up data that arrived after the last readyRead.
    const QByteArray rest = reply->readAll();
    written = written && part.write(rest) == rest.size();
    // The flush comes before the verdict because buffered data can still fail to reach the disk.
    const bool ok = reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && written && part.flush();
    part.close();
    if (!ok) {
        part.remove();
        co_return false;
    }
    // QFile::rename() does not replace an existing file, so the target has to go first.
    QFile::remove(target);
    part.rename(target);
    co_return true;
}

} // namespace corvane
