#include "Assistant/ClaudeWorkspace.h"

#include "Core/JSON.h"
#include "MCP/LocalMCPServer.h"
#include "Model/Ports/ClaudeTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ClaudeWorkspace {

namespace {

constexpr mode_t ownerOnly = 0700;
constexpr mode_t ownerReadWrite = 0600;
// What the user's umask leaves of it, as for any file the user makes.
constexpr mode_t ordinary = 0666;

QString workspacePath(const QString& supportDir, const QString& name)
{
    return QDir(folder(supportDir)).filePath(name);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Whole or not at all: the bytes go to a fresh file beside the target, created with its final
// mode (so a token is never readable by others, not even for a moment), then renamed over it.
bool writeAtomically(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    // The umask may have taken bits from an owner-only mode; never add any to an ordinary one.
    const bool written = (mode == ordinary || ::fchmod(fd, mode) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// A folder only the user can enter, also when it was there before.
bool makeOwnerFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), ownerOnly) != 0 && errno != EEXIST)
        return false;
    return ::chmod(name.constData(), ownerOnly) == 0;
}

} // namespace

QString folder(const QString& supportDir)
{
    return QDir(supportDir).filePath(QStringLiteral("Claude"));
}

QString claudeMD()
{
    // Linux: the device is "this computer", and the Google sign-in opens in the user's browser.
    return QStringLiteral(
        "# Corvane: notes for Claude\n"
        "\n"
        "Corvane finds people asking for the user's product, drafts replies in their voice, and posts the\n"
        "replies **the user approved** from their own browser. You are the user's assistant for it. Corvane is\n"
        "an extension of you, not another agent: you talk with the user and decide what to do; Corvane does it.\n"
        "\n"
        "Connected MCP server: `corvane-desktop` (local to this computer). Start every session with `status`, "
        "then\n"
        "`get_messages` to read anything the user wrote to you in the app.\n"
        "\n"
        "## Rules\n"
        "- Never approve for the user. `approve` only opens a dialog on their computer; their click is the "
        "approval.\n"
        "- Never ask for or handle the user's passwords. Sign-in happens in the app (Google sign-in or email "
        "form).\n"
        "- Don't post anywhere yourself. Sending goes through `send_approved` only.\n"
        "- Be brief and plain. Tell the user what you did and what needs them.\n"
        "- Use `post_message` to leave the user a note in the app when you finish something or need them.\n"
        "\n"
        "## Onboarding (if `onboarding_status` says it isn't finished)\n"
        "Walk the user through it one step at a time, checking `onboarding_status` after each:\n"
        "1. Sign in: `start_sign_in` (method \"google\") opens the Google sign-in in their browser, or ask them to "
        "use the\n"
        "   email form in the app. Wait, then check again.\n"
        "2. Where to post: ask which they prefer, then `update_settings` with `browser` (\"corvane_profile\" is\n"
        "   recommended). For the Corvane profile, `open_site_sign_in` for \"reddit\" and \"x\" so they can sign "
        "in\n"
        "   once in that window; then `check_sign_ins`.\n"
        "3. `finish_onboarding`, then show them `list_ready`.\n"
        "\n"
        "## Daily\n"
        "`list_ready` → help the user decide (edit_reply, rewrite_reply, skip) → `approve` asks them in a dialog →\n"
        "`send_approved` → follow `status` → `proof` to show them the screenshots → `list_sent` for results.\n"
        "If sending stops, `list_needs_you` explains why. Captchas and sign-ins are always for the user.");
}

QString headersScript()
{
    return QStringLiteral("#!/bin/sh\n"
                          "# Prints the header Claude Code sends to Corvane's local MCP server.\n"
                          "printf '{\"Authorization\":\"Bearer %s\"}' \"$(cat \"$(dirname \"$0\")/../.mcp-token\")\"");
}

QString shellQuoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QByteArray mcpConfig(const QString& supportDir, quint16 port)
{
    JSON server;
    server.insert(QStringLiteral("type"), QStringLiteral("http"));
    server.insert(
        QStringLiteral("url"), QStringLiteral("http://127.0.0.1:") + QString::number(port) + QStringLiteral("/mcp"));
    server.insert(QStringLiteral("headersHelper"),
        shellQuoted(QDir(folder(supportDir)).absoluteFilePath(QStringLiteral("bin/mcp-headers.sh"))));
    JSON servers;
    servers.insert(LocalMCPServer::name(), std::move(server));
    JSON config;
    config.insert(QStringLiteral("mcpServers"), std::move(servers));
    return config.data();
}

QString launcher(const QString& workspace, const QString& claude, const std::optional<QString>& prompt)
{
    // Linux: bash, which every Debian system has, as a login shell so the user's profile applies.
    QString text = QStringLiteral("#!/bin/bash -l\ncd ") + shellQuoted(workspace) + QStringLiteral(" && exec ")
        + shellQuoted(claude);
    if (prompt)
        text += u' ' + shellQuoted(*prompt);
    return text + u'\n';
}

void prepare(const QString& supportDir, quint16 port, const QString& token)
{
    const QString workspace = folder(supportDir);
    QDir().mkpath(supportDir);
    makeOwnerFolder(workspace);
    makeOwnerFolder(workspacePath(supportDir, QStringLiteral("bin")));

    writeAtomically(workspacePath(supportDir, QStringLiteral(".mcp-token")), token.toUtf8(), ownerReadWrite);
    writeAtomically(
        workspacePath(supportDir, QStringLiteral("bin/mcp-headers.sh")), headersScript().toUtf8(), ownerOnly);
    // One plain write, as the configuration always was.
    QFile config(workspacePath(supportDir, QStringLiteral(".mcp.json")));
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(mcpConfig(supportDir, port));
    writeAtomically(workspacePath(supportDir, QStringLiteral("CLAUDE.md")), claudeMD().toUtf8(), ordinary);
}

bool openClaudeCode(const ClaudeTerminal& terminal, const QString& supportDir, const std::optional<QString>& prompt)
{
    const std::optional<QString> claude = terminal.program();
    if (!claude)
        return false;
    const QString workspace = QDir(folder(supportDir)).absolutePath();
    const QString path = workspacePath(supportDir, QStringLiteral("open-claude.command"));
    // A launcher that could not be written may be an older one, or someone else's: never run it.
    if (!writeAtomically(path, launcher(workspace, *claude, prompt).toUtf8(), ownerOnly))
        return false;
    return terminal.open(QFileInfo(path).absoluteFilePath());
}

} // namespace corvane::ClaudeWorkspace
