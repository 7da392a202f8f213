#pragma once

#include <QString>

// Every text of the Claude panel in one place.
namespace corvane::ClaudeTexts {

inline QString panelTitle()
{
    return QStringLiteral("Claude");
}
inline QString connected()
{
    return QStringLiteral("connected");
}
inline QString notConnected()
{
    return QStringLiteral("not connected yet");
}
inline QString emptyHint()
{
    return QStringLiteral("Ask Claude to set things up, explain a reply, or send what you approved. Claude reads "
                          "this when it's working with Corvane.");
}
inline QString placeholder()
{
    return QStringLiteral("Message Claude…");
}
inline QString openInClaudeCode()
{
    return QStringLiteral("Open in Claude Code");
}
inline QString send()
{
    return QStringLiteral("Send");
}
inline QString claudeCodePage()
{
    return QStringLiteral("https://claude.com/product/claude-code");
}
// Linux: there is no Claude Desktop to connect; Settings › Claude sets Claude Code up instead. The
// address has a line of its own, so it is never broken after "https://".
inline QString noClaudeCode()
{
    return QStringLiteral("Claude Code isn't installed. Get it at\n") + claudeCodePage()
        + QStringLiteral(",\nor press Set Up Claude in Settings › Claude.");
}
inline QString readByClaude()
{
    return QStringLiteral("read by Claude");
}
inline QString sent()
{
    return QStringLiteral("sent");
}
// A message of the user's while Claude has not reached Corvane since launch: nothing has taken it
// anywhere yet, and Claude reads it when it comes.
inline QString waitingForClaude()
{
    return QStringLiteral("waiting for Claude");
}
inline QString defaultPrompt()
{
    return QStringLiteral("Check Corvane: call status and get_messages, then help me.");
}

} // namespace corvane::ClaudeTexts
