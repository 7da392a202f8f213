/*
 * Runs one browser session through the driver, either in a browser profile of its own or in a new
 * window of a browser the user already has open. start() finds a process and window, and bind()
 * exchanges them for the target and tab ids that later calls carry. Reading, clicking and typing
 * therefore need a successful start(), which open() performs itself. Driver answers pass through
 * check(), which turns refusals into BrowserError, except where a step judges the answer in its
 * own way. The static helpers read the process list to tell whether a profile is in use.
 */
#include "Browser/ProfileBrowserSession.h"

#include "Browser/BrowserError.h"
#include "Browser/BrowserTexts.h"
#include "Browser/SessionID.h"
#include "Core/Characters.h"
#include "Driver/DriverClient.h"

#include <QCoroProcess>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <unistd.h>

namespace corvane {

using namespace std::chrono_literals;

namespace {

QString text(const JSON& value)
{
    return value.string().value_or(QString());
}

// A window with no layer in the answer is not taken as normal, because an empty optional doesn't
// equal 0.
bool isNormalWindow(const JSON& window)
{
    return window[u"layer"].integer() == 0;
}

// The next call the driver asks for before a window may be driven, if any.
const JSON* nextCall(const JSON& state)
{
    // The request can sit at the top of the answer, in a refusal's detail or in a plain detail,
    // and the first one found wins. The pointer leads into `state`, so it must not be used once
    // that answer is replaced.
    for (const JSON* candidate : { state.member(u"next_call"), state[u"refusal"][u"detail"].member(u"next_call"),
             state[u"detail"].member(u"next_call") }) {
        if (candidate)
            return candidate;
    }
    return nullptr;
}

JSON prepareArguments(const JSON& next, const QString& session)
{
    // Starts from the arguments the driver asked for, or an empty object if it gave none, then
    // sets this session's id and the delivery mode.
    JSON arguments = next[u"arguments"].objectValue() ? next[u"arguments"] : JSON(JSON::Object{});
    arguments.insert(QStringLiteral("session"), session);
    arguments.insert(QStringLiteral("delivery_mode"), QStringLiteral("foreground"));
    return arguments;
}

JSON sessionOnly(const QString& session)
{
    return JSON::object({ { QStringLiteral("session"), session } });
}

JSON pidOnly(qint64 pid)
{
    return JSON::object({ { QStringLiteral("pid"), pid } });
}

// Names a window by process and window id, for the time before bind() has a target and tab. After
// that ids() is used.
JSON windowState(qint64 pid, qint64 window, const QString& session)
{
    return JSON::object({ { QStringLiteral("pid"), pid }, { QStringLiteral("window_id"), window },
        { QStringLiteral("session"), session } });
}

JSON profilePrepare(const QString& session, const QString& name)
{
    return JSON::object({ { QStringLiteral("session"), session }, { QStringLiteral("allow_launch"), true },
        { QStringLiteral("profile"),
            JSON::object({ { QStringLiteral("mode"), QStringLiteral("isolated_named") },
                { QStringLiteral("name"), name } }) } });
}

// Only this user's processes are listed: another account's browser is none of our business.
QStringList psArguments(const QString& format)
{
    return { QStringLiteral("-u"), QString::number(::geteuid()), QStringLiteral("-o"), format };
}

} // namespace

ProfileBrowserSession::ProfileBrowserSession(DriverClient& driver, BrowserChoice choice,
    std::shared_ptr<BrowserTabs> tabs, std::shared_ptr<Sleeper> sleeper, const Clock& clock)
    : m_driver(driver)
    , m_choice(std::move(choice))
    , m_label(m_choice.label())
    , m_session(makeSessionID(QStringLiteral("cv-"), clock.now()))
    , m_tabs(std::move(tabs))
    , m_sleeper(std::move(sleeper))
{
}

// Holds real values only after bind() has succeeded, so it must be called after start() and not
// before.
JSON ProfileBrowserSession::ids() const
{
    return JSON::object({ { QStringLiteral("target_id"), m_target }, { QStringLiteral("tab_id"), m_tab },
        { QStringLiteral("session"), m_session } });
}

// Passes the answer back unjudged. A caller that cares about a refusal has to hand it to check().
QCoro::Task<ToolResult> ProfileBrowserSession::call(const QString& tool, JSON arguments, double timeout)
{
    co_return co_await m_driver.call(tool, std::move(arguments), timeout);
}

void ProfileBrowserSession::check(const ToolResult& result, const QString& doing)
{
    const JSON& structured = result.structured;
    const auto status = structured[u"status"].string();
    const auto effect = structured[u"effect"].string();
    // A refusal can arrive as a tool error or inside an answer that otherwise looks like a
    // success, so the status and effect fields are read as well.
    const bool refused = result.isError || status == u"refused" || status == u"error" || effect == u"refused";
    if (!refused)
        return;
    // The most helpful text wins: the error's hint, then the message, then the raw text. It is cut
    // to 300 characters because it ends up in an error message.
    const QString detail
        = structured[u"error"][u"hint"].string().value_or(structured[u"message"].string().value_or(result.text));
    throw BrowserError::refused(doing + QStringLiteral(": ") + firstCharacters(detail, 300));
}

QCoro::Task<void> ProfileBrowserSession::start()
{
    // open() calls start() each time, so a second call must not open another window.
    if (m_started)
        co_return;
    co_await m_driver.start();
    co_await call(QStringLiteral("start_session"), sessionOnly(m_session), 60);
    if (m_choice.kind() == BrowserChoice::Kind::existing)
        co_await openNewWindow(m_choice.app());
    else
        co_await prepareProfile(m_choice.name());
    // Set last, so a start that throws leaves the session unstarted and the next call goes through
    // all the steps again.
    m_started = true;
}

QCoro::Task<void> ProfileBrowserSession::prepareProfile(QString name)
{
    // Waits for an earlier browser on this profile to go away. The wait gives no verdict: after 15
    // seconds the driver is asked anyway, and its answer decides.
    co_await waitUntilProfileIsFree(name, 15s);
    const ToolResult prepared = co_await call(QStringLiteral("browser_prepare"), profilePrepare(m_session, name), 90);
    check(prepared, QStringLiteral("Opening the Corvane browser profile"));
    const auto pid = prepared.structured[u"prepared_pid"].integer();
    if (!pid)
        throw BrowserError::notFound(QStringLiteral("No browser was started."));
    m_pid = *pid;
    co_await bindFirstWindow();
}

// Tries each normal window of the process until one binds. A browser that has just started may
// have no window yet, or one that isn't ready, so the list is read afresh on each pass. The 24
// pauses of 450 ms add up to 10.8 seconds, plus the time the calls take.
QCoro::Task<void> ProfileBrowserSession::bindFirstWindow()
{
    // Thrown if no window ever shows up. Once a bind has failed, its error takes this one's place,
    // as it says more.
    std::exception_ptr lastError
        = std::make_exception_ptr(BrowserError::notFound(QStringLiteral("The browser window didn't appear.")));
    for (int pass = 0; pass < 24; ++pass) {
        const ToolResult listed = co_await call(QStringLiteral("list_windows"), pidOnly(m_pid), 60);
        QList<qint64> windowIDs;
        for (const JSON& window : listed.structured[u"windows"].elements()) {
            if (!isNormalWindow(window))
                continue;
            if (const auto id = window[u"window_id"].integer())
                windowIDs << *id;
        }
        for (const qint64 id : windowIDs) {
            // Must be set before bind(), which reads the window from the member.
            m_windowID = id;
            bool bound = true;
            try {
                co_await bind();
            } catch (...) {
                lastError = std::current_exception();
                bound = false;
            }
            if (bound)
                co_return;
        }
        co_await m_sleeper->sleep(450ms);
    }
    std::rethrow_exception(lastError);
}

QCoro::Task<void> ProfileBrowserSession::openNewWindow(QString app)
{
    const ToolResult all = co_await call(QStringLiteral("list_windows"), JSON(JSON::Object{}), 60);
    QList<const JSON*> appWindows;
    for (const JSON& window : all.structured[u"windows"].elements()) {
        if (window[u"app_name"].string() == app)
            appWindows << &window;
    }
    // The app is found by its exact name, and its first listed window supplies the process that
    // will be searched for the new one.
    const std::optional<qint64> pid = appWindows.isEmpty() ? std::nullopt : (*appWindows.first())[u"pid"].integer();
    if (!pid)
        throw BrowserError::notFound(app + QStringLiteral(" isn't open. Open it, then try again."));
    // Has to be collected before the new window is asked for, since the new window is recognised
    // by not being in this set.
    QSet<qint64> known;
    for (const JSON* window : appWindows) {
        if (const auto id = (*window)[u"window_id"].integer())
            known.insert(*id);
    }

    // With no tab layer there is no way to open a window, and the user is told the same as for a
    // missing grant.
    if (!m_tabs)
        throw BrowserError::refused(
            BrowserTexts::windowRefused(app, std::nullopt, BrowserTabsError::Cause::notAllowed));
    // The text is built in the handler and thrown after it, so the caller gets a BrowserError
    // rather than the tab layer's own type.
    std::optional<QString> refusal;
    try {
        co_await m_tabs->newWindow(app);
    } catch (const BrowserTabsError& error) {
        refusal = BrowserTexts::windowRefused(app, error.reason(), error.cause());
    }
    if (refusal)
        throw BrowserError::refused(*refusal);

    std::optional<qint64> fresh;
    // Looks up to 40 times with 250 ms between looks, about 10 seconds of waiting. If windows 11
    // and 12 were known and the list now shows 11, 12 and 15, then 15 is taken.
    for (int look = 0; look < 40 && !fresh; ++look) {
        const ToolResult listed = co_await call(QStringLiteral("list_windows"), pidOnly(*pid), 60);
        for (const JSON& window : listed.structured[u"windows"].elements()) {
            if (isNormalWindow(window) && !known.contains(window[u"window_id"].integer().value_or(-1))) {
                fresh = window[u"window_id"].integer();
                break;
            }
        }
        if (!fresh)
            co_await m_sleeper->sleep(250ms);
    }
    if (!fresh)
        throw BrowserError::notFound(QStringLiteral("The new %1 window didn't appear.").arg(app));

    m_pid = *pid;
    m_windowID = *fresh;
    // The driver may need a moment to tie the new window to its page; only those answers are retried.
    for (int attempt = 1;; ++attempt) {
        // The failure is kept and dealt with below, because a coroutine can't co_await the pause
        // inside a catch handler.
        std::exception_ptr failed;
        bool retry = false;
        try {
            co_await bind();
        } catch (const Error& error) {
            failed = std::current_exception();
            const QString description = error.errorDescription();
            // Decided by words in the error's description, case included. An error without one of
            // them ends the loop at once.
            retry = description.contains(u"wrong_target") || description.contains(u"correlat")
                || description.contains(u"binding");
        }
        if (!failed)
            co_return;
        // The sixteenth failure is final, so there are at most 15 pauses of 500 ms, 7.5 seconds in
        // all. The original exception is passed on unchanged.
        if (!retry || attempt == 16)
            std::rethrow_exception(failed);
        co_await m_sleeper->sleep(500ms);
    }
}

// Exchanges m_pid and m_windowID for a target and a tab. If the driver first wants the browser
// prepared, that is done once and the state is read again. A second such request is not followed.
QCoro::Task<void> ProfileBrowserSession::bind()
{
    const JSON stateArguments = windowState(m_pid, m_windowID, m_session);
    ToolResult state = co_await call(QStringLiteral("get_browser_state"), stateArguments, 60);
    const JSON* next = nextCall(state.structured);
    if (next && (*next)[u"tool"].string() == u"browser_prepare") {
        // `next` points into `state`, so the arguments are built from it here, before `state` is
        // overwritten.
        const ToolResult prepared
            = co_await call(QStringLiteral("browser_prepare"), prepareArguments(*next, m_session), 120);
        check(prepared, QStringLiteral("Connecting to your browser"));
        state = co_await call(QStringLiteral("get_browser_state"), stateArguments, 60);
    }
    check(state, QStringLiteral("Connecting to the browser window"));

    const JSON& s = state.structured;
    const auto target = s[u"target_id"].string();
    std::optional<QString> tab;
    const JSON::Array& tabs = s[u"tabs"].elements();
    for (const JSON& candidate : tabs) {
        if (candidate.objectValue() && candidate[u"active"].boolean() == true) {
            tab = candidate[u"tab_id"].string();
            break;
        }
    }
    // Falls back to the first tab when none is marked active, or when the active one has no id.
    if (!tab && !tabs.empty())
        tab = tabs.front()[u"tab_id"].string();
    // All three are required: permission to act, a target and a tab. The members are written after
    // this test, so a refused bind leaves the earlier ids as they were.
    if (s[u"mutation_allowed"].boolean() != true || !target || !tab)
        throw BrowserError::refused(
            QStringLiteral("The browser window couldn't be bound exactly, so nothing was done."));
    m_target = *target;
    m_tab = *tab;
}

QCoro::Task<void> ProfileBrowserSession::open(QUrl url)
{
    // Must come before ids(), because starting is what fills in the target and tab.
    co_await start();
    JSON arguments = ids();
    // Percent-encodes the address, so spaces and non-ASCII letters reach the driver in a form a
    // URL may hold.
    arguments.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    const ToolResult result = co_await call(QStringLiteral("browser_navigate"), std::move(arguments), 60);
    check(result, QStringLiteral("Opening the thread"));
}

QCoro::Task<PageSnapshot> ProfileBrowserSession::snapshot()
{
    JSON arguments = ids();
    arguments.insert(QStringLiteral("snapshot_format"), QStringLiteral("semantic_v2"));
    const ToolResult result = co_await call(QStringLiteral("get_browser_state"), std::move(arguments), 60);
    check(result, QStringLiteral("Reading the page"));
    co_return parse(result.structured);
}

QCoro::Task<void> ProfileBrowserSession::click(PageRef ref)
{
    JSON arguments = ids();
    arguments.insert(QStringLiteral("ref"), ref.ref);
    const ToolResult result = co_await call(QStringLiteral("browser_click"), std::move(arguments), 60);
    check(result, QStringLiteral("Clicking ") + ref.nameOrRole());
}

QCoro::Task<void> ProfileBrowserSession::type(PageRef ref, QString text)
{
    JSON arguments = ids();
    arguments.insert(QStringLiteral("ref"), ref.ref);
    arguments.insert(QStringLiteral("text"), text);
    // The text takes the place of what the box holds, so typing again after a failed try doesn't
    // double the reply.
    arguments.insert(QStringLiteral("replace"), true);
    const ToolResult result = co_await call(QStringLiteral("browser_type"), std::move(arguments), 60);
    check(result, QStringLiteral("Typing the reply"));
}

QCoro::Task<QByteArray> ProfileBrowserSession::screenshot()
{
    JSON arguments = ids();
    arguments.insert(QStringLiteral("snapshot_format"), QStringLiteral("semantic_v2"));
    arguments.insert(QStringLiteral("include_screenshot"), true);
    const ToolResult result = co_await call(QStringLiteral("get_browser_state"), std::move(arguments), 60);
    // Judged by the image alone: an answer without one is an error, whatever its status says.
    if (result.images.isEmpty())
        throw BrowserError::refused(QStringLiteral("No screenshot came back."));
    co_return result.images.first();
}

QCoro::Task<void> ProfileBrowserSession::close()
{
    if (!m_started)
        co_return;
    try {
        co_await call(QStringLiteral("end_session"), sessionOnly(m_session), 60);
    } catch (...) {
        // Ending the driver's session is a courtesy; the session is closed either way.
    }
    // Clears the flag even when the call failed. A later open() would start afresh, under the same
    // session id.
    m_started = false;
}

// Turns the driver's answer into a PageSnapshot. Elements keep the driver's order, which searches
// over `refs` rely on. Missing fields give empty text, absent options or false flags rather than
// an error.
PageSnapshot ProfileBrowserSession::parse(const JSON& structured)
{
    PageSnapshot page;
    for (const JSON& element : structured[u"refs"].elements()) {
        if (!element.objectValue())
            continue;
        const auto ref = element[u"ref"].string();
        const auto role = element[u"role"].string();
        // Without a handle the element can't be clicked or typed into, and without a role it can't
        // be searched for, so it is left out.
        if (!ref || !role)
            continue;
        PageRef out{ *ref, *role, element[u"name"].string(), element[u"value"].string(), {}, false, false };
        for (const JSON& action : element[u"actions"].elements()) {
            if (const auto word = action.string())
                out.actions << *word;
        }
        out.disabled = element[u"states"][u"disabled"].boolean() == true;
        out.richText = element[u"states"][u"editable"].string() == u"richtext";
        page.refs << out;
    }
    page.text = text(structured[u"outline"]);
    // The names are added to the outline on lines of their own, so the end of one and the start of
    // the next can't form a phrase by accident. An outline "A" with names "B" and "C" becomes
    // three lines.
    for (const JSON& content : structured[u"content_refs"].elements()) {
        if (const auto name = content[u"name"].string())
            page.text += QLatin1Char('\n') + *name;
    }
    page.url = text(structured[u"page"][u"url"]);
    page.title = text(structured[u"page"][u"title"]);
    return page;
}

QString ProfileBrowserSession::profileFolder(const QString& name)
{
    return DriverClient::profilesFolder() + QLatin1Char('/') + name;
}

bool ProfileBrowserSession::namesProfile(const QString& commandLine, const QString& folder)
{
    const QString pattern = QStringLiteral("--user-data-dir=") + folder;
    for (qsizetype at = commandLine.indexOf(pattern); at >= 0; at = commandLine.indexOf(pattern, at + 1)) {
        const qsizetype end = at + pattern.size();
        // The folder must end here, at a space, a quote or the end of the line. With the folder
        // /p/work, "--user-data-dir=/p/work-2" is no match, and the search goes on further along
        // the line.
        if (end == commandLine.size() || commandLine.at(end) == u' ' || commandLine.at(end) == u'"')
            return true;
    }
    return false;
}

// Expects lines that begin with the process id. For the folder /p/work, "  4321 /opt/browser
// --user-data-dir=/p/work" gives 4321.
std::optional<qint64> ProfileBrowserSession::profilePidIn(const QStringList& lines, const QString& folder)
{
    for (const QString& raw : lines) {
        qsizetype from = 0;
        qsizetype to = raw.size();
        while (from < to && (raw.at(from) == u' ' || raw.at(from) == u'\t'))
            ++from;
        while (to > from && (raw.at(to - 1) == u' ' || raw.at(to - 1) == u'\t'))
            --to;
        const QString line = raw.mid(from, to - from);
        // Chromium's helper processes carry "--type=" and may repeat the profile folder. Skipping
        // them leaves the main browser process, the one that owns the windows.
        if (!namesProfile(line, folder) || line.contains(u"--type="))
            continue;
        qsizetype digits = 0;
        while (digits < line.size() && line.at(digits).isDigit())
            ++digits;
        bool ok = false;
        const qint64 pid = line.left(digits).toLongLong(&ok);
        // A line with no leading number, or one too large for 64 bits, is passed over and the next
        // is tried.
        if (digits > 0 && ok)
            return pid;
    }
    return std::nullopt;
}

QCoro::Task<QStringList> ownProcessLines(QString format)
{
    QProcess ps;
    ps.setProgram(QStringLiteral("/bin/ps"));
    ps.setArguments(psArguments(format));
    ps.setStandardErrorFile(QProcess::nullDevice());
    // If ps can't be started the list is empty, which callers read as no browser running.
    if (!co_await qCoro(ps).start(QIODevice::ReadOnly))
        co_return QStringList();
    co_await qCoro(ps).waitForFinished();
    // Invalid bytes become replacement characters rather than losing the line.
    const QString output = QString::fromUtf8(ps.readAllStandardOutput());
    co_return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QCoro::Task<bool> ProfileBrowserSession::profileInUse(QString name)
{
    // The trailing "=" makes ps leave out the heading line. Helper processes count here too,
    // unlike in profilePidIn(), so the profile is in use until the last process naming it has
    // gone.
    const QStringList lines = co_await ownProcessLines(QStringLiteral("command="));
    const QString folder = profileFolder(name);
    for (const QString& line : lines) {
        if (namesProfile(line, folder))
            co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<qint64>> ProfileBrowserSession::runningProfilePid(QString name)
{
    const QStringList lines = co_await ownProcessLines(QStringLiteral("pid=,command="));
    co_return profilePidIn(lines, profileFolder(name));
}

QCoro::Task<void> ProfileBrowserSession::waitUntilProfileIsFree(QString name, std::chrono::milliseconds timeout)
{
    // Bounded by the time waited between looks rather than by the wall clock, which may jump.
    constexpr auto poll = 300ms;
    // The profile is looked at before the time is tested, so there is at least one look even with
    // a timeout of zero. With 15 seconds and 300 ms between looks there are at most 50 pauses. It
    // returns in the same way whether the profile came free or the time ran out.
    for (auto waited = 0ms; co_await profileInUse(name) && waited < timeout; waited += poll) {
        try {
            co_await m_sleeper->sleep(poll);
        } catch (...) {
            // This wait never fails; the count of looks still bounds it.
        }
    }
}

// Returns the process and window of a browser running on this profile. One that is already open is
// reused through its first normal window, and otherwise a session is started to launch it.
QCoro::Task<std::pair<qint64, qint64>> ProfileBrowserSession::openCorvaneWindow(
    DriverClient& driver, QString name, const Clock& clock, std::shared_ptr<Sleeper> sleeper)
{
    co_await driver.start();
    if (const auto pid = co_await runningProfilePid(name)) {
        const ToolResult listed = co_await driver.call(QStringLiteral("list_windows"), pidOnly(*pid), 60);
        for (const JSON& window : listed.structured[u"windows"].elements()) {
            if (!isNormalWindow(window))
                continue;
            if (const auto id = window[u"window_id"].integer())
                co_return std::pair<qint64, qint64>(*pid, *id);
            break;
        }
    }
    // The null tab layer is fine here, as openNewWindow() is the one place that uses it and a
    // profile session goes through prepareProfile().
    ProfileBrowserSession session(driver, BrowserChoice::corvaneProfile(name), nullptr, std::move(sleeper), clock);
    co_await session.start();
    co_return std::pair<qint64, qint64>(session.pid(), session.windowID());
}

} // namespace corvane
