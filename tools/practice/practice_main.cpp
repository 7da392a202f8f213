// practice-server [PORT]: serves the practice threads on 127.0.0.1 (port 8799 by default) until
// stopped, printing each reply posted to them.
#include "PracticeServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUShort()) : quint16(8799);
    corvane::test::PracticeServer server;
    if (!server.listen(port)) {
        std::fprintf(stderr, "practice-server: port %u is taken\n", unsigned(port));
        return 1;
    }
    std::printf("practice pages on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    QObject::connect(&server, &corvane::test::PracticeServer::posted, [](const QString& path, const QString& text) {
        std::printf("posted to %s: %s\n", qPrintable(path), qPrintable(text));
        std::fflush(stdout);
    });
    return app.exec();
}
