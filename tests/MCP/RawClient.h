#pragma once

#include <QByteArray>

namespace corvane::test {

// A bare TCP client on 127.0.0.1 for framing tests: sends exactly the bytes given, can shut down
// its sending side alone (QTcpSocket cannot), and waits for the server's answer while the event
// loop keeps the in-process server running.
class RawClient {
public:
    explicit RawClient(quint16 port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    // Sends everything, running the event loop whenever the socket is full.
    bool send(const QByteArray& bytes);
    void shutdownWrite();
    void close();
    // Reads until the server closes the connection or `timeoutMs` passes; true when it closed.
    bool waitClosed(int timeoutMs = 5000);
    // What arrived so far.
    const QByteArray& received() const { return m_received; }
    bool isClosedByPeer() const { return m_closed; }

private:
    void pump();

    int m_fd = -1;
    QByteArray m_received;
    bool m_closed = false;
};

// One request and its whole answer: connect, send, wait for the close.
QByteArray exchange(quint16 port, const QByteArray& request);

} // namespace corvane::test
