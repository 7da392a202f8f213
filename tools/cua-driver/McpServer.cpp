/*
 * Cuts a byte stream into lines, reads each as a JSON-RPC message and emits the reply through the
 * send signal. Simple requests are answered before handle returns, while tool calls run as
 * coroutines on the Driver and answer when they finish. Both replies and errors leave as one line
 * ending in a newline, the same framing feed expects.
 */
#include "McpServer.h"

#include "Core/JSONEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvane::cua {

// The driver is held by a QPointer and not owned, so it may be destroyed before this object.
McpServer::McpServer(Driver* driver, QObject* parent)
    : QObject(parent)
    , m_driver(driver)
{
}

void McpServer::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    qsizetype end;
    // One chunk may hold several messages or part of one. The line is copied and cut from the
    // buffer before handle runs, so the buffer already holds only what follows. Trimming also
    // drops the "\r" of a CRLF ending, and blank lines are skipped.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            handle(line);
    }
}

void McpServer::handle(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Valid JSON that isn't an object, such as an array, gets the same error. No id could be read,
    // so the reply carries null.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(QJsonValue(), -32700, QStringLiteral("Parse error"));
        return;
    }
    const QJsonObject message = document.object();
    const QString method = message.value(QStringLiteral("method")).toString();
    // Presence is what counts: a message with an explicit null id is still answered, while a
    // tools/call without an id isn't run.
    if (!message.contains(QStringLiteral("id")))
        return; // notifications need no answer
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    if (method == QStringLiteral("initialize")) {
        answer(id,
            { { QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18") },
                { QStringLiteral("capabilities"), QJsonObject{ { QStringLiteral("tools"), QJsonObject() } } },
                { QStringLiteral("serverInfo"),
                    QJsonObject{ { QStringLiteral("name"), QStringLiteral("cua-driver") },
                        { QStringLiteral("version"), QStringLiteral("1.0") } } } });
    } else if (method == QStringLiteral("ping")) {
        answer(id, {});
    } else if (method == QStringLiteral("tools/list")) {
        answer(id, { { QStringLiteral("tools"), Driver::toolList() } });
    } else if (method == QStringLiteral("tools/call")) {
        // The task isn't awaited, so later lines can be handled while the tool works.
        callTool(id, params);
    } else {
        fail(id, -32601, QStringLiteral("Method not found: ") + method);
    }
}

// The arguments are taken by value because the coroutine outlives handle, whose locals would be
// gone after the first suspension.
QCoro::Task<void> McpServer::callTool(QJsonValue id, QJsonObject params)
{
    // This object may be deleted while the tool runs. The QPointer then turns null and the result
    // is dropped instead of being sent through a dead object.
    QPointer<McpServer> self = this;
    QPointer<Driver> driver = m_driver;
    if (!driver)
        co_return;
    const QString name = params.value(QStringLiteral("name")).toString();
    const ToolAnswer result
        = co_await driver->callTool(name, JSON::fromQJson(params.value(QStringLiteral("arguments"))));
    if (self)
        answer(id, result.toMcpResult());
}

void McpServer::answer(const QJsonValue& id, const QJsonObject& result)
{
    Q_EMIT send(JSONEncoder::sorted(QJsonObject{ { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
                    { QStringLiteral("id"), id }, { QStringLiteral("result"), result } })
        + '\n');
}

// Carries an error member where answer has result; a reply has one or the other.
void McpServer::fail(const QJsonValue& id, int code, const QString& message)
{
    Q_EMIT send(JSONEncoder::sorted(
                    QJsonObject{ { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), id },
                        { QStringLiteral("error"),
                            QJsonObject{ { QStringLiteral("code"), code }, { QStringLiteral("message"), message } } } })
        + '\n');
}

} // namespace corvane::cua
