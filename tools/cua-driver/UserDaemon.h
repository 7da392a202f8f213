#pragma once

#include "Core/Sleeper.h"

#include <QCoroTask>
#include <QString>

class QLocalSocket;

namespace corvane::cua {

// The installed driver: one daemon per user, shared by every `cua-driver mcp` process, so all MCP
// hosts (the application, Claude Code's own process) see the same browsers and sessions. It is
// started on first use with the grant an installed driver has (the user installed and allowed
// it), and listens in the user's runtime folder.
namespace UserDaemon {

// Where this user's daemon listens; empty when the user has no runtime folder.
QString socketPath();

// Connects `socket` to this user's daemon, starting `program` as the daemon when none answers;
// two processes doing this at once start one daemon. Empty on success, else the reason.
QCoro::Task<QString> reach(QLocalSocket& socket, QString program, Sleeper& sleeper);

} // namespace UserDaemon

} // namespace corvane::cua
