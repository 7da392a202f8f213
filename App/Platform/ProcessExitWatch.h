#pragma once

#include <QObject>
#include <QtGlobal>
#include <optional>

class QSocketNotifier;

namespace corvane {

// Tells when a process of this computer ends, without asking again and again: the kernel's handle
// on the process (a pidfd) turns readable at that moment. One process at a time.
class ProcessExitWatch : public QObject {
    Q_OBJECT
public:
    explicit ProcessExitWatch(QObject* parent = nullptr);
    ~ProcessExitWatch() override;

    // Watches `pid` in place of what was watched before. A process that has ended already is
    // told at once (from the event loop). False when the kernel hands out no such handle.
    bool watch(qint64 pid);
    void stop();
    std::optional<qint64> watched() const { return m_pid; }

Q_SIGNALS:
    // The watched process ended; nothing is watched any more.
    void exited();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::optional<qint64> m_pid;
};

} // namespace corvane
