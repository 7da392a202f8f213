#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <sys/types.h>

class QFileSystemWatcher;
class QLocalSocket;
class QSocketNotifier;

namespace corvane::cua {

// The daemon's unix socket. Hands over each connection of the user who runs the daemon, and at
// the end removes its file only while that file is still this socket: a client restarting the
// driver starts the next daemon on the same path without waiting for this one to end, and the
// next daemon's socket must outlive this one. (QLocalServer removes whatever is at its path.)
class DaemonSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DaemonSocket() override;

    // Makes the socket at `path` (mode 0600), listening before it appears there, in place of
    // whatever was there. False when it can't, with the reason in `error`.
    bool listen(const QString& path, QString* error);
    void close();

Q_SIGNALS:
    // A connection of the same user, a child of this object until someone deletes it.
    void connected(QLocalSocket* socket);
    // The socket's file was removed or another daemon's took its place: nobody can reach this
    // daemon any more (a client starting afresh, the user's runtime folder going at logout).
    void unreachable();

private:
    void acceptAll();
    void checkStillOurs();

    int m_fd = -1;
    QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
};

} // namespace corvane::cua
