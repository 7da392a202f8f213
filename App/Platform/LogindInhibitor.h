#pragma once

#include "Model/Ports/Inhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace corvane {

// Keeps the computer from falling asleep from idleness while a run goes on: a logind inhibitor
// lock ("idle:sleep", blocking) taken over the system bus. logind holds the lock for as long as
// we keep the descriptor it hands back; closing it lets go. Asking never blocks: the lock counts
// as held once logind has answered. Without logind (or refused) nothing is held and posting goes
// on regardless. Main thread.
class LogindInhibitor : public QObject, public Inhibitor {
    Q_OBJECT
public:
    explicit LogindInhibitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~LogindInhibitor() override;

    void hold(const QString& reason) override;
    void release() override;
    bool isHeld() const override { return m_lock.isValid(); }

Q_SIGNALS:
    // logind answered a hold, granted or not.
    void answered(bool held);

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_asking = false;
    // A release came while logind had not answered yet: the lock goes back as soon as it arrives.
    bool m_unwanted = false;
};

} // namespace corvane
