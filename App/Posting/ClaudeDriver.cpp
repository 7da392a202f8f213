// One Claude Code run that posts (or looks for) a reply, and the driver self-check.
#include "Posting/ClaudeDriver.h"

#include "Browser/RichPaste.h"
#include "Core/Characters.h"
#include "Posting/GroupedProcess.h"
#include "Posting/SetupTexts.h"
#include "Posting/StreamReader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace corvane::ClaudeDriver {

using namespace std::chrono_literals;

namespace {

const QString posterConfig = QStringLiteral("cv-poster-mcp.json");
const QString checkConfig = QStringLiteral("cv-qa-mcp.json");
const QString runLog = QStringLiteral("last-post.log");
const QString stderrHeading = QStringLiteral("\n--- stderr ---\n");
// Longest part of the reply quoted in a look-only prompt; a posting prompt carries the full text.
constexpr qsizetype lookReplyCharacters = 300;
constexpr auto checkLimit = 150s;

// Every failure is ignored: the files are traces for people, not stores.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target on commit. After a failed or
    // short write the earlier file stays whole instead of being cut off.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

QProcessEnvironment runEnvironment(const Context& ctx)
{
    // With no saved code the variable is not touched, so a value already in the context's
    // environment is passed on as it is.
    QProcessEnvironment environment = toolEnvironment(ctx);
    if (const std::optional<QString> code = longCode(ctx))
        environment.insert(tokenVariable, *code);
    return environment;
}

// The thread address goes into the instructions only as exactly one web link the site (or the
// practice server) owns: anything else could carry instructions of its own.
bool threadFits(const QString& address, Site site, const URLPolicy& policy)
{
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return false;
    // Comes last, once the address is known to be a web link with a host; the policy then decides
    // whether that link belongs to the site.
    return policy.allowed(url, site);
}

// A link the agent reports is kept only when it is a web address.
std::optional<QString> webLink(const QJsonValue& value)
{
    // A missing, non-text or non-web link gives none, which parse passes on: the reply still
    // counts as posted, just without a link. A kept link is returned exactly as it was reported.
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return value.toString();
}

// Built outside the coroutine: brace lists inside one miscompile.
QStringList checkArguments(const QString& configPath)
{
    // Allows the single permissions tool, where a posting run allows the whole server. The strict
    // switch keeps MCP servers from the user's own configuration out of the run.
    return { QStringLiteral("-p"), SetupTexts::checkPrompt(), QStringLiteral("--mcp-config"), configPath,
        QStringLiteral("--strict-mcp-config"), QStringLiteral("--allowedTools"),
        QStringLiteral("mcp__cua-driver__check_permissions"), QStringLiteral("--no-session-persistence") };
}

} // namespace

std::optional<QString> prompt(const ClaudePost& post, const URLPolicy& policy)
{
    if (!threadFits(post.threadURL, post.site, policy))
        return std::nullopt;
    QString browserLine;
    QString windowStep;
    QString windowName;
    // Both numbers are needed to point at a window. With one missing, the prompt falls back to
    // naming the browser.
    if (post.windowPid && post.windowID) {
        browserLine = SetupTexts::ownWindowLine(*post.windowPid, *post.windowID);
        windowStep = SetupTexts::ownWindowStep(*post.windowPid, *post.windowID);
        windowName = SetupTexts::ownWindowName();
    } else {
        // Keeps what stands before the first " ·". "Brave Browser · Work" has it at index 13, so
        // the name becomes "Brave Browser"; without one (-1) the whole text is the name.
        const qsizetype dot = post.browser.indexOf(QStringLiteral(" \u00B7"));
        windowName = dot < 0 ? post.browser : post.browser.left(dot);
        browserLine = SetupTexts::everydayBrowserLine(windowName);
        windowStep = SetupTexts::everydayWindowStep(windowName);
    }
    if (post.checkOnly)
        return SetupTexts::lookPrompt(
            post.threadURL, browserLine, windowStep, firstCharacters(post.text, lookReplyCharacters));
    return SetupTexts::postPrompt(
        label(post.site), post.threadURL, browserLine, windowStep, windowName, post.text, post.proofPath);
}

QStringList postArguments(const QString& prompt, const QString& configPath)
{
    // An argument vector, not a shell line, so quotes and line breaks in the reply need no
    // escaping. "mcp__cua-driver" allows all tools of that server and must match the server's name
    // in mcpConfig. With -p, the stream-json format that StreamReader is fed needs --verbose as
    // well.
    return { QStringLiteral("-p"), prompt, QStringLiteral("--mcp-config"), configPath,
        QStringLiteral("--strict-mcp-config"), QStringLiteral("--allowedTools"), QStringLiteral("mcp__cua-driver"),
        QStringLiteral("--output-format"), QStringLiteral("stream-json"), QStringLiteral("--verbose"),
        QStringLiteral("--no-session-persistence") };
}

QByteArray mcpConfig(const DriverMCPLaunch& cua)
{
    QJsonObject env;
    for (auto it = cua.env.begin(); it != cua.env.end(); ++it)
        env.insert(it.key(), it.value());
    const QJsonObject driver{ { QStringLiteral("command"), cua.command },
        { QStringLiteral("args"), QJsonArray::fromStringList(cua.args) }, { QStringLiteral("env"), env } };
    // The agent builds its tool names from this key, as in "mcp__cua-driver__check_permissions".
    // Renaming it here alone would leave the allowed-tools arguments matching nothing.
    const QJsonObject servers{ { QStringLiteral("cua-driver"), driver } };
    return QJsonDocument(QJsonObject{ { QStringLiteral("mcpServers"), servers } }).toJson(QJsonDocument::Compact);
}

ClaudePostResult parse(const QString& output, const QString& errors, bool codeSaved, bool acted)
{
    // Searched from the end, so the last RESULT line decides when the agent printed several.
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->startsWith(QLatin1String("RESULT ")))
            continue;
        // Skips the 7 characters of "RESULT ". For example,
        // {"posted":false,"pressed":true,"why":"page froze"} becomes mayHavePosted, and the same
        // without "pressed" becomes couldNot.
        const QJsonDocument document = QJsonDocument::fromJson(it->mid(7).toUtf8());
        if (document.isObject()) {
            const QJsonObject object = document.object();
            // Only the boolean counts: a "why" that says the post was removed is a failure.
            if (object.value(QLatin1String("posted")) == QJsonValue(true))
                return ClaudePostResult::posted(webLink(object.value(QLatin1String("comment_url"))));
            const QString why = object.value(QLatin1String("why")).isString()
                ? object.value(QLatin1String("why")).toString()
                : SetupTexts::claudeCouldNotPost();
            // After the press, whatever went wrong, the reply may be up.
            if (object.value(QLatin1String("pressed")) == QJsonValue(true))
                return ClaudePostResult::mayHavePosted(SetupTexts::claudePressedMayBePosted(why));
            return ClaudePostResult::couldNot(why);
        }
        // A last RESULT line that holds no JSON object is not replaced by an earlier one; the text
        // search below takes over.
        break;
    }

    // Reached without a usable result line. Both streams are searched in lower case, since an
    // error may be printed on either.
    const QString text = (output + errors).toLower();
    const auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };
    // Must come before the general sign-in words: an answer about a refused code may also contain
    // "login", and the user would then not learn that the saved code is the cause.
    if (codeSaved && (has("401") || (has("invalid") && has("token"))))
        return ClaudePostResult::claudeSignIn(SetupTexts::claudeSavedCodeStopped());
    for (const char* word :
        { "failed to authenticate", "authentication_failed", "not logged in", "auth login", "/login", "login" }) {
        if (has(word))
            return ClaudePostResult::claudeSignIn();
    }
    // With no result and no sign-in trouble, what counts is whether a browser tool was called: if
    // so the reply may be up, if not the run is merely unavailable.
    if (acted)
        return ClaudePostResult::mayHavePosted(SetupTexts::claudeSilentMayBePosted());
    return ClaudePostResult::unavailable(SetupTexts::claudeSilent());
}

QCoro::Task<ClaudePostResult> post(
    Context ctx, ClaudePost post, DriverMCPLaunch cua, QString workdir, std::chrono::milliseconds timeout)
{
    // Both refusals come before the clipboard is touched, so these early returns have nothing to
    // put back.
    const std::optional<QString> program = binary(ctx);
    if (!program)
        co_return ClaudePostResult::claudeMissing();
    const std::optional<QString> instructions = prompt(post, ctx.policy);
    if (!instructions)
        co_return ClaudePostResult::couldNot(SetupTexts::threadNotAllowed(label(post.site)));

    const QUrl thread(post.threadURL);
    const std::optional<QString> host
        = thread.isValid() && !thread.host().isEmpty() ? std::optional(thread.host()) : std::nullopt;
    // What the user had on the clipboard, kept for restoreClipboard. The thread's host decides
    // whether the reply goes there as rich or plain text.
    std::optional<QString> saved;
    if (ctx.clipboard)
        saved = RichPaste::put(post.text, !RichPaste::plainOnly(host), ctx.clipboard);
    // Not called automatically: each return below this point has to call it first, or the user is
    // left with the reply on the clipboard. A new exit needs the call too.
    const auto restoreClipboard = [&] {
        if (ctx.clipboard)
            RichPaste::restore(saved, ctx.clipboard);
    };

    const QString configPath = QDir(workdir).filePath(posterConfig);
    writeFile(configPath, mcpConfig(cua));

    const std::optional<QString> code = longCode(ctx);
    // Shared with the output callback, which holds its own reference, and set up before start so
    // that the first chunk is not missed.
    auto reader = std::make_shared<StreamReader>(post.site, post.onProgress);
    GroupedProcess process;
    process.onOutput = [reader](const QByteArray& chunk) { reader->feed(chunk); };
    GroupedProcess::Launch launch;
    launch.program = *program;
    launch.arguments = postArguments(*instructions, configPath);
    launch.workingDirectory = workdir;
    launch.environment = runEnvironment(ctx);
    // start gives a message on failure and nothing on success, so a value here means no agent ran.
    if (const std::optional<QString> failed = co_await process.start(launch)) {
        restoreClipboard();
        co_return ClaudePostResult::unavailable(SetupTexts::claudeCouldNotStart(*failed));
    }

    // False means the time ran out. The whole process group is stopped, so that helpers the agent
    // started don't go on working the page.
    if (!co_await process.waitForExit(timeout, *ctx.sleeper)) {
        process.terminateGroup();
        restoreClipboard();
        // Once the agent has worked the page, the post button may have been pressed.
        if (!post.checkOnly && reader->acted())
            co_return ClaudePostResult::mayHavePosted(SetupTexts::claudeTookTooLongMayBePosted());
        co_return ClaudePostResult::unavailable(SetupTexts::claudeTookTooLong());
    }

    const QString answer = reader->answer();
    const QString errors = QString::fromUtf8(process.standardError());
    // The log takes the raw stream, while parse below gets the extracted answer.
    writeFile(QDir(workdir).filePath(runLog), (reader->raw() + stderrHeading + errors).toUtf8());
    // For a look, acted is passed as false: it may use browser tools without posting, so a silent
    // end reads as unavailable and not as a possible post.
    const ClaudePostResult result = parse(answer, errors, code.has_value(), !post.checkOnly && reader->acted());
    restoreClipboard();
    co_return result;
}

QCoro::Task<QString> qaDriverCheck(Context ctx, DriverMCPLaunch cua, QString workdir)
{
    const std::optional<QString> program = binary(ctx);
    if (!program)
        co_return QStringLiteral("FAIL claude not installed");
    const QString configPath = QDir(workdir).filePath(checkConfig);
    writeFile(configPath, mcpConfig(cua));

    GroupedProcess process;
    GroupedProcess::Launch launch;
    launch.program = *program;
    launch.arguments = checkArguments(configPath);
    launch.workingDirectory = workdir;
    launch.environment = runEnvironment(ctx);
    // A value means failure, as in post; the message itself is dropped for a fixed report line.
    if (co_await process.start(launch))
        co_return QStringLiteral("FAIL claude didn't start");
    if (!co_await process.waitForExit(checkLimit, *ctx.sleeper)) {
        process.terminateGroup();
        co_return QStringLiteral("FAIL timeout");
    }
    // The exit code is not judged: the report hands over both streams to be read. Its first line
    // gives the driver's command and arguments but leaves out its environment.
    co_return QStringLiteral("config: ") + cua.command + QLatin1Char(' ') + cua.args.join(QLatin1Char(' '))
        + QLatin1Char('\n') + QString::fromUtf8(process.standardOutput()) + stderrHeading
        + QString::fromUtf8(process.standardError());
}

} // namespace corvane::ClaudeDriver
