/*
 * Hands each Inhibit caller the write end of a fresh pipe and keeps the read end in the list of
 * held locks. A socket notifier watches each read end and drops its lock at end-of-file, which
 * needs a running event loop.
 */
#include "FakeLogin1.h"

#include <QDBusMessage>
#include <QSocketNotifier>
#include <unistd.h>

namespace corvane::test {

FakeLogin1::FakeLogin1(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.login1"))
        && m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
}

FakeLogin1::~FakeLogin1()
{
    for (const Lock& lock : m_locks)
        ::close(lock.fd);
}

QDBusUnixFileDescriptor FakeLogin1::Inhibit(
    const QString& what, const QString& who, const QString& why, const QString& mode, const QDBusMessage& message)
{
    ++m_calls;
    if (refuse) {
        // The error sent by hand is the only reply; the descriptor returned below is discarded.
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied")));
        return {};
    }
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    // The read end stays here; it reads end-of-file once the client has closed every copy of
    // the write end, and that ends the lock.
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    const int readEnd = ends[0];
    connect(notifier, &QSocketNotifier::activated, this, [this, readEnd] {
        char byte;
        if (::read(readEnd, &byte, 1) <= 0)
            dropLock(readEnd);
    });
    m_locks.append({ what, who, why, mode, readEnd, notifier });
    // QDBusUnixFileDescriptor duplicates what it is given, so the original is closed here; left
    // open, it would keep end-of-file from ever coming.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    return handed;
}

void FakeLogin1::dropLock(int fd)
{
    for (qsizetype i = 0; i < m_locks.size(); ++i) {
        if (m_locks.at(i).fd != fd)
            continue;
        // This runs inside the notifier's own signal, so deletion is deferred, and watching stops
        // before the descriptor is closed.
        m_locks.at(i).notifier->setEnabled(false);
        m_locks.at(i).notifier->deleteLater();
        ::close(fd);
        m_locks.removeAt(i);
        return;
    }
}

} // namespace corvane::test
