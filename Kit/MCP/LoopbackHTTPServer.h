#pragma once

#include "Core/Error.h"
#include "MCP/HTTPMessage.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

namespace corvane {

// The bounds on what one local peer can hold before it has sent a whole request. Nothing on the
// loopback interface is trusted until the handler has checked its token, so every connection is
// read against a deadline, the number of open connections is capped, and a buffer that grows past
// `maxBuffer` without holding a request is dropped.
struct HTTPLimits {
    qsizetype maxRead = 1'048'576;
    qsizetype maxBuffer = 4'194'304;
    std::chrono::milliseconds requestDeadline{ 10'000 };
    int maxConnections = 64;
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

    // The request at the start of `data`, or nothing while the buffer does not hold a whole one.
    static std::optional<HTTPRequest> parse(const QByteArray& data);

    struct Shared;

private:
    quint16 m_port;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QTcpServer> m_listener;
};

} // namespace corvane
