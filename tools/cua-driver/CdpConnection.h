#pragma once

#include "Core/Error.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWebSocket;

namespace corvane::cua {

// A DevTools command that failed: an error answer, no answer in time, or a closed channel.
class CdpError : public Error {
public:
    explicit CdpError(QString message)
        : m_message(std::move(message))
    {
    }
    QString errorDescription() const override { return m_message; }

private:
    QString m_message;
};

// One DevTools protocol channel to a browser. Commands are matched to answers by id; commands for
// a page go through the flat session id the browser gave when we attached to it.
class CdpConnection : public QObject {
    Q_OBJECT
public:
    explicit CdpConnection(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    QCoro::Task<QJsonObject> call(
        QString method, QJsonObject params = {}, QString sessionId = {}, int timeoutMs = 30000);
    bool isOpen() const { return m_open; }

Q_SIGNALS:
    void event(const QString& method, const QJsonObject& params, const QString& sessionId);
    void closed();

protected:
    virtual bool sendMessage(const QByteArray& message) = 0;
    void received(const QByteArray& message);
    void markClosed();

private:
    class Pending;
    QHash<qint64, QPointer<Pending>> m_pending;
    qint64 m_nextID = 1;
    bool m_open = true;
};

// The private pipe of a browser started with --remote-debugging-pipe: we write NUL-terminated
// JSON to its fd 3 and read its answers from its fd 4. Nobody else holds these descriptors.
class PipeCdpConnection : public CdpConnection {
    Q_OBJECT
public:
    PipeCdpConnection(int writeFd, int readFd, QObject* parent = nullptr);
    ~PipeCdpConnection() override;

protected:
    bool sendMessage(const QByteArray& message) override;

private:
    void readAvailable();
    int m_writeFd;
    int m_readFd;
    QSocketNotifier* m_notifier;
    QByteArray m_buffer;
};

// A browser the user started with remote debugging on a loopback port.
class WebSocketCdpConnection : public CdpConnection {
    Q_OBJECT
public:
    // Opens the browser-level endpoint named by http://127.0.0.1:port/json/version.
    static QCoro::Task<WebSocketCdpConnection*> open(int port, QObject* parent);

protected:
    bool sendMessage(const QByteArray& message) override;

private:
    explicit WebSocketCdpConnection(QObject* parent);
    QWebSocket* m_socket;
};

} // namespace corvane::cua
