#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

// One request as the fake received it. `path` has no leading "/" and is as sent (still
// percent-encoded); `query` is what followed the "?".
struct FakeRequest {
    QByteArray method;
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in the order received
    QByteArray body;

    bool hasHeader(QByteArrayView name) const;
    QByteArray header(QByteArrayView name) const; // several fields of one name joined by ", "
};

// One scripted answer: a status, header fields (Set-Cookie and Location among them), a body,
// how long to hold it back, and whether the connection fails part-way through the body.
struct FakeAnswer {
    enum class Ending {
        whole, // the whole body, then the connection is closed
        cut, // `bodyBytesSent` bytes of the body, then the connection is closed
        stall, // `bodyBytesSent` bytes of the body, then nothing more while the client waits
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    Ending ending = Ending::whole;
    qsizetype bodyBytesSent = 0;

    static FakeAnswer json(QByteArray body, int status = 200);
    static FakeAnswer text(QByteArray body, int status, QByteArray contentType = "text/plain");
    FakeAnswer& withHeader(QByteArray name, QByteArray value);
    FakeAnswer& delayed(int milliseconds);
    // The status line, the headers (with the whole body's length) and the first `bytes` of the
    // body; then the connection is lost, or stays open with nothing more coming.
    FakeAnswer& cutAfter(qsizetype bytes);
    FakeAnswer& stallAfter(qsizetype bytes);
};

// The maker's web service on 127.0.0.1 (plain HTTP or TLS with the test certificate). It serves
// every endpoint the client uses with a small working default answer, records every request,
// and answers from per-test scripts where a test sets one. Routes are a method and a path
// pattern in which "*" stands for one path segment ("api/products/*/leads").
class FakeWebService : public QObject {
    Q_OBJECT
public:
    enum class Transport { plain, tls };

    // Listens on 127.0.0.1 at `port`, 0 for any free one; port() is 0 when it could not listen.
    explicit FakeWebService(Transport transport = Transport::plain, quint16 port = 0, QObject* parent = nullptr);
    ~FakeWebService() override;

    // "http://127.0.0.1:PORT/" (or https).
    QUrl base() const;
    quint16 port() const;

    using Handler = std::function<FakeAnswer(const FakeRequest& request)>;

    // Answers for a route, used one after the other; the last one keeps answering.
    void script(const QByteArray& method, const QString& pattern, QList<FakeAnswer> answers);
    void script(const QByteArray& method, const QString& pattern, FakeAnswer answer);
    // A route answered by code, for a fake that keeps state (FakeAccount). Scripts still come
    // first; handlers come before the default answers.
    void handle(const QByteArray& method, const QString& pattern, Handler handler);
    // Back to the default answers (handlers stay).
    void resetScripts();
    // From now on the answers on a route are worked out as each request comes (an account
    // changes at once) but sent only when the test says: a late answer whose moment the test
    // picks instead of a wait on the clock.
    void hold(const QByteArray& method, const QString& pattern);
    // Sends the answers held so far, in the order their requests came; the routes stay held.
    void releaseHeld();
    // Sends the answers held so far and holds nothing from now on.
    void stopHolding();
    qsizetype heldCount() const { return m_held.size(); }
    // Serves `bytes` at `path` as a content host serves a video: HEAD, and GET whole or by byte
    // range.
    void serveFile(const QString& path, QByteArray bytes, QByteArray contentType);
    // Asked first about every request: an answer here (a refused key, say) is given instead of
    // any route's. Nothing lets the request through.
    using Gate = std::function<std::optional<FakeAnswer>(const FakeRequest& request)>;
    void setGate(Gate gate) { m_gate = std::move(gate); }
    // The path segments of a request, percent-decoded; `pattern` "*" segments are read from here.
    static QStringList pathSegments(const FakeRequest& request);

    const QList<FakeRequest>& requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QString& pattern) const;
    void clearRequests() { m_requests.clear(); }

    // The test certificate the TLS fake presents; a client trusts it by adding it as a CA.
    static QString certificatePath();

Q_SIGNALS:
    void requestReceived(const corvane::test::FakeRequest& request);

private:
    struct Route {
        QByteArray method;
        QStringList pattern;
        QList<FakeAnswer> answers;
        Handler handler;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const FakeRequest& request);
    FakeAnswer answerFor(const FakeRequest& request);
    void installDefaults();

    QTcpServer* m_server = nullptr;
    Transport m_transport;
    QList<Route> m_routes; // later scripts first
    QList<Route> m_handlers; // later handlers first
    QList<Route> m_defaults;
    QList<Route> m_holds;
    QList<std::function<void()>> m_held;
    QList<FakeRequest> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    Gate m_gate;
};

} // namespace corvane::test
