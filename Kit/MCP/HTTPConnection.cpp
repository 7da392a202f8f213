#include "MCP/HTTPConnection.h"

#include "Core/DetachedTask.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Decimal digits with an optional sign and nothing else; a value too large for any buffer is
// taken as the largest length, which simply never arrives.
std::optional<qint64> wholeNumber(QByteArrayView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

QByteArrayView trimmedSpacesAndTabs(QByteArrayView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(start, end - start);
}

// Where `needle` (a few bytes) first occurs in `text` at or after `from`, or -1. Each head is
// searched a dozen times for short separators, where Qt's general search costs several times as
// much as looking for the first byte and comparing the rest.
qsizetype find(QByteArrayView text, qsizetype from, QByteArrayView needle)
{
    const qsizetype last = text.size() - needle.size(); // the last place it could start
    while (from <= last) {
        const void* first = std::memchr(text.data() + from, needle.front(), size_t(last - from + 1));
        if (!first)
            return -1;
        from = static_cast<const char*>(first) - text.data();
        if (std::memcmp(text.data() + from + 1, needle.data() + 1, size_t(needle.size() - 1)) == 0)
            return from;
        ++from;
    }
    return -1;
}

// The next piece of `text` from `from` up to `separator` (or the end), and where the one after
// it starts.
QByteArrayView nextPiece(QByteArrayView text, qsizetype& from, QByteArrayView separator)
{
    const qsizetype start = from;
    qsizetype end = find(text, start, separator);
    if (end < 0)
        end = text.size();
    from = end + separator.size();
    return text.sliced(start, end - start);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A header name lower-cased as ASCII only, so that no other letter can pass for one of the names
// we look up. The names clients send with every request come from a table and cost no allocation.
QString headerName(QByteArrayView name)
{
    static const std::array<QString, 11> common{ QStringLiteral("host"), QStringLiteral("user-agent"),
        QStringLiteral("accept"), QStringLiteral("accept-encoding"), QStringLiteral("content-type"),
        QStringLiteral("content-length"), QStringLiteral("connection"), QStringLiteral("authorization"),
        QStringLiteral("origin"), QStringLiteral("mcp-session-id"), QStringLiteral("mcp-protocol-version") };
    for (const QString& known : common) {
        if (known.size() != name.size())
            continue;
        qsizetype i = 0;
        while (i < name.size() && asciiLower(name[i]) == known[i])
            ++i;
        if (i == name.size())
            return known;
    }
    QByteArray lower = name.toByteArray();
    for (char& c : lower)
        c = asciiLower(c);
    return QString::fromUtf8(lower);
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

std::optional<HTTPRequestHead> HTTPRequestHead::read(QByteArrayView bytes)
{
    // A head that is not UTF-8 never becomes a request. The head is taken apart as bytes: the
    // separators are ASCII and never occur inside a multi-byte character.
    if (!bytes.isValidUtf8())
        return std::nullopt;

    qsizetype next = 0;
    const QByteArrayView requestLine = nextPiece(bytes, next, "\r\n");
    HTTPRequestHead result;
    qsizetype at = 0;
    int pieces = 0;
    while (at < requestLine.size() && pieces < 2) {
        const QByteArrayView piece = nextPiece(requestLine, at, " ");
        if (piece.isEmpty())
            continue;
        (pieces == 0 ? result.method : result.path) = QString::fromUtf8(piece);
        ++pieces;
    }
    if (pieces < 2)
        return std::nullopt;

    QByteArrayView contentLength;
    while (next < bytes.size()) {
        const QByteArrayView line = nextPiece(bytes, next, "\r\n");
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = headerName(line.first(colon));
        const QByteArrayView value = trimmedSpacesAndTabs(line.sliced(colon + 1));
        if (name == u"content-length")
            contentLength = value;
        result.headers.insert(name, QString::fromUtf8(value));
    }
    // A negative length is taken as no body: it can never reach outside the buffer.
    result.contentLength = std::max<qint64>(0, wholeNumber(contentLength).value_or(0));
    return result;
}

HTTPRequest HTTPRequestHead::request(QByteArray body) &&
{
    return HTTPRequest{ std::move(method), std::move(path), std::move(headers), std::move(body) };
}

void HTTPConnectionQueue::insert(HTTPConnection* connection, SteadyClock::time_point due)
{
    connection->m_due = due;
    connection->m_queue = this;
    HTTPConnection* after = m_last;
    while (after && after->m_due > due)
        after = after->m_previous;
    connection->m_previous = after;
    connection->m_next = after ? after->m_next : m_first;
    if (connection->m_next)
        connection->m_next->m_previous = connection;
    else
        m_last = connection;
    if (after)
        after->m_next = connection;
    else
        m_first = connection;
}

void HTTPConnectionQueue::remove(HTTPConnection* connection)
{
    if (connection->m_previous)
        connection->m_previous->m_next = connection->m_next;
    else
        m_first = connection->m_next;
    if (connection->m_next)
        connection->m_next->m_previous = connection->m_previous;
    else
        m_last = connection->m_previous;
    connection->m_previous = nullptr;
    connection->m_next = nullptr;
    connection->m_queue = nullptr;
}

HTTPConnection::HTTPConnection(
    int fd, std::shared_ptr<LoopbackHTTPServer::Shared> shared, SteadyClock::time_point accepted)
    : m_fd(fd)
    , m_shared(std::move(shared))
    , m_accepted(accepted)
{
    ++m_shared->open;
}

HTTPConnection::~HTTPConnection()
{
    m_detached = false; // already on its way out: nothing more to schedule
    closeNow();
}

void HTTPConnection::start()
{
    read();
}

void HTTPConnection::detach()
{
    m_detached = true;
}

void HTTPConnection::ready()
{
    switch (m_stage) {
    case Stage::reading:
        read();
        return;
    case Stage::writing:
        flush();
        return;
    case Stage::draining:
        drain();
        return;
    case Stage::handling:
    case Stage::closed:
        return;
    }
}

void HTTPConnection::read()
{
    const HTTPLimits& limits = m_shared->limits;
    // One scratch buffer for every read of every connection: all of them run on this thread.
    static thread_local QByteArray scratch;
    if (scratch.size() < limits.maxRead)
        scratch.resize(limits.maxRead);
    const ssize_t got = ::recv(m_fd, scratch.data(), static_cast<size_t>(limits.maxRead), MSG_DONTWAIT);
    if (got > 0) {
        m_buffer.append(scratch.constData(), got);
        m_held += got;
        m_shared->buffered += got;
    }
    m_lastReadFilled = got == static_cast<ssize_t>(limits.maxRead);
    const bool endOfStream = got == 0;
    const bool failed = got < 0 && !wouldBlock(errno);

    // A complete request is answered even when the same read also reported the end of the stream.
    if (frame()) {
        const qsizetype bodyStart = m_requestSize - static_cast<qsizetype>(m_head->contentLength);
        dispatch(std::move(*m_head).request(m_buffer.mid(bodyStart, m_requestSize - bodyStart)));
        return;
    }
    if (isClosed())
        return;
    if (endOfStream || failed || m_buffer.size() > limits.maxBuffer) {
        closeNow();
        return;
    }
    if (m_head)
        wait(m_shared->bodies, m_accepted + limits.requestDeadline);
    else
        wait(m_buffer.isEmpty() ? m_shared->silent : m_shared->heads,
            m_accepted + std::min(limits.headDeadline, limits.requestDeadline));
    m_shared->keepWithinBudget();
    if (!isClosed())
        watch(EPOLLIN);
}

bool HTTPConnection::frame()
{
    if (!m_head) {
        // The blank line may straddle the previous read: look again at its last three bytes.
        const qsizetype from = std::max<qsizetype>(0, m_scanned - 3);
        const qsizetype headEnd = find(m_buffer, from, "\r\n\r\n");
        if (headEnd < 0) {
            m_scanned = m_buffer.size();
            return false;
        }
        m_head = HTTPRequestHead::read(QByteArrayView(m_buffer.constData(), headEnd));
        // A head that is not UTF-8 or has no method and path stays unusable whatever follows.
        if (!m_head) {
            closeNow();
            return false;
        }
        const qsizetype bodyStart = headEnd + 4;
        // A body that could only arrive after the buffer had gone past its limit never will.
        const HTTPLimits& limits = m_shared->limits;
        if (m_head->contentLength > limits.maxBuffer + limits.maxRead - bodyStart) {
            closeNow();
            return false;
        }
        m_requestSize = bodyStart + static_cast<qsizetype>(m_head->contentLength);
    }
    return m_buffer.size() >= m_requestSize;
}

void HTTPConnection::wait(HTTPConnectionQueue& queue, SteadyClock::time_point due)
{
    if (m_queue == &queue)
        return;
    leaveQueue();
    m_shared->enqueue(queue, this, due);
}

void HTTPConnection::leaveQueue()
{
    if (m_queue)
        m_queue->remove(this);
}

void HTTPConnection::dispatch(HTTPRequest request)
{
    // Reading ends for good: anything after the request is never looked at.
    m_stage = Stage::handling;
    m_morePossible = m_buffer.size() > m_requestSize || m_lastReadFilled;
    leaveQueue();
    watch(0);
    releaseBuffer();
    m_head.reset();
    m_dispatching = true;
    runDetached(run(QPointer<HTTPConnection>(this), m_shared, std::move(request)), "An HTTP request");
    m_dispatching = false;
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
    m_answeredAtOnce = m_dispatching;
    m_out = response.serialized();
    m_written = 0;
    flush();
}

void HTTPConnection::flush()
{
    while (m_written < m_out.size()) {
        const ssize_t sent = ::send(m_fd, m_out.constData() + m_written, static_cast<size_t>(m_out.size() - m_written),
            MSG_NOSIGNAL | MSG_DONTWAIT | MSG_MORE);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                watch(EPOLLOUT);
                return;
            }
            closeNow(); // a failed send closes the connection all the same
            return;
        }
        m_written += sent;
    }
    watch(0);
    m_out = QByteArray();
    // Closing with unread bytes from the peer would reset the connection and could destroy the
    // answer in flight. Only then do we shut our side and let the leftovers drain for a while.
    // An answer written in the pass that read its request, with nothing read past the request,
    // skips the question: a client sends its request and waits, and the kernel is asked only
    // where bytes may have followed (or time passed while the request was handled).
    int unread = 0;
    if ((m_answeredAtOnce && !m_morePossible) || ::ioctl(m_fd, FIONREAD, &unread) != 0 || unread == 0) {
        closeNow();
        return;
    }
    ::shutdown(m_fd, SHUT_WR);
    m_stage = Stage::draining;
    wait(m_shared->draining, SteadyClock::now() + m_shared->limits.lingerTime);
    watch(EPOLLIN);
}

void HTTPConnection::drain()
{
    char scratch[16384];
    ssize_t got = 0;
    while ((got = ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT)) > 0) { }
    if (got == 0 || (got < 0 && !wouldBlock(errno)))
        closeNow();
}

void HTTPConnection::releaseBuffer()
{
    m_shared->buffered -= m_held;
    m_held = 0;
    m_buffer = QByteArray();
}

void HTTPConnection::watch(quint32 events)
{
    int set = -1;
    if (events != 0)
        set = m_stage == Stage::reading && m_buffer.isEmpty() ? m_shared->freshFd : m_shared->epollFd;
    if (set == m_watchSet && events == m_watched)
        return;
    if (m_watchSet >= 0 && m_watchSet != set)
        ::epoll_ctl(m_watchSet, EPOLL_CTL_DEL, m_fd, nullptr);
    if (set >= 0) {
        epoll_event event{};
        event.events = events;
        event.data.ptr = this;
        ::epoll_ctl(set, m_watchSet == set ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, m_fd, &event);
    }
    m_watchSet = set;
    m_watched = events;
}

void HTTPConnection::closeNow()
{
    if (m_stage == Stage::closed)
        return;
    m_stage = Stage::closed;
    leaveQueue();
    releaseBuffer();
    watch(0);
    ::close(m_fd);
    m_shared->closed();
    if (m_detached)
        deleteLater();
}

} // namespace corvane
