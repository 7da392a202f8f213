#pragma once

// The loopback server's insides: one connection's life from the first byte to the close, and the
// state all connections of one server share. Only LoopbackHTTPServer uses them.

#include "MCP/LoopbackHTTPServer.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace corvane {

// A request head as read from the wire, before its body is there.
struct HTTPRequestHead {
    QString method;
    QString path;
    QMap<QString, QString> headers;
    qint64 contentLength = 0; // never negative

    // The head: the bytes before the blank line. Nothing when they are not UTF-8 or the request
    // line has fewer than two pieces: such a head can never become a request.
    static std::optional<HTTPRequestHead> read(QByteArrayView bytes);
    HTTPRequest request(QByteArray body) &&;
};

class HTTPConnection;

// Connections waiting for the same kind of deadline, earliest first. A connection is in at most
// one queue; the links live in the connection, so joining and leaving cost nothing.
class HTTPConnectionQueue {
public:
    HTTPConnection* first() const { return m_first; }
    // Keeps the queue ordered by due time; a newcomer usually goes last.
    void insert(HTTPConnection* connection, std::chrono::steady_clock::time_point due);
    void remove(HTTPConnection* connection);

private:
    HTTPConnection* m_first = nullptr;
    HTTPConnection* m_last = nullptr;
};

struct LoopbackHTTPServer::Shared : std::enable_shared_from_this<LoopbackHTTPServer::Shared> {
    Shared(Handler handler, HTTPLimits limits);
    ~Shared();

    Handler handler;
    HTTPLimits limits;
    int cap;
    int open = 0;
    qsizetype buffered = 0; // bytes held by requests still arriving
    HTTPConnectionQueue silent; // nothing has arrived yet
    HTTPConnectionQueue heads; // part of the head has arrived
    HTTPConnectionQueue bodies; // the head is there, the body is not
    HTTPConnectionQueue draining; // answered; swallowing what the peer still sends
    // One timer for every deadline of every connection, armed for the earliest.
    QTimer timer;
    std::chrono::steady_clock::time_point armedFor;
    // The listener and every connection are watched through epoll sets, which the event loop
    // sees as one descriptor: a thousand stalled peers then cost the application's main loop
    // nothing on each of its passes, and the ready ones are found without looking at the rest.
    // Connections that have sent nothing yet have a set of their own, served before the others:
    // a well-behaved client's first bytes are its whole request, and they must not queue behind
    // a crowd trickling theirs.
    int epollFd = -1; // the first set and connections past their first bytes
    int firstFd = -1; // the listener and the fresh set, served before anything else
    int freshFd = -1; // connections that have sent nothing yet
    int epollError = 0; // why the sets could not be made
    std::unique_ptr<QSocketNotifier> notifier;
    // The listening socket while the server listens, and whether it waits for a free descriptor.
    int listenFd = -1;
    bool acceptStalled = false;

    void listen(int fd);
    void stopListening();
    // Takes every connection waiting on the listening socket.
    void acceptAll();
    void accept(int fd);
    // Closes a connection to make room for a new one; false when every one is being handled.
    bool makeRoom();
    bool closeOldest(std::initializer_list<HTTPConnectionQueue*> queues);
    // Drops the oldest unfinished requests while all of them together hold too many bytes.
    void keepWithinBudget();
    void enqueue(HTTPConnectionQueue& queue, HTTPConnection* connection, std::chrono::steady_clock::time_point due);
    void arm(std::chrono::steady_clock::time_point due);
    void expireDue();
    void closed();
    // One pass: new connections first, then first bytes, then everything else; each a bounded
    // batch, so that the event loop comes round again soon.
    void serveReady();
    void serve(int set);
};

// A connection is read and written on its raw descriptor rather than through QTcpSocket: a
// QTcpSocket closes itself as soon as the peer half-closes, and a client that shuts down its
// sending side right after a complete request must still get its answer.
class HTTPConnection : public QObject {
public:
    HTTPConnection(
        int fd, std::shared_ptr<LoopbackHTTPServer::Shared> shared, std::chrono::steady_clock::time_point accepted);
    ~HTTPConnection() override;

    // The first read, right after the accept. The caller owns the connection until `detach`.
    void start();
    // The epoll set says the descriptor is ready for what it was watched for.
    void ready();
    // From now on the connection deletes itself once it is closed.
    void detach();
    bool isClosed() const { return m_stage == Stage::closed; }
    void closeNow();

    std::chrono::steady_clock::time_point due() const { return m_due; }

private:
    friend class HTTPConnectionQueue;
    enum class Stage { reading, handling, writing, draining, closed };

    void read();
    // Looks for the end of the head and the body's length in what has arrived so far, without
    // going over bytes it has already looked at. True when the whole request is there.
    bool frame();
    void wait(HTTPConnectionQueue& queue, std::chrono::steady_clock::time_point due);
    void leaveQueue();
    void dispatch(HTTPRequest request);
    static QCoro::Task<> run(
        QPointer<HTTPConnection> self, std::shared_ptr<LoopbackHTTPServer::Shared> shared, HTTPRequest request);
    void write(const HTTPResponse& response);
    void flush();
    void drain();
    void releaseBuffer();
    void watch(quint32 events);

    int m_fd;
    std::shared_ptr<LoopbackHTTPServer::Shared> m_shared;
    std::chrono::steady_clock::time_point m_accepted;
    Stage m_stage = Stage::reading;
    bool m_detached = false;
    bool m_lastReadFilled = false; // the last read took all it could: more may be waiting
    bool m_morePossible = false; // the peer may have sent bytes past the request
    bool m_dispatching = false;
    bool m_answeredAtOnce = false; // written while the request was being dispatched

    QByteArray m_buffer;
    qsizetype m_held = 0; // of m_buffer, counted in the shared budget
    qsizetype m_scanned = 0; // bytes already searched for the blank line
    std::optional<HTTPRequestHead> m_head;
    qsizetype m_requestSize = 0; // head, blank line and body, once the head is known

    QByteArray m_out;
    qsizetype m_written = 0;
    int m_watchSet = -1; // the epoll set watching this connection, if any
    quint32 m_watched = 0; // and what for

    HTTPConnectionQueue* m_queue = nullptr;
    HTTPConnection* m_previous = nullptr;
    HTTPConnection* m_next = nullptr;
    std::chrono::steady_clock::time_point m_due;
};

} // namespace corvane
