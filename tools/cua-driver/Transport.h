#pragma once

#include <QObject>
#include <QString>

namespace corvane::cua {

// The three ways the program runs. Each returns the process's exit status through the event loop.

// `serve`: the daemon. Owns the browsers and answers MCP on the unix socket at `socketPath`
// (mode 0600) for every process that connects, until it is told to end.
int runDaemon(const QString& socketPath, bool allowExistingProfile);

// `mcp --embedded --socket S`: carries newline-delimited JSON-RPC between standard input/output
// and the daemon's socket, so the daemon's sessions and browsers are shared.
int runRelay(const QString& socketPath);

// `mcp`: the installed driver's MCP server on standard input/output, relayed to this user's one
// driver daemon (UserDaemon), which `program` is started as when none runs yet.
int runInstalled(const QString& program);

} // namespace corvane::cua
