/*
 * Turns the settings portal's colour-scheme value into a preference, announcing it only when it
 * differs from the one held, and separately reports when the portal read is over.
 */
#include "Views/Shell/DesktopAppearance.h"

#include "Platform/PortalSettings.h"

namespace corvane {

namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

DesktopAppearance::Preference preferenceOf(const QVariant& value)
{
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is no number counts as none, as do 0 and numbers above 2.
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
    if (!bus.isConnected()) {
        // No signal here: nothing can be connected yet during construction, so isReady() is what
        // tells a caller.
        m_ready = true;
        return;
    }
    PortalSettings::follow(
        bus, appearanceNamespace, colorSchemeKey, this, [this](const QVariant& value) { set(preferenceOf(value)); },
        [this] {
            // Set first, so a slot that asks isReady() gets true.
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
