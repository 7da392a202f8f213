#include "MCP/LoopbackHTTPServer.h"

#include "MCP/HTTPConnection.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Connections served per pass of the event loop, for reads and for accepts alike. Small enough
// that a request arriving behind a busy pass waits little, large enough to spare the loop.
constexpr int batchSize = 32;

// What an epoll event carries for the descriptors that are not connections.
char listenMarker;
char freshMarker;
char firstMarker;

// Room for the connection cap within the process's descriptor limit. The usual soft limit of 1024
// exists for programs that still use select(); nothing here does, so it is raised toward the hard
// limit as far as the cap needs (twice the cap, for the rest of the application). The cap in
// force is then at most half the soft limit, so that peers can never starve the application.
int capWithinDescriptorLimit(int configured)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return configured;
    const rlim_t wanted = 2 * static_cast<rlim_t>(configured) + 1024;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return configured;
    return static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(configured), std::max<rlim_t>(limit.rlim_cur / 2, 1)));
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
    epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    firstFd = ::epoll_create1(EPOLL_CLOEXEC);
    freshFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event fresh{};
    fresh.events = EPOLLIN;
    fresh.data.ptr = &freshMarker;
    epoll_event first{};
    first.events = EPOLLIN;
    first.data.ptr = &firstMarker;
    if (epollFd < 0 || firstFd < 0 || freshFd < 0 || ::epoll_ctl(firstFd, EPOLL_CTL_ADD, freshFd, &fresh) != 0
        || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, firstFd, &first) != 0) {
        epollError = errno;
        return;
    }
    notifier = std::make_unique<QSocketNotifier>(epollFd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { serveReady(); });
}

LoopbackHTTPServer::Shared::~Shared()
{
    notifier.reset();
    for (const int fd : { freshFd, firstFd, epollFd }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void LoopbackHTTPServer::Shared::listen(int fd)
{
    listenFd = fd;
    acceptStalled = false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &listenMarker;
    ::epoll_ctl(firstFd, EPOLL_CTL_ADD, fd, &event);
}

void LoopbackHTTPServer::Shared::stopListening()
{
    if (listenFd < 0)
        return;
    if (!acceptStalled)
        ::epoll_ctl(firstFd, EPOLL_CTL_DEL, listenFd, nullptr);
    ::close(listenFd);
    listenFd = -1;
    acceptStalled = false;
}

void LoopbackHTTPServer::Shared::serveReady()
{
    // The listener and the fresh set are asked on their own, every pass: in one set with a crowd
    // that became ready before them, they would come out of it only after the whole crowd had been
    // served, a batch per pass.
    std::array<epoll_event, 2> first{};
    const int firstCount = ::epoll_wait(firstFd, first.data(), int(first.size()), 0);
    bool acceptable = false;
    bool fresh = false;
    for (int i = 0; i < firstCount; ++i) {
        acceptable = acceptable || first[size_t(i)].data.ptr == &listenMarker;
        fresh = fresh || first[size_t(i)].data.ptr == &freshMarker;
    }
    if (acceptable)
        acceptAll();
    if (fresh)
        serve(freshFd);
    std::array<epoll_event, batchSize> events{};
    const int count = ::epoll_wait(epollFd, events.data(), int(events.size()), 0);
    // Connections closed earlier in this pass are only deleted later, by the event loop, so every
    // pointer here stays valid; a closed one ignores its event.
    for (int i = 0; i < count; ++i) {
        void* const data = events[size_t(i)].data.ptr;
        if (data != &firstMarker)
            static_cast<HTTPConnection*>(data)->ready();
    }
}

void LoopbackHTTPServer::Shared::serve(int set)
{
    std::array<epoll_event, batchSize> events{};
    const int count = ::epoll_wait(set, events.data(), int(events.size()), 0);
    for (int i = 0; i < count; ++i)
        static_cast<HTTPConnection*>(events[size_t(i)].data.ptr)->ready();
}

void LoopbackHTTPServer::Shared::accept(int fd)
{
    if (open >= cap && !makeRoom()) {
        // Every slot holds a request being handled: those are never cut, so the newcomer goes.
        ::close(fd);
        return;
    }
    auto connection = std::make_unique<HTTPConnection>(fd, shared_from_this(), SteadyClock::now());
    // Most clients have sent their whole request by the time it is accepted: answer it at once.
    connection->start();
    if (!connection->isClosed())
        connection.release()->detach(); // it now ends itself
}

bool LoopbackHTTPServer::Shared::makeRoom()
{
    // A well-behaved client writes its whole request at once, so a part of a head is the surest
    // sign of a peer holding a slot on purpose; then a trickled body. A connection that has sent
    // nothing yet goes late: it may be a client we accepted between its connect and its write.
    // Last, one already answered that is still swallowing what its peer sent after the request.
    // Requests being handled are never cut.
    return closeOldest({ &heads, &bodies, &silent, &draining });
}

bool LoopbackHTTPServer::Shared::closeOldest(std::initializer_list<HTTPConnectionQueue*> queues)
{
    for (HTTPConnectionQueue* queue : queues) {
        if (HTTPConnection* oldest = queue->first()) {
            oldest->closeNow();
            return true;
        }
    }
    return false;
}

void LoopbackHTTPServer::Shared::keepWithinBudget()
{
    // Only unfinished heads and bodies hold bytes.
    while (buffered > limits.maxBufferedTotal && closeOldest({ &heads, &bodies })) { }
}

void LoopbackHTTPServer::Shared::enqueue(
    HTTPConnectionQueue& queue, HTTPConnection* connection, SteadyClock::time_point due)
{
    queue.insert(connection, due);
    arm(due);
}

void LoopbackHTTPServer::Shared::arm(SteadyClock::time_point due)
{
    if (timer.isActive() && armedFor <= due)
        return;
    armedFor = due;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - SteadyClock::now());
    timer.start(std::max(wait, std::chrono::milliseconds(0)));
}

void LoopbackHTTPServer::Shared::expireDue()
{
    const SteadyClock::time_point now = SteadyClock::now();
    std::optional<SteadyClock::time_point> next;
    for (HTTPConnectionQueue* queue : { &silent, &heads, &bodies, &draining }) {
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
    if (acceptStalled && listenFd >= 0)
        listen(listenFd);
}

void LoopbackHTTPServer::Shared::acceptAll()
{
    // A bounded batch per wake-up, so that a storm of connections cannot hold up the reads and
    // deadlines of those already open.
    for (int batch = 0; batch < batchSize; ++batch) {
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
            if (makeRoom())
                continue;
            acceptStalled = true;
            ::epoll_ctl(firstFd, EPOLL_CTL_DEL, listenFd, nullptr);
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
    stop();
    // Nobody will read these any more; requests being handled and answers on their way still
    // finish.
    while (m_shared->closeOldest({ &m_shared->silent, &m_shared->heads, &m_shared->bodies, &m_shared->draining })) { }
}

void LoopbackHTTPServer::start()
{
    if (m_shared->listenFd >= 0)
        throw ListenError(QStringLiteral("The server is already listening."));
    if (!m_shared->notifier) // the epoll sets could not be made
        throw ListenError(QString::fromLocal8Bit(std::strerror(m_shared->epollError)));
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
    m_listeningPort = ntohs(address.sin_port);
    m_shared->listen(fd);
}

void LoopbackHTTPServer::stop()
{
    m_shared->stopListening();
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
