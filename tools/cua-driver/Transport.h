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

// `mcp`: one process that is both the MCP server on standard input/output and the browser owner.
int runStandalone();

} // namespace corvane::cua
