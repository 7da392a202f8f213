/*
 * Answers settings reads from a map the test fills, and can park a reply to be sent later. publish
 * comes first: it stores the connection's name, through which withdraw reaches the same
 * connection.
 */
#include "FakeSettingsPortal.h"

#include <QDBusConnection>

namespace corvane::test {

const QString FakeSettingsPortal::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString FakeSettingsPortal::path = QStringLiteral("/org/freedesktop/portal/desktop");

bool FakeSettingsPortal::publish(const QDBusConnection& bus)
{
    m_bus = bus.name();
    QDBusConnection connection(m_bus);
    // The object goes up before the name, so a client that sees the name appear finds the object
    // already there.
    return connection.registerObject(path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && connection.registerService(service);
}

void FakeSettingsPortal::withdraw()
{
    QDBusConnection connection(m_bus);
    connection.unregisterService(service);
    connection.unregisterObject(path);
}

void FakeSettingsPortal::answerHeldRead()
{
    QDBusConnection(m_heldConnection).send(m_held.createReply(QVariant::fromValue(QDBusVariant(m_heldValue))));
}

void FakeSettingsPortal::change(const QString& ns, const QString& key, const QVariant& value)
{
    // The stored values stay as they were, so a test that wants later reads to agree updates them
    // too.
    Q_EMIT SettingChanged(ns, key, QDBusVariant(value));
}

QDBusVariant FakeSettingsPortal::Read(const QString& ns, const QString& key)
{
    ++reads;
    const auto found = values.constFind({ ns, key });
    if (found == values.constEnd()) {
        sendErrorReply(
            QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
    if (holdRead) {
        // The value is fixed now, so editing the map before answerHeldRead does not alter the
        // reply. There is one slot: answer it before the next held Read.
        setDelayedReply(true);
        m_held = message();
        m_heldValue = answer(*found);
        m_heldConnection = connection().name();
        return {};
    }
    return QDBusVariant(answer(*found));
}

QVariant FakeSettingsPortal::answer(const QVariant& value) const
{
    // For 5, Read sends a variant holding 5, or with wrapTwice a variant holding a variant holding
    // 5.
    return wrapTwice ? QVariant::fromValue(QDBusVariant(value)) : value;
}

} // namespace corvane::test
