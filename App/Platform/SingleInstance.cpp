#include "Platform/SingleInstance.h"

#include "Core/Sleeper.h"

#include <QCoroLocalSocket>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

namespace corvane {

namespace {

constexpr QByteArrayView raiseLine = "raise\n";
constexpr QByteArrayView answerLine = "ok\n";
constexpr QByteArrayView openPrefix = "open ";
// Longer than any callback of the web service; a longer line is not read at all.
constexpr qint64 longestLine = 4096;
constexpr int knockTries = 10;
constexpr std::chrono::milliseconds knockGap{ 200 };
constexpr std::chrono::milliseconds answerWait{ 2000 };

} // namespace

QString SingleInstance::socketPath(const QString& runtimeDir, const std::optional<QString>& profile)
{
    QString name = QStringLiteral("corvane");
    if (profile)
        name += u'-' + QString::fromLatin1(QUrl::toPercentEncoding(*profile));
    return QDir(runtimeDir).filePath(name);
}

QString SingleInstance::socketPath(const std::optional<QString>& profile)
{
    return socketPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), profile);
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
                socket->write(answerLine.data(), answerLine.size());
                if (url.isValid())
                    Q_EMIT urlReceived(url);
            }
            socket->disconnectFromServer();
        });
    }
}

// Both hand their line to the one coroutine that talks to the running copy; a coroutine of their
// own around it would only add a frame.
QCoro::Task<bool> SingleInstance::knock()
{
    return send(raiseLine.toByteArray());
}

QCoro::Task<bool> SingleInstance::forward(QUrl url)
{
    const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
    const bool fits = url.isValid() && encoded.size() + openPrefix.size() + 1 <= longestLine;
    return send(fits ? openPrefix.toByteArray() + encoded + '\n' : QByteArray());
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

QCoro::Task<bool> SingleInstance::send(QByteArray line)
{
    if (line.isEmpty())
        co_return false;
    for (int attempt = 0; attempt < knockTries; ++attempt) {
        if (attempt > 0)
            co_await m_sleeper->sleep(knockGap);
        QLocalSocket socket;
        // A local socket connects, or fails for want of a listener, before this returns; only a
        // busy listener leaves it connecting.
        socket.connectToServer(m_path);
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
    }
    co_return false;
}

} // namespace corvane
