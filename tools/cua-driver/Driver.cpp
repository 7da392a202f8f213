#include "Driver.h"

#include "PageReader.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace corvane::cua {

using namespace Qt::StringLiterals;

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
    return QJsonObject{{u"x"_s, x}, {u"y"_s, y}, {u"w"_s, w}, {u"h"_s, h}};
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
    const QString target = QFileInfo(dir + u"/SingletonLock"_s).symLinkTarget();
    const QString link = target.isEmpty() ? QFile::symLinkTarget(dir + u"/SingletonLock"_s) : target;
    const QString text = QFileInfo(link).fileName();
    bool isNumber = false;
    const qint64 pid = text.section(QLatin1Char('-'), -1).toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return 0;
    // A stale lock can name a pid that now belongs to something else.
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(QFile::encodeName(dir)))
        return 0;
    return pid;
}

} // namespace

ToolAnswer ok(QJsonObject structured, QString text)
{
    structured.insert(u"status"_s, u"ok"_s);
    return ToolAnswer{structured, std::move(text), {}, false};
}

Page* Driver::PageAt::live() const
{
    Page* current = browser->page(target);
    if (!current)
        throw Refusal(u"stale_window"_s, u"The tab went away."_s);
    return current;
}

bool validProfileName(const QString& name)
{
    static const QRegularExpression allowed(u"^[A-Za-z0-9 ._-]{1,64}$"_s);
    return allowed.match(name).hasMatch() && name != u"."_s && name != u".."_s;
}

QJsonObject ToolAnswer::toMcpResult() const
{
    QJsonArray content;
    content.append(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}});
    for (const QByteArray& png : pngs)
        content.append(QJsonObject{{u"type"_s, u"image"_s},
            {u"data"_s, QString::fromLatin1(png.toBase64())}, {u"mimeType"_s, u"image/png"_s}});
    return QJsonObject{{u"content"_s, content}, {u"structuredContent"_s, structured},
        {u"isError"_s, isError}};
}

DriverOptions DriverOptions::fromEnvironment(bool allowExistingProfile)
{
    DriverOptions options;
    options.headless = qEnvironmentVariable("CUA_DRIVER_HEADLESS") == u"1"_s;
    options.allowExistingProfile = allowExistingProfile;
    bool portOK = false;
    const int port = qEnvironmentVariableIntValue("CUA_DRIVER_BROWSER_PORT", &portOK);
    if (portOK && port > 0 && port < 65536)
        options.userBrowserPort = port;
    options.profilesDir = qEnvironmentVariable("CUA_DRIVER_PROFILES_DIR");
    if (options.profilesDir.isEmpty())
        options.profilesDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + u"/Corvane/CuaDriver/BrowserProfiles"_s;
    options.hostBundleID = qEnvironmentVariable("CUA_DRIVER_HOST_BUNDLE_ID");
    return options;
}

Driver::Driver(DriverOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) { }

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
        {"start_session", "Open a driver session under the given id.", {u"session"_s}},
        {"end_session", "End a driver session. Closes no window.", {u"session"_s}},
        {"browser_prepare", "Make a browser run a named isolated profile (profile.mode \"isolated_named\"), launching it when allow_launch is true; answers prepared_pid. With pid and window_id, brings that window forward.", {}},
        {"list_windows", "List the browser windows the driver can drive (optionally of one pid or app).", {}},
        {"get_browser_state", "With pid and window_id: whether the window may be driven, its target and tabs. With target_id/tab_id: the page as a semantic_v2 snapshot (refs, outline, content_refs, page), with a screenshot when include_screenshot is true.", {}},
        {"browser_navigate", "Load a URL (http or https) in the addressed page and wait for it.", {u"url"_s}},
        {"browser_click", "Click the element with the given ref of the addressed page.", {u"ref"_s}},
        {"browser_type", "Type text into the element with the given ref (replace: true clears it first).", {u"ref"_s, u"text"_s}},
        {"get_window_state", "The window's geometry, its element tree (tree_format \"elements\") and optionally a screenshot, returned or saved to screenshot_out_file.", {u"pid"_s, u"window_id"_s}},
        {"run_steps", "Run input steps in a window: click (element_token or x/y in screenshot pixels), hotkey, press_key, scroll, type_text, wait.", {u"pid"_s, u"window_id"_s, u"steps"_s}},
        {"hotkey", "Press a key combination in a window, e.g. [\"cmd\",\"v\"] (cmd means Ctrl).", {u"keys"_s}},
        {"press_key", "Press one key in a window (return, escape, tab, arrows...).", {u"key"_s}},
        {"type_text", "Type text into the focused field or the address bar of a window.", {u"text"_s}},
        {"launch_app", "Bring up a browser the driver can reach, by app name.", {}},
        {"bring_to_front", "Bring a window's front tab forward.", {}},
        {"clipboard_write", "Put text on the clipboard the next cmd+v pastes.", {u"text"_s}},
        {"zoom", "A closer screenshot of a region of a window (x, y, width, height in screenshot pixels).", {u"pid"_s, u"window_id"_s}},
        {"check_permissions", "Report what the driver may do on this machine.", {}},
        {"browser_tab_open", "Open a new tab of the user's everyday browser (running with remote debugging on a loopback port) in its front window, or in a new window with new_window true; answers pid, window_id and tab_id.", {}},
        {"browser_tab_state", "Whether a tab (tab_id) is still the active one of its window, with its address and loading state; with window_id instead, the same for the window's tab in front.", {}},
        {"browser_tab_close", "Close one tab.", {QStringLiteral("tab_id")}},
    };
    QJsonArray list;
    for (const Tool& tool : tools) {
        QJsonArray required;
        for (const QString& key : tool.required)
            required.append(key);
        list.append(QJsonObject{{u"name"_s, QString::fromLatin1(tool.name)},
            {u"description"_s, QString::fromUtf8(tool.description)},
            {u"inputSchema"_s, QJsonObject{{u"type"_s, u"object"_s},
                                                {u"required"_s, required},
                                                {u"additionalProperties"_s, true}}}});
    }
    return list;
}

const QHash<QString, Driver::Handler>& Driver::handlers()
{
    static const QHash<QString, Handler> table{{u"start_session"_s, &Driver::startSession},
        {u"end_session"_s, &Driver::endSession}, {u"browser_prepare"_s, &Driver::browserPrepare},
        {u"list_windows"_s, &Driver::listWindows}, {u"get_browser_state"_s, &Driver::getBrowserState},
        {u"browser_navigate"_s, &Driver::browserNavigate}, {u"browser_click"_s, &Driver::browserClick},
        {u"browser_type"_s, &Driver::browserType}, {u"get_window_state"_s, &Driver::getWindowState},
        {u"run_steps"_s, &Driver::runSteps}, {u"hotkey"_s, &Driver::hotkey},
        {u"press_key"_s, &Driver::pressKey}, {u"type_text"_s, &Driver::typeText},
        {u"launch_app"_s, &Driver::launchApp}, {u"bring_to_front"_s, &Driver::bringToFront},
        {u"clipboard_write"_s, &Driver::clipboardWrite}, {u"zoom"_s, &Driver::zoom},
        {u"check_permissions"_s, &Driver::checkPermissions}, {u"browser_tab_open"_s, &Driver::tabOpen},
        {u"browser_tab_state"_s, &Driver::tabState}, {u"browser_tab_close"_s, &Driver::tabClose}};
    return table;
}

QCoro::Task<ToolAnswer> Driver::callTool(QString name, JSON arguments)
{
    const auto handler = handlers().value(name);
    QString code;
    QString hint;
    if (!handler) {
        code = u"unknown_tool"_s;
        hint = u"There is no tool named "_s + name + QLatin1Char('.');
    } else {
        try {
            if (!arguments.objectValue())
                arguments = JSON(JSON::Object{});
            co_return co_await (this->*handler)(arguments);
        } catch (const Refusal& refusal) {
            code = refusal.code();
            hint = refusal.errorDescription();
        } catch (const Error& error) {
            code = u"browser_error"_s;
            hint = error.errorDescription();
        }
    }
    QJsonObject structured{{u"status"_s, u"refused"_s}, {u"effect"_s, u"refused"_s},
        {u"error"_s, QJsonObject{{u"code"_s, code}, {u"hint"_s, hint}}},
        {u"message"_s, hint}};
    if (name == u"run_steps"_s || name == u"hotkey"_s || name == u"press_key"_s)
        structured.insert(u"ok"_s, false);
    co_return ToolAnswer{structured, hint, {}, true};
}

// MARK: sessions

QCoro::Task<ToolAnswer> Driver::startSession(const JSON& args)
{
    const QString session = stringArg(args, u"session"_s);
    if (session.isEmpty())
        throw Refusal(u"bad_arguments"_s, u"start_session needs a session id."_s);
    m_sessions.insert(session);
    co_return ok({{u"session"_s, session}}, u"Session "_s + session + u" started."_s);
}

QCoro::Task<ToolAnswer> Driver::endSession(const JSON& args)
{
    const QString session = stringArg(args, u"session"_s);
    const bool ended = m_sessions.remove(session);
    co_return ok({{u"session"_s, session}, {u"ended"_s, ended}},
        ended ? u"Session ended."_s : u"No such session; nothing to end."_s);
}

void Driver::checkSession(const JSON& args) const
{
    const auto session = args[u"session"_s].string();
    if (session && !m_sessions.contains(*session))
        throw Refusal(u"unknown_session"_s,
            u"The session "_s + *session + u" isn't open; call start_session first."_s);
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
    const JSON& profile = args[u"profile"_s];
    if (!profile.objectValue()) {
        // A next call asked for by get_browser_state: bring the window forward.
        PageAt at = co_await pageOfWindow(args);
        co_await at.browser->activate(at.live());
        co_return ok({{u"effect"_s, u"prepared"_s}}, u"Window brought forward."_s);
    }
    const QString mode = stringArg(profile, u"mode"_s);
    const QString name = stringArg(profile, u"name"_s);
    if (mode != u"isolated_named"_s)
        throw Refusal(u"unsupported_profile_mode"_s, u"Only the profile mode isolated_named is supported."_s);
    if (!validProfileName(name))
        throw Refusal(u"bad_profile_name"_s,
            u"A profile name is 1 to 64 letters, digits, spaces, dots, dashes or underscores."_s);
    Browser* browser = nullptr;
    for (Browser* candidate : std::as_const(m_browsers))
        if (candidate->profileName() == name && candidate->isAlive())
            browser = candidate;
    const QString dir = m_options.profilesDir + QLatin1Char('/') + name;
    if (!browser) {
        if (!args[u"allow_launch"_s].boolean().value_or(false))
            throw Refusal(u"not_running"_s,
                u"No browser runs the profile "_s + name + u"; pass allow_launch true to start one."_s);
        if (const qint64 holder = profileHolder(dir))
            throw Refusal(u"profile_in_use"_s,
                u"The profile %1 is open in another browser window (pid %2). Close that window, then try again."_s
                    .arg(name)
                    .arg(holder));
        if (!makePrivateFolder(m_options.profilesDir) || !makePrivateFolder(dir))
            throw Refusal(u"profile_folder"_s, u"Couldn't make the profile folder "_s + dir + QLatin1Char('.'));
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
    co_return ok({{u"prepared_pid"_s, browser->pid()}, {u"app_name"_s, browser->appName()},
                     {u"profile_dir"_s, dir}, {u"effect"_s, u"prepared"_s}},
        u"%1 runs the profile %2 (pid %3)."_s.arg(browser->appName(), name).arg(browser->pid()));
}

QCoro::Task<ToolAnswer> Driver::listWindows(const JSON& args)
{
    const auto pid = args[u"pid"_s].integer();
    const auto app = args[u"app"_s].string();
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
            shown.insert(it.key(), {it.value()->title.isEmpty() ? it.value()->url : it.value()->title, it.value()->activatedAt});
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            QRect bounds;
            try {
                bounds = co_await browser->windowBounds(it.key());
            } catch (const Error&) {
                continue;
            }
            const QString title = it.value().title;
            windows.append(QJsonObject{{u"app_name"_s, browser->appName()}, {u"pid"_s, browser->pid()},
                {u"window_id"_s, it.key()}, {u"layer"_s, 0}, {u"is_on_screen"_s, true},
                {u"title"_s, title}, {u"z_index"_s, it.value().zIndex},
                {u"tab_count"_s, tabCount.value(it.key())},
                {u"bounds"_s, rectJson(bounds.x(), bounds.y(), bounds.width(), bounds.height())}});
            lines.append(u"%1 pid %2 window %3: %4"_s.arg(browser->appName()).arg(browser->pid()).arg(it.key()).arg(title));
        }
    }
    co_return ok({{u"windows"_s, windows}},
        lines.isEmpty() ? u"No browser windows."_s : lines.join(QLatin1Char('\n')));
}

QCoro::Task<Driver::PageAt> Driver::pageOfWindow(const JSON& args)
{
    const auto pid = args[u"pid"_s].integer();
    const auto window = args[u"window_id"_s].integer();
    if (!pid || !window)
        throw Refusal(u"bad_arguments"_s, u"Name the window by pid and window_id (see list_windows)."_s);
    co_await browsers();
    Browser* browser = browserForPid(*pid);
    if (!browser)
        throw Refusal(u"no_such_window"_s, u"No browser the driver controls has pid %1."_s.arg(*pid));
    Page* page = co_await browser->activePage(int(*window));
    if (!page)
        throw Refusal(u"no_such_window"_s, u"Window %1 has no tab; it went away."_s.arg(*window));
    const QString targetId = page->targetId;
    const QString session = co_await browser->session(page);
    Page* still = browser->page(targetId);
    if (!still)
        throw Refusal(u"stale_window"_s, u"The tab went away while it was read."_s);
    co_return PageAt{browser, still, session};
}

QCoro::Task<Driver::PageAt> Driver::pageByIds(const JSON& args)
{
    checkSession(args);
    QString id = stringArg(args, u"tab_id"_s);
    if (id.isEmpty())
        id = stringArg(args, u"target_id"_s);
    if (id.isEmpty())
        throw Refusal(u"not_bound"_s, u"No target_id or tab_id: bind a window with get_browser_state first."_s);
    for (Browser* browser : co_await browsers()) {
        co_await browser->pages();
        if (Page* page = browser->page(id)) {
            const QString session = co_await browser->session(page);
            if (Page* still = browser->page(id))
                co_return PageAt{browser, still, session};
        }
    }
    throw Refusal(u"wrong_target"_s, u"The tab "_s + id + u" no longer exists."_s);
}

QCoro::Task<QJsonObject> Driver::pageInfo(PageAt at)
{
    // Let the page finish the frame it is on, so the accessibility tree read next is current
    // (a hidden tab draws no frames; it gets a short timer instead).
    co_await [&] {
        return at.browser->cdp()->call(u"Runtime.evaluate"_s,
            {{u"expression"_s, u"new Promise(r => { requestAnimationFrame(() => requestAnimationFrame(r)); setTimeout(r, 150); })"_s},
                {u"awaitPromise"_s, true}},
            at.session);
    }();
    const QJsonObject result = co_await [&] { return at.browser->cdp()->call(u"Runtime.evaluate"_s,
        {{u"expression"_s, u"[location.href, document.title]"_s}, {u"returnByValue"_s, true}},
        at.session); }();
    const QJsonArray value = result.value(u"result"_s).toObject().value(u"value"_s).toArray();
    co_return QJsonObject{{u"url"_s, value.at(0).toString()}, {u"title"_s, value.at(1).toString()}};
}

QCoro::Task<QJsonObject> Driver::geometry(PageAt at)
{
    const QJsonObject result = co_await [&] { return at.browser->cdp()->call(u"Runtime.evaluate"_s,
        {{u"expression"_s,
             u"[screenX, screenY, outerWidth, outerHeight, innerWidth, innerHeight, devicePixelRatio]"_s},
            {u"returnByValue"_s, true}},
        at.session); }();
    const QJsonArray v = result.value(u"result"_s).toObject().value(u"value"_s).toArray();
    const double outerHeight = v.at(3).toDouble();
    const double innerWidth = v.at(4).toDouble();
    const double innerHeight = v.at(5).toDouble();
    const double scale = v.at(6).toDouble(1.0) > 0 ? v.at(6).toDouble(1.0) : 1.0;
    // The page's viewport is what we picture and click in, so it is "the window" here.
    const double chrome = outerHeight > innerHeight ? outerHeight - innerHeight : 0;
    co_return QJsonObject{{u"window_bounds"_s, rectJson(v.at(0).toDouble(), v.at(1).toDouble() + chrome, innerWidth, innerHeight)},
        {u"screenshot_width"_s, qRound(innerWidth * scale)},
        {u"screenshot_height"_s, qRound(innerHeight * scale)}, {u"scale"_s, scale}};
}

QCoro::Task<QByteArray> Driver::screenshot(PageAt at, const QJsonObject& clip)
{
    QJsonObject params{{u"format"_s, u"png"_s}};
    if (!clip.isEmpty())
        params.insert(u"clip"_s, clip);
    const QJsonObject shot = co_await at.browser->cdp()->call(u"Page.captureScreenshot"_s, params, at.session);
    co_return QByteArray::fromBase64(shot.value(u"data"_s).toString().toLatin1());
}

// MARK: page tools

QCoro::Task<ToolAnswer> Driver::getBrowserState(const JSON& args)
{
    if (stringArg(args, u"target_id"_s).isEmpty() && stringArg(args, u"tab_id"_s).isEmpty() && args[u"pid"_s].integer()) {
        checkSession(args);
        PageAt at = co_await pageOfWindow(args);
        const QString front = at.live()->targetId;
        const int window = at.live()->windowId;
        const QString url = at.live()->url;
        QJsonArray tabs;
        for (Page* page : co_await at.browser->pages())
            if (page->windowId == window)
                tabs.append(QJsonObject{{u"tab_id"_s, page->targetId}, {u"active"_s, page->targetId == front},
                    {u"url"_s, page->url}, {u"title"_s, page->title}});
        co_return ok({{u"mutation_allowed"_s, true}, {u"target_id"_s, front}, {u"tabs"_s, tabs},
                         {u"pid"_s, at.browser->pid()}, {u"window_id"_s, window}},
            u"Window %1 shows %2."_s.arg(window).arg(url));
    }
    PageAt at = co_await pageByIds(args);
    const QJsonObject info = co_await pageInfo(at);
    const QJsonObject tree = co_await [&] { return at.browser->cdp()->call(u"Accessibility.getFullAXTree"_s, {}, at.session); }();
    QJsonObject snapshot = PageReader::semantic(tree.value(u"nodes"_s).toArray(), *at.live(),
        info.value(u"url"_s).toString(), info.value(u"title"_s).toString());
    snapshot.insert(u"tab_id"_s, at.live()->targetId);
    ToolAnswer answer{snapshot, snapshot.value(u"outline"_s).toString(), {}, false};
    if (args[u"include_screenshot"_s].boolean().value_or(false))
        answer.pngs.append(co_await screenshot(at));
    co_return answer;
}

QCoro::Task<void> Driver::navigate(PageAt at, const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !(url.scheme() == u"http"_s || url.scheme() == u"https"_s || text == u"about:blank"_s))
        throw Refusal(u"bad_url"_s, u"Only http and https addresses can be opened: "_s + text);
    const int loadsBefore = at.browser->loadCount(at.session);
    const QJsonObject result = co_await [&] { return at.browser->cdp()->call(u"Page.navigate"_s,
        {{u"url"_s, url.toString(QUrl::FullyEncoded)}}, at.session, 60000); }();
    const QString failure = result.value(u"errorText"_s).toString();
    if (!failure.isEmpty())
        throw Refusal(u"navigation_failed"_s, u"The page didn't load: "_s + failure);
    at.live()->tokenOfNode.clear();
    at.live()->nodeOfToken.clear();
    for (int waited = 0; waited < 30000 && at.browser->loadCount(at.session) == loadsBefore; waited += 50)
        co_await sleepMs(50);
}

QCoro::Task<ToolAnswer> Driver::browserNavigate(const JSON& args)
{
    PageAt at = co_await pageByIds(args);
    co_await navigate(at, stringArg(args, u"url"_s));
    const QJsonObject info = co_await pageInfo(at);
    co_return ok({{u"effect"_s, u"navigated"_s}, {u"page"_s, info}},
        u"Opened "_s + info.value(u"url"_s).toString());
}

QCoro::Task<ToolAnswer> Driver::browserClick(const JSON& args)
{
    PageAt at = co_await pageByIds(args);
    const QString ref = stringArg(args, u"ref"_s);
    co_await clickToken(at, ref);
    co_return ok({{u"effect"_s, u"clicked"_s}, {u"ref"_s, ref}}, u"Clicked "_s + ref);
}

QCoro::Task<ToolAnswer> Driver::browserType(const JSON& args)
{
    PageAt at = co_await pageByIds(args);
    const QString ref = stringArg(args, u"ref"_s);
    const QString value = co_await typeInto(at, ref, stringArg(args, u"text"_s), args[u"replace"_s].boolean().value_or(false));
    co_return ok({{u"effect"_s, u"typed"_s}, {u"ref"_s, ref}, {u"value"_s, value}},
        u"Typed into "_s + ref);
}

// MARK: window tools

QCoro::Task<ToolAnswer> Driver::getWindowState(const JSON& args)
{
    PageAt at = co_await pageOfWindow(args);
    const QJsonObject info = co_await pageInfo(at);
    QJsonObject state = co_await geometry(at);
    state.insert(u"pid"_s, at.browser->pid());
    state.insert(u"window_id"_s, at.live()->windowId);
    state.insert(u"page"_s, info);
    if (args[u"include_accessibility_tree"_s].boolean().value_or(true)) {
        const QJsonObject tree = co_await [&] { return at.browser->cdp()->call(u"Accessibility.getFullAXTree"_s, {}, at.session); }();
        const QJsonObject dom = co_await [&] { return at.browser->cdp()->call(u"DOMSnapshot.captureSnapshot"_s,
            {{u"computedStyles"_s, QJsonArray()}}, at.session); }();
        const QJsonObject bounds = state.value(u"window_bounds"_s).toObject();
        const int limit = int(qBound<qint64>(1, args[u"max_elements"_s].integer().value_or(3000), qint64(20000)));
        state.insert(u"elements"_s,
            PageReader::elements(tree.value(u"nodes"_s).toArray(), *at.live(), info.value(u"title"_s).toString(),
                PageReader::layout(dom), QPointF(bounds.value(u"x"_s).toDouble(), bounds.value(u"y"_s).toDouble()), limit));
        state.insert(u"observations"_s, QJsonArray());
    }
    ToolAnswer answer = ok(state, u"Window %1: %2"_s.arg(at.live()->windowId).arg(info.value(u"url"_s).toString()));
    const QString outFile = stringArg(args, u"screenshot_out_file"_s);
    const bool wantImage = args[u"include_screenshot"_s].boolean().value_or(false);
    if (!outFile.isEmpty() || wantImage) {
        const QByteArray png = co_await screenshot(at);
        if (wantImage)
            answer.pngs.append(png);
        if (!outFile.isEmpty()) {
            if (!QFileInfo(outFile).isAbsolute() || !outFile.endsWith(u".png"_s, Qt::CaseInsensitive))
                throw Refusal(u"bad_path"_s, u"screenshot_out_file must be an absolute path ending in .png."_s);
            QSaveFile file(outFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
                throw Refusal(u"write_failed"_s, u"Couldn't write the screenshot to "_s + outFile);
            answer.structured.insert(u"screenshot_file"_s, outFile);
        }
    }
    co_return answer;
}

QCoro::Task<ToolAnswer> Driver::launchApp(const JSON& args)
{
    QString app = stringArg(args, u"app_name"_s);
    for (const QString& key : {u"name"_s, u"app"_s, u"bundle_id"_s})
        if (app.isEmpty())
            app = stringArg(args, key);
    for (Browser* browser : co_await browsers()) {
        if (!app.isEmpty() && browser->appName().compare(app, Qt::CaseInsensitive) != 0)
            continue;
        if ((co_await browser->pages()).isEmpty())
            co_await [&] { return browser->newTab(0, {}); }();
        co_return ok({{u"pid"_s, browser->pid()}, {u"app_name"_s, browser->appName()}},
            u"%1 is running (pid %2)."_s.arg(browser->appName()).arg(browser->pid()));
    }
    throw Refusal(u"not_reachable"_s, howToStartBrowser(app));
}

QCoro::Task<ToolAnswer> Driver::bringToFront(const JSON& args)
{
    PageAt at = co_await pageOfWindow(args);
    co_await at.browser->activate(at.live());
    co_return ok({{u"effect"_s, u"activated"_s}}, u"Window brought to the front."_s);
}

QCoro::Task<ToolAnswer> Driver::clipboardWrite(const JSON& args)
{
    const auto text = args[u"text"_s].string();
    if (!text)
        throw Refusal(u"bad_arguments"_s, u"clipboard_write needs text."_s);
    m_clipboard = *text;
    m_clipboardAt = QDateTime::currentDateTimeUtc();
    co_return ok({{u"length"_s, text->size()}}, u"The next cmd+v pastes this text."_s);
}

QCoro::Task<ToolAnswer> Driver::zoom(const JSON& args)
{
    PageAt at = co_await pageOfWindow(args);
    const QJsonObject geo = co_await geometry(at);
    const double scale = geo.value(u"scale"_s).toDouble(1.0);
    const double width = args[u"width"_s].number().value_or(geo.value(u"screenshot_width"_s).toDouble());
    const double height = args[u"height"_s].number().value_or(geo.value(u"screenshot_height"_s).toDouble());
    const double factor = qBound(1.0, args[u"scale"_s].number().value_or(2.0), 4.0);
    const QJsonObject clip{{u"x"_s, args[u"x"_s].number().value_or(0) / scale},
        {u"y"_s, args[u"y"_s].number().value_or(0) / scale}, {u"width"_s, width / scale},
        {u"height"_s, height / scale}, {u"scale"_s, factor}};
    ToolAnswer answer = ok({{u"effect"_s, u"zoomed"_s}}, u"A closer look."_s);
    answer.pngs.append(co_await screenshot(at, clip));
    co_return answer;
}

QCoro::Task<ToolAnswer> Driver::checkPermissions(const JSON&)
{
    const QString executable = browserExecutable();
    co_await attachUserBrowser();
    const bool userBrowser = m_userBrowser && m_userBrowser->isAlive();
    co_return ok({{u"accessibility"_s, true}, {u"screen_recording"_s, true},
                     {u"platform"_s, u"linux"_s},
                     {u"browser"_s, executable.isEmpty() ? QJsonValue() : QJsonValue(executable)},
                     {u"everyday_browser_reachable"_s, userBrowser},
                     {u"headless"_s, m_options.headless}},
        QString::fromUtf8("Accessibility: granted (Linux asks for none). Screen recording: granted (screenshots come from "
                       "the browser). Browser for isolated profiles: %1. Everyday browser on 127.0.0.1:%2: %3.")
            .arg(executable.isEmpty() ? u"none installed"_s : executable)
            .arg(m_options.userBrowserPort)
            .arg(userBrowser ? u"reachable"_s
                             : m_options.allowExistingProfile ? u"not running"_s : u"not allowed"_s));
}

} // namespace corvane::cua
