/*
 * Works a page in one tab of the user's own browser through two channels: the tab layer opens,
 * addresses, polls and closes the tab, while the driver reads the window's accessibility tree and
 * runs clicks, keys and scrolls in it. open() calls start(), which finds the process, tab and
 * window that the later calls rely on. Page actions first check that the session's tab is still
 * the active one. snapshot() also stores the element frames that clicks by position need, and
 * type() borrows the clipboard and gives it back.
 */
#include "Browser/AXBrowserSession.h"

#include "Browser/BrowserError.h"
#include "Browser/BrowserTexts.h"
#include "Browser/RichPaste.h"
#include "Browser/SessionID.h"
#include "Core/Characters.h"
#include "Driver/DriverClient.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <array>
#include <cmath>

namespace corvane {

using namespace std::chrono_literals;

namespace {

// False for anything that is not an object as well as for {}, so the loops over driver answers can
// skip both with one test.
bool nonEmptyObject(const JSON& value)
{
    const JSON::Object* object = value.objectValue();
    return object && !object->empty();
}

// Goes on the body inside the step, not on the step around it: a click becomes {"click": {...,
// "delivery_mode": "foreground"}}.
JSON foreground(JSON step)
{
    step.insert(QStringLiteral("delivery_mode"), QStringLiteral("foreground"));
    return step;
}

JSON step(const QString& kind, JSON body)
{
    return JSON::object({ { kind, std::move(body) } });
}

// The one input step here that is sent without the foreground mode; click() uses it, while typing
// uses the variant below.
JSON clickToken(const QString& token)
{
    return step(QStringLiteral("click"), JSON::object({ { QStringLiteral("element_token"), token } }));
}

JSON clickTokenForTyping(const QString& token)
{
    return step(QStringLiteral("click"), foreground(JSON::object({ { QStringLiteral("element_token"), token } })));
}

// Takes screenshot pixels counted from the window's corner, as sighting() returns them, not screen
// points.
JSON clickAt(double x, double y)
{
    return step(
        QStringLiteral("click"), foreground(JSON::object({ { QStringLiteral("x"), x }, { QStringLiteral("y"), y } })));
}

// Pastes whatever the clipboard holds into whatever has the focus, so RichPaste::put and a click
// on the box must come first.
JSON paste()
{
    return step(QStringLiteral("hotkey"),
        foreground(
            JSON::object({ { QStringLiteral("keys"), JSON::array({ QStringLiteral("cmd"), QStringLiteral("v") }) } })));
}

JSON escape()
{
    return step(
        QStringLiteral("press_key"), foreground(JSON::object({ { QStringLiteral("key"), QStringLiteral("escape") } })));
}

JSON scrollPage()
{
    return step(QStringLiteral("scroll"),
        foreground(JSON::object({ { QStringLiteral("direction"), "down" }, { QStringLiteral("by"), "page" },
            { QStringLiteral("amount"), 1 } })));
}

// What the steps are doing, as the user reads it when they fail.
QString scrollingToTheBox()
{
    return QStringLiteral("Scrolling to the box");
}

QString typingTheReply()
{
    return QStringLiteral("Typing the reply");
}

// Step lists and arguments are built outside the coroutines: GCC 12 mishandles brace lists in a
// coroutine frame.
JSON list(JSON step)
{
    return JSON(JSON::Array{ std::move(step) });
}

JSON list(JSON first, JSON second)
{
    return JSON(JSON::Array{ std::move(first), std::move(second) });
}

JSON oneArgument(const QString& key, JSON value)
{
    JSON arguments(JSON::Object{});
    arguments.insert(key, std::move(value));
    return arguments;
}

// The base of the window calls. windowCall() adds the tab's id to it when the session has a
// binding.
JSON windowArguments(qint64 pid, qint64 window, const QString& session)
{
    return JSON::object({ { QStringLiteral("pid"), pid }, { QStringLiteral("window_id"), window },
        { QStringLiteral("session"), session } });
}

// Leaves out the screenshot because snapshot() uses the elements and observations alone.
JSON treeArguments(qint64 pid, qint64 window, const QString& session)
{
    JSON arguments = windowArguments(pid, window, session);
    arguments.insert(QStringLiteral("tree_format"), QStringLiteral("elements"));
    arguments.insert(QStringLiteral("max_elements"), 3000);
    arguments.insert(QStringLiteral("timeout_ms"), 6000);
    arguments.insert(QStringLiteral("include_screenshot"), false);
    return arguments;
}

// Unlike treeArguments(), does not turn the screenshot off: geometryOf() wants screenshot_width
// from this answer.
JSON noTreeArguments(qint64 pid, qint64 window, const QString& session)
{
    JSON arguments = windowArguments(pid, window, session);
    arguments.insert(QStringLiteral("include_accessibility_tree"), false);
    return arguments;
}

// The window's place on screen and its screenshot's width, as far as the answer tells them.
struct Geometry {
    std::optional<double> x, y, width, height, screenshotWidth;
    // Check this before sighting() or scrollTowards(), which read the bounds without testing them;
    // both also need screenshotWidth for the scale.
    bool hasBounds() const { return x && y && width && height; }
    // Screenshot pixels per window point: a picture 2880 wide of a window 1440 wide gives 2.
    double scale() const { return *screenshotWidth / *width; }
};

// Widths divide the positions: a window or picture with no width (or an endless one) counts as
// not known, so no click lands at the window's corner or at a position that cannot be written.
std::optional<double> usableWidth(std::optional<double> width)
{
    return width && std::isfinite(*width) && *width > 0 ? width : std::nullopt;
}

Geometry geometryOf(const JSON& state)
{
    const JSON& bounds = state[u"window_bounds"];
    // The bounds may use short or long key names; the long one is read when the short one holds no
    // number.
    const auto either = [&](const char16_t* a, const char16_t* b) {
        const auto first = bounds[a].number();
        return first ? first : bounds[b].number();
    };
    return { bounds[u"x"].number(), bounds[u"y"].number(), usableWidth(either(u"w", u"width")), either(u"h", u"height"),
        usableWidth(state[u"screenshot_width"].number()) };
}

// Where an element was last seen, against the band of the window that is clicked by position:
// clear of the window's top 80 points and bottom 40. Inside the band, `x` and `y` are the
// element's middle in screenshot pixels from the window's corner.
struct Sighting {
    enum class Where { inside, above, below, unseen };
    Where where = Where::unseen;
    double x = 0;
    double y = 0;
};

// With `edgesCount`, an element exactly on the band's edge counts as inside it.
Sighting sighting(const std::optional<QRectF>& frame, const Geometry& g, bool edgesCount)
{
    // An element without a frame or without height stays unseen, and the callers then scroll down
    // to look for it.
    if (!frame || frame->height() <= 0)
        return {};
    // With the window at y 100, 900 high, and the element's middle at y 500, dy is 400. That lies
    // between 80 and 860, so it is inside, and at a scale of 2 the click goes to y 800.
    const double dy = frame->center().y() - *g.y;
    const double top = 80;
    const double bottom = *g.height - 40;
    const bool inside = edgesCount ? dy >= top && dy <= bottom : dy > top && dy < bottom;
    // Here x and y stay 0 and are no position to click.
    if (!inside)
        return { dy < top ? Sighting::Where::above : Sighting::Where::below };
    return { Sighting::Where::inside, (frame->center().x() - *g.x) * g.scale(), dy * g.scale() };
}

// Scrolls with the pointer in the middle of the window.
JSON scrollTowards(const Geometry& g, bool up, int amount)
{
    const double scale = g.scale();
    return step(QStringLiteral("scroll"),
        foreground(JSON::object(
            { { QStringLiteral("x"), *g.width * 0.5 * scale }, { QStringLiteral("y"), *g.height * 0.5 * scale },
                { QStringLiteral("direction"), up ? "up" : "down" }, { QStringLiteral("amount"), amount } })));
}

// Finds an element of an earlier snapshot in a new one by role and name, not by its token. With
// compareRichText, a candidate of the same kind of box is preferred, and role and name alone
// decide if there is none. Among equals the first in page order wins: of two textboxes named
// "Reply", a rich one listed second is found when the flag is set and passed over when it is not.
std::optional<PageRef> findAgain(const PageSnapshot& page, const PageRef& ref, bool compareRichText)
{
    if (compareRichText) {
        for (const PageRef& candidate : page.refs) {
            if (candidate.role == ref.role && candidate.name == ref.name && candidate.richText == ref.richText)
                return candidate;
        }
    }
    for (const PageRef& candidate : page.refs) {
        if (candidate.role == ref.role && candidate.name == ref.name)
            return candidate;
    }
    return std::nullopt;
}

// How the driver words a refusal of a page that changed under the step; only its answer is read,
// never the name of the element, which is the page's own text.
BrowserError::PageChange pageChangeIn(const QString& answer)
{
    // Markers are matched anywhere in the lowered text. The sheet is tested first because it has
    // its own remedy, an Escape before the retries; the other markers lead straight to a new
    // reading of the page.
    const QString lowered = answer.toLower();
    if (lowered.contains(u"sheet blocks"))
        return BrowserError::PageChange::sheetBlocks;
    for (const char16_t* marker : { u"stale", u"went away", u"no longer", u"ancestry" }) {
        if (lowered.contains(QStringView(marker)))
            return BrowserError::PageChange::redrawn;
    }
    return BrowserError::PageChange::none;
}

struct RoleName {
    const char16_t* axRole;
    const char16_t* name;
};

// Mapping a role to textbox has an effect beyond the name: parse() then offers it for clicking and
// typing. A new row needs a larger array size, as surplus initialisers do not compile.
constexpr std::array<RoleName, 15> roleNames{ {
    { u"AXButton", u"button" },
    { u"AXPopUpButton", u"button" },
    { u"AXMenuButton", u"button" },
    { u"AXLink", u"link" },
    { u"AXTextArea", u"textbox" },
    { u"AXTextField", u"textbox" },
    { u"AXSearchField", u"textbox" },
    { u"AXComboBox", u"textbox" },
    { u"AXCheckBox", u"checkbox" },
    { u"AXRadioButton", u"radio" },
    { u"AXMenuItem", u"menuitem" },
    { u"AXHeading", u"heading" },
    { u"AXStaticText", u"statictext" },
    { u"AXGroup", u"generic" },
    { u"AXGenericElement", u"generic" },
} };

} // namespace

// Starts nothing; that is left to start(). m_label is built from m_app, since app has been moved
// from by then, so m_app must be declared before it in the class.
AXBrowserSession::AXBrowserSession(DriverClient& driver, QString app, std::shared_ptr<BrowserTabs> tabs,
    QClipboard* clipboard, std::shared_ptr<Sleeper> sleeper, const Clock& clock)
    : m_driver(driver)
    , m_app(std::move(app))
    , m_label(m_app + QStringLiteral(" \u00B7 your profile"))
    , m_session(makeSessionID(QStringLiteral("cv-ax-"), clock.now()))
    , m_tabs(std::move(tabs))
    , m_clipboard(clipboard)
    , m_sleeper(std::move(sleeper))
{
}

QString AXBrowserSession::refusedByTabs(const BrowserTabsError& error) const
{
    return BrowserTexts::tabsRefused(m_app, error.reason(), error.cause());
}

QCoro::Task<void> AXBrowserSession::ensureOurTabIsActive()
{
    std::optional<qint64> active;
    std::optional<QString> refusal;
    try {
        active = co_await m_tabs->activeTab(m_app, tabRef());
    } catch (const BrowserTabsError& error) {
        refusal = refusedByTabs(error);
    }
    if (refusal)
        throw BrowserError::refused(*refusal);
    // Any tab other than the one start() opened ends the action here, before a step is sent to the
    // page.
    if (active != m_asTab) {
        throw BrowserError::refused(
            QStringLiteral("You switched tabs in %1, so Corvane stopped. It only works in its own "
                           "tab. Press Send again when you're done.")
                .arg(m_app));
    }
}

// Connects to the driver, opens a tab of its own and picks the window to work in. A second call
// returns at once. m_started is set at the very end, so a start that failed halfway is run again
// from the top by the next open().
QCoro::Task<void> AXBrowserSession::start()
{
    if (m_started)
        co_return;
    co_await m_driver.start();
    co_await m_driver.call(QStringLiteral("start_session"), oneArgument(QStringLiteral("session"), m_session), 60);

    const ToolResult windows
        = co_await m_driver.call(QStringLiteral("list_windows"), oneArgument(QStringLiteral("app"), m_app), 60);
    const JSON::Array& appWindows = windows.structured[u"windows"].elements();
    // The first listed window gives the process for now; a binding from the tab layer replaces it
    // below. Without a process the start stops before a tab is opened.
    const std::optional<qint64> pid = appWindows.empty() ? std::nullopt : appWindows.front()[u"pid"].integer();
    if (!pid)
        throw BrowserError::notFound(m_app + QStringLiteral(" isn't open. Open it, then try again."));
    m_pid = *pid;

    std::optional<TabAddress> tab;
    std::optional<QString> refusal;
    try {
        tab = co_await m_tabs->openTab(m_app);
    } catch (const BrowserTabsError& error) {
        refusal = refusedByTabs(error);
    }
    if (refusal)
        throw BrowserError::refused(*refusal);
    if (!tab)
        throw BrowserError::notFound(QStringLiteral("Couldn't open a tab in %1.").arg(m_app));
    m_asWindow = tab->window;
    m_asTab = tab->tab;
    // Where the tab layer knows the browser and window that hold the tab, those are the session's:
    // another browser of the same name (Corvane's own profile, say) may be listed first.
    m_binding = tab->binding;
    // Must come before the second list_windows call, which asks for this process's windows.
    if (m_binding)
        m_pid = m_binding->pid;

    co_await m_sleeper->sleep(600ms);
    const ToolResult listed
        = co_await m_driver.call(QStringLiteral("list_windows"), oneArgument(QStringLiteral("pid"), m_pid), 60);
    // Points into listed, which therefore has to live until the window's id has been read.
    const JSON* chosen = nullptr;
    qint64 chosenZ = 0;
    for (const JSON& window : listed.structured[u"windows"].elements()) {
        if (!nonEmptyObject(window))
            continue;
        if (m_binding && window[u"window_id"].integer() != m_binding->window)
            continue;
        const JSON& bounds = window[u"bounds"];
        const auto height = bounds[u"h"].integer() ? bounds[u"h"].integer() : bounds[u"height"].integer();
        // A missing layer or on-screen flag rules the window out, since an empty optional equals
        // neither 0 nor true. A missing height counts as 0 and fails the test too.
        const bool candidate = window[u"layer"].integer() == 0 && window[u"is_on_screen"].boolean() == true
            && height.value_or(0) > 300
            && !window[u"title"].string().value_or(QString()).toLower().contains(u"remote debugging");
        if (!candidate)
            continue;
        // The highest z_index wins and a tie keeps the earlier window: of 3, 7 and 7 the first 7
        // is chosen. A missing value counts as -1, yet such a window is still taken if it is the
        // first candidate.
        const qint64 z = window[u"z_index"].integer().value_or(-1);
        if (!chosen || z > chosenZ) {
            chosen = &window;
            chosenZ = z;
        }
    }
    const auto windowID = chosen ? (*chosen)[u"window_id"].integer() : std::nullopt;
    if (!windowID)
        throw BrowserError::notFound(QStringLiteral("Couldn't find the %1 window.").arg(m_app));
    m_windowID = *windowID;
    m_started = true;
}

QCoro::Task<void> AXBrowserSession::open(QUrl url)
{
    const QString host = url.host();
    // Kept for type(), which asks by host whether the text must be pasted plain.
    m_host = host.isEmpty() ? std::nullopt : std::optional<QString>(host);
    co_await start();
    co_await ensureOurTabIsActive();
    // Any double quote still in the encoded address becomes %22, so the tab layer gets an address
    // without one.
    const QString address = url.toString(QUrl::FullyEncoded).replace(QLatin1Char('"'), QStringLiteral("%22"));
    std::optional<QString> refusal;
    try {
        co_await m_tabs->setURL(m_app, tabRef(), address);
    } catch (const BrowserTabsError& error) {
        refusal = refusedByTabs(error);
    }
    if (refusal)
        throw BrowserError::refused(*refusal);
    // Waits at most 30 times 500 ms, 15 seconds of pauses, plus the time the polls take. A page
    // still loading after that is no error; the work goes on with what is there.
    for (int poll = 0; poll < 30; ++poll) {
        co_await m_sleeper->sleep(500ms);
        bool loading = true;
        try {
            loading = co_await m_tabs->isLoading(m_app, tabRef());
        } catch (const BrowserTabsError&) {
            // A poll that fails counts as a tab still loading.
        }
        if (!loading)
            break;
    }
    co_await m_sleeper->sleep(1200ms);
}

// Does nothing unless the session is started. The two steps catch their errors separately, so the
// driver's session is ended even when the tab could not be closed. Clearing m_started lets a later
// open() begin again with a new tab.
QCoro::Task<void> AXBrowserSession::close()
{
    if (!m_started)
        co_return;
    try {
        co_await m_tabs->closeTab(m_app, tabRef());
    } catch (...) {
        // The tab may already be gone; closing is best effort.
    }
    try {
        co_await m_driver.call(QStringLiteral("end_session"), oneArgument(QStringLiteral("session"), m_session), 60);
    } catch (...) {
        // Ending the driver's session is a courtesy; the session is closed either way.
    }
    m_started = false;
}

// Reads the page and, as a side effect, replaces the frames used for clicks by position. Sighting
// an element therefore needs a token from the latest snapshot.
QCoro::Task<PageSnapshot> AXBrowserSession::snapshot()
{
    co_await ensureOurTabIsActive();
    const ToolResult tree
        = co_await windowCall(QStringLiteral("get_window_state"), treeArguments(m_pid, m_windowID, m_session), 30);
    if (tree.isError)
        throw BrowserError::refused(QStringLiteral("Reading the page: ") + firstCharacters(tree.text, 300));
    QString address;
    try {
        address = co_await m_tabs->url(m_app, tabRef());
    } catch (...) {
        // The address is not essential: when it can't be read, the page is returned with an empty
        // one.
        address.clear();
    }
    QHash<QString, QRectF> frames;
    for (const JSON& element : tree.structured[u"elements"].elements()) {
        const auto token = element[u"element_token"].string();
        const JSON& frame = element[u"frame"];
        const auto x = frame[u"x"].number(), y = frame[u"y"].number(), w = frame[u"w"].number(),
                   h = frame[u"h"].number();
        // An element with an incomplete frame is left out, so frameOf() finds nothing and
        // sighting() reports it as unseen.
        if (token && x && y && w && h)
            frames.insert(*token, QRectF(*x, *y, *w, *h));
    }
    m_frames = std::move(frames);
    co_return parse(tree.structured, address);
}

// Looks the role up in the table first. Others lose their AX prefix and are lowered, so AXSlider
// gives "slider"; a role without the prefix is returned unchanged.
QString AXBrowserSession::role(const QString& axRole)
{
    for (const RoleName& entry : roleNames) {
        if (axRole == QStringView(entry.axRole))
            return QString::fromUtf16(entry.name);
    }
    if (axRole.startsWith(u"AX"))
        return axRole.mid(2).toLower();
    return axRole;
}

// Builds the page in two passes over the flat element list: the first notes which indexes lie in a
// web area, the second collects texts and usable elements from those. Text that the driver reports
// as observations is added last.
PageSnapshot AXBrowserSession::parse(const JSON& tree, const QString& url)
{
    PageSnapshot page;
    page.url = url;
    const JSON::Array& elements = tree[u"elements"].elements();

    // The page is what lies below the browser's web area; the rest is the browser's own chrome.
    QSet<qint64> inPage;
    bool inside = false;
    qint64 webAreaDepth = 0;
    for (const JSON& element : elements) {
        const bool object = nonEmptyObject(element);
        const qint64 depth = object ? element[u"depth"].integer().value_or(0) : 0;
        // The list is in tree order, so depth alone tells where the web area ends. After a web
        // area at depth 4, elements at depths 5 and 7 belong to it, and the next one at depth 4 or
        // less closes it. A web area nested inside is ordinary content and doesn't change the
        // title.
        if (inside && depth > webAreaDepth) {
            // Elements without an index are noted as -1. The second pass skips them, but
            // observations without a parent index, also read as -1, then count as part of the
            // page.
            inPage.insert(object ? element[u"element_index"].integer().value_or(-1) : -1);
            continue;
        }
        inside = false;
        webAreaDepth = 0;
        // The element that closed one web area may itself open the next; with several, the title
        // is that of the last.
        if (object && element[u"role"].string() == u"AXWebArea") {
            page.title = element[u"label"].string().value_or(QString());
            inside = true;
            webAreaDepth = depth;
        }
    }

    QStringList lines;
    for (const JSON& element : elements) {
        if (!nonEmptyObject(element))
            continue;
        const auto index = element[u"element_index"].integer();
        const auto token = element[u"element_token"].string();
        if (!index || !inPage.contains(*index) || !token)
            continue;
        const QString axRole = element[u"role"].string().value_or(QString());
        const auto label = element[u"label"].string();
        // title is used when label is absent; a label that is present but empty still counts as
        // the name.
        const std::optional<QString> name = label ? label : element[u"title"].string();
        const std::optional<QString> value = element[u"value"].string();
        if (name && !name->isEmpty())
            lines << *name;
        if (value && !value->isEmpty())
            lines << *value;
        const QString webRole = role(axRole);
        QStringList axActions;
        for (const JSON& action : element[u"actions"].elements()) {
            if (const auto word = action.string())
                axActions << *word;
        }
        QStringList actions;
        // A textbox can be clicked even if the tree lists no press action for it, as typing starts
        // with a click.
        if (axActions.contains(QStringLiteral("AXPress")) || webRole == u"textbox")
            actions << QStringLiteral("click");
        if (webRole == u"textbox")
            actions << QStringLiteral("type");
        // Elements that offer no action have given their text above but get no ref, so they can't
        // be clicked.
        if (actions.isEmpty())
            continue;
        // Only an explicit false disables; an element that doesn't say counts as enabled.
        const bool disabled = element[u"enabled"].boolean() == false;
        page.refs << PageRef{ *token, webRole, name, value, actions, disabled, axRole == u"AXTextArea" };
    }

    for (const JSON& observation : tree[u"observations"].elements()) {
        const qint64 parent = observation.objectValue() ? observation[u"parent_index"].integer().value_or(-1) : -1;
        if (!observation.objectValue() || !inPage.contains(parent))
            continue;
        for (const char16_t* key : { u"label", u"value" }) {
            const QString text = observation[key].string().value_or(QString());
            if (!text.isEmpty())
                lines << text;
        }
    }
    // Lowered as a whole, so searches in the page text must use lower case. The title and the
    // names in refs keep their case.
    page.text = lines.join(QLatin1Char('\n')).toLower();
    return page;
}

// Sends a window call, tied to the session's tab when a binding is known. Two tab errors become
// messages for the user and are thrown; any other error comes back in the result, and the caller
// has to look at isError or at what is missing.
QCoro::Task<ToolResult> AXBrowserSession::windowCall(QString tool, JSON arguments, double timeout)
{
    if (m_binding)
        arguments.insert(QStringLiteral("tab_id"), m_binding->tab);
    const ToolResult result = co_await m_driver.call(tool, std::move(arguments), timeout);
    if (result.isError && m_binding) {
        const auto code = result.structured[u"error"][u"code"].string();
        if (code == u"wrong_window")
            throw BrowserError::refused(BrowserTexts::tabLeftItsWindow(m_app));
        if (code == u"no_such_tab")
            throw BrowserError::refused(BrowserTexts::tabGone(m_app));
    }
    co_return result;
}

QCoro::Task<void> AXBrowserSession::steps(JSON list, QString doing)
{
    JSON arguments = windowArguments(m_pid, m_windowID, m_session);
    arguments.insert(QStringLiteral("steps"), std::move(list));
    const ToolResult result = co_await windowCall(QStringLiteral("run_steps"), std::move(arguments), 60);
    // An answer without ok counts as success unless the call itself is an error; only an explicit
    // false marks a failed step.
    const bool failed
        = result.isError || (result.structured.member(u"ok") && result.structured[u"ok"].boolean() == false);
    if (failed) {
        const QString answer = firstCharacters(result.text, 300);
        // The change is looked for in the driver's answer, already cut to 300 characters, and not
        // in doing, which may hold the element's name. retryingIfRedrawn() decides by it whether
        // to try again.
        throw BrowserError::refused(doing + QStringLiteral(": ") + answer, pageChangeIn(answer));
    }
}

QCoro::Task<JSON> AXBrowserSession::windowGeometry()
{
    const ToolResult state
        = co_await windowCall(QStringLiteral("get_window_state"), noTreeArguments(m_pid, m_windowID, m_session), 30);
    // An answer that is no object becomes an empty one, so the text can still be added for use in
    // error messages. Errors aren't checked here: they show as missing bounds or width.
    JSON out = state.structured.objectValue() ? state.structured : JSON(JSON::Object{});
    out.insert(QStringLiteral("__text"), state.text);
    co_return out;
}

QCoro::Task<void> AXBrowserSession::click(PageRef ref)
{
    co_await ensureOurTabIsActive();
    // The lambda is no coroutine itself. It may hand back the task because steps() takes its
    // arguments by value and keeps nothing of target.
    co_await retryingIfRedrawn(ref, [this](PageRef target) {
        return steps(list(clickToken(target.ref)), QStringLiteral("Clicking ") + target.nameOrRole());
    });
}

// Runs the action and, if the page changed under it, tries again on a fresh reading up to six
// times. When an attempt fails, it clicks the element by position if that is in view, else scrolls
// towards it. Such a click replaces the action, so m_pixelClicked tells type() that its paste was
// not sent. If the element is gone or the attempts run out, the first error is thrown, not the
// latest.
QCoro::Task<void> AXBrowserSession::retryingIfRedrawn(PageRef ref, Action action)
{
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the retries need it.
    std::exception_ptr first;
    BrowserError::PageChange change = BrowserError::PageChange::none;
    try {
        co_await action(ref);
    } catch (const BrowserError& error) {
        first = std::current_exception();
        change = error.pageChange();
    }
    if (!first)
        co_return;
    // Any other failure is final: repeating the action could not be justified by a changed page.
    if (change == BrowserError::PageChange::none)
        std::rethrow_exception(first);
    if (change == BrowserError::PageChange::sheetBlocks) {
        try {
            co_await steps(list(escape()), QStringLiteral("Closing a pop-up"));
        } catch (...) {
            // The click that follows tells whether the pop-up is still in the way.
        }
    }
    for (int attempt = 0; attempt < 6; ++attempt) {
        co_await m_sleeper->sleep(600ms);
        // Also checks the active tab again; if the user has switched, that refusal leaves the loop
        // at once.
        const PageSnapshot page = co_await snapshot();
        const auto found = findAgain(page, ref, true);
        if (!found)
            std::rethrow_exception(first);
        bool done = true;
        try {
            co_await action(*found);
        } catch (...) {
            done = false;
        }
        if (done)
            co_return;

        const JSON state = co_await windowGeometry();
        const Geometry g = geometryOf(state);
        const QString text = state[u"__text"].string().value_or(QString());
        // The bounds and the width are both required from here on, as sighting() and
        // scrollTowards() read them unchecked.
        if (!g.hasBounds())
            throw BrowserError::refused(
                QStringLiteral("Couldn't see where the window is (%1)").arg(firstCharacters(text, 200)));
        if (!g.screenshotWidth) {
            const QString why = state[u"degraded_reason"].string().value_or(firstCharacters(text, 200));
            throw BrowserError::refused(QStringLiteral("Couldn't take a picture of the window (%1)").arg(why));
        }
        const Sighting seen = sighting(frameOf(found->ref), g, true);
        if (seen.where == Sighting::Where::inside) {
            co_await steps(list(clickAt(seen.x, seen.y)), QStringLiteral("Clicking ") + found->nameOrRole());
            m_pixelClicked = found->ref;
            co_return;
        }
        try {
            // Scrolls up only for an element known to be above; one below or unseen is looked for
            // downwards.
            co_await steps(list(scrollTowards(g, seen.where == Sighting::Where::above, 5)), scrollingToTheBox());
        } catch (...) {
            // The next attempt reads the page again wherever the scroll left it.
        }
    }
    std::rethrow_exception(first);
}

// Brings the box into view and clicks it by position. False means it was not found, the window
// could not be measured, or five looks were not enough; a click that fails throws. type() treats
// both outcomes alike and falls back to the token.
QCoro::Task<bool> AXBrowserSession::clickWhereSeen(PageRef ref)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const PageSnapshot page = co_await snapshot();
        const auto found = findAgain(page, ref, false);
        if (!found)
            co_return false;
        const Geometry g = geometryOf(co_await windowGeometry());
        if (!g.hasBounds() || !g.screenshotWidth)
            co_return false;
        // Stricter than the retries above: a box exactly on the band's edge is scrolled once more
        // rather than clicked.
        const Sighting seen = sighting(frameOf(found->ref), g, false);
        if (seen.where == Sighting::Where::inside) {
            co_await steps(list(clickAt(seen.x, seen.y)),
                QStringLiteral("Clicking ") + found->name.value_or(QStringLiteral("the box")));
            co_await m_sleeper->sleep(300ms);
            co_return true;
        }
        try {
            // Goes down whatever the sighting says; a box above the band is left to type()'s
            // fallback.
            co_await steps(list(scrollTowards(g, false, 4)), scrollingToTheBox());
        } catch (...) {
            // Looked at again on the next attempt.
        }
        co_await m_sleeper->sleep(700ms);
    }
    co_return false;
}

std::optional<QRectF> AXBrowserSession::frameOf(const QString& token) const
{
    const auto frame = m_frames.constFind(token);
    return frame == m_frames.constEnd() ? std::nullopt : std::optional(*frame);
}

// Puts the text on the clipboard, clicks the box, pastes, and restores the clipboard. The click by
// position is tried first; failing that, click and paste go by token through retryingIfRedrawn().
QCoro::Task<void> AXBrowserSession::type(PageRef ref, QString text)
{
    co_await ensureOurTabIsActive();
    const bool plain = RichPaste::plainOnly(m_host);
    const std::optional<QString> saved = RichPaste::put(text, !plain, m_clipboard);
    // A mark left by an earlier click() would otherwise cause a second paste below.
    m_pixelClicked.reset();
    std::exception_ptr failed;
    try {
        bool clicked = false;
        try {
            clicked = co_await clickWhereSeen(ref);
        } catch (...) {
            clicked = false;
        }
        if (clicked) {
            co_await steps(list(paste()), typingTheReply());
        } else {
            co_await retryingIfRedrawn(ref, [this](PageRef target) {
                // Both steps go in one list, so a retry repeats the click together with the paste.
                return steps(list(clickTokenForTyping(target.ref), paste()), typingTheReply());
            });
            // A click by position does not paste; the paste is sent on its own.
            if (m_pixelClicked)
                co_await steps(list(paste()), typingTheReply());
        }
        // Gives the browser time to take the text before the clipboard is changed back.
        co_await m_sleeper->sleep(400ms);
    } catch (...) {
        // Held back until the clipboard is restored, then thrown again.
        failed = std::current_exception();
    }
    // The user's own clipboard text comes back whatever happened.
    RichPaste::restore(saved, m_clipboard);
    if (failed)
        std::rethrow_exception(failed);
}

QCoro::Task<void> AXBrowserSession::scrollDown()
{
    co_await ensureOurTabIsActive();
    co_await steps(list(scrollPage()), QStringLiteral("Scrolling"));
}

QCoro::Task<QByteArray> AXBrowserSession::screenshot()
{
    co_await ensureOurTabIsActive();
    // The picture shows the user's page: it goes to this user's private runtime folder, not /tmp.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/cv-proof-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".png");
    JSON arguments = noTreeArguments(m_pid, m_windowID, m_session);
    arguments.insert(QStringLiteral("screenshot_out_file"), path);
    // The result's error flag is not looked at here; a picture that was not written shows when the
    // file can't be opened.
    co_await windowCall(QStringLiteral("get_window_state"), std::move(arguments), 30);
    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = readable ? file.readAll() : QByteArray();
    file.close();
    // Removed before the check, so the picture doesn't stay on disk whether or not it could be
    // read.
    QFile::remove(path);
    if (!readable)
        throw BrowserError::notFound(QStringLiteral("Couldn't take the proof screenshot."));
    co_return bytes;
}

} // namespace corvane
