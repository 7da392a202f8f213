/*
 * Waits for one process to end through a pidfd and a socket notifier on it. watch replaces the
 * previous handle, and stop releases everything, also from the destructor.
 */
#include "Platform/ProcessExitWatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {

ProcessExitWatch::ProcessExitWatch(QObject* parent)
    : QObject(parent)
{
}

ProcessExitWatch::~ProcessExitWatch()
{
    stop();
}

bool ProcessExitWatch::watch(qint64 pid)
{
    if (m_pid == pid)
        return true;
    stop();
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0 && errno == ESRCH) {
        // Queued, so the caller has watch's result before exited arrives.
        QMetaObject::invokeMethod(this, &ProcessExitWatch::exited, Qt::QueuedConnection);
        return true;
    }
    if (fd < 0)
        return false;
    m_fd = fd;
    m_pid = pid;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Stopping precedes the signal, so a slot may watch another process without losing it.
        stop();
        Q_EMIT exited();
    });
    return true;
}

void ProcessExitWatch::stop()
{
    // The notifier goes before its descriptor closes, since the number may be reused.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pid.reset();
}

} // namespace corvane
