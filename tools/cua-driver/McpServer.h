#pragma once

#include "Driver.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

namespace corvane::cua {

// One MCP conversation: newline-delimited JSON-RPC 2.0 in, answers out (in the order they finish;
// each carries its request's id). Many conversations may share one Driver.
class McpServer : public QObject {
    Q_OBJECT
public:
    McpServer(Driver* driver, QObject* parent = nullptr);

    // Takes bytes as they arrive; whole lines are handled, the rest waits for more.
    void feed(const QByteArray& bytes);

Q_SIGNALS:
    void send(const QByteArray& line);

private:
    void handle(const QByteArray& line);
    QCoro::Task<void> callTool(QJsonValue id, QJsonObject params);
    void answer(const QJsonValue& id, const QJsonObject& result);
    void fail(const QJsonValue& id, int code, const QString& message);

    QPointer<Driver> m_driver;
    QByteArray m_buffer;
};

} // namespace corvane::cua
