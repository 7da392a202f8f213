#include "Platform/PortListener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace corvane::PortListener {

namespace {

// The socket inodes listening on `port` in one of the kernel's tables ("tcp" or "tcp6"). Each row
// reads "sl local_address rem_address st … uid timeout inode", addresses as HEX:PORT in hex.
void listeningInodes(const QString& table, quint16 port, QSet<QByteArray>& inodes)
{
    QFile file(QStringLiteral("/proc/net/") + table);
    if (!file.open(QIODevice::ReadOnly))
        return;
    constexpr char listening[] = "0A";
    // A busy computer lists thousands of connections: only rows naming the port are taken apart.
    const QByteArray named = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0') + ' ';
    file.readLine();
    while (!file.atEnd()) {
        const QByteArray row = file.readLine();
        if (!row.contains(named))
            continue;
        const QList<QByteArray> fields = row.simplified().split(' ');
        if (fields.size() < 10 || fields.at(3) != listening)
            continue;
        bool ok = false;
        const QByteArray& address = fields.at(1);
        const uint local = address.mid(address.indexOf(':') + 1).toUInt(&ok, 16);
        if (ok && local == port && fields.at(9) != "0")
            inodes.insert(fields.at(9));
    }
}

QString socketLink(const QByteArray& inode)
{
    return QStringLiteral("socket:[") + QString::fromLatin1(inode) + QLatin1Char(']');
}

// What a descriptor in /proc leads to: "socket:[inode]" for a socket.
QString linkName(const QString& descriptor)
{
    return QFile::symLinkTarget(descriptor).section(QLatin1Char('/'), -1);
}

// Where a listening socket was found: its inode, and the process and descriptor that hold it.
struct Holder {
    QByteArray inode;
    qint64 pid = 0;
    QString descriptor;

    bool stillHolds() const { return linkName(descriptor) == socketLink(inode); }
};

// What the last walk for a port found: the holder, or none among the sockets then listening
// (another user's process holds them).
struct Found {
    QSet<QByteArray> inodes;
    std::optional<Holder> holder;

    bool stillTrue(const QSet<QByteArray>& listening) const
    {
        if (!holder)
            return listening == inodes;
        return listening.contains(holder->inode) && holder->stillHolds();
    }
};

// Guards what is kept, and lets one walk run at a time: a look that comes while another walks
// then finds what that one found.
QMutex lock;
QHash<quint16, Found> foundOnPort;
Walks walked;

// Under `lock`.
std::optional<Holder> walk(const QSet<QByteArray>& inodes)
{
    ++walked.total;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        ++walked.onMainThread;
    QHash<QString, QByteArray> sockets;
    for (const QByteArray& inode : inodes)
        sockets.insert(socketLink(inode), inode);
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Another user's descriptors cannot be listed; the folder then reads as empty.
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString descriptor = fds.filePath(fd);
            const auto found = sockets.constFind(linkName(descriptor));
            if (found != sockets.cend())
                return Holder{ *found, pid, descriptor };
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> process(quint16 port)
{
    QSet<QByteArray> inodes;
    listeningInodes(QStringLiteral("tcp"), port, inodes);
    listeningInodes(QStringLiteral("tcp6"), port, inodes);
    if (inodes.isEmpty())
        return std::nullopt;
    const QMutexLocker locked(&lock);
    auto known = foundOnPort.find(port);
    if (known == foundOnPort.end() || !known->stillTrue(inodes))
        known = foundOnPort.insert(port, Found{ inodes, walk(inodes) });
    if (!known->holder)
        return std::nullopt;
    return known->holder->pid;
}

QString program(qint64 pid)
{
    QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // A program replaced by an update while it runs is listed with this mark.
    const QLatin1String replaced(" (deleted)");
    if (target.endsWith(replaced))
        target.chop(replaced.size());
    return target;
}

Walks walks()
{
    const QMutexLocker locked(&lock);
    return walked;
}

} // namespace corvane::PortListener
