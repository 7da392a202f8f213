#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace corvane::test {

// logind's inhibitor locks as a client sees them: Inhibit hands back one end of a pipe and the
// lock lasts until every copy of that end is closed, exactly as logind does it. Serves
// org.freedesktop.login1 on the connection it is given.
class FakeLogin1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Lock {
        QString what;
        QString who;
        QString why;
        QString mode;
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };

    explicit FakeLogin1(QDBusConnection bus, QObject* parent = nullptr);
    ~FakeLogin1() override;

    // False when the name or the object could not be registered.
    bool registered() const { return m_registered; }
    // The locks held now, in the order they were taken.
    const QList<Lock>& locks() const { return m_locks; }
    // Every Inhibit call answered so far.
    int calls() const { return m_calls; }
    // Inhibit then answers with an access error, as logind does for a refused client.
    bool refuse = false;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(
        const QString& what, const QString& who, const QString& why, const QString& mode, const QDBusMessage& message);

private:
    void dropLock(int fd);

    QDBusConnection m_bus;
    bool m_registered = false;
    QList<Lock> m_locks;
    int m_calls = 0;
};

} // namespace corvane::test
