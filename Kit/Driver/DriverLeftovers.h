#pragma once

#include "Core/Sleeper.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace corvane {

// What an earlier copy of the application left running of the embedded driver when it was killed:
// a daemon serving a socket named after that copy's process, with the browsers it started. The
// daemon keeps the browser profile open, so the next copy's driver could never start a browser
// on it. Only this user's daemons of this driver program, serving a socket in this copy's own
// socket folder, whose starting copy is gone, count; nothing is ever looked for by name.
class DriverLeftovers {
public:
    struct Daemon {
        qint64 pid = 0;
        // The kernel's start time of the process, so a pid taken over meanwhile is never signalled.
        qint64 startTime = 0;
        QString socketPath;
        bool operator==(const Daemon&) const = default;
    };

    // Daemons of `binary` serving "cv-cua-<pid>.sock" in `socketDirectory` that no running copy
    // owns any more: the copy named in the socket is not their parent. Never this process's own.
    static QList<Daemon> find(const QString& binary, const QString& socketDirectory);

    // Ends them: each socket is removed (a daemon that nobody can reach closes its browsers
    // properly and ends); a daemon still there after ten seconds is asked to end, and killed three
    // seconds later. Answers how many there were. Never throws.
    static QCoro::Task<int> end(QList<Daemon> daemons);
};

} // namespace corvane
