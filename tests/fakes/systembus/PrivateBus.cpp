/*
 * Runs dbus-daemon as a child process, reads the address it prints and opens connections to it.
 * start has to succeed before useAsSystemBus or connect, since both use that address.
 */
#include "PrivateBus.h"

#include <QStandardPaths>

namespace corvane::test {

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateBus::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() || !m_dir.isValid())
        return false;
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    // With --nofork the daemon stays the very process QProcess started, so the destructor can stop
    // it.
    m_daemon.start(daemon,
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
            QStringLiteral("--address=unix:path=") + socket });
    if (!m_daemon.waitForStarted(10000))
        return false;
    // A started process may not be listening yet; the printed address line is the sign that it is.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

void PrivateBus::useAsSystemBus() const
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace corvane::test
