/*
 * Turns a tool name and JSON arguments into a ToolAnswer. A static table pairs a tool's name,
 * description and required keys with a function that forwards to one of the state objects the
 * Driver owns, or to endSession, which works on two of them. toolList publishes that table and
 * callTool searches it, so what is announced and what can be run stay the same set. Tools report
 * trouble by throwing; callTool catches a Refusal or another Error and builds the error answer
 * with refused. The state objects are built on top of one another, which makes the member order in
 * Driver.h matter.
 */
#include "Driver.h"

#include "Refusal.h"

#include <QJsonArray>

namespace corvane::cua {

// One row of the table. `required` is only published in the input schema: callTool doesn't check
// it, so whatever `run` calls has to cope with a missing key itself. `run` is a plain function
// pointer and takes the arguments by reference, so they must outlive the task it returns.
struct Driver::Tool {
    const char* name;
    const char* description;
    QStringList required;
    QCoro::Task<ToolAnswer> (*run)(Driver& driver, const JSON& args);
    // A refusal of this tool also says "ok" false, as its own failed steps do.
    bool answersLikeSteps = false;
};

namespace {

// Builds the answer for a call that was turned down or failed. The hint goes in three times: under
// "error" beside its code, as "message", and as the text of the answer, so a client that reads
// just one of them still learns the reason.
ToolAnswer refused(const QString& code, const QString& hint, bool answersLikeSteps)
{
    QJsonObject structured{ { QStringLiteral("status"), QStringLiteral("refused") },
        { QStringLiteral("effect"), QStringLiteral("refused") },
        { QStringLiteral("error"), QJsonObject{ { QStringLiteral("code"), code }, { QStringLiteral("hint"), hint } } },
        { QStringLiteral("message"), hint } };
    // Clients of the step tools look at "ok" to see whether the input went through. The other
    // tools get no such key at all, rather than a true one.
    if (answersLikeSteps)
        structured.insert(QStringLiteral("ok"), false);
    return ToolAnswer{ structured, hint, {}, true };
}

} // namespace

Driver::Driver(DriverOptions options, std::shared_ptr<Sleeper> sleeper, QObject* parent)
    : QObject(parent)
    , m_sleeper(std::move(sleeper))
    , m_browsers(std::move(options), m_sessions, *m_sleeper)
    , m_pages(m_browsers, m_sessions, *m_sleeper)
    , m_input(m_browsers, m_sessions, *m_sleeper)
    , m_tabs(m_browsers)
{
}

// Not a coroutine itself: the caller awaits the browsers' own task.
QCoro::Task<void> Driver::shutdown()
{
    return m_browsers.shutdown();
}

const QList<Driver::Tool>& Driver::tools()
{
    // Built on the first call and kept for the life of the process, so a pointer to a row stays
    // valid while a tool is suspended. One new row both lists a tool and makes it callable; if two
    // rows shared a name, the first would win. The lambdas capture nothing, as only then do they
    // convert to the pointer in `run`. Rows without a closing `true` leave answersLikeSteps false.
    static const QList<Tool> table{
        { "start_session", "Open a driver session under the given id.", { QStringLiteral("session") },
            [](Driver& d, const JSON& args) { return d.m_sessions.start(args); } },
        { "end_session",
            "End a driver session. The profile browsers it prepared close when no other session uses them; the "
            "everyday browser is left alone.",
            { QStringLiteral("session") }, [](Driver& d, const JSON& args) { return d.endSession(args); } },
        { "browser_prepare",
            "Make a browser run a named isolated profile (profile.mode \"isolated_named\"), launching it when "
            "allow_launch is true; answers prepared_pid. With pid and window_id, brings that window forward.",
            {}, [](Driver& d, const JSON& args) { return d.m_browsers.prepare(args); } },
        { "list_windows", "List the browser windows the driver can drive (optionally of one pid or app).", {},
            [](Driver& d, const JSON& args) { return d.m_browsers.listWindows(args); } },
        { "get_browser_state",
            "With pid and window_id: whether the window may be driven, its target and tabs. With target_id/tab_id: the "
            "page as a semantic_v2 snapshot (refs, outline, content_refs, page), with a screenshot when "
            "include_screenshot is true.",
            {}, [](Driver& d, const JSON& args) { return d.m_pages.getBrowserState(args); } },
        { "browser_navigate", "Load a URL (http or https) in the addressed page and wait for it.",
            { QStringLiteral("url") }, [](Driver& d, const JSON& args) { return d.m_pages.browserNavigate(args); } },
        { "browser_click", "Click the element with the given ref of the addressed page.", { QStringLiteral("ref") },
            [](Driver& d, const JSON& args) { return d.m_input.browserClick(args); } },
        { "browser_type", "Type text into the element with the given ref (replace: true clears it first).",
            { QStringLiteral("ref"), QStringLiteral("text") },
            [](Driver& d, const JSON& args) { return d.m_input.browserType(args); } },
        { "get_window_state",
            "The window's geometry, its element tree (tree_format \"elements\") and optionally a screenshot, returned "
            "or saved to screenshot_out_file.",
            { QStringLiteral("pid"), QStringLiteral("window_id") },
            [](Driver& d, const JSON& args) { return d.m_pages.getWindowState(args); } },
        { "run_steps",
            "Run input steps in a window: click (element_token or x/y in screenshot pixels), hotkey, press_key, "
            "scroll, type_text, wait.",
            { QStringLiteral("pid"), QStringLiteral("window_id"), QStringLiteral("steps") },
            [](Driver& d, const JSON& args) { return d.m_input.runSteps(args); }, true },
        { "hotkey", "Press a key combination in a window, e.g. [\"cmd\",\"v\"] (cmd means Ctrl).",
            { QStringLiteral("keys") }, [](Driver& d, const JSON& args) { return d.m_input.hotkey(args); }, true },
        { "press_key", "Press one key in a window (return, escape, tab, arrows...).", { QStringLiteral("key") },
            [](Driver& d, const JSON& args) { return d.m_input.pressKey(args); }, true },
        { "type_text", "Type text into the focused field or the address bar of a window.", { QStringLiteral("text") },
            [](Driver& d, const JSON& args) { return d.m_input.typeText(args); } },
        { "click",
            "Click in a window: an element by its element_token (from get_window_state), or a position x, y in "
            "screenshot pixels from the window's corner.",
            { QStringLiteral("pid"), QStringLiteral("window_id") },
            [](Driver& d, const JSON& args) { return d.m_input.click(args); }, true },
        { "double_click", "Double-click in a window, by element_token or by x, y as click does.",
            { QStringLiteral("pid"), QStringLiteral("window_id") },
            [](Driver& d, const JSON& args) { return d.m_input.doubleClick(args); }, true },
        { "scroll",
            "Scroll a window: direction up, down, left or right, amount (notches, or pages with by \"page\"), "
            "with the pointer at x, y or in the middle; with element_token, brings that element into view first "
            "(and scrolls what lies under it when a direction is given).",
            { QStringLiteral("pid"), QStringLiteral("window_id") },
            [](Driver& d, const JSON& args) { return d.m_input.scrollTool(args); }, true },
        { "launch_app",
            "Open the user's everyday browser, named by app_name: a desktop entry id, a program on PATH or the "
            "browser's name (Google Chrome, Chromium, Brave Browser, Microsoft Edge). Starts it with remote debugging "
            "on its separate profile when it isn't running; answers pid.",
            {}, [](Driver& d, const JSON& args) { return d.m_browsers.launchApp(args); } },
        { "bring_to_front", "Bring a window's front tab forward.", {},
            [](Driver& d, const JSON& args) { return d.m_pages.bringToFront(args); } },
        { "clipboard_write", "Put text on the clipboard the next cmd+v pastes.", { QStringLiteral("text") },
            [](Driver& d, const JSON& args) { return d.m_input.clipboardWrite(args); } },
        { "zoom", "A closer screenshot of a region of a window (x, y, width, height in screenshot pixels).",
            { QStringLiteral("pid"), QStringLiteral("window_id") },
            [](Driver& d, const JSON& args) { return d.m_pages.zoom(args); } },
        { "check_permissions", "Report what the driver may do on this machine.", {},
            [](Driver& d, const JSON& args) { return d.m_browsers.checkPermissions(args); } },
        { "browser_tab_open",
            "Open a new tab of the user's everyday browser (running with remote debugging on a loopback port) in its "
            "front window, or in a new window with new_window true; answers pid, window_id and tab_id.",
            {}, [](Driver& d, const JSON& args) { return d.m_tabs.open(args); } },
        { "browser_tab_state",
            "Whether a tab (tab_id) is still the active one of its window, with its address and loading state; with "
            "window_id instead, the same for the window's tab in front.",
            {}, [](Driver& d, const JSON& args) { return d.m_tabs.state(args); } },
        { "browser_tab_close", "Close one tab.", { QStringLiteral("tab_id") },
            [](Driver& d, const JSON& args) { return d.m_tabs.close(args); } },
    };
    return table;
}

// Ends the session first and releases its browsers second, and answers with what the first step
// said. If ending throws, as for a refusal, the browsers are not released; if the release throws,
// callTool answers with that error instead.
QCoro::Task<ToolAnswer> Driver::endSession(const JSON& args)
{
    ToolAnswer answer = co_await m_sessions.end(args);
    co_await m_browsers.release(stringArg(args, QStringLiteral("session")));
    co_return answer;
}

// Describes the tools in table order, in the form an MCP host expects of a tool list.
QJsonArray Driver::toolList()
{
    QJsonArray list;
    for (const Tool& tool : tools()) {
        QJsonArray required;
        for (const QString& key : tool.required)
            required.append(key);
        // Extra keys are allowed because the schema names just the required ones: optional
        // arguments such as new_window or include_screenshot appear only in the descriptions and
        // would otherwise be ruled out.
        list.append(QJsonObject{ { QStringLiteral("name"), QString::fromLatin1(tool.name) },
            { QStringLiteral("description"), QString::fromUtf8(tool.description) },
            { QStringLiteral("inputSchema"),
                QJsonObject{ { QStringLiteral("type"), QStringLiteral("object") },
                    { QStringLiteral("required"), required }, { QStringLiteral("additionalProperties"), true } } } });
    }
    return list;
}

// Both parameters are taken by value, so they live in this coroutine's frame. The tool gets a
// reference to `arguments` and may suspend many times before it is done with it.
QCoro::Task<ToolAnswer> Driver::callTool(QString name, JSON arguments)
{
    const QList<Tool>& table = tools();
    // The match is exact and case-sensitive: "Click" doesn't find "click".
    const auto tool = std::find_if(
        table.cbegin(), table.cend(), [&](const Tool& entry) { return name == QLatin1String(entry.name); });
    if (tool == table.cend())
        co_return refused(
            QStringLiteral("unknown_tool"), QStringLiteral("There is no tool named ") + name + QLatin1Char('.'), false);
    // Filled in by the handlers below, so both kinds of failure leave through the one answer at
    // the end.
    QString code;
    QString hint;
    try {
        // Missing arguments, or a list or string in their place, count as an empty object, so the
        // tools can look keys up without checking the type first.
        if (!arguments.objectValue())
            arguments = JSON(JSON::Object{});
        // Awaited inside the try on purpose: handing the task on unawaited would let its
        // exceptions pass these handlers by.
        co_return co_await tool->run(*this, arguments);
    } catch (const Refusal& refusal) {
        // A refusal brings its own code, such as stale_ref, which tells the client what to do
        // next. Other errors, a failed DevTools command among them, share the code browser_error.
        code = refusal.code();
        hint = refusal.errorDescription();
    } catch (const Error& error) {
        code = QStringLiteral("browser_error");
        hint = error.errorDescription();
    }
    co_return refused(code, hint, tool->answersLikeSteps);
}

} // namespace corvane::cua
