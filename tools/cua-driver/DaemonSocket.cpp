#include "DaemonSocket.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::cua {

DaemonSocket::~DaemonSocket()
{
    close();
}

bool DaemonSocket::listen(const QString& path, QString* error)
{
    m_path = QFile::encodeName(path);
    // Made under a name of its own beside the path and moved onto it once it listens: the path never
    // names a socket that still refuses connections (a client starts its relay the moment the file
    // shows), and what was there before is replaced in one step.
    const QByteArray staged
        = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.cua-" + QByteArray::number(qint64(::getpid()));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (m_path.isEmpty() || m_path.size() >= qsizetype(sizeof address.sun_path)
        || staged.size() >= qsizetype(sizeof address.sun_path)) {
        *error = QStringLiteral("the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, staged.constData(), size_t(staged.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::unlink(staged.constData());
    // Created 0700 by the umask set in main, so no other user can ever connect, not even briefly.
    // The folder is watched, and the socket's identity taken under its staged name, before the
    // socket takes the path: a client that removes or replaces it the moment it shows is then
    // always noticed, however late this process gets to run again.
    struct stat info = {};
    const auto fail = [&] {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        delete m_watcher;
        m_watcher = nullptr;
        ::unlink(staged.constData());
        ::close(m_fd);
        m_fd = -1;
        return false;
    };
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, SOMAXCONN) != 0
        || ::chmod(staged.constData(), S_IRUSR | S_IWUSR) != 0 || ::lstat(staged.constData(), &info) != 0)
        return fail();
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_watcher = new QFileSystemWatcher({ QFileInfo(path).absolutePath() }, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &DaemonSocket::checkStillOurs);
    if (::rename(staged.constData(), m_path.constData()) != 0)
        return fail();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DaemonSocket::acceptAll);
    return true;
}

void DaemonSocket::checkStillOurs()
{
    struct stat info = {};
    if (m_fd >= 0 && (::lstat(m_path.constData(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode))
        Q_EMIT unreachable();
}

void DaemonSocket::acceptAll()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Only the user who runs the daemon may talk to it, whatever the folder allows.
        struct ucred peer = {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        Q_EMIT connected(socket);
    }
}

void DaemonSocket::close()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    delete m_watcher;
    m_watcher = nullptr;
    ::close(m_fd);
    m_fd = -1;
    struct stat info = {};
    if (::lstat(m_path.constData(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(m_path.constData());
}

} // namespace corvane::cua
