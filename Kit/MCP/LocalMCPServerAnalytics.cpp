/*
 * Builds the properties of the usage events and passes them to the owner's sink. mcpProps() makes
 * the part common to the events, toolCallProps() adds what one finished tool call showed, and
 * send() delivers the result. Building properties is not free of effects: unless the client sent
 * its own session id, it marks the shared session as active and may give it a new id.
 */
#include "Core/Characters.h"
#include "MCP/LocalMCPServer.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

// Usage events for the owner's analytics, in PostHog's MCP-analytics vocabulary. They never change
// what the client receives.

namespace corvane {

namespace {

constexpr qint64 sessionTimeoutSeconds = 1800;
constexpr int errorMessageLength = 200;

// QString's own order compares UTF-16 units, which puts U+1F600 (stored as D83D DE00) before
// U+FF01. Comparing whole code points puts it after.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

QString LocalMCPServer::sessionID(const std::optional<QString>& header)
{
    // A session id sent by the client is used unchanged and leaves the server's own session and
    // its idle time alone.
    if (header && !header->isEmpty())
        return *header;
    const QDateTime now = m_clock->now();
    // The limit applies to idle time, not total length. Uses at 0, 1700 and 3400 seconds share one
    // id. A next use at 5200 still keeps it, while one at 5201 gets a new id.
    if (m_session.last.secsTo(now) > sessionTimeoutSeconds)
        m_session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_session.last = now;
    return m_session.id;
}

JSON::Object LocalMCPServer::mcpProps(const HTTPRequest* request)
{
    JSON::Object props{
        { QStringLiteral("$mcp_source"), "posthog_mcp_analytics" },
        { QStringLiteral("$mcp_server_name"), name() },
        { QStringLiteral("$mcp_server_version"), serverVersion },
        { QStringLiteral("$mcp_interface"), "mcp" },
        { QStringLiteral("$session_id"),
            sessionID(request ? request->header(QStringLiteral("mcp-session-id")) : std::nullopt) },
    };
    // The version is reported only along with a name, so a client that gave a version alone has
    // neither property.
    if (!m_client.name.isEmpty()) {
        props.insert_or_assign(QStringLiteral("$mcp_client_name"), m_client.name);
        props.insert_or_assign(QStringLiteral("$mcp_client_version"), m_client.version);
    }
    if (!m_client.proto.isEmpty())
        props.insert_or_assign(QStringLiteral("$mcp_protocol_version"), m_client.proto);
    // respond() may be called without an HTTP request, and then the header properties are left
    // out.
    if (request) {
        if (const std::optional<QString> agent = request->header(QStringLiteral("user-agent")))
            props.insert_or_assign(QStringLiteral("$mcp_client_user_agent"), *agent);
        if (const std::optional<QString> vendor = request->header(QStringLiteral("x-anthropic-client")))
            props.insert_or_assign(QStringLiteral("$mcp_vendor_client"), *vendor);
    }
    return props;
}

JSON::Object LocalMCPServer::toolCallProps(
    const QString& tool, const JSON& arguments, const JSON& result, double durationMs, const HTTPRequest* request)
{
    JSON::Object props = mcpProps(request);
    props.insert_or_assign(QStringLiteral("$mcp_tool_name"), tool);
    props.insert_or_assign(QStringLiteral("$mcp_resource_name"), tool);
    props.insert_or_assign(QStringLiteral("$mcp_duration_ms"), std::round(durationMs));
    // A result without this flag counts as a success.
    const bool isError = result[u"isError"].boolean().value_or(false);
    props.insert_or_assign(QStringLiteral("$mcp_is_error"), isError);

    QStringList keys;
    // Only the argument names are collected here, not their values. Arguments that are not an
    // object give an empty list.
    if (const JSON::Object* object = arguments.objectValue()) {
        for (const auto& [key, value] : *object)
            keys.append(key);
    }
    std::sort(keys.begin(), keys.end(), codePointLess);
    JSON::Array inputKeys;
    for (const QString& key : keys)
        inputKeys.emplace_back(key);
    props.insert_or_assign(QStringLiteral("$mcp_input_keys"), JSON(std::move(inputKeys)));

    // A tool name that is not in the catalogue gets no description property.
    if (const JSON* schema = catalogueTool(tool)) {
        if (const JSON* description = schema->member(u"description"))
            props.insert_or_assign(QStringLiteral("$mcp_tool_description"), *description);
    }
    // Only the core list is searched, so a name found in neither list is also reported as
    // "action".
    const bool core = std::any_of(
        coreTools().begin(), coreTools().end(), [&](const JSON& schema) { return schema[u"name"].string() == tool; });
    props.insert_or_assign(QStringLiteral("$mcp_tool_category"), core ? "core" : "action");

    if (isError) {
        // "validation" means that the tool name is unknown. An error from a known tool is
        // "tool_error", whatever its cause.
        props.insert_or_assign(
            QStringLiteral("$mcp_error_type"), toolNames().contains(tool) ? "tool_error" : "validation");
        // The message comes from the first content element alone and is empty when there is none.
        const JSON* first = result[u"content"].element(0);
        const QString message = first ? (*first)[u"text"].string().value_or(QString()) : QString();
        props.insert_or_assign(QStringLiteral("$mcp_error_message"), firstCharacters(message, errorMessageLength));
    }
    return props;
}

// The sink runs directly within this call, so a slow one delays the answer. Without a sink the
// event is dropped.
void LocalMCPServer::send(const QString& event, JSON::Object properties) const
{
    if (analytics)
        analytics(event, properties);
}

} // namespace corvane
