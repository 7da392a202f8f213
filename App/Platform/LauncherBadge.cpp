/*
 * Broadcasts the launcher count as a session signal and waits for no answer. set clamps the
 * number, drops repeats by comparing with m_count, and sends the rest.
 */
#include "Platform/LauncherBadge.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace corvane {

LauncherBadge::LauncherBadge(QDBusConnection bus, QString desktopFile)
    : m_bus(std::move(bus))
    , m_desktopFile(std::move(desktopFile))
{
}

void LauncherBadge::set(int count)
{
    count = std::max(count, 0);
    // m_count starts at -1, so a first set(0) still goes out and clears a number left showing.
    if (count == m_count)
        return;
    m_count = count;
    if (!m_bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/com/corvane/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // The convention expects a 64-bit count, and a plain int would travel as another D-Bus type.
    properties.insert(QStringLiteral("count"), qint64(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    update << QStringLiteral("application://") + m_desktopFile << properties;
    m_bus.send(update);
}

} // namespace corvane
