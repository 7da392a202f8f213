/*
 * Connects an MCP process to the one driver daemon of this user and starts that daemon if none
 * answers. A first connection attempt needs no lock; only when it fails is a lock file taken, the
 * connection tried again and the program launched detached. The lock is held until the daemon
 * answers or the attempt is given up, so processes starting together end up at the same daemon.
 * Errors come back as text, and an empty string means the socket is connected.
 */
#include "UserDaemon.h"

#include <QCoroLocalSocket>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::cua {

namespace {

using namespace std::chrono_literals;

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// Only a socket this user made counts: a file another account put there is never talked to.
bool isOwnSocket(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && info.st_uid == ::geteuid();
}

QCoro::Task<bool> tryConnect(QLocalSocket& socket, QString path)
{
    if (!isOwnSocket(path))
        co_return false;
    // Drops what an earlier attempt left behind, since the same socket is tried again and again
    // and must be unconnected to start anew.
    socket.abort();
    co_return co_await qCoro(socket).connectToServer(path, QIODevice::ReadWrite, 2s);
}

// Held while the daemon is looked for and started; the kernel lets go of it when the process ends.
struct StartLock {
    int fd = -1;
    ~StartLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString UserDaemon::socketPath()
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/cua-driver.sock");
}

QCoro::Task<QString> UserDaemon::reach(QLocalSocket& socket, QString program, Sleeper& sleeper)
{
    const QString path = socketPath();
    if (path.isEmpty())
        co_return QStringLiteral("there is no runtime folder for the driver's socket");
    if (co_await tryConnect(socket, path))
        co_return QString();

    StartLock lock;
    const QString lockPath = runtimeFolder() + QStringLiteral("/cua-driver.lock");
    // O_CLOEXEC matters here: a daemon that inherited this descriptor would keep the lock for as
    // long as it runs.
    lock.fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock.fd < 0)
        co_return QStringLiteral("can't open %1: %2").arg(lockPath, errnoText());
    // Another host may be starting the daemon right now: it is waited for, not started twice.
    for (int attempt = 0; ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            co_return QStringLiteral("can't lock %1: %2").arg(lockPath, errnoText());
        // 300 pauses of 100 ms, so about 30 seconds, twice the pauses the lock's holder spends
        // waiting for its daemon below.
        if (attempt >= 300)
            co_return QStringLiteral("another driver process kept %1 locked").arg(lockPath);
        co_await sleeper.sleep(100ms);
    }
    // The process that held the lock before may have started the daemon in the meantime.
    if (co_await tryConnect(socket, path))
        co_return QString();

    QProcess daemon;
    daemon.setProgram(program);
    daemon.setArguments({ QStringLiteral("serve"), QStringLiteral("--socket"), path, QStringLiteral("--grant"),
        QStringLiteral("existing-profile") });
    daemon.setStandardInputFile(QProcess::nullDevice());
    daemon.setStandardOutputFile(QProcess::nullDevice());
    const QString log = runtimeFolder() + QStringLiteral("/cua-driver.log");
    daemon.setStandardErrorFile(log, QIODevice::Truncate);
    qint64 pid = 0;
    // Detached, so the daemon outlives both this QProcess and the process that started it.
    if (!daemon.startDetached(&pid))
        co_return QStringLiteral("the driver daemon didn't start: ") + daemon.errorString();
    for (int attempt = 0; attempt < 150; ++attempt) {
        if (co_await tryConnect(socket, path))
            co_return QString();
        // Signal 0 only asks whether the process exists. Asked after a failed connection, it ends
        // the wait early instead of using up all 150 rounds.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            co_return QStringLiteral("the driver daemon ended at once (see %1)").arg(log);
        co_await sleeper.sleep(100ms);
    }
    co_return QStringLiteral("the driver daemon didn't answer on %1 in time").arg(path);
}

} // namespace corvane::cua
