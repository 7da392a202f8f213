#include "Driver/DriverLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// How long a daemon gets to close its browsers once its socket is gone, and then once asked to end.
constexpr std::chrono::milliseconds closingTime{ 10000 };
constexpr std::chrono::milliseconds terminatingTime{ 3000 };
constexpr std::chrono::milliseconds pollGap{ 100 };

struct ProcStat {
    char state = '?';
    qint64 parent = 0;
    qint64 startTime = 0;
};

std::optional<ProcStat> readStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // After the command name in parentheses: the state, the parent, and 17 more fields to the
    // start time. The name itself may hold blanks and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() <= 19 || fields.at(0).isEmpty())
        return std::nullopt;
    return ProcStat{ fields.at(0).at(0), fields.at(1).toLongLong(), fields.at(19).toLongLong() };
}

bool ownedByThisUser(qint64 pid)
{
    struct stat info { };
    return ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &info) == 0
        && info.st_uid == ::geteuid();
}

// The program the process runs, as the kernel knows it; a program replaced on disk since it
// started is still the same program at the same place.
QString programOf(qint64 pid)
{
    char buffer[4096];
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(buffer, n));
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

QList<QByteArray> argumentsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\0');
}

QString canonicalFolder(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isGone(const DriverLeftovers::Daemon& daemon)
{
    const std::optional<ProcStat> now = readStat(daemon.pid);
    return !now || now->startTime != daemon.startTime || now->state == 'Z' || now->state == 'X';
}

void sendSignal(const DriverLeftovers::Daemon& daemon, int number)
{
    if (!isGone(daemon))
        ::kill(pid_t(daemon.pid), number);
}

// Waits up to `limit` for every daemon to end; true when they all have.
QCoro::Task<bool> waitForAll(
    QList<DriverLeftovers::Daemon> daemons, std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    TimerSleeper sleeper;
    for (auto waited = std::chrono::milliseconds(0);; waited += poll) {
        if (std::all_of(daemons.cbegin(), daemons.cend(), isGone))
            co_return true;
        if (waited >= limit)
            co_return false;
        co_await sleeper.sleep(poll);
    }
}

} // namespace

QList<DriverLeftovers::Daemon> DriverLeftovers::find(const QString& binary, const QString& socketDirectory)
{
    const QString program = QFileInfo(binary).canonicalFilePath();
    const QString folder = canonicalFolder(socketDirectory);
    if (program.isEmpty() || folder.isEmpty())
        return {};
    static const QRegularExpression socketName(QStringLiteral("^cv-cua-(\\d+)\\.sock$"));
    const qint64 self = QCoreApplication::applicationPid();
    QList<Daemon> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || pid == self || !ownedByThisUser(pid))
            continue;
        const QList<QByteArray> args = argumentsOf(pid);
        const qsizetype at = args.indexOf("--socket");
        if (args.value(1) != "serve" || at < 0 || at + 1 >= args.size())
            continue;
        const QString socket = QFile::decodeName(args.at(at + 1));
        const QFileInfo socketInfo(socket);
        const QRegularExpressionMatch named = socketName.match(socketInfo.fileName());
        if (!named.hasMatch() || canonicalFolder(socketInfo.absolutePath()) != folder)
            continue;
        if (programOf(pid) != program)
            continue;
        const std::optional<ProcStat> stat = readStat(pid);
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            continue;
        // A copy that is still running is the parent of the daemon it started; once that copy is
        // gone the daemon belongs to nobody.
        const qint64 owner = named.captured(1).toLongLong();
        if (owner == self || stat->parent == owner)
            continue;
        found.append(Daemon{ pid, stat->startTime, socket });
    }
    return found;
}

QCoro::Task<int> DriverLeftovers::end(QList<Daemon> daemons)
{
    if (daemons.isEmpty())
        co_return 0;
    for (const Daemon& daemon : daemons) {
        // Only the socket file of our own: whatever else has come to lie at that path stays.
        struct stat info { };
        const QByteArray path = QFile::encodeName(daemon.socketPath);
        if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid())
            QFile::remove(daemon.socketPath);
        else
            sendSignal(daemon, SIGTERM);
    }
    if (!co_await waitForAll(daemons, closingTime, pollGap)) {
        for (const Daemon& daemon : daemons)
            sendSignal(daemon, SIGTERM);
        if (!co_await waitForAll(daemons, terminatingTime, pollGap)) {
            for (const Daemon& daemon : daemons)
                sendSignal(daemon, SIGKILL);
            co_await waitForAll(daemons, terminatingTime, pollGap);
        }
    }
    co_return int(daemons.size());
}

} // namespace corvane
