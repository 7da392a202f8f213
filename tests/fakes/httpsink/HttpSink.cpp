/*
 * Collects the bytes of each connection until a whole HTTP request has arrived, records it,
 * answers it and then announces it through the received signal. Waiting is built on that signal: a
 * coroutine suspends until enough requests are recorded or a timer fires. The recorded list is
 * shared by both sides, so a request is appended before the answer callback or any listener runs.
 * Bytes that don't yet form a full request stay with their socket until more arrive.
 */
#include "HttpSink.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace corvane::test {

namespace {

// Name of the dynamic property that holds a socket's unparsed bytes between readyRead signals. The
// bytes live on the socket, so they go away with it and connections never mix.
const QByteArray bufferProperty = "httpsink.buffer";

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    // A status not listed still gets a valid status line, for example "HTTP/1.1 302 Status".
    default:
        return "Status";
    }
}

// Decodes a complete chunked body starting at `from`; nullopt while more bytes are needed.
// `end` receives the offset just past the body.
std::optional<QByteArray> dechunk(const QByteArray& data, qsizetype from, qsizetype& end)
{
    // For "4\r\nWiki\r\n0\r\n\r\n" read from 0, the first chunk takes pos from 3 to 9, the zero
    // chunk moves it to 12, and end becomes 14 with the body "Wiki".
    QByteArray body;
    qsizetype pos = from;
    while (true) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // Chunk sizes are hexadecimal and may carry extensions after a semicolon, so "1a;x=1"
        // gives 26.
        const qsizetype size = data.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailerEnd = data.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return std::nullopt;
            end = trailerEnd + 2;
            return body;
        }
        // The extra 2 is the line break after the chunk's data; waiting for it too keeps pos
        // within the data on the next round.
        if (data.size() < pos + size + 2)
            return std::nullopt;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

QString RecordedRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return QString::fromUtf8(query < 0 ? target : target.left(query));
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const
{
    // Stored names were lowered when parsed, so only the wanted name needs lowering here. If a
    // header came twice, the first one is returned.
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == wanted)
            return value;
    }
    return std::nullopt;
}

HttpSink::HttpSink(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            // Deleted only once gone, so an answer written just before a close still leaves.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system choose a free one, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HttpSink::~HttpSink() = default;

quint16 HttpSink::port() const
{
    return m_server.serverPort();
}

QUrl HttpSink::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

namespace {

// Suspends until the sink holds `count` requests or the time runs out. The coroutine is resumed
// from a queued call, never from inside the signal or timer that woke it, so it may destroy
// the sink or this awaiter straight away.
struct Arrivals {
    HttpSink* sink;
    qsizetype count;
    std::chrono::milliseconds timeout;
    QMetaObject::Connection connection;
    std::unique_ptr<QTimer> timer;

    // With enough requests already recorded the coroutine doesn't suspend at all, and no timer is
    // made.
    bool await_ready() const { return sink->requests().size() >= count; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // Whichever of signal and timer comes first switches the other off, so the coroutine is
        // resumed only once; a second resume of the same handle would be undefined.
        auto wake = [this, waiting] {
            QObject::disconnect(connection);
            timer->stop();
            QMetaObject::invokeMethod(
                sink, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        connection = QObject::connect(sink, &HttpSink::received, sink, [this, wake] {
            if (sink->requests().size() >= count)
                wake();
        });
        QObject::connect(timer.get(), &QTimer::timeout, sink, wake);
        timer->start(timeout);
    }
    // Counted afresh on resuming, so requests that came in after the wake-up was queued still
    // count.
    bool await_resume() const { return sink->requests().size() >= count; }
};

} // namespace

QCoro::Task<bool> HttpSink::waitForRequests(qsizetype count, std::chrono::milliseconds timeout)
{
    // The awaiter is a temporary kept in the coroutine's frame until the wait ends, which keeps
    // the pointers captured by its callbacks valid.
    co_return co_await Arrivals{ this, count, timeout, {}, {} };
}

void HttpSink::onReadable(QTcpSocket* socket)
{
    QByteArray data = socket->property(bufferProperty.constData()).toByteArray() + socket->readAll();
    // One read may hold several requests sent back to back; each pass takes one off the front.
    // Leaving the loop early keeps the incomplete rest, which is parsed again from its head when
    // more bytes come.
    while (true) {
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        // Splitting on the line feed leaves a carriage return at the end of each line; the
        // trimming below removes it.
        const QList<QByteArray> lines = data.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                request.headers.append(
                    { lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed() });
        }
        const qsizetype bodyStart = headEnd + 4;
        qsizetype end = bodyStart;
        // Chunked encoding is checked first, so a Content-Length sent along with it is ignored.
        if (request.header("transfer-encoding").value_or(QByteArray()).toLower().contains("chunked")) {
            const std::optional<QByteArray> body = dechunk(data, bodyStart, end);
            if (!body)
                break;
            request.body = *body;
        } else {
            const qsizetype length = request.header("content-length").value_or("0").toLongLong();
            if (data.size() < bodyStart + length)
                break;
            request.body = data.mid(bodyStart, length);
            end = bodyStart + length;
        }
        // Removed only now that the request is complete; what remains is the start of the next
        // one.
        data.remove(0, end);

        m_requests.append(request);
        // Without a callback set, the default answer is used. The callback already finds this
        // request in requests().
        const SinkAnswer reply = answer ? answer(request) : SinkAnswer();
        const bool close = request.header("connection").value_or(QByteArray()).toLower() == "close";
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        out += reply.body;
        socket->write(out);
        Q_EMIT received(request);
        if (close) {
            socket->disconnectFromHost();
            return;
        }
    }
    socket->setProperty(bufferProperty.constData(), data);
}

} // namespace corvane::test
