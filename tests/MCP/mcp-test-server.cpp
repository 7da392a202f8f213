// Serves the local MCP endpoint with the scripted fake bridge, for the end-to-end test, the load
// benchmark and for trying the endpoint by hand:
//
//   mcp-test-server --port 47821 --token secret [--print-events]
//
// Port 0 lets the system pick one. Once listening it prints "listening on 127.0.0.1:PORT" and
// then, with --print-events, one JSON line per usage event. It runs until it is stopped.

#include "FakeBridge.h"
#include "MCP/LocalMCPServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

using namespace corvane;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
        QStringLiteral("N"), QString::number(LocalMCPServer::defaultPort) });
    parser.addOption(
        { QStringLiteral("token"), QStringLiteral("Bearer token clients must send."), QStringLiteral("T") });
    parser.addOption({ QStringLiteral("print-events"), QStringLiteral("Print each usage event as a JSON line.") });
    parser.process(app);

    bool validPort = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&validPort);
    const QString token = parser.value(QStringLiteral("token"));
    if (!validPort || port > 65535 || token.isEmpty()) {
        std::fprintf(stderr, "usage: mcp-test-server --port N --token T [--print-events]\n");
        return 2;
    }

    auto bridge = std::make_shared<test::FakeBridge>();
    const std::shared_ptr<LocalMCPServer> server
        = LocalMCPServer::create(static_cast<quint16>(port), bridge, [token] { return std::optional<QString>(token); });
    if (parser.isSet(QStringLiteral("print-events"))) {
        server->analytics = [](const QString& event, const JSON::Object& properties) {
            const QByteArray line = JSON::object(
                { { QStringLiteral("event"), event }, { QStringLiteral("properties"), JSON(properties) } })
                                        .data();
            std::fprintf(stdout, "%s\n", line.constData());
            std::fflush(stdout);
        };
    }
    try {
        server->start();
    } catch (const Error& error) {
        std::fprintf(stderr, "Couldn't open port %u: %s\n", port, error.what());
        return 1;
    }
    std::fprintf(stdout, "listening on 127.0.0.1:%u\n", unsigned(server->listeningPort()));
    std::fflush(stdout);

    // SIGTERM and SIGINT end the event loop, so the process exits normally.
    for (const int signal : { SIGTERM, SIGINT })
        std::signal(signal, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
