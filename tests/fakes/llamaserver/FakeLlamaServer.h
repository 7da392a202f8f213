#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace corvane::test {

// An HTTP server on 127.0.0.1 standing in for the local model runner. Each request takes the next
// scripted answer; with the script used up it answers 500 "no scripted answer".
class FakeLlamaServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    explicit FakeLlamaServer(QObject* parent = nullptr);

    // Listens on an ephemeral port of 127.0.0.1; false when that failed.
    bool start();
    QUrl url() const;

    void script(int status, const QByteArray& body) { m_script.append({ status, body }); }
    // A 200 answer whose first choice's message content is `content`.
    void scriptContent(const QString& content);
    void clear();

    const QList<Request>& requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QList<Answer> m_script;
    QList<Request> m_requests;
};

} // namespace corvane::test
