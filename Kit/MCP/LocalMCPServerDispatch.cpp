#include "MCP/LocalMCPServer.h"
#include "MCP/ToolArguments.h"

// One tools/call: the seven core tools go to their own bridge operations, every action tool to
// `perform`, and the bridge's answer becomes an MCP tool result. A failing tool is a normal
// result flagged as an error, never a protocol error.

namespace corvane {

JSON LocalMCPServer::text(const JSON& value, bool isError)
{
    const QString text = value.string().value_or(value.description());
    JSON structured = value.objectValue() ? value : JSON::object({ { QStringLiteral("value"), value } });
    return JSON::object({
        { QStringLiteral("content"),
            JSON::array({ JSON::object({ { QStringLiteral("type"), "text" }, { QStringLiteral("text"), text } }) }) },
        { QStringLiteral("structuredContent"), std::move(structured) },
        { QStringLiteral("isError"), isError },
    });
}

QCoro::Task<JSON> LocalMCPServer::callTool(QString tool, JSON arguments)
{
    // The bridge is held here too: a call keeps it alive even if the server goes meanwhile.
    const std::shared_ptr<DesktopBridge> bridge = m_bridge;

    // Arguments that do not fit the tool are refused before the bridge hears of the call.
    if (const std::optional<QString> refusal = ToolArguments::refusal(tool, arguments))
        co_return text(JSON(*refusal), true);

    if (tool == u"status")
        co_return text(co_await bridge->status(), false);
    if (tool == u"list_ready")
        co_return text(co_await bridge->listReady(), false);
    if (tool == u"list_approved")
        co_return text(co_await bridge->listApproved(), false);
    if (tool == u"approve") {
        const std::optional<QString> leadID = arguments[u"lead_id"].string();
        if (!leadID)
            co_return text(JSON("lead_id is required"), true);
        const DesktopBridge::Approval approval = co_await bridge->askUserToApprove(*leadID);
        if (approval.refused)
            co_return text(JSON(approval.message), true);
        // The user's "no" is an answer, not a failure.
        co_return text(
            JSON::object({ { QStringLiteral("lead_id"), *leadID }, { QStringLiteral("approved"), approval.approved },
                { QStringLiteral("message"), approval.message } }),
            false);
    }
    if (tool == u"send_approved")
        co_return text(co_await bridge->sendApproved(ToolArguments::wholeNumber(arguments[u"max"])), false);
    if (tool == u"proof") {
        const DesktopBridge::Proof proof = co_await bridge->proof(arguments[u"lead_id"].string());
        JSON::Array content{ JSON::object(
            { { QStringLiteral("type"), "text" }, { QStringLiteral("text"), proof.text } }) };
        if (proof.png) {
            content.push_back(JSON::object({ { QStringLiteral("type"), "image" },
                { QStringLiteral("data"), QString::fromLatin1(proof.png->toBase64()) },
                { QStringLiteral("mimeType"), "image/png" } }));
        }
        co_return JSON::object({ { QStringLiteral("content"), JSON(std::move(content)) },
            { QStringLiteral("isError"), !proof.png.has_value() } });
    }
    if (tool == u"pause")
        co_return text(co_await bridge->pause(ToolArguments::flag(arguments[u"paused"]).value_or(true)), false);
    if (actionToolNames().contains(tool)) {
        const DesktopBridge::ActionResult result = co_await bridge->perform(tool, std::move(arguments));
        co_return text(result.value, result.isError);
    }

    QStringList names;
    for (const JSON& name : catalogueNames())
        names.append(name.string().value_or(QString()));
    co_return text(JSON(QStringLiteral("Unknown tool ") + tool + QStringLiteral(". Available: ")
                       + names.join(QStringLiteral(", ")) + u'.'),
        true);
}

} // namespace corvane
