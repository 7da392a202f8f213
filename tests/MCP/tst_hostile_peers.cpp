// The endpoint against a crowd of hostile local peers. Any process on the machine can connect
// without a token; a thousand of them holding unfinished heads or trickling bodies must not keep
// a well-behaved client from being answered, nor queue it behind their own bytes, and a request
// being handled (an approval the user has not answered yet) must never be cut.
//
// The crowd and the well-behaved client run on their own threads with plain sockets, so that the
// server's thread does nothing but serve. CORVANE_HOSTILE_SECONDS sets how long the client pings
// (the benchmark runs it longer, with CORVANE_BENCH set). The latencies are printed, never judged:
// on a machine whose cores are busy with other work they measure the scheduler, not the server.
// What the server promises (every ping answered, and ahead of a crowd already waiting) is checked
// by order instead.

#include "FakeBridge.h"
#include "MCP/LocalMCPServer.h"
#include "RawClient.h"

#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using SteadyClock = std::chrono::steady_clock;

namespace {

const QString token = QStringLiteral("crowd-token");

int connectTo(quint16 port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A thousand peers on one epoll loop. Half stall in the middle of their head and add a byte now
// and then; most of the others send a head for a body of almost the whole limit and trickle it; a
// few announce a body far beyond the limit, are dropped at once and come straight back. Whoever
// the server drops connects again at once, so the crowd keeps its size.
class Crowd {
public:
    Crowd(quint16 port, int size)
        : m_port(port)
        , m_peers(static_cast<size_t>(size))
    {
    }

    void run()
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        for (size_t i = 0; i < m_peers.size(); ++i)
            open(i);
        std::vector<epoll_event> events(256);
        SteadyClock::time_point nextTrickle = SteadyClock::now();
        while (!stop) {
            const int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), 10);
            for (int k = 0; k < n; ++k)
                ready(events[size_t(k)].data.u64, events[size_t(k)].events);
            if (SteadyClock::now() >= nextTrickle) {
                trickle();
                nextTrickle = SteadyClock::now() + std::chrono::milliseconds(100);
            }
        }
        for (Peer& peer : m_peers) {
            if (peer.fd >= 0)
                ::close(peer.fd);
        }
        ::close(m_epoll);
    }

    std::atomic<bool> stop = false;
    std::atomic<int> holding = 0; // peers connected with their first bytes sent
    std::atomic<long> dropped = 0; // times the server closed a peer

private:
    struct Peer {
        int fd = -1;
        bool connected = false;
    };

    enum class Kind { stalledHead, trickledBody, oversizedBody };

    static Kind kind(size_t index)
    {
        if (index % 2 == 0)
            return Kind::stalledHead;
        return index % 20 == 1 ? Kind::oversizedBody : Kind::trickledBody;
    }

    static QByteArray opening(size_t index)
    {
        switch (kind(index)) {
        case Kind::stalledHead:
            return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        case Kind::trickledBody:
            return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4000000\r\n\r\n{";
        case Kind::oversizedBody:
            break;
        }
        return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n[";
    }

    void open(size_t index)
    {
        Peer& peer = m_peers[index];
        peer.fd = connectTo(m_port, false);
        peer.connected = false;
        if (peer.fd < 0)
            return;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        event.data.u64 = index;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, peer.fd, &event);
    }

    void reopen(size_t index)
    {
        Peer& peer = m_peers[index];
        if (peer.connected)
            --holding;
        ++dropped;
        ::close(peer.fd);
        open(index);
    }

    void ready(quint64 index, quint32 what)
    {
        Peer& peer = m_peers[index];
        if (what & (EPOLLERR | EPOLLHUP | EPOLLRDHUP | EPOLLIN)) {
            char sink[4096];
            const ssize_t got = ::recv(peer.fd, sink, sizeof sink, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                reopen(index);
                return;
            }
        }
        if ((what & EPOLLOUT) && !peer.connected) {
            const QByteArray first = opening(index);
            if (::send(peer.fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL) < 0) {
                reopen(index);
                return;
            }
            peer.connected = true;
            ++holding;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.u64 = index;
            ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, peer.fd, &event);
        }
    }

    void trickle()
    {
        static const QByteArray body(1024, '7');
        for (size_t i = 0; i < m_peers.size(); ++i) {
            const Peer& peer = m_peers[i];
            if (!peer.connected)
                continue;
            const QByteArray more = kind(i) == Kind::stalledHead ? QByteArray("a") : body;
            if (::send(peer.fd, more.constData(), size_t(more.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0
                && errno != EAGAIN && errno != EWOULDBLOCK)
                reopen(i);
        }
    }

    quint16 m_port;
    std::vector<Peer> m_peers;
    int m_epoll = -1;
};

// The well-behaved client: a ping on a fresh connection every two milliseconds, each timed from
// connecting to the server's close.
struct Pings {
    std::vector<double> latenciesMs;
    int wrong = 0;
    QByteArray firstWrong;
};

Pings ping(quint16 port, std::chrono::milliseconds duration)
{
    const QByteArray body = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
    const QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    Pings result;
    const SteadyClock::time_point end = SteadyClock::now() + duration;
    SteadyClock::time_point next = SteadyClock::now();
    while (next < end) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(2);
        const SteadyClock::time_point start = SteadyClock::now();
        const int fd = connectTo(port, true);
        QByteArray answer;
        if (fd >= 0) {
            timeval limit{ 5, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
                char buffer[4096];
                ssize_t got = 0;
                while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    answer.append(buffer, got);
            }
            ::close(fd);
        }
        result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        if (!answer.startsWith("HTTP/1.1 200 OK\r\n") || !answer.endsWith(R"({"id":7,"jsonrpc":"2.0","result":{}})")) {
            if (result.wrong++ == 0)
                result.firstWrong = answer.isEmpty() ? QByteArray("no answer") : answer;
        }
    }
    return result;
}

// Runs this thread's event loop, which serves the endpoint, until `done` holds. Never QTest::qWait
// here: it sleeps between passes of the event loop, and every ping would wait for it.
template <class Done> void serveUntil(Done done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

Pings pingWhileServing(quint16 port, std::chrono::milliseconds duration)
{
    Pings pings;
    std::atomic<bool> pinged = false;
    std::thread pinger([&] {
        pings = ping(port, duration);
        pinged = true;
    });
    serveUntil([&] { return pinged.load(); });
    pinger.join();
    return pings;
}

// How many of `peers` the server has closed so far.
int closedByServer(const std::vector<int>& peers)
{
    std::vector<pollfd> watched;
    for (const int fd : peers)
        watched.push_back(pollfd{ fd, POLLRDHUP, 0 });
    ::poll(watched.data(), watched.size(), 0);
    return int(std::count_if(
        watched.begin(), watched.end(), [](const pollfd& p) { return (p.revents & (POLLRDHUP | POLLHUP)) != 0; }));
}

QByteArray statusCall(int id)
{
    const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id)
        + R"(,"method":"tools/call","params":{"name":"status","arguments":{}}})";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8()
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())))];
}

// CPU time of the calling thread (the server's), user and system together.
double threadCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return 0;
}

} // namespace

class TestHostilePeers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The server closed the crowd's connections as it went; let them go before the next check.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void initTestCase()
    {
        // Both ends of two thousand connections live in this process.
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 16384);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        QVERIFY2(limit.rlim_cur >= 4096, "the descriptor limit cannot be raised far enough for the crowd");
    }

    void pingsAreAnsweredThroughTheCrowd()
    {
        const int crowdSize = 1000;
        const auto duration = std::chrono::milliseconds(qEnvironmentVariableIsSet("CORVANE_HOSTILE_SECONDS")
                ? qEnvironmentVariableIntValue("CORVANE_HOSTILE_SECONDS") * 1000
                : 3000);

        auto bridge = std::make_shared<test::FakeBridge>();
        bridge->heldLeads = { QStringLiteral("held") };
        const auto server = LocalMCPServer::create(0, bridge, [] { return std::optional<QString>(token); });
        server->start();
        const quint16 port = server->listeningPort();
        const qint64 residentBefore = residentKiB();

        // An approval the user takes its time over, asked before the crowd arrives.
        const QByteArray approve
            = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"approve","arguments":{"lead_id":"held"}}})";
        test::RawClient held(port);
        QVERIFY(held.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8()
            + "\r\nContent-Length: " + QByteArray::number(approve.size()) + "\r\n\r\n" + approve));
        QTRY_COMPARE(bridge->calls.size(), 1);

        // The same client with nobody else about: what this machine gives at best.
        const Pings calm = pingWhileServing(port, std::chrono::milliseconds(1000));

        Crowd crowd(port, crowdSize);
        std::thread crowdThread([&] { crowd.run(); });
        const SteadyClock::time_point gathering = SteadyClock::now();
        serveUntil([&] {
            return crowd.holding >= crowdSize * 9 / 10 || SteadyClock::now() - gathering > std::chrono::seconds(20);
        });
        const int gathered = crowd.holding;
        const double cpuBefore = threadCpuSeconds();
        const SteadyClock::time_point pingStart = SteadyClock::now();
        const Pings pings = pingWhileServing(port, duration);
        const double serverBusy
            = (threadCpuSeconds() - cpuBefore) / std::chrono::duration<double>(SteadyClock::now() - pingStart).count();
        const int holdingAtEnd = crowd.holding;
        const qint64 residentDuring = residentKiB();
        crowd.stop = true;
        crowdThread.join();

        bridge->release(QStringLiteral("held"));
        QVERIFY(held.waitClosed());
        QVERIFY2(held.received().startsWith("HTTP/1.1 200 OK") && held.received().contains(R"("approved":true)"),
            held.received().constData());

        const double p50 = percentile(pings.latenciesMs, 50);
        const double p99 = percentile(pings.latenciesMs, 99);
        const double worst = percentile(pings.latenciesMs, 100);
        qInfo("%d pings alone: p50 %.2f ms, p99 %.2f ms, max %.2f ms", int(calm.latenciesMs.size()),
            percentile(calm.latenciesMs, 50), percentile(calm.latenciesMs, 99), percentile(calm.latenciesMs, 100));
        qInfo("%d pings through a crowd of %d (%d holding when the pings began, %d at the end, %ld dropped by the "
              "server and back): p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d wrong; server thread busy %.0f %%; "
              "resident memory %lld KiB before, %lld KiB during",
            int(pings.latenciesMs.size()), crowdSize, gathered, holdingAtEnd, long(crowd.dropped), p50, p99, worst,
            pings.wrong, serverBusy * 100, residentBefore, residentDuring);

        QVERIFY2(gathered >= crowdSize * 9 / 10, "the crowd never gathered");
        QVERIFY2(pings.wrong == 0, pings.firstWrong.constData());
    }

    // A crowd whose bytes all became ready at once, just before a client connected, is ahead of
    // the client in every list of what is ready; the client is still served before the crowd's
    // bytes, not after them. The server's thread runs only inside the call, so the count of the
    // crowd it has dropped by then is exact, whatever else the machine is doing.
    void aClientIsServedBeforeACrowdReadyAheadOfIt()
    {
        const int crowdSize = 600;
        // No deadline may drop a peer behind the test's back, however slow the machine.
        HTTPLimits limits;
        limits.headDeadline = limits.requestDeadline = std::chrono::minutes(2);
        auto bridge = std::make_shared<test::FakeBridge>();
        const auto server = LocalMCPServer::create(
            0, bridge, [] { return std::optional<QString>(token); }, limits);
        std::vector<int> crowd;
        const auto closeCrowd = qScopeGuard([&] {
            for (const int fd : crowd)
                ::close(fd);
        });
        std::vector<int> droppedAtCall;
        server->onCall = [&](const QString&) { droppedAtCall.push_back(closedByServer(crowd)); };
        server->start();
        const quint16 port = server->listeningPort();

        // Each peer sends the start of a head; a well-behaved client connecting after them is
        // accepted after them, so once it is answered every peer has been accepted and read.
        for (int i = 0; i < crowdSize; ++i) {
            const int fd = connectTo(port, true);
            QVERIFY(fd >= 0);
            crowd.push_back(fd);
            const QByteArray start = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            QCOMPARE(::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL), start.size());
        }
        test::RawClient first(port);
        QVERIFY(first.send(statusCall(1)));
        QVERIFY(first.waitClosed());
        QCOMPARE(droppedAtCall, std::vector<int>{ 0 });

        // One peer finishes a head the server drops on sight, alone: in that pass the server finds
        // its listener idle, so that below the crowd is ready strictly before the client.
        const QByteArray rest = "Content-Length: 100000000\r\n\r\n";
        QCOMPARE(::send(crowd.back(), rest.constData(), size_t(rest.size()), MSG_NOSIGNAL), rest.size());
        QTRY_COMPARE(closedByServer({ crowd.back() }), 1);
        ::close(crowd.back());
        crowd.pop_back();

        // While the server's thread is away, every other peer does the same, and then the client
        // sends its request.
        for (const int fd : crowd)
            QCOMPARE(::send(fd, rest.constData(), size_t(rest.size()), MSG_NOSIGNAL), rest.size());
        test::RawClient client(port);
        QVERIFY(client.send(statusCall(2)));
        QVERIFY(client.waitClosed());
        QVERIFY2(client.received().startsWith("HTTP/1.1 200 OK"), client.received().constData());
        QCOMPARE(droppedAtCall.size(), size_t(2));
        qInfo(
            "%d of the %d peers ready ahead of the client were served before it", droppedAtCall[1], int(crowd.size()));
        QVERIFY2(droppedAtCall[1] < int(crowd.size()) / 10,
            qPrintable(QStringLiteral("%1 of %2 peers served first").arg(droppedAtCall[1]).arg(crowd.size())));
        // And the crowd is dropped all the same.
        QTRY_COMPARE(closedByServer(crowd), int(crowd.size()));
    }
};

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostile_peers.moc"
