#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace corvane::test {

// A message bus daemon of the test's own on a socket in a temporary folder. `useAsSystemBus`
// points DBUS_SYSTEM_BUS_ADDRESS at it, so code that talks to the system bus talks to this one;
// it must run before anything in the process opens the system bus.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    // Starts the daemon; false when it did not come up.
    bool start();
    const QString& address() const { return m_address; }
    void useAsSystemBus() const;
    // A connection of its own to the bus, for a fake service.
    QDBusConnection connect(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace corvane::test
