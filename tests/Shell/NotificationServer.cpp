/*
 * Registers an object and a well-known name on its own session bus connection, and keeps each
 * incoming Notify call in a list that tests read directly or through said(). The destructor
 * releases the name before the object.
 */
#include "NotificationServer.h"

#include <QDBusConnection>

namespace corvane::test {

namespace {

const QString connectionName = QStringLiteral("notification server");
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationServer::NotificationServer()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    // The steps stop at the first failure. The object is exported before the name is claimed, so a
    // client that finds the name also finds the object.
    m_registered = bus.isConnected() && bus.registerObject(path, this, QDBusConnection::ExportAllSlots)
        && bus.registerService(service);
}

NotificationServer::~NotificationServer()
{
    QDBusConnection bus(connectionName);
    bus.unregisterService(service);
    bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

QList<QPair<QString, QString>> NotificationServer::said() const
{
    QList<QPair<QString, QString>> texts;
    for (const Call& call : calls)
        texts.append(qMakePair(call.summary, call.body));
    return texts;
}

uint NotificationServer::Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
    const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
{
    calls.append(Call{ app, replaces, icon, summary, body, actions, hints, timeout });
    // Taken after the append, so the first id is 1.
    return uint(calls.size());
}

} // namespace corvane::test
