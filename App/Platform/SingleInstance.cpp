#include "Platform/SingleInstance.h"

#include "Core/Sleeper.h"

#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

namespace corvane {

namespace {

constexpr QByteArrayView raiseLine = "raise\n";
constexpr QByteArrayView answerLine = "ok\n";
constexpr QByteArrayView refusedLine = "no\n";
const QString socketName = QStringLiteral("corvane");
constexpr QByteArrayView openPrefix = "open ";
// Longer than any callback of the web service; a longer line is not read at all.
constexpr qint64 longestLine = 4096;
constexpr int knockTries = 10;
constexpr std::chrono::milliseconds knockGap{ 200 };
constexpr std::chrono::milliseconds answerWait{ 2000 };
constexpr std::chrono::milliseconds claimGap{ 50 };

} // namespace

QString SingleInstance::socketPath(
    const QString& runtimeDir, const std::optional<QString>& profile, const QString& dataHome)
{
    QString name = socketName;
    if (profile)
        name += u'-' + QString::fromLatin1(QUrl::toPercentEncoding(*profile));
    if (!dataHome.isEmpty())
        name += u'@'
            + QString::fromLatin1(
                QCryptographicHash::hash(QDir::cleanPath(dataHome).toUtf8(), QCryptographicHash::Sha256)
                    .toHex()
                    .left(12));
    return QDir(runtimeDir).filePath(name);
}

QString SingleInstance::socketPath(const std::optional<QString>& profile)
{
    const QString dataHome = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString usual = QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
    return socketPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), profile,
        dataHome == usual ? QString() : dataHome);
}

SingleInstance::SingleInstance(QString socketPath, std::shared_ptr<Sleeper> sleeper, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_sleeper(std::move(sleeper))
    , m_lock(m_path + QStringLiteral(".lock"))
{
    // Only a lock whose process has gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim()
{
    if (m_claimed)
        return true;
    if (!m_lock.tryLock(0))
        return false;
    m_claimed = true;
    // A socket file left by a copy that crashed is ours to replace now that we hold the lock.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    // Without the socket this copy still runs; a later copy then finds nobody to ask and ends.
    m_server->listen(m_path);
    return true;
}

QCoro::Task<bool> SingleInstance::claimWithin(std::chrono::milliseconds wait)
{
    for (std::chrono::milliseconds waited{ 0 };; waited += claimGap) {
        if (claim())
            co_return true;
        if (waited >= wait)
            co_return false;
        co_await m_sleeper->sleep(claimGap);
    }
}

void SingleInstance::serve()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > longestLine)
                    socket->disconnectFromServer();
                return;
            }
            const QByteArray line = socket->readLine(longestLine + 1);
            if (line == raiseLine) {
                socket->write(answerLine.data(), answerLine.size());
                Q_EMIT raiseRequested();
            } else if (line.startsWith(openPrefix) && line.endsWith('\n')) {
                const QUrl url(QString::fromUtf8(line.sliced(openPrefix.size()).chopped(1)), QUrl::StrictMode);
                const bool taken = url.isValid() && m_taker && m_taker(url);
                const QByteArrayView answer = taken ? answerLine : refusedLine;
                socket->write(answer.data(), answer.size());
            }
            socket->disconnectFromServer();
        });
    }
}

// Both hand their line to the one coroutine that talks to the running copy; a coroutine of their
// own around it would only add a frame.
QCoro::Task<bool> SingleInstance::knock()
{
    return send(m_path, m_sleeper, raiseLine.toByteArray(), knockTries);
}

QCoro::Task<bool> SingleInstance::forward(QUrl url)
{
    return send(m_path, m_sleeper, openLine(url), knockTries);
}

QByteArray SingleInstance::openLine(const QUrl& url)
{
    const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
    const bool fits = url.isValid() && encoded.size() + openPrefix.size() + 1 <= longestLine;
    return fits ? openPrefix.toByteArray() + encoded + '\n' : QByteArray();
}

QCoro::Task<bool> SingleInstance::deliver(QUrl url, QString runtimeDir)
{
    const QByteArray line = openLine(url);
    // Nothing of this object is used past the first wait: the copy may end while it delivers.
    const QString own = m_path;
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    QStringList paths = socketPaths(runtimeDir);
    paths.removeAll(own);
    paths.prepend(own);
    for (const QString& path : std::as_const(paths)) {
        if (co_await send(path, sleeper, line, 1))
            co_return true;
    }
    // Nobody took it: the copy of this profile may still be starting, and is given its few tries.
    co_return co_await send(own, sleeper, line, knockTries);
}

QStringList SingleInstance::socketPaths(const QString& runtimeDir)
{
    // Every copy that ever ran leaves its lock file's name; a live one has its socket beside it.
    QStringList paths;
    const QDir dir(runtimeDir);
    const QStringList locks = dir.entryList({ socketName + QStringLiteral("*.lock") }, QDir::Files | QDir::Hidden);
    for (const QString& lock : locks) {
        const QString name = lock.chopped(5);
        if (name == socketName || name.startsWith(socketName + u'-') || name.startsWith(socketName + u'@'))
            paths.append(dir.filePath(name));
    }
    return paths;
}

std::optional<QUrl> SingleInstance::schemeArgument(const QStringList& arguments, QStringView scheme)
{
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
            return url;
    }
    return std::nullopt;
}

QCoro::Task<bool> SingleInstance::send(QString path, std::shared_ptr<Sleeper> sleeper, QByteArray line, int tries)
{
    if (line.isEmpty())
        co_return false;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            co_await sleeper->sleep(knockGap);
        QLocalSocket socket;
        // A local socket connects, or fails for want of a listener, before this returns; only a
        // busy listener leaves it connecting.
        socket.connectToServer(path);
        if (socket.state() == QLocalSocket::ConnectingState)
            co_await qCoro(socket).waitForConnected(answerWait);
        if (socket.state() != QLocalSocket::ConnectedState)
            continue;
        socket.write(line);
        QByteArray answer;
        while (!answer.contains('\n')) {
            if (!co_await qCoro(socket).waitForReadyRead(answerWait))
                break;
            answer += socket.readAll();
        }
        if (answer.startsWith(answerLine))
            co_return true;
        // The copy is there and said no: asking again changes nothing.
        if (answer.startsWith(refusedLine))
            co_return false;
    }
    co_return false;
}

} // namespace corvane
