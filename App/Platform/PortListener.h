#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corvane {

// Which program listens on a TCP port of this computer, as the kernel lists it in /proc. Only the
// user's own processes can be looked into, which is where a browser started for Corvane runs.
namespace PortListener {

// The process that listens on `port` (IPv4 or IPv6); none when nothing does or its owner cannot be
// read.
std::optional<qint64> process(quint16 port);

// The executable a process runs, resolved; empty when it cannot be read.
QString program(qint64 pid);

} // namespace PortListener

} // namespace corvane
