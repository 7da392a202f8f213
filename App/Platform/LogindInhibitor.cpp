/*
 * Takes and returns a logind sleep lock through one asynchronous call at a time. hold sends the
 * request, the watcher's callback stores the descriptor, and release drops it. Since release may
 * come before the answer, m_asking and m_unwanted carry that wish over to the callback.
 */
#include "Platform/LogindInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvane {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindInhibitor::LogindInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

LogindInhibitor::~LogindInhibitor() = default;

void LogindInhibitor::hold(const QString& reason)
{
    // Hold, release, hold during one pending call keeps the lock: the last hold withdraws the
    // release, and the first call's reason stands.
    m_unwanted = false;
    if (isHeld() || m_asking || !m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Corvane") << reason << QStringLiteral("block");
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        // An unwanted lock is never stored, so its descriptor closes with the reply. Listeners
        // hear false, as they do for a refusal.
        if (reply.isError() || !reply.value().isValid() || m_unwanted) {
            m_unwanted = false;
            Q_EMIT answered(false);
            return;
        }
        m_lock = reply.value();
        Q_EMIT answered(true);
    });
}

void LogindInhibitor::release()
{
    if (m_asking)
        m_unwanted = true;
    // The last copy of the descriptor closes with it, and logind drops the lock.
    m_lock = QDBusUnixFileDescriptor();
}

} // namespace corvane
