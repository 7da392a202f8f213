// fake-llama-runner: the local model runner as the tests see it.
//
//   fake-llama-runner -m MODEL --mmproj PROJECTOR --host 127.0.0.1 --port N ...
//
// Listens on the host and port given. Every request must carry "Authorization: Bearer KEY" with
// the key from LLAMA_API_KEY (when set), else it gets 401. GET /health answers 503 until
// FAKE_LLAMA_READY_AFTER requests have come (0 by default), then 200; POST /v1/chat/completions
// answers a move whose content is FAKE_LLAMA_CONTENT.
// FAKE_LLAMA_RECORD names a file that gets one JSON line per start ({"argv", "key", "pid"}) and
// one per request ({"path", "authorization"}).

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <unistd.h>

namespace {

// Opens the file anew for each line and appends, so successive starts given the same file add to
// one record.
void record(const QJsonObject& line)
{
    const QString path = qEnvironmentVariable("FAKE_LLAMA_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

// Builds a whole response as one block. Any status other than 200 and 401 is worded "Not Ready",
// which fits the 503 used below.
QByteArray answer(int status, const QByteArray& body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Not Ready";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Notes its own start, listens, and then answers from the event loop. Each connection carries a
// single request: its bytes are gathered until head and body are complete, the request is
// recorded, the key is checked, and the path selects the reply. The handlers refer to locals of
// this function, which works because the loop runs inside it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Gives the argument after a flag, or an empty string when the flag is absent or comes last.
    // With "--port 8080" it returns "8080".
    const auto value = [&args](const char* flag) {
        const qsizetype at = args.indexOf(QString::fromLatin1(flag));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const QByteArray key = qgetenv("LLAMA_API_KEY");
    // Written before listening, so a start that then fails to get its port is still on record.
    record(QJsonObject{ { QStringLiteral("argv"), QJsonArray::fromStringList(args) },
        { QStringLiteral("key"), QString::fromLatin1(key) },
        { QStringLiteral("pid"), static_cast<qint64>(::getpid()) } });

    // Counts as 0 when the variable is unset, so the first health request is already answered with
    // 200.
    const int readyAfter = qEnvironmentVariableIntValue("FAKE_LLAMA_READY_AFTER");
    int healthAsked = 0;
    QTcpServer server;
    if (!server.listen(QHostAddress(value("--host")), static_cast<quint16>(value("--port").toUInt())))
        return 3;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Each connection has its own buffer, held by the readyRead handler and freed when the
            // socket and its connections are gone.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                QByteArray authorization;
                // Stays 0 when no Content-Length is sent, so a plain GET is complete as soon as
                // its head is.
                qsizetype length = 0;
                for (const QByteArray& line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    if (name == "authorization")
                        authorization = line.mid(colon + 1).trimmed();
                    if (name == "content-length")
                        length = line.mid(colon + 1).trimmed().toLongLong();
                }
                // The 4 is the blank line's "\r\n\r\n" after the head. A body still on its way
                // leaves the buffer as it is, and the next read parses the head again.
                if (buffer->size() < end + 4 + length)
                    return;
                const QByteArray path = first.value(1);
                // Recorded before the key is checked, so refused requests show up too, with the
                // authorization they carried.
                record(QJsonObject{ { QStringLiteral("path"), QString::fromLatin1(path) },
                    { QStringLiteral("authorization"), QString::fromLatin1(authorization) } });
                QByteArray reply;
                // An empty or unset key turns the check off. Otherwise the header must match
                // exactly, including the word "Bearer" and its single space.
                if (!key.isEmpty() && authorization != "Bearer " + key) {
                    reply = answer(401, R"({"error":"no key"})");
                } else if (path == "/health") {
                    // Counts before comparing: with a limit of 2, the first two health requests
                    // get 503 and the third gets 200. Requests refused for their key don't reach
                    // this count.
                    reply = ++healthAsked > readyAfter ? answer(200, R"({"status":"ok"})")
                                                       : answer(503, R"({"status":"loading"})");
                } else {
                    // Any path other than /health lands here, whatever the method. The content is
                    // read from the environment and placed at choices[0].message.content.
                    const QJsonObject message{ { QStringLiteral("role"), QStringLiteral("assistant") },
                        { QStringLiteral("content"), qEnvironmentVariable("FAKE_LLAMA_CONTENT") } };
                    const QJsonObject choice{ { QStringLiteral("message"), message } };
                    reply = answer(200,
                        QJsonDocument(QJsonObject{ { QStringLiteral("choices"), QJsonArray{ choice } } }).toJson());
                }
                socket->write(reply);
                // Closes only after the pending reply bytes have been written, so the client
                // receives the whole answer.
                socket->disconnectFromHost();
            });
        }
    });
    // Nothing here quits the loop, so the process runs until it is ended from outside.
    return app.exec();
}
