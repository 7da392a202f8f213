#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>

namespace corvane::test {

// The live driver daemons serving `socket`, found through /proc, youngest first. A daemon being
// replaced may still be ending beside the one that serves now.
inline QList<qint64> daemonsOf(const QString& socket)
{
    QList<std::pair<qint64, qint64>> found; // start time, pid
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isNumber || !cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.size() < 4 || args.at(1) != "serve" || !args.contains(QFile::encodeName(socket)))
            continue;
        // After the command name in parentheses: state, then 18 more fields to the start time.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19 && fields.at(0) != "Z")
            found.append({ fields.at(19).toLongLong(), pid });
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    QList<qint64> pids;
    for (const auto& [started, pid] : found)
        pids.append(pid);
    return pids;
}

// The process id of the driver daemon serving `socket` now, or 0. Tests use it to kill the
// daemon the hard way, as a crash would.
inline qint64 daemonOf(const QString& socket)
{
    const QList<qint64> pids = daemonsOf(socket);
    return pids.isEmpty() ? 0 : pids.first();
}

} // namespace corvane::test
