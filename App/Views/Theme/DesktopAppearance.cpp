/*
 * Follows the desktop's light or dark preference through the settings portal on D-Bus. The
 * constructor subscribes to changes first and then reads the current value without blocking, so a
 * change made between the two is not missed. Both routes decode the value with `preferenceOf` and
 * store it through `set`, which signals real changes only.
 */
#include "Theme/DesktopAppearance.h"

#include "Platform/PortalSettings.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace corvane {

namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

DesktopAppearance::Preference preferenceOf(const QVariant& wrapped)
{
    const QVariant value = PortalSettings::unwrap(wrapped);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is not a number counts as no preference, as do 0 and numbers above 2.
    if (!ok)
        return DesktopAppearance::Preference::none;
    switch (scheme) {
    case 1:
        return DesktopAppearance::Preference::dark;
    case 2:
        return DesktopAppearance::Preference::light;
    default:
        return DesktopAppearance::Preference::none;
    }
}

} // namespace

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
{
    // Without a bus nothing is awaited: `m_ready` is already true on return and `ready()` is not
    // emitted.
    if (!bus.isConnected()) {
        m_ready = true;
        return;
    }
    m_portal = new PortalSettings(bus, this);
    connect(m_portal, &PortalSettings::SettingChanged, this,
        [this](const QString& ns, const QString& key, const QDBusVariant& value) {
            if (ns != appearanceNamespace || key != colorSchemeKey)
                return;
            m_heardChange = true;
            set(preferenceOf(value.variant()));
        });
    // No portal, or one that has no such setting, answers with an error: no preference.
    auto* watcher = new QDBusPendingCallWatcher(m_portal->read(appearanceNamespace, colorSchemeKey), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // Once a change signal has been heard, the reply may be older, so it must not overwrite
        // that value.
        if (!reply.isError() && !m_heardChange)
            set(preferenceOf(reply.value().variant()));
        // Reached on an error too, so waiting ends either way; a preference from the reply is
        // announced before `ready()`.
        m_ready = true;
        Q_EMIT ready();
    });
}

DesktopAppearance::~DesktopAppearance() = default;

void DesktopAppearance::set(Preference preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
    Q_EMIT preferenceChanged(preference);
}

} // namespace corvane
