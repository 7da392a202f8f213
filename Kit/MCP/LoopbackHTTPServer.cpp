#include "MCP/LoopbackHTTPServer.h"

#include "MCP/HTTPConnection.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

// At most half the descriptors the process may open: the rest of the application needs its own.
int capWithinDescriptorLimit(int configured)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return configured;
    const rlim_t half = limit.rlim_cur / 2;
    return static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(configured), std::max<rlim_t>(half, 1)));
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

LoopbackHTTPServer::Shared::Shared(Handler handler, HTTPLimits limits)
    : handler(std::move(handler))
    , limits(limits)
    , cap(limits.maxConnections)
{
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { expireDue(); });
}

LoopbackHTTPServer::Shared::~Shared() = default;

void LoopbackHTTPServer::Shared::accept(int fd)
{
    if (open >= cap && !evictOldestUnfinished()) {
        // Every slot holds a request being handled: those are never cut, so the newcomer goes.
        ::close(fd);
        return;
    }
    auto connection = std::make_unique<HTTPConnection>(fd, shared_from_this(), Clock::now());
    // Most clients have sent their whole request by the time it is accepted: answer it at once.
    connection->start();
    if (!connection->isClosed())
        connection.release()->detach(); // it now ends itself
}

bool LoopbackHTTPServer::Shared::evictOldestUnfinished()
{
    // Stalled heads go first: a peer that has not even finished its head is the likeliest to be
    // holding a slot on purpose. Then trickled bodies. Requests being handled are never cut.
    for (HTTPConnectionQueue* queue : { &heads, &bodies }) {
        if (HTTPConnection* oldest = queue->first()) {
            oldest->closeNow();
            return true;
        }
    }
    return false;
}

void LoopbackHTTPServer::Shared::keepWithinBudget()
{
    while (buffered > limits.maxBufferedTotal && evictOldestUnfinished()) { }
}

void LoopbackHTTPServer::Shared::enqueue(HTTPConnectionQueue& queue, HTTPConnection* connection, Clock::time_point due)
{
    queue.insert(connection, due);
    arm(due);
}

void LoopbackHTTPServer::Shared::arm(Clock::time_point due)
{
    if (timer.isActive() && armedFor <= due)
        return;
    armedFor = due;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    timer.start(std::max(wait, std::chrono::milliseconds(0)));
}

void LoopbackHTTPServer::Shared::expireDue()
{
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (HTTPConnectionQueue* queue : { &heads, &bodies, &draining }) {
        while (HTTPConnection* first = queue->first()) {
            if (first->due() > now) {
                next = next ? std::min(*next, first->due()) : first->due();
                break;
            }
            first->closeNow();
        }
    }
    if (next)
        arm(*next);
}

void LoopbackHTTPServer::Shared::closed()
{
    --open;
    // A listener that ran out of descriptors waits for one to come free.
    if (acceptStalled && acceptNotifier) {
        acceptStalled = false;
        acceptNotifier->setEnabled(true);
    }
}

void LoopbackHTTPServer::Shared::acceptAll()
{
    // A bounded batch per wake-up, so that a storm of connections cannot hold up the reads and
    // deadlines of those already open.
    for (int batch = 0; batch < 256; ++batch) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            accept(fd);
            if (listenFd < 0)
                return; // a handler stopped the server
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED: // the peer gave up while it waited in the queue
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors: make room by dropping an unfinished request, or wait for a close
            // rather than spin on a connection that cannot be taken yet.
            if (evictOldestUnfinished())
                continue;
            acceptStalled = true;
            acceptNotifier->setEnabled(false);
            return;
        default:
            return; // EAGAIN: the queue is empty
        }
    }
}

LoopbackHTTPServer::LoopbackHTTPServer(quint16 port, Handler handler, HTTPLimits limits)
    : m_port(port)
    , m_shared(std::make_shared<Shared>(std::move(handler), limits))
{
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    closeListener();
}

void LoopbackHTTPServer::start()
{
    if (m_listenFd >= 0)
        throw ListenError(QStringLiteral("The server is already listening."));
    m_shared->cap = capWithinDescriptorLimit(m_shared->limits.maxConnections);

    // The listening socket is our own rather than a QTcpServer's: when the process runs out of
    // descriptors the server must make room itself instead of failing the accept over and over.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw ListenError(QString::fromLocal8Bit(std::strerror(errno)));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // IPv4 loopback only: never another interface, never IPv6.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A burst of connections waits in the queue rather than have its handshakes dropped: a
    // dropped handshake is retried only after a second.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const QString description = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        throw ListenError(description);
    }
    m_listenFd = fd;
    m_listeningPort = ntohs(address.sin_port);
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_acceptNotifier.get(), &QSocketNotifier::activated, m_acceptNotifier.get(),
        [shared = m_shared.get()] { shared->acceptAll(); });
    m_shared->listenFd = fd;
    m_shared->acceptNotifier = m_acceptNotifier.get();
}

void LoopbackHTTPServer::stop()
{
    closeListener();
}

void LoopbackHTTPServer::closeListener()
{
    if (m_listenFd < 0)
        return;
    m_shared->listenFd = -1;
    m_shared->acceptNotifier = nullptr;
    m_shared->acceptStalled = false;
    m_acceptNotifier.reset();
    ::close(m_listenFd);
    m_listenFd = -1;
    m_listeningPort = 0;
}

quint16 LoopbackHTTPServer::listeningPort() const
{
    return m_listeningPort;
}

int LoopbackHTTPServer::openConnections() const
{
    return m_shared->open;
}

int LoopbackHTTPServer::connectionCap() const
{
    return m_shared->cap;
}

std::optional<HTTPRequest> LoopbackHTTPServer::parse(const QByteArray& data)
{
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    std::optional<HTTPRequestHead> head = HTTPRequestHead::read(QByteArrayView(data.constData(), headEnd));
    if (!head)
        return std::nullopt;
    const qsizetype bodyStart = headEnd + 4;
    if (data.size() - bodyStart < head->contentLength)
        return std::nullopt;
    return std::move(*head).request(data.mid(bodyStart, static_cast<qsizetype>(head->contentLength)));
}

} // namespace corvane
