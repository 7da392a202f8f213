// fake-browser: a browser with remote debugging on, as far as its debugging port shows.
//
//   fake-browser --remote-debugging-port=N [--user-data-dir=DIR ...]
//
// Listens on 127.0.0.1:N and answers GET /json/version as a DevTools endpoint does, naming the
// product as every Chromium-family browser does ("Chrome/…"), until it is ended. Which browser it
// is shows only in the name of its program: tests copy it to "brave", "chrome", "msedge" or
// "chromium".

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint16 port = 0;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith(QStringLiteral("--remote-debugging-port=")))
            port = static_cast<quint16>(arg.section(QLatin1Char('='), 1).toUInt());
    }
    QTcpServer server;
    if (port == 0 || !server.listen(QHostAddress::LocalHost, port))
        return 3;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->peek(socket->bytesAvailable());
                if (!request.contains("\r\n\r\n"))
                    return;
                const bool version = request.startsWith("GET /json/version ");
                const QByteArray body = version
                    ? QByteArray(R"({"Browser": "Chrome/140.0.0.0", "Protocol-Version": "1.3"})")
                    : QByteArray("{}");
                socket->readAll();
                socket->write("HTTP/1.1 " + QByteArray(version ? "200 OK" : "404 Not Found")
                    + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    return app.exec();
}
