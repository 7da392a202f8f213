#pragma once

#include "Browser/URLPolicy.h"
#include "Core/Sleeper.h"
#include "Driver/DriverMode.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QClipboard;

namespace corvane {

struct AppServices;
class ClaudeTerminal;
class Desktop;
class GroupedProcess;
class Keychain;
class Settings;

// Runs the Claude Code command-line agent `claude` as a child process: one posting run (or a
// look whether an earlier reply is already there) through the browser driver's tools, the
// driver self-check, and finding, installing and signing in the agent. Nothing here keeps state
// between calls; every run's traces are the files it leaves in its working folder.
namespace ClaudeDriver {

// Where the agent reads the saved long-lived sign-in code from.
inline const QString tokenVariable = QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN");

// What the agent's runs read from around them. The application fills one from its services;
// tests point every place at their own folders and fakes.
struct Context {
    // The user's home folder: where `claude` is looked for first.
    QString home;
    // "CVPretendNoClaude" makes `claude` count as missing.
    std::shared_ptr<Settings> settings;
    // "claude-long-code": the saved long-lived sign-in code, if any.
    std::shared_ptr<Keychain> keychain;
    // The reply is put here while a run lasts; what the user had is put back afterwards.
    QClipboard* clipboard = nullptr;
    // Every deadline of a child is measured on it.
    std::shared_ptr<Sleeper> sleeper = std::make_shared<TimerSleeper>();
    // Which thread addresses may be handed to the agent.
    URLPolicy policy;
    // A private folder (mode 0700) for the terminal scripts; never a shared temporary folder.
    QString scriptDir;
    // Starts the terminal with a script, and opens web pages.
    std::shared_ptr<Desktop> desktop;
    // The environment children start from (ours); its PATH also finds a terminal program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The agent's published installer script, https only.
    QUrl installer = defaultInstaller();
    // The shell command line the installer runs; empty: `installerCommand(installer)`.
    QString installCommand;

    static QUrl defaultInstaller();
};

// The context for the application's services: scripts go to "Claude" in the support folder.
Context makeContext(const AppServices& services, const QString& supportDir, URLPolicy policy);

// ---- Finding the agent and its sign-in ----

// The `claude` program: ~/.local/bin/claude, then ~/.claude/local/claude, then the first on the
// PATH of `ctx.environment`. None when "CVPretendNoClaude" is on. Looked up afresh every time.
std::optional<QString> binary(const Context& ctx);
// The saved long-lived sign-in code; an empty entry counts as none.
std::optional<QString> longCode(const Context& ctx);
// The keychain account the long-lived sign-in code is kept under.
QString longCodeAccount();
// Our environment with PATH set to the system folders followed by ~/.local/bin.
QProcessEnvironment toolEnvironment(const Context& ctx);
// "curl … | bash" for the installer address, fetching over https only (redirects included).
QString installerCommand(const QUrl& installer);

// `claude auth status`: its "loggedIn", or none when it can't tell (missing, no start, over
// 10 s, no such boolean).
QCoro::Task<std::optional<bool>> isSignedIn(Context ctx);
// Runs the installer; none on success (or when `claude` is already there), else a message.
QCoro::Task<std::optional<QString>> install(Context ctx, std::chrono::milliseconds timeout);
// Starts `claude auth login` in the background (the browser opens its authorization page). The
// caller owns the running process; none when `claude` is missing or fails to start.
QCoro::Task<std::unique_ptr<GroupedProcess>> startSignIn(Context ctx);
// Runs the script in the terminal the desktop offers (`Terminal::find` over `ctx.environment`), as
// an argument vector; false when none is found or it could not be started.
bool openInTerminal(const Context& ctx, const QString& script);
// What a user types in a terminal to run the script themselves.
QString commandToRun(const QString& script);
// `binary` and `openInTerminal` over `ctx`, as the assistant connection opens Claude Code with them.
std::shared_ptr<ClaudeTerminal> terminal(Context ctx);
// How a script reached the user: opened in a terminal, or, with no terminal to open it in, the
// command to run it by hand (empty when the script could not even be written).
struct Handed {
    bool opened = false;
    QString command;
};
// Writes a script that installs the agent and then signs in, and opens it in a terminal.
Handed openInstallAndSignIn(const Context& ctx);
// Writes a script that signs in and opens it in a terminal; the set-up script when `claude` is
// missing.
Handed openSignIn(const Context& ctx);

// The text of the two terminal scripts (exposed for their tests).
QString setUpScript(const QString& installCommandLine);
QString signInScript(const QString& claudePath);

// ---- Posting runs ----

// One run of `claude` that posts the reply (or only looks, for `checkOnly`) in the browser
// through the driver's MCP server, limited to `timeout`. Writes "cv-poster-mcp.json" before and
// "last-post.log" after a run that ended by itself into `workdir`, which must exist. Never throws.
// A run that was stopped for taking too long, or that ended without a result line, after the
// agent had started working the page may have pressed the post button: its result is then
// `couldNot` with a text that says the reply may already be up, so the engine makes it a "needs
// you" item and never hands the post to another brain.
QCoro::Task<ClaudePostResult> post(
    Context ctx, ClaudePost post, DriverMCPLaunch cua, QString workdir, std::chrono::milliseconds timeout);

// The instructions for one run: the post prompt, or the look-only prompt for `checkOnly`. None
// when the thread address is not exactly one http(s) link that `policy` allows for the site.
std::optional<QString> prompt(const ClaudePost& post, const URLPolicy& policy);
// The eleven arguments of a posting run.
QStringList postArguments(const QString& prompt, const QString& configPath);
// The MCP configuration file that lets the agent start the driver's MCP server (compact JSON).
QByteArray mcpConfig(const DriverMCPLaunch& cua);
// What the agent printed, as a result. `output` is the run's answer (see StreamReader::answer),
// `errors` its standard error; `codeSaved` says whether a long-lived code was passed; `acted`
// whether the agent called any browser tool (and so may have posted) in a post run.
ClaudePostResult parse(const QString& output, const QString& errors, bool codeSaved, bool acted);

// ---- Self-check ----

// Proves that `claude` can start the driver's MCP server from a configuration file and call one
// tool ("check_permissions"), without touching a web page. Writes "cv-qa-mcp.json" into
// `workdir`. A report beginning "FAIL …" or "config: …"; never throws.
QCoro::Task<QString> qaDriverCheck(Context ctx, DriverMCPLaunch cua, QString workdir);

} // namespace ClaudeDriver

} // namespace corvane
