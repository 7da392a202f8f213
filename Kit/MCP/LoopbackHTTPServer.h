#pragma once

#include "Core/Error.h"
#include "MCP/HTTPMessage.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// The bounds on what local peers can hold before they have sent a whole request. Any process on
// the machine can connect without a token, so a peer that stalls or trickles must never keep a
// well-behaved client out: heads and whole requests are read against deadlines, and when the
// connections or the bytes they hold reach their bounds the oldest unfinished request is dropped
// to make room. A request already being handled (an approval can wait minutes) is never cut.
struct HTTPLimits {
    qsizetype maxRead = 1'048'576;
    // The largest request (head, blank line and body) a connection may hold; a head that declares
    // a body that would not fit is dropped as soon as it has arrived.
    qsizetype maxBuffer = 4'194'304;
    // A local client writes its head right after connecting; one that has not within this time is
    // stalling.
    std::chrono::milliseconds headDeadline{ 2'000 };
    // From connecting to the last byte of the body.
    std::chrono::milliseconds requestDeadline{ 10'000 };
    // Open connections at most, and at most half the process's descriptor limit, so that peers
    // can never starve the rest of the application of descriptors.
    int maxConnections = 2'048;
    // The bytes all unfinished requests together may hold.
    qsizetype maxBufferedTotal = 64 * 1'048'576;
    // When the peer left bytes we never read, we drain what it still sends for this long after the
    // answer, so that our close does not turn into a reset that could destroy the answer in flight.
    std::chrono::milliseconds lingerTime{ 2'000 };
};

// Listening failed (the port is taken, or cannot be used); the description is the system's text.
class ListenError : public Error {
public:
    explicit ListenError(QString description);
    QString errorDescription() const override;

private:
    QString m_description;
};

// A small HTTP/1.1 server on 127.0.0.1 whose only job is to carry the local MCP endpoint: one
// request per connection, handed to one asynchronous handler, whose answer is written before the
// connection is closed. No keep-alive, no chunked coding, no routing: the handler decides
// everything about a request. All of it runs on the thread that owns the server; a handler that
// waits (an approval dialog) never holds up other connections.
class LoopbackHTTPServer {
public:
    using Handler = std::function<QCoro::Task<HTTPResponse>(HTTPRequest)>;

    LoopbackHTTPServer(quint16 port, Handler handler, HTTPLimits limits = {});
    // Stops, and closes the connections whose request has not arrived yet; a request being
    // handled is still answered.
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    // Listens on 127.0.0.1 only; throws ListenError. A server object is started once.
    void start();
    // Stops listening. Connections already accepted are still answered. Repeating it does nothing.
    void stop();

    quint16 port() const { return m_port; }
    // The port actually listened on: the configured one, or the system's pick for port 0.
    quint16 listeningPort() const;
    int openConnections() const;
    // The connection cap in force: the configured one within the descriptor limit.
    int connectionCap() const;

    // The request at the start of `data`, or nothing while the buffer does not hold a whole one.
    static std::optional<HTTPRequest> parse(const QByteArray& data);

    struct Shared;

private:
    quint16 m_port;
    std::shared_ptr<Shared> m_shared;
    quint16 m_listeningPort = 0;
};

} // namespace corvane
