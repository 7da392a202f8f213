#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

namespace corvane::test {

// One HTTP request as the sink received it. Header names are kept in lower case.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QString path() const;
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct SinkAnswer {
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port. It keeps every request in arrival
// order and answers each one from `answer` (by default 200 with "{}"). Bodies may come with a
// Content-Length or chunked; connections are kept alive as the client asks.
class HttpSink : public QObject {
    Q_OBJECT
public:
    explicit HttpSink(QObject* parent = nullptr);
    ~HttpSink() override;

    quint16 port() const;
    // "http://127.0.0.1:PORT" followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

    std::function<SinkAnswer(const RecordedRequest&)> answer;

    // Ends when at least `count` requests have arrived in all; false when the time ran out first.
    QCoro::Task<bool> waitForRequests(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

Q_SIGNALS:
    void received(const corvane::test::RecordedRequest& request);

private:
    void onReadable(QTcpSocket* socket);

    QTcpServer m_server;
    QList<RecordedRequest> m_requests;
};

} // namespace corvane::test
