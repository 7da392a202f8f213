// Finding Claude Code, its saved sign-in code, installing it and starting its sign-in.
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Model/AppServices.h"
#include "Model/Ports/ClaudeTerminal.h"
#include "Model/Ports/Desktop.h"
#include "Platform/Terminal.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/GroupedProcess.h"
#include "Posting/SetupTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvane::ClaudeDriver {

using namespace std::chrono_literals;

namespace {

// Reading and the public longCodeAccount share this name. A changed name would no longer find a
// code saved under the old one.
const QString codeAccount = QStringLiteral("claude-long-code");
constexpr auto statusLimit = 10s;

bool isExecutableFile(const QString& path)
{
    // Folders usually carry the execute bit as well, so that bit alone would accept a folder named
    // "claude".
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QStringList pathOf(const QProcessEnvironment& environment)
{
    // Empty entries are dropped; a shell would take them as the current folder.
    return environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// One word for the shell, whatever characters it holds.
QString shellQuoted(const QString& word)
{
    // Inside single quotes the shell reads everything literally except the quote itself, so each
    // one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The scripts live in a folder only this user can enter, under fixed names that each call
// replaces: nobody else can put a script of their own in their place.
std::optional<QString> writeScript(const Context& ctx, const QString& name, const QString& text)
{
    // An empty folder is refused because the script's name would then resolve against the current
    // folder.
    if (ctx.scriptDir.isEmpty() || !QDir().mkpath(ctx.scriptDir))
        return std::nullopt;
    // Set on each call, so a folder that already existed with wider permissions is narrowed too.
    QFile::setPermissions(ctx.scriptDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(ctx.scriptDir).filePath(name);
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    // The terminal is given the script's path as the command to run, so a script that can't be
    // made executable counts as not written.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::nullopt;
    return path;
}

// Argument lists are built outside the coroutines: brace lists inside them miscompile.
QStringList authArguments(const QString& command)
{
    return { QStringLiteral("auth"), command };
}

QStringList shellArguments(const QString& commandLine)
{
    // The command line stays one argument after -c, so bash and not this code interprets its pipe
    // and quotes.
    return { QStringLiteral("-c"), commandLine };
}

} // namespace

QUrl Context::defaultInstaller()
{
    return QUrl(QStringLiteral("https://claude.ai/install.sh"));
}

Context makeContext(const AppServices& services, const QString& supportDir, URLPolicy policy)
{
    // Fields not set below keep their defaults: children start from the application's own
    // environment, and with no install command the installer address decides.
    Context ctx;
    ctx.home = QDir::homePath();
    ctx.settings = services.settings;
    ctx.keychain = services.keychain;
    ctx.clipboard = services.clipboard;
    ctx.sleeper = services.sleeper;
    ctx.policy = std::move(policy);
    ctx.scriptDir = QDir(supportDir).filePath(QStringLiteral("Claude"));
    ctx.desktop = services.desktop;
    return ctx;
}

std::optional<QString> binary(const Context& ctx)
{
    if (ctx.settings && ctx.settings->boolean(QStringLiteral("CVPretendNoClaude")).value_or(false))
        return std::nullopt;
    // The two home folders are tried before PATH, so an agent installed there is found even when
    // the application was started with a PATH that lacks them.
    for (const QString& place :
        { ctx.home + QStringLiteral("/.local/bin/claude"), ctx.home + QStringLiteral("/.claude/local/claude") }) {
        if (isExecutableFile(place))
            return place;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("claude"), pathOf(ctx.environment));
    return found.isEmpty() ? std::nullopt : std::optional(found);
}

QString longCodeAccount()
{
    return codeAccount;
}

bool openInTerminal(const Context& ctx, const QString& script)
{
    if (!ctx.desktop)
        return false;
    // The script is passed as the whole command. True means a terminal was started; nothing here
    // waits for the script or learns how it ended.
    const std::optional<Terminal::Launch> launch = Terminal::find({ script }, ctx.environment);
    return launch && ctx.desktop->startDetached(launch->program, launch->arguments);
}

QString commandToRun(const QString& script)
{
    // Quoting keeps a path with spaces in one piece when the user pastes it.
    return shellQuoted(script);
}

std::shared_ptr<ClaudeTerminal> terminal(Context ctx)
{
    // Owns a copy of the context, so it can outlive the caller's. Each program() call searches
    // again and notices an agent installed in the meantime.
    class ContextTerminal : public ClaudeTerminal {
    public:
        explicit ContextTerminal(Context ctx)
            : m_ctx(std::move(ctx))
        {
        }
        std::optional<QString> program() const override { return binary(m_ctx); }
        bool open(const QString& script) const override { return openInTerminal(m_ctx, script); }

    private:
        Context m_ctx;
    };
    return std::make_shared<ContextTerminal>(std::move(ctx));
}

std::optional<QString> longCode(const Context& ctx)
{
    if (!ctx.keychain)
        return std::nullopt;
    const std::optional<QString> code = ctx.keychain->get(codeAccount);
    return code && !code->isEmpty() ? code : std::nullopt;
}

QProcessEnvironment toolEnvironment(const Context& ctx)
{
    // Works on a copy and replaces PATH alone. The system folders come first, so a program in
    // ~/.local/bin can't take the place of curl or bash. For the home folder "/home/u" the list
    // ends in "/usr/local/bin:/home/u/.local/bin".
    QProcessEnvironment environment = ctx.environment;
    environment.insert(QStringLiteral("PATH"),
        QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:") + ctx.home + QStringLiteral("/.local/bin"));
    return environment;
}

// With -f an HTTP error prints no page, so bash is not fed an error text. The pipe's exit code is
// that of bash, not curl: a failed download can still end with 0, and install therefore doesn't
// take the code as proof.
QString installerCommand(const QUrl& installer)
{
    // Only https, also after redirects: the script is run as it arrives.
    return QStringLiteral("curl --proto '=https' --tlsv1.2 -fsSL ")
        + shellQuoted(installer.toString(QUrl::FullyEncoded)) + QStringLiteral(" | bash");
}

QCoro::Task<std::optional<bool>> isSignedIn(Context ctx)
{
    const std::optional<QString> program = binary(ctx);
    if (!program)
        co_return std::nullopt;
    GroupedProcess process;
    GroupedProcess::Launch launch;
    launch.program = *program;
    launch.arguments = authArguments(QStringLiteral("status"));
    launch.environment = ctx.environment;
    // The saved code goes along as it does in posting runs, so the answer covers a sign-in by code
    // too.
    if (const std::optional<QString> code = longCode(ctx))
        launch.environment.insert(tokenVariable, *code);
    if (co_await process.start(launch))
        co_return std::nullopt;
    if (!co_await process.waitForExit(statusLimit, *ctx.sleeper)) {
        process.terminateGroup();
        co_return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(process.standardOutput());
    // For a document that isn't an object, object() is empty and the lookup gives an undefined
    // value, so reading it before the check below is harmless. The exit code plays no part in the
    // answer.
    const QJsonValue loggedIn = document.object().value(QLatin1String("loggedIn"));
    if (!document.isObject() || !loggedIn.isBool())
        co_return std::nullopt;
    co_return loggedIn.toBool();
}

QCoro::Task<std::optional<QString>> install(Context ctx, std::chrono::milliseconds timeout)
{
    // Having the agent already counts as success, so a repeated call does not run the installer
    // again.
    if (binary(ctx))
        co_return std::nullopt;
    GroupedProcess process;
    GroupedProcess::Launch launch;
    launch.program = QStringLiteral("/bin/bash");
    launch.arguments
        = shellArguments(ctx.installCommand.isEmpty() ? installerCommand(ctx.installer) : ctx.installCommand);
    launch.environment = toolEnvironment(ctx);
    launch.discardOutput = true;
    if (co_await process.start(launch))
        co_return SetupTexts::installerCouldNotStart();
    // The command line is a pipe of several processes; stopping the group ends them together
    // rather than the outer shell alone.
    if (!co_await process.waitForExit(timeout, *ctx.sleeper)) {
        process.terminateGroup();
        co_return SetupTexts::installTookTooLong();
    }
    // Success means the agent can now be found, whatever the exit code was. While
    // "CVPretendNoClaude" is on this stays empty, so even a good install is reported as not
    // finished.
    if (binary(ctx))
        co_return std::nullopt;
    co_return SetupTexts::installDidNotFinish(process.exitCode());
}

QCoro::Task<std::unique_ptr<GroupedProcess>> startSignIn(Context ctx)
{
    const std::optional<QString> program = binary(ctx);
    if (!program)
        co_return std::unique_ptr<GroupedProcess>();
    // Held by pointer because the process must outlive this coroutine: it returns once the login
    // has started, without waiting for the user to finish. On a failed start it is destroyed here.
    auto process = std::make_unique<GroupedProcess>();
    GroupedProcess::Launch launch;
    launch.program = *program;
    launch.arguments = authArguments(QStringLiteral("login"));
    launch.environment = toolEnvironment(ctx);
    launch.input = GroupedProcess::Launch::Input::pipe;
    launch.discardOutput = true;
    if (co_await process->start(launch))
        co_return std::unique_ptr<GroupedProcess>();
    co_return process;
}

QString setUpScript(const QString& installCommandLine)
{
    // -l makes bash read the user's login profile, so "command -v" sees their own PATH. In the
    // install line the pipe binds tighter than ||, so "curl … | bash" is skipped as a unit when
    // the agent is there. CL is worked out after that line, to pick up a fresh install. The last
    // read keeps the window open until Enter is pressed.
    return QStringList{
        QStringLiteral("#!/bin/bash -l"),
        QStringLiteral("clear"),
        SetupTexts::setUpScriptIntro(),
        QStringLiteral("echo"),
        QStringLiteral("[ -x \"$HOME/.local/bin/claude\" ] || command -v claude >/dev/null || ") + installCommandLine,
        QStringLiteral("echo"),
        QStringLiteral("echo \"Now sign in to Claude in the browser window that opens.\""),
        QStringLiteral("CL=\"$HOME/.local/bin/claude\"; [ -x \"$CL\" ] || CL=\"$(command -v claude)\""),
        QStringLiteral("\"$CL\" auth login"),
        QStringLiteral("echo"),
        QStringLiteral(
            "echo \"Done. Go back to Corvane: it sends your approved replies by itself. You can close this window.\""),
        QStringLiteral("read -r _"),
    }
        .join(QLatin1Char('\n'));
}

QString signInScript(const QString& claudePath)
{
    // The path was found by the caller and is written in quoted, so this script searches for
    // nothing itself and works for a home folder with spaces or quotes in its name.
    return QStringList{
        QStringLiteral("#!/bin/bash -l"),
        QStringLiteral("clear"),
        QStringLiteral("echo \"Corvane: sign in to Claude in the browser window that opens.\""),
        QStringLiteral("echo \"When it says you're signed in, go back to Corvane and press Send again.\""),
        QStringLiteral("echo"),
        shellQuoted(claudePath) + QStringLiteral(" auth login"),
        QStringLiteral("echo"),
        QStringLiteral("echo \"Done. You can close this window.\""),
        QStringLiteral("read -r _"),
    }
        .join(QLatin1Char('\n'));
}

namespace {

Handed hand(const Context& ctx, const std::optional<QString>& script)
{
    // No script means no command to offer either, so both fields stay at their defaults. The
    // command is filled in only when a written script found no terminal.
    if (!script)
        return {};
    if (openInTerminal(ctx, *script))
        return Handed{ true, {} };
    return Handed{ false, commandToRun(*script) };
}

} // namespace

Handed openInstallAndSignIn(const Context& ctx)
{
    // The same choice as in install, so a command set in the context replaces the download in both
    // ways of installing.
    const QString command = ctx.installCommand.isEmpty() ? installerCommand(ctx.installer) : ctx.installCommand;
    return hand(ctx, writeScript(ctx, QStringLiteral("Corvane-Set-up-Claude.sh"), setUpScript(command)));
}

Handed openSignIn(const Context& ctx)
{
    const std::optional<QString> program = binary(ctx);
    // The sign-in script needs a fixed program path. Without one the set-up script takes over,
    // which installs first and ends with the same login.
    if (!program)
        return openInstallAndSignIn(ctx);
    return hand(ctx, writeScript(ctx, QStringLiteral("Corvane-Sign-in-to-Claude.sh"), signInScript(*program)));
}

} // namespace corvane::ClaudeDriver
