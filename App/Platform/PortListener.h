#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corvane {

// Which program listens on a TCP port of this computer, as the kernel lists it in /proc. Only the
// user's own processes can be looked into, which is where a browser started for Corvane runs.
namespace PortListener {

// The process that listens on `port` (IPv4 or IPv6); none when nothing does or its owner cannot be
// read. Finding the owner walks every process's open files, tens of milliseconds on a busy
// computer, so the answer is kept and the walk is made again only once another socket listens
// there or the process found no longer holds it. Safe to call from any thread.
std::optional<qint64> process(quint16 port);

// The executable a process runs, resolved; empty when it cannot be read.
QString program(qint64 pid);

// How often the processes were walked, and how many of those walks ran on the application's main
// thread.
struct Walks {
    int total = 0;
    int onMainThread = 0;
};
Walks walks();

} // namespace PortListener

} // namespace corvane
