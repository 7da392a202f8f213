#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace corvane::test {

// The process id of the driver daemon serving `socket`, found through /proc, or 0. Tests use it
// to kill the daemon the hard way, as a crash would.
inline qint64 daemonOf(const QString& socket)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!isNumber || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.size() >= 4 && args.at(1) == "serve" && args.contains(QFile::encodeName(socket)))
            return pid;
    }
    return 0;
}

} // namespace corvane::test
