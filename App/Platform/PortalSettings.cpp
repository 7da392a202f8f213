#include "Platform/PortalSettings.h"

namespace corvane {

PortalSettings::PortalSettings(const QDBusConnection& bus, QObject* parent)
    : QDBusAbstractInterface(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), "org.freedesktop.portal.Settings", bus, parent)
{
}

QDBusPendingCall PortalSettings::read(const QString& ns, const QString& key)
{
    return asyncCall(QStringLiteral("Read"), ns, key);
}

QVariant PortalSettings::unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace corvane
