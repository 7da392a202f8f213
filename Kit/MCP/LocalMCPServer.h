#pragma once

#include "Core/Clock.h"
#include "Core/JSON.h"
#include "MCP/DesktopBridge.h"
#include "MCP/LoopbackHTTPServer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// The Model Context Protocol endpoint Claude uses to drive the application: JSON-RPC 2.0 in single
// HTTP POSTs to "/mcp" on 127.0.0.1, guarded by a host check, an origin check and a bearer token.
// It answers initialize, ping and tools/list itself and runs tools/call through the bridge.
//
// Always owned through a shared pointer (`create`): the listener holds the server weakly, and a
// request in flight keeps it alive until its answer is written.
class LocalMCPServer : public std::enable_shared_from_this<LocalMCPServer> {
    struct Passkey { };

public:
    using TokenProvider = std::function<std::optional<QString>()>;
    using CallObserver = std::function<void(const QString& tool)>;
    using AnalyticsSink = std::function<void(const QString& event, const JSON::Object& properties)>;

    static constexpr quint16 defaultPort = 47821;
    static QString name() { return QStringLiteral("corvane-desktop"); }

    struct LastCall {
        QString tool;
        QDateTime at;
    };
    struct Client {
        QString name;
        QString version;
        QString proto;
    };
    struct Session {
        QString id;
        QDateTime last;
    };

    static std::shared_ptr<LocalMCPServer> create(
        quint16 port, std::shared_ptr<DesktopBridge> bridge, TokenProvider token, HTTPLimits limits = {});
    LocalMCPServer(
        Passkey, quint16 port, std::shared_ptr<DesktopBridge> bridge, TokenProvider token, HTTPLimits limits);

    // Set by the owner before start(). The clock stamps calls and times the analytics session.
    QString serverVersion = QStringLiteral("1.0");
    CallObserver onCall;
    AnalyticsSink analytics;
    void setClock(std::shared_ptr<const Clock> clock);

    // Listens on 127.0.0.1:port; throws ListenError (the owner reports "Couldn't open port …").
    void start();
    void stop();

    quint16 port() const { return m_port; }
    quint16 listeningPort() const { return m_http ? m_http->listeningPort() : 0; }
    const std::optional<LastCall>& lastCall() const { return m_lastCall; }
    const Client& client() const { return m_client; }

    // The whole request pipeline: checks, then JSON-RPC.
    QCoro::Task<HTTPResponse> handle(HTTPRequest request);
    bool authorized(const HTTPRequest& request) const;
    // The answer to one JSON-RPC message, or nothing for a notification. `request` is the HTTP
    // request that carried it, for the analytics.
    QCoro::Task<std::optional<JSON>> respond(JSON message, const HTTPRequest* request = nullptr);
    // Runs one tool through the bridge and returns its MCP tool result; never fails.
    QCoro::Task<JSON> callTool(QString tool, JSON arguments);
    static JSON text(const JSON& value, bool isError);

    // The command that registers this server with Claude Code, for the user to copy.
    static QString claudeCodeCommand(quint16 port, const QString& token);

    // The tool catalogue.
    static JSON tool(const QString& name, const QString& description, JSON::Object props, const QStringList& required);
    static const std::vector<JSON>& coreTools();
    static const std::vector<JSON>& actionTools();
    static std::vector<JSON> tools();
    static const QSet<QString>& actionToolNames();
    static QSet<QString> toolNames();
    // The first catalogue tool of that name, or nullptr; and every tool's name in catalogue order.
    static const JSON* catalogueTool(const QString& name);
    static JSON::Array catalogueNames();

    // Usage analytics.
    JSON::Object mcpProps(const HTTPRequest* request);
    QString sessionID(const std::optional<QString>& header);

private:
    // The answer to one message as it goes on the wire. tools/list takes its result from bytes
    // written once: the catalogue never changes while the process runs.
    QCoro::Task<std::optional<QByteArray>> answerBytes(JSON message, const HTTPRequest* request);
    // The answers to a message or a batch, or nothing when none is due. Throws EncodingError.
    QCoro::Task<std::optional<QByteArray>> answerAll(JSON body, const HTTPRequest& request);
    // The tools/list result ({"tools": the catalogue}) in wire form, written on first use.
    static const QByteArray& listedTools();
    void noteToolsList(const HTTPRequest* request);
    void send(const QString& event, JSON::Object properties) const;
    JSON::Object toolCallProps(
        const QString& tool, const JSON& arguments, const JSON& result, double durationMs, const HTTPRequest* request);
    static QCoro::Task<HTTPResponse> handleWeakly(std::weak_ptr<LocalMCPServer> server, HTTPRequest request);

    quint16 m_port;
    std::shared_ptr<DesktopBridge> m_bridge;
    TokenProvider m_tokenProvider;
    HTTPLimits m_limits;
    std::unique_ptr<LoopbackHTTPServer> m_http;
    bool m_started = false;
    std::shared_ptr<const Clock> m_clock = std::make_shared<SystemClock>();
    std::optional<LastCall> m_lastCall;
    Client m_client;
    Session m_session;
};

} // namespace corvane
