/*
 * Answers HTTP requests on a loopback port from a queue of answers prepared beforehand. Each
 * complete request is recorded and uses up the answer at the front of the queue, so answers must
 * be queued in the order the requests will come. Every connection serves one request and is then
 * closed. start() has to succeed before url() gives an address a client can reach.
 */
#include "FakeLlamaServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <memory>

namespace corvane::test {

FakeLlamaServer::FakeLlamaServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool FakeLlamaServer::start()
{
    // The system picks a free port; false means that listening failed.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeLlamaServer::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    url.setPath(QStringLiteral("/"));
    return url;
}

void FakeLlamaServer::scriptContent(const QString& content)
{
    // Wraps the text as the assistant message of a single choice, so a client finds it at
    // choices[0].message.content, and queues it with status 200.
    const QJsonObject message{ { QStringLiteral("role"), QStringLiteral("assistant") },
        { QStringLiteral("content"), content } };
    const QJsonObject choice{ { QStringLiteral("index"), 0 }, { QStringLiteral("message"), message } };
    const QJsonObject answer{ { QStringLiteral("choices"), QJsonArray{ choice } } };
    script(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void FakeLlamaServer::clear()
{
    // Drops unused answers along with the recorded requests, so one test's leftovers can't answer
    // the next test's requests.
    m_script.clear();
    m_requests.clear();
}

void FakeLlamaServer::serve(QTcpSocket* socket)
{
    // Shared with the handler below so that a request split over several reads is gathered in one
    // place per connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Names are stored in lower case, which is why the lookup of "content-length" works
            // however the client wrote it.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        // Emptied so that a later read on this socket can't record the same request again and use
        // up another answer.
        buffer->clear();
        m_requests.append(request);

        // Each answer is used once. With two queued, a third request gets 500 and "no scripted
        // answer", which makes an unexpected call visible to the client.
        const Answer answer = m_script.isEmpty() ? Answer{ 500, "no scripted answer" } : m_script.takeFirst();
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        reply += "Content-Type: application/json\r\nConnection: close\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    });
}

} // namespace corvane::test
