#include "Platform/PortListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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
    file.readLine();
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10 || fields.at(3) != listening)
            continue;
        bool ok = false;
        const QByteArray& address = fields.at(1);
        const uint local = address.mid(address.indexOf(':') + 1).toUInt(&ok, 16);
        if (ok && local == port && fields.at(9) != "0")
            inodes.insert(fields.at(9));
    }
}

} // namespace

std::optional<qint64> process(quint16 port)
{
    QSet<QByteArray> inodes;
    listeningInodes(QStringLiteral("tcp"), port, inodes);
    listeningInodes(QStringLiteral("tcp6"), port, inodes);
    if (inodes.isEmpty())
        return std::nullopt;
    QSet<QString> sockets;
    for (const QByteArray& inode : std::as_const(inodes))
        sockets.insert(QStringLiteral("socket:[") + QString::fromLatin1(inode) + QLatin1Char(']'));
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Another user's descriptors cannot be listed; the folder then reads as empty.
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (sockets.contains(QFile::symLinkTarget(fds.filePath(fd)).section(QLatin1Char('/'), -1)))
                return pid;
        }
    }
    return std::nullopt;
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

} // namespace corvane::PortListener
