#include "Driver.h"

#include "PageReader.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace corvane::cua {

namespace {

QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QString stringArg(const JSON& args, QStringView key)
{
    return args[key].string().value_or(QString());
}

QJsonObject rectJson(double x, double y, double w, double h)
{
    return QJsonObject{ { QStringLiteral("x"), x }, { QStringLiteral("y"), y }, { QStringLiteral("w"), w },
        { QStringLiteral("h"), h } };
}

// Makes each missing folder of `path` below `base` private to the user.
bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The process of another browser that has the profile open, from the lock link the browser keeps
// in it ("host-pid"); 0 when nobody does.
qint64 profileHolder(const QString& dir)
{
    const QString target = QFileInfo(dir + QStringLiteral("/SingletonLock")).symLinkTarget();
    const QString link = target.isEmpty() ? QFile::symLinkTarget(dir + QStringLiteral("/SingletonLock")) : target;
    const QString text = QFileInfo(link).fileName();
    bool isNumber = false;
    const qint64 pid = text.section(QLatin1Char('-'), -1).toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return 0;
    // A stale lock can name a pid that now belongs to something else.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(QFile::encodeName(dir)))
        return 0;
    return pid;
}

} // namespace

ToolAnswer ok(QJsonObject structured, QString text)
{
    structured.insert(QStringLiteral("status"), QStringLiteral("ok"));
    return ToolAnswer{ structured, std::move(text), {}, false };
}

Page* Driver::PageAt::live() const
{
    Page* current = browser->page(target);
    if (!current)
        throw Refusal(QStringLiteral("stale_window"), QStringLiteral("The tab went away."));
    return current;
}

bool validProfileName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9 ._-]{1,64}$"));
    return allowed.match(name).hasMatch() && name != QStringLiteral(".") && name != QStringLiteral("..");
}

QJsonObject ToolAnswer::toMcpResult() const
{
    QJsonArray content;
    content.append(QJsonObject{ { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } });
    for (const QByteArray& png : pngs)
        content.append(QJsonObject{ { QStringLiteral("type"), QStringLiteral("image") },
            { QStringLiteral("data"), QString::fromLatin1(png.toBase64()) },
            { QStringLiteral("mimeType"), QStringLiteral("image/png") } });
    return QJsonObject{ { QStringLiteral("content"), content }, { QStringLiteral("structuredContent"), structured },
        { QStringLiteral("isError"), isError } };
}

DriverOptions DriverOptions::fromEnvironment(bool allowExistingProfile)
{
    DriverOptions options;
    options.headless = qEnvironmentVariable("CUA_DRIVER_HEADLESS") == QStringLiteral("1");
    options.allowExistingProfile = allowExistingProfile;
    bool portOK = false;
    const int port = qEnvironmentVariableIntValue("CUA_DRIVER_BROWSER_PORT", &portOK);
    if (portOK && port > 0 && port < 65536)
        options.userBrowserPort = port;
    options.profilesDir = qEnvironmentVariable("CUA_DRIVER_PROFILES_DIR");
    if (options.profilesDir.isEmpty())
        options.profilesDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Corvane/CuaDriver/BrowserProfiles");
    options.hostBundleID = qEnvironmentVariable("CUA_DRIVER_HOST_BUNDLE_ID");
    return options;
}

Driver::Driver(DriverOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

Driver::~Driver()
{
    qDeleteAll(m_browsers);
    qDeleteAll(m_ended);
}

QCoro::Task<void> Driver::shutdown()
{
    const QList<QPointer<Browser>> browsers(m_browsers.cbegin(), m_browsers.cend());
    for (const QPointer<Browser>& browser : browsers)
        if (browser)
            co_await browser->close(5000);
}

QJsonArray Driver::toolList()
{
    struct Tool {
        const char* name;
        const char* description;
        QStringList required;
    };
    const Tool tools[] = {
        { "start_session", "Open a driver session under the given id.", { QStringLiteral("session") } },
        { "end_session", "End a driver session. Closes no window.", { QStringLiteral("session") } },
        { "browser_prepare",
            "Make a browser run a named isolated profile (profile.mode \"isolated_named\"), launching it when "
            "allow_launch is true; answers prepared_pid. With pid and window_id, brings that window forward.",
            {} },
        { "list_windows", "List the browser windows the driver can drive (optionally of one pid or app).", {} },
        { "get_browser_state",
            "With pid and window_id: whether the window may be driven, its target and tabs. With target_id/tab_id: the "
            "page as a semantic_v2 snapshot (refs, outline, content_refs, page), with a screenshot when "
            "include_screenshot is true.",
            {} },
        { "browser_navigate", "Load a URL (http or https) in the addressed page and wait for it.",
            { QStringLiteral("url") } },
        { "browser_click", "Click the element with the given ref of the addressed page.", { QStringLiteral("ref") } },
        { "browser_type", "Type text into the element with the given ref (replace: true clears it first).",
            { QStringLiteral("ref"), QStringLiteral("text") } },
        { "get_window_state",
            "The window's geometry, its element tree (tree_format \"elements\") and optionally a screenshot, returned "
            "or saved to screenshot_out_file.",
            { QStringLiteral("pid"), QStringLiteral("window_id") } },
        { "run_steps",
            "Run input steps in a window: click (element_token or x/y in screenshot pixels), hotkey, press_key, "
            "scroll, type_text, wait.",
            { QStringLiteral("pid"), QStringLiteral("window_id"), QStringLiteral("steps") } },
        { "hotkey", "Press a key combination in a window, e.g. [\"cmd\",\"v\"] (cmd means Ctrl).",
            { QStringLiteral("keys") } },
        { "press_key", "Press one key in a window (return, escape, tab, arrows...).", { QStringLiteral("key") } },
        { "type_text", "Type text into the focused field or the address bar of a window.", { QStringLiteral("text") } },
        { "launch_app", "Bring up a browser the driver can reach, by app name.", {} },
        { "bring_to_front", "Bring a window's front tab forward.", {} },
        { "clipboard_write", "Put text on the clipboard the next cmd+v pastes.", { QStringLiteral("text") } },
        { "zoom", "A closer screenshot of a region of a window (x, y, width, height in screenshot pixels).",
            { QStringLiteral("pid"), QStringLiteral("window_id") } },
        { "check_permissions", "Report what the driver may do on this machine.", {} },
        { "browser_tab_open",
            "Open a new tab of the user's everyday browser (running with remote debugging on a loopback port) in its "
            "front window, or in a new window with new_window true; answers pid, window_id and tab_id.",
            {} },
        { "browser_tab_state",
            "Whether a tab (tab_id) is still the active one of its window, with its address and loading state; with "
            "window_id instead, the same for the window's tab in front.",
            {} },
        { "browser_tab_close", "Close one tab.", { QStringLiteral("tab_id") } },
    };
    QJsonArray list;
    for (const Tool& tool : tools) {
        QJsonArray required;
        for (const QString& key : tool.required)
            required.append(key);
        list.append(QJsonObject{ { QStringLiteral("name"), QString::fromLatin1(tool.name) },
            { QStringLiteral("description"), QString::fromUtf8(tool.description) },
            { QStringLiteral("inputSchema"),
                QJsonObject{ { QStringLiteral("type"), QStringLiteral("object") },
                    { QStringLiteral("required"), required }, { QStringLiteral("additionalProperties"), true } } } });
    }
    return list;
}

const QHash<QString, Driver::Handler>& Driver::handlers()
{
    static const QHash<QString, Handler> table{ { QStringLiteral("start_session"), &Driver::startSession },
        { QStringLiteral("end_session"), &Driver::endSession },
        { QStringLiteral("browser_prepare"), &Driver::browserPrepare },
        { QStringLiteral("list_windows"), &Driver::listWindows },
        { QStringLiteral("get_browser_state"), &Driver::getBrowserState },
        { QStringLiteral("browser_navigate"), &Driver::browserNavigate },
        { QStringLiteral("browser_click"), &Driver::browserClick },
        { QStringLiteral("browser_type"), &Driver::browserType },
        { QStringLiteral("get_window_state"), &Driver::getWindowState },
        { QStringLiteral("run_steps"), &Driver::runSteps }, { QStringLiteral("hotkey"), &Driver::hotkey },
        { QStringLiteral("press_key"), &Driver::pressKey }, { QStringLiteral("type_text"), &Driver::typeText },
        { QStringLiteral("launch_app"), &Driver::launchApp },
        { QStringLiteral("bring_to_front"), &Driver::bringToFront },
        { QStringLiteral("clipboard_write"), &Driver::clipboardWrite }, { QStringLiteral("zoom"), &Driver::zoom },
        { QStringLiteral("check_permissions"), &Driver::checkPermissions },
        { QStringLiteral("browser_tab_open"), &Driver::tabOpen },
        { QStringLiteral("browser_tab_state"), &Driver::tabState },
        { QStringLiteral("browser_tab_close"), &Driver::tabClose } };
    return table;
}

QCoro::Task<ToolAnswer> Driver::callTool(QString name, JSON arguments)
{
    const auto handler = handlers().value(name);
    QString code;
    QString hint;
    if (!handler) {
        code = QStringLiteral("unknown_tool");
        hint = QStringLiteral("There is no tool named ") + name + QLatin1Char('.');
    } else {
        try {
            if (!arguments.objectValue())
                arguments = JSON(JSON::Object{});
            co_return co_await (this->*handler)(arguments);
        } catch (const Refusal& refusal) {
            code = refusal.code();
            hint = refusal.errorDescription();
        } catch (const Error& error) {
            code = QStringLiteral("browser_error");
            hint = error.errorDescription();
        }
    }
    QJsonObject structured{ { QStringLiteral("status"), QStringLiteral("refused") },
        { QStringLiteral("effect"), QStringLiteral("refused") },
        { QStringLiteral("error"), QJsonObject{ { QStringLiteral("code"), code }, { QStringLiteral("hint"), hint } } },
        { QStringLiteral("message"), hint } };
    if (name == QStringLiteral("run_steps") || name == QStringLiteral("hotkey") || name == QStringLiteral("press_key"))
        structured.insert(QStringLiteral("ok"), false);
    co_return ToolAnswer{ structured, hint, {}, true };
}

// MARK: sessions

QCoro::Task<ToolAnswer> Driver::startSession(const JSON& args)
{
    const QString session = stringArg(args, QStringLiteral("session"));
    if (session.isEmpty())
        throw Refusal(QStringLiteral("bad_arguments"), QStringLiteral("start_session needs a session id."));
    m_sessions.insert(session);
    co_return ok(
        { { QStringLiteral("session"), session } }, QStringLiteral("Session ") + session + QStringLiteral(" started."));
}

QCoro::Task<ToolAnswer> Driver::endSession(const JSON& args)
{
    const QString session = stringArg(args, QStringLiteral("session"));
    const bool ended = m_sessions.remove(session);
    co_return ok({ { QStringLiteral("session"), session }, { QStringLiteral("ended"), ended } },
        ended ? QStringLiteral("Session ended.") : QStringLiteral("No such session; nothing to end."));
}

void Driver::checkSession(const JSON& args) const
{
    const auto session = args[QStringLiteral("session")].string();
    if (session && !m_sessions.contains(*session))
        throw Refusal(QStringLiteral("unknown_session"),
            QStringLiteral("The session ") + *session + QStringLiteral(" isn't open; call start_session first."));
}

// MARK: browsers

QCoro::Task<void> Driver::attachUserBrowser()
{
    if (!m_options.allowExistingProfile || (m_userBrowser && m_userBrowser->isAlive()))
        co_return;
    try {
        Browser* browser = co_await Browser::attach(m_options.userBrowserPort, this);
        m_userBrowser = browser;
        m_browsers.append(browser);
        connect(browser, &Browser::gone, this, [this, browser] {
            m_browsers.removeAll(browser);
            if (m_userBrowser == browser)
                m_userBrowser = nullptr;
            // Kept until the driver ends: a tool or the shutdown may still be waiting on it.
            m_ended.append(browser);
        });
    } catch (const Error&) {
        // No everyday browser with remote debugging on: only the isolated profiles are listed.
    }
}

QCoro::Task<QList<Browser*>> Driver::browsers()
{
    co_await attachUserBrowser();
    QList<Browser*> alive;
    for (Browser* browser : std::as_const(m_browsers))
        if (browser->isAlive())
            alive.append(browser);
    co_return alive;
}

Browser* Driver::browserForPid(qint64 pid) const
{
    for (Browser* browser : m_browsers)
        if (browser->pid() == pid && browser->isAlive())
            return browser;
    return nullptr;
}

QCoro::Task<ToolAnswer> Driver::browserPrepare(const JSON& args)
{
    const JSON& profile = args[QStringLiteral("profile")];
    if (!profile.objectValue()) {
        // A next call asked for by get_browser_state: bring the window forward.
        PageAt at = co_await pageOfWindow(args);
        co_await at.browser->activate(at.live());
        co_return ok(
            { { QStringLiteral("effect"), QStringLiteral("prepared") } }, QStringLiteral("Window brought forward."));
    }
    const QString mode = stringArg(profile, QStringLiteral("mode"));
    const QString name = stringArg(profile, QStringLiteral("name"));
    if (mode != QStringLiteral("isolated_named"))
        throw Refusal(QStringLiteral("unsupported_profile_mode"),
            QStringLiteral("Only the profile mode isolated_named is supported."));
    if (!validProfileName(name))
        throw Refusal(QStringLiteral("bad_profile_name"),
            QStringLiteral("A profile name is 1 to 64 letters, digits, spaces, dots, dashes or underscores."));
    Browser* browser = nullptr;
    for (Browser* candidate : std::as_const(m_browsers))
        if (candidate->profileName() == name && candidate->isAlive())
            browser = candidate;
    const QString dir = m_options.profilesDir + QLatin1Char('/') + name;
    if (!browser) {
        if (!args[QStringLiteral("allow_launch")].boolean().value_or(false))
            throw Refusal(QStringLiteral("not_running"),
                QStringLiteral("No browser runs the profile ") + name
                    + QStringLiteral("; pass allow_launch true to start one."));
        if (const qint64 holder = profileHolder(dir))
            throw Refusal(QStringLiteral("profile_in_use"),
                QStringLiteral(
                    "The profile %1 is open in another browser window (pid %2). Close that window, then try again.")
                    .arg(name)
                    .arg(holder));
        if (!makePrivateFolder(m_options.profilesDir) || !makePrivateFolder(dir))
            throw Refusal(QStringLiteral("profile_folder"),
                QStringLiteral("Couldn't make the profile folder ") + dir + QLatin1Char('.'));
        browser = co_await Browser::launch(name, dir, m_options.headless, this);
        m_browsers.append(browser);
        connect(browser, &Browser::gone, this, [this, browser] {
            m_browsers.removeAll(browser);
            // Kept until the driver ends: a tool or the shutdown may still be waiting on it.
            m_ended.append(browser);
        });
    }
    if ((co_await browser->pages()).isEmpty())
        co_await [&] { return browser->newTab(0, {}); }();
    co_return ok(
        { { QStringLiteral("prepared_pid"), browser->pid() }, { QStringLiteral("app_name"), browser->appName() },
            { QStringLiteral("profile_dir"), dir }, { QStringLiteral("effect"), QStringLiteral("prepared") } },
        QStringLiteral("%1 runs the profile %2 (pid %3).").arg(browser->appName(), name).arg(browser->pid()));
}

QCoro::Task<ToolAnswer> Driver::listWindows(const JSON& args)
{
    const auto pid = args[QStringLiteral("pid")].integer();
    const auto app = args[QStringLiteral("app")].string();
    QJsonArray windows;
    QStringList lines;
    for (Browser* browser : co_await browsers()) {
        if ((pid && browser->pid() != *pid) || (app && browser->appName() != *app))
            continue;
        QMap<int, Page*> front;
        QHash<int, int> tabCount;
        for (Page* page : co_await browser->pages()) {
            if (page->windowId == 0)
                continue;
            tabCount[page->windowId] += 1;
            if (!front.value(page->windowId) || page->activatedAt > front.value(page->windowId)->activatedAt)
                front.insert(page->windowId, page);
        }
        struct Shown {
            QString title;
            qint64 zIndex;
        };
        QMap<int, Shown> shown;
        for (auto it = front.cbegin(); it != front.cend(); ++it)
            shown.insert(it.key(),
                { it.value()->title.isEmpty() ? it.value()->url : it.value()->title, it.value()->activatedAt });
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            QRect bounds;
            try {
                bounds = co_await browser->windowBounds(it.key());
            } catch (const Error&) {
                continue;
            }
            const QString title = it.value().title;
            windows.append(QJsonObject{ { QStringLiteral("app_name"), browser->appName() },
                { QStringLiteral("pid"), browser->pid() }, { QStringLiteral("window_id"), it.key() },
                { QStringLiteral("layer"), 0 }, { QStringLiteral("is_on_screen"), true },
                { QStringLiteral("title"), title }, { QStringLiteral("z_index"), it.value().zIndex },
                { QStringLiteral("tab_count"), tabCount.value(it.key()) },
                { QStringLiteral("bounds"), rectJson(bounds.x(), bounds.y(), bounds.width(), bounds.height()) } });
            lines.append(QStringLiteral("%1 pid %2 window %3: %4")
                             .arg(browser->appName())
                             .arg(browser->pid())
                             .arg(it.key())
                             .arg(title));
        }
    }
    co_return ok({ { QStringLiteral("windows"), windows } },
        lines.isEmpty() ? QStringLiteral("No browser windows.") : lines.join(QLatin1Char('\n')));
}

QCoro::Task<Driver::PageAt> Driver::pageOfWindow(const JSON& args)
{
    const auto pid = args[QStringLiteral("pid")].integer();
    const auto window = args[QStringLiteral("window_id")].integer();
    if (!pid || !window)
        throw Refusal(QStringLiteral("bad_arguments"),
            QStringLiteral("Name the window by pid and window_id (see list_windows)."));
    co_await browsers();
    Browser* browser = browserForPid(*pid);
    if (!browser)
        throw Refusal(
            QStringLiteral("no_such_window"), QStringLiteral("No browser the driver controls has pid %1.").arg(*pid));
    Page* page = co_await browser->activePage(int(*window));
    if (!page)
        throw Refusal(
            QStringLiteral("no_such_window"), QStringLiteral("Window %1 has no tab; it went away.").arg(*window));
    const QString targetId = page->targetId;
    const QString session = co_await browser->session(page);
    Page* still = browser->page(targetId);
    if (!still)
        throw Refusal(QStringLiteral("stale_window"), QStringLiteral("The tab went away while it was read."));
    co_return PageAt{ browser, still, session };
}

QCoro::Task<Driver::PageAt> Driver::pageByIds(const JSON& args)
{
    checkSession(args);
    QString id = stringArg(args, QStringLiteral("tab_id"));
    if (id.isEmpty())
        id = stringArg(args, QStringLiteral("target_id"));
    if (id.isEmpty())
        throw Refusal(QStringLiteral("not_bound"),
            QStringLiteral("No target_id or tab_id: bind a window with get_browser_state first."));
    for (Browser* browser : co_await browsers()) {
        co_await browser->pages();
        if (Page* page = browser->page(id)) {
            const QString session = co_await browser->session(page);
            if (Page* still = browser->page(id))
                co_return PageAt{ browser, still, session };
        }
    }
    throw Refusal(
        QStringLiteral("wrong_target"), QStringLiteral("The tab ") + id + QStringLiteral(" no longer exists."));
}

QCoro::Task<QJsonObject> Driver::pageInfo(PageAt at)
{
    // Let the page finish the frame it is on, so the accessibility tree read next is current
    // (a hidden tab draws no frames; it gets a short timer instead).
    co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"),
                  QStringLiteral("new Promise(r => { requestAnimationFrame(() => requestAnimationFrame(r)); "
                                 "setTimeout(r, 150); })") },
                { QStringLiteral("awaitPromise"), true } },
            at.session);
    }();
    const QJsonObject result = co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"), QStringLiteral("[location.href, document.title]") },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    const QJsonArray value = result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
    co_return QJsonObject{ { QStringLiteral("url"), value.at(0).toString() },
        { QStringLiteral("title"), value.at(1).toString() } };
}

QCoro::Task<QJsonObject> Driver::geometry(PageAt at)
{
    const QJsonObject result = co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"),
                  QStringLiteral(
                      "[screenX, screenY, outerWidth, outerHeight, innerWidth, innerHeight, devicePixelRatio]") },
                { QStringLiteral("returnByValue"), true } },
            at.session);
    }();
    const QJsonArray v = result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
    const double outerHeight = v.at(3).toDouble();
    const double innerWidth = v.at(4).toDouble();
    const double innerHeight = v.at(5).toDouble();
    const double scale = v.at(6).toDouble(1.0) > 0 ? v.at(6).toDouble(1.0) : 1.0;
    // The page's viewport is what we picture and click in, so it is "the window" here.
    const double chrome = outerHeight > innerHeight ? outerHeight - innerHeight : 0;
    co_return QJsonObject{ { QStringLiteral("window_bounds"),
                               rectJson(v.at(0).toDouble(), v.at(1).toDouble() + chrome, innerWidth, innerHeight) },
        { QStringLiteral("screenshot_width"), qRound(innerWidth * scale) },
        { QStringLiteral("screenshot_height"), qRound(innerHeight * scale) }, { QStringLiteral("scale"), scale } };
}

QCoro::Task<QByteArray> Driver::screenshot(PageAt at, const QJsonObject& clip)
{
    QJsonObject params{ { QStringLiteral("format"), QStringLiteral("png") } };
    if (!clip.isEmpty())
        params.insert(QStringLiteral("clip"), clip);
    const QJsonObject shot
        = co_await at.browser->cdp()->call(QStringLiteral("Page.captureScreenshot"), params, at.session);
    co_return QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
}

// MARK: page tools

QCoro::Task<ToolAnswer> Driver::getBrowserState(const JSON& args)
{
    if (stringArg(args, QStringLiteral("target_id")).isEmpty() && stringArg(args, QStringLiteral("tab_id")).isEmpty()
        && args[QStringLiteral("pid")].integer()) {
        checkSession(args);
        PageAt at = co_await pageOfWindow(args);
        const QString front = at.live()->targetId;
        const int window = at.live()->windowId;
        const QString url = at.live()->url;
        QJsonArray tabs;
        for (Page* page : co_await at.browser->pages())
            if (page->windowId == window)
                tabs.append(QJsonObject{ { QStringLiteral("tab_id"), page->targetId },
                    { QStringLiteral("active"), page->targetId == front }, { QStringLiteral("url"), page->url },
                    { QStringLiteral("title"), page->title } });
        co_return ok({ { QStringLiteral("mutation_allowed"), true }, { QStringLiteral("target_id"), front },
                         { QStringLiteral("tabs"), tabs }, { QStringLiteral("pid"), at.browser->pid() },
                         { QStringLiteral("window_id"), window } },
            QStringLiteral("Window %1 shows %2.").arg(window).arg(url));
    }
    PageAt at = co_await pageByIds(args);
    const QJsonObject info = co_await pageInfo(at);
    const QJsonObject tree = co_await
        [&] { return at.browser->cdp()->call(QStringLiteral("Accessibility.getFullAXTree"), {}, at.session); }();
    QJsonObject snapshot = PageReader::semantic(tree.value(QStringLiteral("nodes")).toArray(), *at.live(),
        info.value(QStringLiteral("url")).toString(), info.value(QStringLiteral("title")).toString());
    snapshot.insert(QStringLiteral("tab_id"), at.live()->targetId);
    ToolAnswer answer{ snapshot, snapshot.value(QStringLiteral("outline")).toString(), {}, false };
    if (args[QStringLiteral("include_screenshot")].boolean().value_or(false))
        answer.pngs.append(co_await screenshot(at));
    co_return answer;
}

QCoro::Task<void> Driver::navigate(PageAt at, const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()
        || !(url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")
            || text == QStringLiteral("about:blank")))
        throw Refusal(
            QStringLiteral("bad_url"), QStringLiteral("Only http and https addresses can be opened: ") + text);
    const int loadsBefore = at.browser->loadCount(at.session);
    const QJsonObject result = co_await [&] {
        return at.browser->cdp()->call(QStringLiteral("Page.navigate"),
            { { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) } }, at.session, 60000);
    }();
    const QString failure = result.value(QStringLiteral("errorText")).toString();
    if (!failure.isEmpty())
        throw Refusal(QStringLiteral("navigation_failed"), QStringLiteral("The page didn't load: ") + failure);
    at.live()->tokenOfNode.clear();
    at.live()->nodeOfToken.clear();
    for (int waited = 0; waited < 30000 && at.browser->loadCount(at.session) == loadsBefore; waited += 50)
        co_await sleepMs(50);
}

QCoro::Task<ToolAnswer> Driver::browserNavigate(const JSON& args)
{
    PageAt at = co_await pageByIds(args);
    co_await navigate(at, stringArg(args, QStringLiteral("url")));
    const QJsonObject info = co_await pageInfo(at);
    co_return ok({ { QStringLiteral("effect"), QStringLiteral("navigated") }, { QStringLiteral("page"), info } },
        QStringLiteral("Opened ") + info.value(QStringLiteral("url")).toString());
}

QCoro::Task<ToolAnswer> Driver::browserClick(const JSON& args)
{
    PageAt at = co_await pageByIds(args);
    const QString ref = stringArg(args, QStringLiteral("ref"));
    co_await clickToken(at, ref);
    co_return ok({ { QStringLiteral("effect"), QStringLiteral("clicked") }, { QStringLiteral("ref"), ref } },
        QStringLiteral("Clicked ") + ref);
}

QCoro::Task<ToolAnswer> Driver::browserType(const JSON& args)
{
    PageAt at = co_await pageByIds(args);
    const QString ref = stringArg(args, QStringLiteral("ref"));
    const QString value = co_await typeInto(
        at, ref, stringArg(args, QStringLiteral("text")), args[QStringLiteral("replace")].boolean().value_or(false));
    co_return ok({ { QStringLiteral("effect"), QStringLiteral("typed") }, { QStringLiteral("ref"), ref },
                     { QStringLiteral("value"), value } },
        QStringLiteral("Typed into ") + ref);
}

// MARK: window tools

QCoro::Task<ToolAnswer> Driver::getWindowState(const JSON& args)
{
    PageAt at = co_await pageOfWindow(args);
    const QJsonObject info = co_await pageInfo(at);
    QJsonObject state = co_await geometry(at);
    state.insert(QStringLiteral("pid"), at.browser->pid());
    state.insert(QStringLiteral("window_id"), at.live()->windowId);
    state.insert(QStringLiteral("page"), info);
    if (args[QStringLiteral("include_accessibility_tree")].boolean().value_or(true)) {
        const QJsonObject tree = co_await
            [&] { return at.browser->cdp()->call(QStringLiteral("Accessibility.getFullAXTree"), {}, at.session); }();
        const QJsonObject dom = co_await [&] {
            return at.browser->cdp()->call(QStringLiteral("DOMSnapshot.captureSnapshot"),
                { { QStringLiteral("computedStyles"), QJsonArray() } }, at.session);
        }();
        const QJsonObject bounds = state.value(QStringLiteral("window_bounds")).toObject();
        const int limit
            = int(qBound<qint64>(1, args[QStringLiteral("max_elements")].integer().value_or(3000), qint64(20000)));
        state.insert(QStringLiteral("elements"),
            PageReader::elements(tree.value(QStringLiteral("nodes")).toArray(), *at.live(),
                info.value(QStringLiteral("title")).toString(), PageReader::layout(dom),
                QPointF(bounds.value(QStringLiteral("x")).toDouble(), bounds.value(QStringLiteral("y")).toDouble()),
                limit));
        state.insert(QStringLiteral("observations"), QJsonArray());
    }
    ToolAnswer answer = ok(state,
        QStringLiteral("Window %1: %2").arg(at.live()->windowId).arg(info.value(QStringLiteral("url")).toString()));
    const QString outFile = stringArg(args, QStringLiteral("screenshot_out_file"));
    const bool wantImage = args[QStringLiteral("include_screenshot")].boolean().value_or(false);
    if (!outFile.isEmpty() || wantImage) {
        const QByteArray png = co_await screenshot(at);
        if (wantImage)
            answer.pngs.append(png);
        if (!outFile.isEmpty()) {
            if (!QFileInfo(outFile).isAbsolute() || !outFile.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
                throw Refusal(QStringLiteral("bad_path"),
                    QStringLiteral("screenshot_out_file must be an absolute path ending in .png."));
            QSaveFile file(outFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
                throw Refusal(
                    QStringLiteral("write_failed"), QStringLiteral("Couldn't write the screenshot to ") + outFile);
            answer.structured.insert(QStringLiteral("screenshot_file"), outFile);
        }
    }
    co_return answer;
}

QCoro::Task<ToolAnswer> Driver::launchApp(const JSON& args)
{
    QString app = stringArg(args, QStringLiteral("app_name"));
    for (const QString& key : { QStringLiteral("name"), QStringLiteral("app"), QStringLiteral("bundle_id") })
        if (app.isEmpty())
            app = stringArg(args, key);
    for (Browser* browser : co_await browsers()) {
        if (!app.isEmpty() && browser->appName().compare(app, Qt::CaseInsensitive) != 0)
            continue;
        if ((co_await browser->pages()).isEmpty())
            co_await [&] { return browser->newTab(0, {}); }();
        co_return ok({ { QStringLiteral("pid"), browser->pid() }, { QStringLiteral("app_name"), browser->appName() } },
            QStringLiteral("%1 is running (pid %2).").arg(browser->appName()).arg(browser->pid()));
    }
    throw Refusal(QStringLiteral("not_reachable"), howToStartBrowser(app));
}

QCoro::Task<ToolAnswer> Driver::bringToFront(const JSON& args)
{
    PageAt at = co_await pageOfWindow(args);
    co_await at.browser->activate(at.live());
    co_return ok(
        { { QStringLiteral("effect"), QStringLiteral("activated") } }, QStringLiteral("Window brought to the front."));
}

QCoro::Task<ToolAnswer> Driver::clipboardWrite(const JSON& args)
{
    const auto text = args[QStringLiteral("text")].string();
    if (!text)
        throw Refusal(QStringLiteral("bad_arguments"), QStringLiteral("clipboard_write needs text."));
    m_clipboard = *text;
    m_clipboardAt = QDateTime::currentDateTimeUtc();
    co_return ok({ { QStringLiteral("length"), text->size() } }, QStringLiteral("The next cmd+v pastes this text."));
}

QCoro::Task<ToolAnswer> Driver::zoom(const JSON& args)
{
    PageAt at = co_await pageOfWindow(args);
    const QJsonObject geo = co_await geometry(at);
    const double scale = geo.value(QStringLiteral("scale")).toDouble(1.0);
    const double width
        = args[QStringLiteral("width")].number().value_or(geo.value(QStringLiteral("screenshot_width")).toDouble());
    const double height
        = args[QStringLiteral("height")].number().value_or(geo.value(QStringLiteral("screenshot_height")).toDouble());
    const double factor = qBound(1.0, args[QStringLiteral("scale")].number().value_or(2.0), 4.0);
    const QJsonObject clip{ { QStringLiteral("x"), args[QStringLiteral("x")].number().value_or(0) / scale },
        { QStringLiteral("y"), args[QStringLiteral("y")].number().value_or(0) / scale },
        { QStringLiteral("width"), width / scale }, { QStringLiteral("height"), height / scale },
        { QStringLiteral("scale"), factor } };
    ToolAnswer answer
        = ok({ { QStringLiteral("effect"), QStringLiteral("zoomed") } }, QStringLiteral("A closer look."));
    answer.pngs.append(co_await screenshot(at, clip));
    co_return answer;
}

QCoro::Task<ToolAnswer> Driver::checkPermissions(const JSON&)
{
    const QString executable = browserExecutable();
    co_await attachUserBrowser();
    const bool userBrowser = m_userBrowser && m_userBrowser->isAlive();
    co_return ok({ { QStringLiteral("accessibility"), true }, { QStringLiteral("screen_recording"), true },
                     { QStringLiteral("platform"), QStringLiteral("linux") },
                     { QStringLiteral("browser"), executable.isEmpty() ? QJsonValue() : QJsonValue(executable) },
                     { QStringLiteral("everyday_browser_reachable"), userBrowser },
                     { QStringLiteral("headless"), m_options.headless } },
        QString::fromUtf8(
            "Accessibility: granted (Linux asks for none). Screen recording: granted (screenshots come from "
            "the browser). Browser for isolated profiles: %1. Everyday browser on 127.0.0.1:%2: %3.")
            .arg(executable.isEmpty() ? QStringLiteral("none installed") : executable)
            .arg(m_options.userBrowserPort)
            .arg(userBrowser                         ? QStringLiteral("reachable")
                    : m_options.allowExistingProfile ? QStringLiteral("not running")
                                                     : QStringLiteral("not allowed")));
}

} // namespace corvane::cua
