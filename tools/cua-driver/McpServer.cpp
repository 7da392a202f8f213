#include "McpServer.h"

#include "Core/JSONEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvane::cua {

using namespace Qt::StringLiterals;

McpServer::McpServer(Driver* driver, QObject* parent) : QObject(parent), m_driver(driver) { }

void McpServer::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    qsizetype end;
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
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(QJsonValue(), -32700, u"Parse error"_s);
        return;
    }
    const QJsonObject message = document.object();
    const QString method = message.value(u"method"_s).toString();
    if (!message.contains(u"id"_s))
        return; // notifications need no answer
    const QJsonValue id = message.value(u"id"_s);
    const QJsonObject params = message.value(u"params"_s).toObject();
    if (method == u"initialize"_s) {
        answer(id, {{u"protocolVersion"_s, u"2025-06-18"_s},
                       {u"capabilities"_s, QJsonObject{{u"tools"_s, QJsonObject()}}},
                       {u"serverInfo"_s,
                           QJsonObject{{u"name"_s, u"cua-driver"_s}, {u"version"_s, u"1.0"_s}}}});
    } else if (method == u"ping"_s) {
        answer(id, {});
    } else if (method == u"tools/list"_s) {
        answer(id, {{u"tools"_s, Driver::toolList()}});
    } else if (method == u"tools/call"_s) {
        callTool(id, params);
    } else {
        fail(id, -32601, u"Method not found: "_s + method);
    }
}

QCoro::Task<void> McpServer::callTool(QJsonValue id, QJsonObject params)
{
    QPointer<McpServer> self = this;
    QPointer<Driver> driver = m_driver;
    if (!driver)
        co_return;
    const QString name = params.value(u"name"_s).toString();
    const ToolAnswer result = co_await driver->callTool(name, JSON::fromQJson(params.value(u"arguments"_s)));
    if (self)
        answer(id, result.toMcpResult());
}

void McpServer::answer(const QJsonValue& id, const QJsonObject& result)
{
    Q_EMIT send(JSONEncoder::sorted(QJsonObject{{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, id},
                    {u"result"_s, result}})
        + '\n');
}

void McpServer::fail(const QJsonValue& id, int code, const QString& message)
{
    Q_EMIT send(JSONEncoder::sorted(QJsonObject{{u"jsonrpc"_s, u"2.0"_s}, {u"id"_s, id},
                    {u"error"_s, QJsonObject{{u"code"_s, code}, {u"message"_s, message}}}})
        + '\n');
}

} // namespace corvane::cua
