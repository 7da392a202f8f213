#include "MCP/LoopbackHTTPServer.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTimer>
#include <cerrno>
#include <limits>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

struct LoopbackHTTPServer::Shared {
    Handler handler;
    HTTPLimits limits;
    int open = 0;
};

namespace {

// A connection is read and written on its raw descriptor rather than through QTcpSocket: a
// QTcpSocket closes itself as soon as the peer half-closes, and a client that shuts down its
// sending side right after a complete request must still get its answer.
class HTTPConnection : public QObject {
public:
    HTTPConnection(int fd, std::shared_ptr<LoopbackHTTPServer::Shared> shared);
    ~HTTPConnection() override;

private:
    enum class Stage { reading, handling, writing, draining, closed };

    void readable();
    void read();
    void drain();
    void dispatch(HTTPRequest request);
    static QCoro::Task<> run(
        QPointer<HTTPConnection> self, std::shared_ptr<LoopbackHTTPServer::Shared> shared, HTTPRequest request);
    void write(const HTTPResponse& response);
    void flush();
    void closeNow();

    int m_fd;
    std::shared_ptr<LoopbackHTTPServer::Shared> m_shared;
    Stage m_stage = Stage::reading;
    QByteArray m_buffer;
    QByteArray m_out;
    qsizetype m_written = 0;
    QSocketNotifier m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier; // only once a send would block
    QTimer m_timer;
};

HTTPConnection::HTTPConnection(int fd, std::shared_ptr<LoopbackHTTPServer::Shared> shared)
    : m_fd(fd)
    , m_shared(std::move(shared))
    , m_readNotifier(fd, QSocketNotifier::Read)
{
    ++m_shared->open;
    QObject::connect(&m_readNotifier, &QSocketNotifier::activated, this, [this] { readable(); });
    // A peer that has not delivered a whole request by the deadline is dropped, whatever it sent.
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { closeNow(); });
    m_timer.start(m_shared->limits.requestDeadline);
}

HTTPConnection::~HTTPConnection()
{
    if (m_stage != Stage::closed) {
        m_readNotifier.setEnabled(false);
        m_writeNotifier.reset();
        ::close(m_fd);
        --m_shared->open;
    }
}

void HTTPConnection::readable()
{
    if (m_stage == Stage::reading)
        read();
    else if (m_stage == Stage::draining)
        drain();
}

void HTTPConnection::read()
{
    const HTTPLimits& limits = m_shared->limits;
    // One scratch buffer for every read of every connection: all of them run on this thread.
    static thread_local QByteArray scratch;
    if (scratch.size() < limits.maxRead)
        scratch.resize(limits.maxRead);
    const ssize_t got = ::recv(m_fd, scratch.data(), static_cast<size_t>(limits.maxRead), MSG_DONTWAIT);
    if (got > 0)
        m_buffer.append(scratch.constData(), got);
    const bool endOfStream = got == 0;
    const bool failed = got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;

    // A complete request is answered even when the same read also reported the end of the stream.
    if (std::optional<HTTPRequest> request = LoopbackHTTPServer::parse(m_buffer)) {
        dispatch(std::move(*request));
        return;
    }
    if (endOfStream || failed || m_buffer.size() > limits.maxBuffer)
        closeNow();
}

void HTTPConnection::dispatch(HTTPRequest request)
{
    // Reading ends for good: anything after the request is never looked at.
    m_stage = Stage::handling;
    m_readNotifier.setEnabled(false);
    m_timer.stop();
    m_buffer = QByteArray();
    run(QPointer<HTTPConnection>(this), m_shared, std::move(request));
}

QCoro::Task<> HTTPConnection::run(
    QPointer<HTTPConnection> self, std::shared_ptr<LoopbackHTTPServer::Shared> shared, HTTPRequest request)
{
    HTTPResponse response;
    try {
        response = co_await shared->handler(std::move(request));
    } catch (const std::exception&) {
        // The handler is not meant to fail; if it does, the peer still hears back.
        response = HTTPResponse{ 500, {}, {} };
    }
    if (self)
        self->write(response);
}

void HTTPConnection::write(const HTTPResponse& response)
{
    m_stage = Stage::writing;
    m_out = response.serialized();
    m_written = 0;
    flush();
}

void HTTPConnection::flush()
{
    while (m_written < m_out.size()) {
        const ssize_t sent = ::send(m_fd, m_out.constData() + m_written, static_cast<size_t>(m_out.size() - m_written),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!m_writeNotifier) {
                    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
                    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { flush(); });
                }
                return;
            }
            closeNow(); // a failed send closes the connection all the same
            return;
        }
        m_written += sent;
    }
    m_writeNotifier.reset();
    m_out = QByteArray();
    // Closing with unread bytes from the peer would reset the connection and could destroy the
    // answer in flight. Only then do we shut our side and let the leftovers drain for a while.
    int unread = 0;
    if (::ioctl(m_fd, FIONREAD, &unread) != 0 || unread == 0) {
        closeNow();
        return;
    }
    ::shutdown(m_fd, SHUT_WR);
    m_stage = Stage::draining;
    m_readNotifier.setEnabled(true);
    m_timer.start(m_shared->limits.lingerTime);
}

void HTTPConnection::drain()
{
    char scratch[16384];
    ssize_t got = 0;
    while ((got = ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT)) > 0) { }
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        closeNow();
}

void HTTPConnection::closeNow()
{
    if (m_stage == Stage::closed)
        return;
    m_stage = Stage::closed;
    m_readNotifier.setEnabled(false);
    m_writeNotifier.reset();
    m_timer.stop();
    ::close(m_fd);
    --m_shared->open;
    deleteLater();
}

class Listener : public QTcpServer {
public:
    explicit Listener(std::function<void(int)> accept)
        : m_accept(std::move(accept))
    {
    }

protected:
    void incomingConnection(qintptr fd) override { m_accept(static_cast<int>(fd)); }

private:
    std::function<void(int)> m_accept;
};

// Decimal digits with an optional sign and nothing else; a value too large for any buffer is
// taken as the largest length, which simply never arrives.
std::optional<qint64> wholeNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

ListenError::ListenError(QString description)
    : m_description(std::move(description))
{
}

QString ListenError::errorDescription() const
{
    return m_description;
}

LoopbackHTTPServer::LoopbackHTTPServer(quint16 port, Handler handler, HTTPLimits limits)
    : m_port(port)
    , m_shared(std::make_shared<Shared>(Shared{ std::move(handler), limits, 0 }))
{
}

LoopbackHTTPServer::~LoopbackHTTPServer() = default;

void LoopbackHTTPServer::start()
{
    if (m_listener)
        throw ListenError(QStringLiteral("The server is already listening."));
    auto listener = std::make_unique<Listener>([shared = m_shared](int fd) {
        if (shared->open >= shared->limits.maxConnections) {
            ::close(fd);
            return;
        }
        new HTTPConnection(fd, shared);
    });
    // IPv4 loopback only: never another interface, never IPv6. QTcpServer sets SO_REUSEADDR.
    if (!listener->listen(QHostAddress(QHostAddress::LocalHost), m_port))
        throw ListenError(listener->errorString());
    m_listener = std::move(listener);
}

void LoopbackHTTPServer::stop()
{
    if (!m_listener)
        return;
    m_listener->close();
    m_listener.reset();
}

quint16 LoopbackHTTPServer::listeningPort() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

int LoopbackHTTPServer::openConnections() const
{
    return m_shared->open;
}

std::optional<HTTPRequest> LoopbackHTTPServer::parse(const QByteArray& data)
{
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;

    // A head that is not UTF-8 never becomes a request; the connection ends by the reading rules.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString head = decoder(QByteArrayView(data.constData(), headEnd));
    if (decoder.hasError())
        return std::nullopt;

    const QList<QStringView> lines = QStringView(head).split(u"\r\n");
    const QList<QStringView> requestLine = lines.front().split(u' ', Qt::SkipEmptyParts);
    if (requestLine.size() < 2)
        return std::nullopt;

    HTTPRequest request;
    request.method = requestLine[0].toString();
    request.path = requestLine[1].toString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        request.headers.insert(
            line.first(colon).toString().toLower(), trimmedSpacesAndTabs(line.sliced(colon + 1)).toString());
    }

    // A negative length is taken as no body: it can never reach outside the buffer.
    const qint64 length
        = std::max<qint64>(0, wholeNumber(request.headers.value(QStringLiteral("content-length"))).value_or(0));
    const qsizetype bodyStart = headEnd + 4;
    if (data.size() - bodyStart < length)
        return std::nullopt;
    request.body = data.mid(bodyStart, static_cast<qsizetype>(length));
    return request;
}

} // namespace corvane
