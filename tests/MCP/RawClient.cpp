/*
 * Plain POSIX socket calls for a client that shares its thread with the server it talks to. After
 * the connect the socket is non-blocking, so send() and waitClosed() try at once and then let
 * QTest::qWaitFor run the event loop between tries, which is when the server gets to work. pump()
 * moves what has arrived into m_received and records the close, and exchange() chains the steps
 * for one request.
 */
#include "RawClient.h"

#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {

RawClient::RawClient(quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake from the listen backlog, so a blocking connect is fine
    // even though the server runs on this very thread.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

RawClient::~RawClient()
{
    close();
}

bool RawClient::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    bool failed = false;
    // True ends the wait, on success and on a real error alike; false means the socket is full and
    // the event loop must run before the next try goes on from `sent`.
    const auto more = [&] {
        while (sent < bytes.size()) {
            const ssize_t n
                = ::send(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0) {
                failed = errno != EAGAIN && errno != EWOULDBLOCK;
                return failed;
            }
            sent += n;
        }
        return true;
    };
    const bool finished = more() || QTest::qWaitFor(more, 10000);
    return finished && !failed && sent == bytes.size();
}

void RawClient::shutdownWrite()
{
    ::shutdown(m_fd, SHUT_WR);
}

void RawClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RawClient::pump()
{
    char buffer[65536];
    while (!m_closed) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_received.append(buffer, n);
            continue;
        }
        // Zero is the peer's orderly close, and an error such as a reset counts as closed too; a
        // socket that is merely empty ends this pass only.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_closed = true;
        return;
    }
}

bool RawClient::waitClosed(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] {
            pump();
            return m_closed;
        },
        timeoutMs);
}

QByteArray exchange(quint16 port, const QByteArray& request)
{
    RawClient client(port);
    if (!client.connected() || !client.send(request) || !client.waitClosed())
        return QByteArray("no answer");
    return client.received();
}

} // namespace corvane::test
