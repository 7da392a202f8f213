#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvane {

class ClaudeTerminal;

// The folder "Claude" in the support folder, set up so that Claude Code started in it finds the
// local MCP server, gets its bearer token from a helper script beside the configuration (the
// token is never in the configuration itself) and reads how to work with Corvane. Nothing here
// keeps state; the files stay on disk between launches and are never read back.
namespace ClaudeWorkspace {

// The workspace folder of a support folder.
QString folder(const QString& supportDir);

// Writes or rewrites the token file (0600 from its creation), the headers script (0700), the
// MCP configuration and the notes, creating the workspace and its "bin" folder (0700) when
// missing. A step that fails is left out and the others still run.
void prepare(const QString& supportDir, quint16 port, const QString& token);

// Writes the launcher "open-claude.command" (0700) and runs it in a terminal, with the prompt as
// Claude Code's first message when one is given. False when no claude program is found, when the
// launcher could not be written, or when no terminal could be started.
bool openClaudeCode(const ClaudeTerminal& terminal, const QString& supportDir, const std::optional<QString>& prompt);

// The pieces, exposed for their tests.
QString claudeMD();
QString headersScript();
// One word for the shell: single quotes around the text, each single quote inside as '\''.
QString shellQuoted(const QString& text);
// The ".mcp.json" bytes for the server on `port`, whose headers helper is the workspace's script.
QByteArray mcpConfig(const QString& supportDir, quint16 port);
QString launcher(const QString& workspace, const QString& claude, const std::optional<QString>& prompt);

} // namespace ClaudeWorkspace

} // namespace corvane
