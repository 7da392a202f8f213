#include "Platform/SystemNotice.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace corvane {

SystemNotice::SystemNotice(QDBusConnection bus, QString appName)
    : m_bus(std::move(bus))
    , m_appName(std::move(appName))
{
}

void SystemNotice::post(const QString& title, const QString& body)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // Replacing id 0 asks for a new notification every time, so two posts never merge. No actions,
    // no hints (so no sound of our own) and the server's own display time.
    call << m_appName << quint32(0) << QString() << title << body << QStringList() << QVariantMap() << qint32(-1);
    // The answer (the notification's id, or an error when nothing serves notifications) changes
    // nothing here, so it is not waited for.
    m_bus.send(call);
}

} // namespace corvane
