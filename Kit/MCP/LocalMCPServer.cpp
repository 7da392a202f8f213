/*
 * Takes an HTTP request through a fixed order of checks, answers the JSON-RPC messages in its body
 * and hands tool calls on. handle() does the checks and parsing, answerAll() splits a batch,
 * answerBytes() writes the constant answers directly, and respond() deals with the remaining
 * methods. The messages of a batch are answered one after another, but separate requests can
 * interleave wherever a tool call is awaited. They share the last call, the client named by the
 * latest initialize and the analytics session. The clock and the callbacks have to be set before
 * start().
 */
#include "MCP/LocalMCPServer.h"

#include "Core/JSONStrings.h"
#include "MCP/MCPTexts.h"

#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace corvane {

namespace {

// Deeper JSON than any MCP message needs is refused before it is parsed, so that a local peer
// cannot make the parser and the value's recursive walks go arbitrarily deep.
constexpr int maxJSONNesting = 64;

// Counts open brackets in one pass, without recursion. With a limit of 64, the 64th nested bracket
// still passes and the 65th returns true. Brackets inside string literals do not count, so text
// such as "[[[" adds no depth. Whether the brackets pair up is left to the parser.
bool nestedDeeperThan(const QByteArray& bytes, int limit)
{
    int depth = 0;
    JSONStrings strings;
    for (const char c : bytes) {
        if (!strings.outside(c))
            continue;
        if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

QString hostName(const QString& host)
{
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        return close < 0 ? host : host.first(close + 1);
    }
    const qsizetype colon = host.indexOf(u':');
    return colon < 0 ? host : host.first(colon);
}

HTTPResponse refusal(int status, JSON body)
{
    return HTTPResponse::json(status, body);
}

HTTPResponse jsonBytes(QByteArray body)
{
    HTTPResponse response{ 200, { { QStringLiteral("content-type"), QStringLiteral("application/json") } }, {} };
    response.body = std::move(body);
    return response;
}

// Used when no message calls for an answer, so there is neither a body nor a content type.
HTTPResponse accepted()
{
    return HTTPResponse{ 202, {}, {} };
}

JSON answer(const JSON& id, JSON result)
{
    return JSON::object({ { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("id"), id },
        { QStringLiteral("result"), std::move(result) } });
}

QString textOf(const JSON* value)
{
    return value ? value->string().value_or(QString()) : QString();
}

// -32600 is the JSON-RPC code for an invalid request. The caller passes a null id when there is no
// single message to answer, as for an empty batch.
JSON invalidRequest(const JSON& id, const QString& why)
{
    return JSON::object({ { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("id"), id },
        { QStringLiteral("error"),
            JSON::object({ { QStringLiteral("code"), -32600 },
                { QStringLiteral("message"), QStringLiteral("invalid request: ") + why } }) } });
}

} // namespace

std::shared_ptr<LocalMCPServer> LocalMCPServer::create(
    quint16 port, std::shared_ptr<DesktopBridge> bridge, TokenProvider token, HTTPLimits limits)
{
    // make_shared needs a public constructor, so the private Passkey type is what steers callers
    // to this function. Shared ownership matters because start() relies on weak_from_this().
    return std::make_shared<LocalMCPServer>(Passkey{}, port, std::move(bridge), std::move(token), limits);
}

LocalMCPServer::LocalMCPServer(
    Passkey, quint16 port, std::shared_ptr<DesktopBridge> bridge, TokenProvider token, HTTPLimits limits)
    : m_port(port)
    , m_bridge(std::move(bridge))
    , m_tokenProvider(std::move(token))
    , m_limits(limits)
{
    // m_clock already holds its default SystemClock here, since member initializers run before the
    // constructor body.
    m_session = { QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), m_clock->now() };
}

void LocalMCPServer::setClock(std::shared_ptr<const Clock> clock)
{
    m_clock = std::move(clock);
    // The idle time restarts on the new clock, because a time taken from the old one could not be
    // compared with it. The session id stays the same. The clock must not be null, as it is used
    // right here.
    m_session.last = m_clock->now();
}

void LocalMCPServer::start()
{
    if (m_started)
        throw ListenError(QStringLiteral("The server was already started once."));
    // The callback holds a weak pointer because this object owns the listener through m_http. A
    // shared pointer would form a cycle and the server would never be destroyed.
    auto http = std::make_unique<LoopbackHTTPServer>(
        m_port, [weak = weak_from_this()](HTTPRequest request) { return handleWeakly(weak, std::move(request)); },
        m_limits);
    http->start();
    // Set only after the listener has started, so a start that throws can be tried again. stop()
    // does not reset it, so a stopped server cannot be restarted.
    m_started = true;
    m_http = std::move(http);
}

void LocalMCPServer::stop()
{
    if (!m_http)
        return;
    m_http->stop();
    m_http.reset();
}

QCoro::Task<HTTPResponse> LocalMCPServer::handleWeakly(std::weak_ptr<LocalMCPServer> server, HTTPRequest request)
{
    // This strong reference lives in the coroutine frame, so the server outlasts every suspension
    // inside handle(). Taking the parameters by value keeps them valid there too.
    const std::shared_ptr<LocalMCPServer> self = server.lock();
    if (!self)
        co_return HTTPResponse{ 503, {}, {} };
    co_return co_await self->handle(std::move(request));
}

// The order of the checks decides which answer a bad request gets: a wrong host is refused with
// 403 before the token is looked at, and a GET without a valid token gets 401, not 405. The body
// is not examined until all the earlier checks have passed.
QCoro::Task<HTTPResponse> LocalMCPServer::handle(HTTPRequest request)
{
    // 1. Only a client that addressed the loopback interface by a loopback name (no DNS rebinding).
    static const QStringList loopbackHosts{ QStringLiteral("127.0.0.1"), QStringLiteral("localhost"),
        QStringLiteral("[::1]") };
    if (!loopbackHosts.contains(hostName(request.headers.value(QStringLiteral("host")))))
        co_return refusal(403, JSON::object({ { QStringLiteral("error"), "bad_host" } }));

    // 2. Never a web page: browsers send an origin, command-line clients do not.
    const QString origin = request.headers.value(QStringLiteral("origin"));
    if (!origin.isEmpty() && origin != u"null")
        co_return refusal(403, JSON::object({ { QStringLiteral("error"), "bad_origin" } }));

    // 3.
    if (!request.path.startsWith(u"/mcp"))
        co_return refusal(404, JSON::object({ { QStringLiteral("error"), "not_found" } }));

    // 4.
    if (!authorized(request)) {
        HTTPResponse response = refusal(401,
            JSON::object({ { QStringLiteral("error"), "unauthorized" },
                { QStringLiteral("message"), "Missing or wrong Corvane desktop token." } }));
        response.headers.insert(QStringLiteral("www-authenticate"), QStringLiteral("Bearer"));
        co_return response;
    }

    // 5.
    if (request.method != u"POST")
        co_return refusal(405, JSON::object({ { QStringLiteral("error"), "use POST" } }));

    // 6.
    std::optional<JSON> body;
    // Too deep a nesting and a failed parse both leave the body empty and end in the same 400
    // answer. Its id is null because no id could be read.
    if (!nestedDeeperThan(request.body, maxJSONNesting)) {
        try {
            body = JSON::parse(request.body);
        } catch (const DecodingError&) {
        }
    }
    if (!body) {
        co_return refusal(400,
            JSON::object({ { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("id"), nullptr },
                { QStringLiteral("error"),
                    JSON::object(
                        { { QStringLiteral("code"), -32700 }, { QStringLiteral("message"), "parse error" } }) } }));
    }

    // The request travels with its messages, so each event names the request that carried it
    // even while other requests are answered in between. An answer holding a value JSON cannot
    // carry (a tool's non-finite number) goes out with an empty body.
    std::optional<QByteArray> answers;
    // The request is passed on by reference. It stays valid because it lives in this coroutine's
    // frame, which waits until the answers are complete.
    try {
        answers = co_await answerAll(std::move(*body), request);
    } catch (const EncodingError&) {
        co_return jsonBytes(QByteArray());
    }
    if (!answers)
        co_return accepted();
    co_return jsonBytes(std::move(*answers));
}

QCoro::Task<std::optional<QByteArray>> LocalMCPServer::answerAll(JSON body, const HTTPRequest& request)
{
    if (const JSON::Array* batch = body.arrayValue()) {
        // An empty batch gets one error object, not an array, since it contains no message to
        // answer.
        if (batch->empty())
            co_return invalidRequest(JSON(), QStringLiteral("the batch is empty")).data();
        QByteArray answers;
        for (const JSON& message : *batch) {
            // Waiting here keeps the replies in the order of the messages. If one reply cannot be
            // encoded, the exception leaves the loop and the replies already gathered are lost
            // with it.
            const std::optional<QByteArray> reply = co_await answerBytes(message, &request);
            if (!reply)
                continue;
            // The first reply opens the array and later ones are separated by commas. Three
            // messages with a notification in the middle give "[" + first + "," + third + "]".
            answers += answers.isEmpty() ? '[' : ',';
            answers += *reply;
        }
        // Only notifications were in the batch, so nothing is returned rather than "[]", and
        // handle() sends 202.
        if (answers.isEmpty())
            co_return std::nullopt;
        answers += ']';
        co_return answers;
    }
    co_return co_await answerBytes(std::move(body), &request);
}

QCoro::Task<std::optional<QByteArray>> LocalMCPServer::answerBytes(JSON message, const HTTPRequest* request)
{
    // The answers that never change are written straight out, keys in the one sorted order:
    // "id", "jsonrpc", "result".
    const JSON* id = message.member(u"id");
    // A missing or null id leaves the method empty, so notifications skip the direct path and
    // reach respond(), which drops them.
    const QString method = id && !id->isNull() ? textOf(message.member(u"method")) : QString();
    // A ping with id 7 becomes {"id":7,"jsonrpc":"2.0","result":{}}. respond() has its own
    // branches for these two methods for callers that want JSON, so a change to either answer has
    // to be made in both places.
    if (method == u"tools/list" || method == u"ping") {
        QByteArray bytes = "{\"id\":";
        bytes += id->data();
        bytes += ",\"jsonrpc\":\"2.0\",\"result\":";
        if (method == u"ping") {
            bytes += "{}";
        } else {
            noteToolsList(request);
            bytes += listedTools();
        }
        bytes += '}';
        co_return bytes;
    }
    // The message may be moved only now, because id points into it and was needed above.
    const std::optional<JSON> reply = co_await respond(std::move(message), request);
    if (!reply)
        co_return std::nullopt;
    co_return reply->data();
}

const QByteArray& LocalMCPServer::listedTools()
{
    static const QByteArray made = JSON::object({ { QStringLiteral("tools"), JSON(tools()) } }).data();
    return made;
}

void LocalMCPServer::noteToolsList(const HTTPRequest* request)
{
    // Checked before mcpProps() is called, since building the properties also advances the
    // analytics session.
    if (!analytics)
        return;
    JSON::Object properties = mcpProps(request);
    properties.insert_or_assign(QStringLiteral("$mcp_listed_tool_names"), JSON(catalogueNames()));
    send(QStringLiteral("$mcp_tools_list"), std::move(properties));
}

bool LocalMCPServer::authorized(const HTTPRequest& request) const
{
    // The provider is asked on each call, so a changed token counts from the next request on.
    const std::optional<QString> token = m_tokenProvider ? m_tokenProvider() : std::nullopt;
    // Without this an empty token would be matched by a header holding nothing but "Bearer ".
    if (!token || token->isEmpty())
        return false;
    const QString given = request.headers.value(QStringLiteral("authorization"));
    const QStringView scheme = u"Bearer ";
    // For a token of three characters the header must have 7 + 3 = 10. The equal lengths also keep
    // the indexing below within range.
    if (given.size() != scheme.size() + token->size())
        return false;
    // Every character is looked at, so the time taken says nothing about where a guess went wrong.
    char16_t difference = 0;
    // XOR gives zero only for equal characters, and OR keeps every bit that ever differed, so the
    // result is zero only on a full match. The scheme is compared with its exact case.
    for (qsizetype i = 0; i < scheme.size(); ++i)
        difference |= given[i].unicode() ^ scheme[i].unicode();
    for (qsizetype i = 0; i < token->size(); ++i)
        difference |= given[scheme.size() + i].unicode() ^ token->at(i).unicode();
    return difference == 0;
}

QCoro::Task<std::optional<JSON>> LocalMCPServer::respond(JSON message, const HTTPRequest* request)
{
    if (!message.objectValue())
        co_return std::nullopt;
    const JSON* id = message.member(u"id");
    // A notification runs nothing at all, whatever its method.
    if (!id || id->isNull())
        co_return std::nullopt;
    // A method of another kind would be read as its text: true as "true", 7 as "7".
    const JSON* named = message.member(u"method");
    // A missing method is let through as an empty name and ends in the "unknown method" answer at
    // the bottom.
    if (named && named->kind() != JSON::Kind::String)
        co_return invalidRequest(*id, QStringLiteral("the method must be a string"));
    const QString method = named ? *named->string() : QString();
    const JSON& params = message[u"params"];

    if (method == u"initialize") {
        const JSON& clientInfo = params[u"clientInfo"];
        // Stored before the event is sent, so that mcpProps() already reports the new client. Each
        // initialize replaces the client of the one before.
        m_client = { textOf(clientInfo.member(u"name")), textOf(clientInfo.member(u"version")),
            textOf(params.member(u"protocolVersion")) };
        if (analytics)
            send(QStringLiteral("$mcp_initialize"), mcpProps(request));
        // The version the client asked for is echoed back. The fixed one is used only when the
        // request names none.
        const std::optional<QString> asked = params[u"protocolVersion"].string();
        co_return answer(*id,
            JSON::object({
                { QStringLiteral("protocolVersion"), asked.value_or(QStringLiteral("2025-06-18")) },
                { QStringLiteral("capabilities"),
                    JSON::object(
                        { { QStringLiteral("tools"), JSON::object({ { QStringLiteral("listChanged"), false } }) } }) },
                { QStringLiteral("serverInfo"),
                    JSON::object({ { QStringLiteral("name"), name() }, { QStringLiteral("version"), "1.0.0" } }) },
                { QStringLiteral("instructions"), MCPTexts::instructions() },
            }));
    }
    if (method == u"ping")
        co_return answer(*id, JSON(JSON::Object{}));
    if (method == u"tools/list") {
        noteToolsList(request);
        co_return answer(*id, JSON::object({ { QStringLiteral("tools"), JSON(tools()) } }));
    }
    if (method == u"tools/call") {
        const QString tool = textOf(params.member(u"name"));
        const JSON* given = params.member(u"arguments");
        // Missing and null arguments both become an empty object, so the tool is handed a value
        // either way.
        const JSON arguments = given && !given->isNull() ? *given : JSON(JSON::Object{});
        const QDateTime calledAt = m_clock->now();
        // Recorded before the tool runs, so the owner sees the call while it is in progress,
        // whether or not the catalogue knows the name.
        m_lastCall = LastCall{ tool, calledAt };
        if (onCall)
            onCall(tool);
        // Other requests may run during this wait and overwrite m_lastCall, which is why the
        // duration is measured from the local calledAt.
        JSON result = co_await callTool(tool, arguments);
        // Never negative, even when the wall clock was set back during the call.
        const double durationMs = double(std::max<qint64>(0, calledAt.msecsTo(m_clock->now())));
        if (analytics)
            send(QStringLiteral("$mcp_tool_call"), toolCallProps(tool, arguments, result, durationMs, request));
        co_return answer(*id, std::move(result));
    }
    // -32601 is the JSON-RPC code for a method that does not exist.
    co_return JSON::object({ { QStringLiteral("jsonrpc"), "2.0" }, { QStringLiteral("id"), *id },
        { QStringLiteral("error"),
            JSON::object({ { QStringLiteral("code"), -32601 },
                { QStringLiteral("message"), QStringLiteral("unknown method ") + method } }) } });
}

QString LocalMCPServer::claudeCodeCommand(quint16 port, const QString& token)
{
    // The token goes into a line the user pastes into a shell. Our tokens are plain base64url or
    // hex and go in exactly as they are; anything else is single-quoted so that no character of it
    // can reach the shell as syntax.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9._~+/=-]*\\z"));
    const QString command = QStringLiteral("claude mcp add --transport http ") + name()
        + QStringLiteral(" http://127.0.0.1:") + QString::number(port) + QStringLiteral("/mcp --header ");
    const QString header = QStringLiteral("Authorization: Bearer ") + token;
    // None of the characters allowed by the pattern has a special meaning inside double quotes. An
    // empty token matches as well.
    if (plain.match(token).hasMatch())
        return command + u'"' + header + u'"';
    QString quoted = header;
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: a'b becomes a'\''b.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return command + u'\'' + quoted + u'\'';
}

} // namespace corvane
