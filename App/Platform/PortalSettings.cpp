/*
 * Reads a desktop setting and keeps following it through the settings portal. follow subscribes to
 * changes before sending the first read, so no change falls between the two. Its two callbacks
 * share one flag that settles which value is newer. The portal object and the watcher belong to
 * the owner and end with it.
 */
#include "Platform/PortalSettings.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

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
    // A boolean inside two variants takes two turns; a bare one takes none.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

void PortalSettings::follow(const QDBusConnection& bus, const QString& ns, const QString& key, QObject* owner,
    std::function<void(const QVariant&)> apply, std::function<void()> ready)
{
    auto* portal = new PortalSettings(bus, owner);
    auto heardChange = std::make_shared<bool>(false);
    connect(portal, &PortalSettings::SettingChanged, owner,
        [ns, key, apply, heardChange](const QString& changedNs, const QString& changedKey, const QDBusVariant& value) {
            // The signal reports changes to other settings too.
            if (changedNs != ns || changedKey != key)
                return;
            *heardChange = true;
            apply(unwrap(value.variant()));
        });
    auto* watcher = new QDBusPendingCallWatcher(portal->read(ns, key), owner);
    connect(watcher, &QDBusPendingCallWatcher::finished, owner,
        [apply, ready = std::move(ready), heardChange](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            // Once a change was heard, the read's answer may be older and would overwrite the
            // newer value.
            if (!reply.isError() && !*heardChange)
                apply(unwrap(reply.value().variant()));
            // Runs after apply, and also after an error, so ready must hold a callable function.
            ready();
        });
}

} // namespace corvane
