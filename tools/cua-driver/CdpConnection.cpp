/*
 * Exchanges JSON messages with a browser's debugging channel, over a pair of pipes or a loopback
 * WebSocket, and pairs each answer with the call that awaits it. call() numbers a message, stores
 * a Pending under that number and suspends; a transport passes incoming bytes to received(), which
 * finishes the Pending or emits event() when there is no id. When the channel ends, markClosed()
 * fails the calls still waiting.
 */
#include "CdpConnection.h"

#include "Core/DeletedLater.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroWebSocket>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QUrl>
#include <QWebSocket>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::cua {

// A call in flight. It is a child of the connection, so it dies with it, and call() notices
// through its QPointer.
class CdpConnection::Pending : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool done = false;
    QJsonObject result;
    // Null means success; received() passes a null string with a result.
    QString error;
    void finish(QJsonObject value, QString failure)
    {
        if (done)
            return;
        // Set before the signal, because the waiting call may resume inside the emit and reads
        // these fields at once.
        done = true;
        result = std::move(value);
        error = std::move(failure);
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

QCoro::Task<QJsonObject> CdpConnection::call(QString method, QJsonObject params, QString sessionId, int timeoutMs)
{
    if (!m_open)
        throw CdpError(QStringLiteral("The browser's debugging channel is closed (%1).").arg(method));
    const qint64 id = m_nextID++;
    QJsonObject message{ { QStringLiteral("id"), id }, { QStringLiteral("method"), method },
        { QStringLiteral("params"), params } };
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);
    QPointer<Pending> pending = new Pending(this);
    // Stored before sending, so an answer or a close that arrives during the send finds it.
    m_pending.insert(id, pending);
    if (!sendMessage(QJsonDocument(message).toJson(QJsonDocument::Compact))) {
        m_pending.remove(id);
        pending->deleteLater();
        throw CdpError(QStringLiteral("Couldn't write to the browser (%1).").arg(method));
    }
    // If it is already done, the signal has fired and waiting for it would only run into the
    // timeout. Afterwards `done`, not the wait's own result, tells an answer from a timeout.
    if (!pending->done)
        co_await qCoro(pending.data(), &Pending::finished, std::chrono::milliseconds(timeoutMs));
    QPointer<CdpConnection> self = this;
    if (!pending)
        throw CdpError(QStringLiteral("The browser went away during %1.").arg(method));
    // Matters after a timeout: a late answer then finds no entry and received() drops it.
    if (self)
        m_pending.remove(id);
    // Deferred because this code may be running inside the object's own signal, and its fields are
    // still read below.
    pending->deleteLater();
    if (!pending->done)
        throw CdpError(QStringLiteral("The browser didn't answer in time (%1).").arg(method));
    if (!pending->error.isNull())
        throw CdpError(QStringLiteral("%1: %2").arg(method, pending->error));
    co_return pending->result;
}

void CdpConnection::received(const QByteArray& bytes)
{
    const QJsonObject message = QJsonDocument::fromJson(bytes).object();
    // Bytes that aren't a JSON object parse to an empty one and are ignored.
    if (message.isEmpty())
        return;
    if (message.contains(QStringLiteral("id"))) {
        const qint64 id = message.value(QStringLiteral("id")).toInteger(-1);
        const auto pending = m_pending.take(id);
        if (!pending)
            return;
        if (message.contains(QStringLiteral("error"))) {
            const QJsonObject error = message.value(QStringLiteral("error")).toObject();
            pending->finish({}, error.value(QStringLiteral("message")).toString(QStringLiteral("error")));
        } else {
            pending->finish(message.value(QStringLiteral("result")).toObject(), QString());
        }
        return;
    }
    Q_EMIT event(message.value(QStringLiteral("method")).toString(), message.value(QStringLiteral("params")).toObject(),
        message.value(QStringLiteral("sessionId")).toString());
}

void CdpConnection::markClosed()
{
    if (!m_open)
        return;
    // Cleared first, so a waiter that calls again when it resumes is refused at once, and a second
    // close does nothing.
    m_open = false;
    // The map is emptied before the calls are failed, since a resumed call removes its id from
    // m_pending and would disturb the loop.
    const auto pending = std::exchange(m_pending, {});
    for (const auto& entry : pending)
        if (entry)
            entry->finish({}, QStringLiteral("the browser closed its debugging channel"));
    Q_EMIT closed();
}

// Takes over both descriptors, which the destructor closes. Reading is made non-blocking so that
// readAvailable() can drain the pipe without hanging on the last read.
PipeCdpConnection::PipeCdpConnection(int writeFd, int readFd, QObject* parent)
    : CdpConnection(parent)
    , m_writeFd(writeFd)
    , m_readFd(readFd)
    , m_notifier(new QSocketNotifier(readFd, QSocketNotifier::Read, this))
{
    ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
    connect(m_notifier, &QSocketNotifier::activated, this, &PipeCdpConnection::readAvailable);
}

PipeCdpConnection::~PipeCdpConnection()
{
    ::close(m_writeFd);
    ::close(m_readFd);
}

bool PipeCdpConnection::sendMessage(const QByteArray& message)
{
    QByteArray bytes = message;
    // The zero byte ends a message; readAvailable() splits on the same byte.
    bytes.append('\0');
    qsizetype written = 0;
    // A write may take only part. Of 100,001 bytes with 65,536 taken, the next write starts at
    // 65,536 with 34,465 left.
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_writeFd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

void PipeCdpConnection::readAvailable()
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(m_readFd, chunk, sizeof chunk);
        if (n > 0) {
            m_buffer.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            // A pipe at its end stays readable, so the notifier would fire without pause.
            m_notifier->setEnabled(false);
            markClosed();
        }
        break;
    }
    qsizetype end;
    // One read may hold several messages or part of one: "a\0b\0c" delivers a and b and keeps c
    // until its zero byte comes.
    while ((end = m_buffer.indexOf('\0')) >= 0) {
        const QByteArray message = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        received(message);
    }
}

WebSocketCdpConnection::WebSocketCdpConnection(QObject* parent)
    : CdpConnection(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    m_socket->setMaxAllowedIncomingMessageSize(256 * 1024 * 1024);
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { received(text.toUtf8()); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] { markClosed(); });
}

QCoro::Task<WebSocketCdpConnection*> WebSocketCdpConnection::open(int port, QObject* parent)
{
    const DeletedLater<QNetworkAccessManager> network(new QNetworkAccessManager);
    QUrl versionUrl;
    versionUrl.setScheme(QStringLiteral("http"));
    versionUrl.setHost(QStringLiteral("127.0.0.1"));
    versionUrl.setPort(port);
    versionUrl.setPath(QStringLiteral("/json/version"));
    QNetworkRequest request(versionUrl);
    request.setTransferTimeout(3000);
    const DeletedLater<QNetworkReply> reply(co_await network->get(request));
    // A failed request gives no usable JSON, so the address stays empty and the check below
    // refuses it.
    const QJsonObject version = QJsonDocument::fromJson(reply->readAll()).object();
    QUrl endpoint(version.value(QStringLiteral("webSocketDebuggerUrl")).toString());
    // Only ever the loopback port we asked about, whatever the answer names.
    if (reply->error() != QNetworkReply::NoError || !endpoint.isValid() || endpoint.scheme() != QStringLiteral("ws"))
        throw CdpError(QStringLiteral("No browser answers on 127.0.0.1:%1.").arg(port));
    endpoint.setHost(QStringLiteral("127.0.0.1"));
    endpoint.setPort(port);
    auto* connection = new WebSocketCdpConnection(parent);
    const bool opened = co_await qCoro(connection->m_socket).open(endpoint, std::chrono::milliseconds(5000));
    if (!opened) {
        // Deleted by hand, or the failed connection would stay with its parent.
        delete connection;
        throw CdpError(QStringLiteral("The browser on 127.0.0.1:%1 refused the debugging connection.").arg(port));
    }
    co_return connection;
}

bool WebSocketCdpConnection::sendMessage(const QByteArray& message)
{
    // Zero bytes sent means failure, except for an empty message.
    return m_socket->sendTextMessage(QString::fromUtf8(message)) > 0 || message.isEmpty();
}

} // namespace corvane::cua

#include "CdpConnection.moc"
