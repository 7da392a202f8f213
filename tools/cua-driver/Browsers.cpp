/*
 * Turns tool arguments into a running browser, a tab and a debugging session, and starts or
 * attaches browsers on the way. A browser launched by prepare() or attached by attachUserBrowser()
 * goes through keep(), which moves it from m_browsers to m_ended once it is gone, so a Browser
 * pointer held across a co_await stays valid. Page pointers have no such promise, so the lookups
 * find a tab again by its id after waiting. prepare() notes in m_preparedFor which session uses
 * which browser, and release() reads that to decide what to close. The destructor only deletes, so
 * an orderly close needs shutdown() awaited first.
 */
#include "Browsers.h"

#include "AppLauncher.h"
#include "Refusal.h"
#include "Sessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>

namespace corvane::cua {

namespace {

// Makes the folder, and makes it private to the user.
bool makePrivateFolder(const QString& path)
{
    // mkpath also succeeds when the folder is already there, so an existing folder gets its
    // permissions set again on each call.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The process of another browser that has the profile open, from the lock link the browser keeps
// in it ("host-pid"); 0 when nobody does.
qint64 profileHolder(const QString& dir)
{
    // The lock is a link whose target need not exist, so the link text itself is the data. Qt
    // gives the target as an absolute path, and fileName() below cuts it back to the text: a link
    // "my-box-4242" is read as "<dir>/my-box-4242", then "my-box-4242". Taking the last part after
    // a dash gives 4242 even though the host name has a dash of its own.
    const QString target = QFileInfo(dir + QStringLiteral("/SingletonLock")).symLinkTarget();
    const QString link = target.isEmpty() ? QFile::symLinkTarget(dir + QStringLiteral("/SingletonLock")) : target;
    const QString text = QFileInfo(link).fileName();
    bool isNumber = false;
    const qint64 pid = text.section(QLatin1Char('-'), -1).toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return 0;
    // A stale lock can name a pid that now belongs to something else.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // The pid counts only while its process runs with this folder on its command line. A process
    // that has ended has no cmdline to open, so its lock is treated as nobody's.
    if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(QFile::encodeName(dir)))
        return 0;
    return pid;
}

// A browser a driver started (only a driver gives a browser a debugging pipe) whose driver is gone:
// its debugging channel went with the driver, and the parent-death signal has told it to end. It
// holds the profile only until it has written it out.
bool isOrphanedDriverBrowser(qint64 pid)
{
    // When either file can't be read, for instance because the process has just ended, the answer
    // is false: nothing is known to wait for.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)
        || !cmdline.readAll().split('\0').contains("--remote-debugging-pipe"))
        return false;
    // After the command name in parentheses: the state, then the parent's pid.
    const QByteArray text = stat.readAll();
    // The command name may itself hold spaces or parentheses, so the split starts after the last
    // ")". From "4242 (chrome) S 1 4242" it leaves "S 1 4242", and item 1 is the parent, pid 1.
    const qint64 parent = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    QFile parentCommand(QStringLiteral("/proc/%1/cmdline").arg(parent));
    if (!parentCommand.open(QIODevice::ReadOnly))
        return true;
    // An orphan is handed to another parent, so a readable parent proves nothing by itself. The
    // browser has its driver only if the parent's program ends in "cua-driver" and its first
    // argument is "serve"; under another parent it counts as orphaned.
    const QList<QByteArray> args = parentCommand.readAll().split('\0');
    return args.value(1) != "serve" || !args.value(0).endsWith("cua-driver");
}

} // namespace

// The name becomes a folder under the profiles folder, so it may hold no slash. "." and ".." pass
// the pattern but would mean the profiles folder itself or the one above it, so they are turned
// down separately.
bool validProfileName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9 ._-]{1,64}$"));
    return allowed.match(name).hasMatch() && name != QStringLiteral(".") && name != QStringLiteral("..");
}

Browsers::Browsers(DriverOptions options, const Sessions& sessions, Sleeper& sleeper)
    : m_options(std::move(options))
    , m_sessions(sessions)
    , m_sleeper(sleeper)
{
}

// Both lists are deleted because keep() moves a browser from one to the other and never deletes
// it. Nothing is awaited here.
Browsers::~Browsers()
{
    qDeleteAll(m_browsers);
    qDeleteAll(m_ended);
}

QCoro::Task<void> Browsers::shutdown()
{
    // close() suspends, and a browser that goes meanwhile is taken out of m_browsers by keep()'s
    // handler. The loop therefore runs over a copy, and the QPointers turn null if a browser is
    // deleted during a wait.
    const QList<QPointer<Browser>> browsers(m_browsers.cbegin(), m_browsers.cend());
    for (const QPointer<Browser>& browser : browsers)
        if (browser)
            co_await browser->close(5000);
}

// To be called once for each new browser, right after it is launched or attached: until then
// alive() doesn't list it and its end isn't noticed.
void Browsers::keep(Browser* browser)
{
    m_browsers.append(browser);
    connect(browser, &Browser::gone, this, [this, browser] {
        // Both its closed channel and its ended process tell; the browser must be kept once only.
        if (m_browsers.removeAll(browser) == 0)
            return;
        // With the pointer cleared, the next attachUserBrowser() tries the port again instead of
        // holding on to the ended browser.
        if (m_userBrowser == browser)
            m_userBrowser = nullptr;
        // Kept until the driver ends: a tool or the shutdown may still be waiting on it.
        m_ended.append(browser);
    });
}

// Cheap to call before each use: it returns at once when the grant is missing or the attached
// browser still runs. Failing to attach isn't reported, so callers must test m_userBrowser and
// isAlive() afterwards.
QCoro::Task<void> Browsers::attachUserBrowser()
{
    if (!m_options.allowExistingProfile || (m_userBrowser && m_userBrowser->isAlive()))
        co_return;
    try {
        Browser* browser = co_await Browser::attach(m_options.userBrowserPort, m_sleeper, this);
        m_userBrowser = browser;
        keep(browser);
    } catch (const Error&) {
        // No everyday browser with remote debugging on: only the isolated profiles are listed.
    }
}

QCoro::Task<QList<Browser*>> Browsers::alive()
{
    co_await attachUserBrowser();
    // The answer is a list of its own, so callers can suspend while looping over it even when
    // m_browsers changes. A browser in it may end during such a wait.
    QList<Browser*> alive;
    for (Browser* browser : std::as_const(m_browsers))
        if (browser->isAlive())
            alive.append(browser);
    co_return alive;
}

// Looks only among browsers already kept and attaches nothing, so a caller that wants the everyday
// browser found must await alive() first.
Browser* Browsers::browserForPid(qint64 pid) const
{
    for (Browser* browser : m_browsers)
        if (browser->pid() == pid && browser->isAlive())
            return browser;
    return nullptr;
}

// The port in the suggested command is the one attachUserBrowser() tries, so a browser started
// that way is found by the next call.
QString Browsers::howToStartBrowser(const QString& app) const
{
    return QStringLiteral(
        "%1 isn't reachable. On Linux Corvane drives your own browser only when it runs with remote debugging "
        "on a separate profile: quit it, then start it as, for example, google-chrome --remote-debugging-port=%2 "
        "--user-data-dir=$HOME/.config/corvane-browser (sign in to the sites there once).")
        .arg(app.isEmpty() ? QStringLiteral("Your browser") : app)
        .arg(m_options.userBrowserPort);
}

QCoro::Task<Browser*> Browsers::userBrowserOrRefuse(const QString& app)
{
    // The missing grant is tested first and has its own code, since starting a browser wouldn't
    // help there, while "not_reachable" is something the user can put right.
    if (!m_options.allowExistingProfile)
        throw Refusal(
            QStringLiteral("not_allowed"), QStringLiteral("This driver wasn't started with --grant existing-profile."));
    co_await attachUserBrowser();
    if (!m_userBrowser || !m_userBrowser->isAlive())
        throw Refusal(QStringLiteral("not_reachable"), howToStartBrowser(app));
    co_return m_userBrowser;
}

QCoro::Task<ToolAnswer> Browsers::prepare(const JSON& args)
{
    // A "profile" that is missing or isn't an object selects the other use of this tool, where pid
    // and window_id name an existing window and nothing is launched.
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
    // This has to come before the name is joined to profilesDir below, as that path is then
    // created and given to the browser.
    if (!validProfileName(name))
        throw Refusal(QStringLiteral("bad_profile_name"),
            QStringLiteral("A profile name is 1 to 64 letters, digits, spaces, dots, dashes or underscores."));
    // A live browser already on this profile is used again, whichever session started it, and then
    // allow_launch isn't needed.
    Browser* browser = nullptr;
    for (Browser* candidate : std::as_const(m_browsers))
        if (candidate->profileName() == name && candidate->isAlive())
            browser = candidate;
    const QString dir = m_options.profilesDir + QLatin1Char('/') + name;
    if (!browser) {
        // A missing allow_launch, or one that isn't a boolean, counts as false.
        if (!args[QStringLiteral("allow_launch")].boolean().value_or(false))
            throw Refusal(QStringLiteral("not_running"),
                QStringLiteral("No browser runs the profile ") + name
                    + QStringLiteral("; pass allow_launch true to start one."));
        // A dead driver's browser is on its way out: it is waited for rather than refused.
        for (int waited = 0; waited < 100 && profileHolder(dir) && isOrphanedDriverBrowser(profileHolder(dir));
             ++waited)
            co_await m_sleeper.sleep(std::chrono::milliseconds(200));
        // The wait above lasts at most 100 times 200 ms, which is 20 seconds, and is skipped when
        // the holder isn't an orphan. The lock is read again here, so whoever still holds the
        // profile is refused, an orphan that outlasted the wait included.
        if (const qint64 holder = profileHolder(dir))
            throw Refusal(QStringLiteral("profile_in_use"),
                QStringLiteral(
                    "The profile %1 is open in another browser window (pid %2). Close that window, then try again.")
                    .arg(name)
                    .arg(holder));
        // mkpath would create both levels in one go, but permissions are set on one folder at a
        // time, so the parent is made private by its own call.
        if (!makePrivateFolder(m_options.profilesDir) || !makePrivateFolder(dir))
            throw Refusal(QStringLiteral("profile_folder"),
                QStringLiteral("Couldn't make the profile folder ") + dir + QLatin1Char('.'));
        browser = co_await Browser::launch(name, dir, m_options.headless, m_sleeper, this);
        keep(browser);
    }
    // A browser without pages has no window for list_windows to show, so it is given a tab before
    // its pid is handed out.
    if ((co_await browser->pages()).isEmpty())
        co_await [&] { return browser->newTab(0, {}); }();
    // Preparing the same profile twice in a session notes it once. Without a session nothing is
    // noted, so release() won't close the browser and it runs on until it ends or shutdown()
    // comes.
    if (const QString session = stringArg(args, QStringLiteral("session")); !session.isEmpty()) {
        QList<Browser*>& prepared = m_preparedFor[session];
        if (!prepared.contains(browser))
            prepared.append(browser);
    }
    co_return ok(
        { { QStringLiteral("prepared_pid"), browser->pid() }, { QStringLiteral("app_name"), browser->appName() },
            { QStringLiteral("profile_dir"), dir }, { QStringLiteral("effect"), QStringLiteral("prepared") } },
        QStringLiteral("%1 runs the profile %2 (pid %3).").arg(browser->appName(), name).arg(browser->pid()));
}

// The session name is taken by value because the coroutine may outlive the caller's string. A
// session that prepared nothing gives an empty list, and nothing happens.
QCoro::Task<void> Browsers::release(QString session)
{
    // The entry is taken out first, so the search below sees other sessions only. If A and B both
    // prepared one browser, releasing A finds it in B's list and leaves it running; releasing B
    // then closes it.
    const QList<Browser*> prepared = m_preparedFor.take(session);
    for (Browser* browser : prepared) {
        // Asked anew for each browser, because another session may have prepared it while an
        // earlier close was awaited.
        const bool stillUsed = std::any_of(m_preparedFor.cbegin(), m_preparedFor.cend(),
            [browser](const QList<Browser*>& others) { return others.contains(browser); });
        // Kept in m_browsers or m_ended until the driver ends, so the pointer is still good.
        if (!stillUsed && browser->isAlive())
            co_await browser->close(5000);
    }
}

QCoro::Task<ToolAnswer> Browsers::listWindows(const JSON& args)
{
    // Both filters are optional and combine: a browser must match each one that is given.
    const auto pid = args[QStringLiteral("pid")].integer();
    const auto app = args[QStringLiteral("app")].string();
    QJsonArray windows;
    QStringList lines;
    for (Browser* browser : co_await alive()) {
        if ((pid && browser->pid() != *pid) || (app && browser->appName() != *app))
            continue;
        // Holds the most recently activated tab of each window, sorted by window id. Tabs of
        // window 7 activated at 10, 30 and 20 leave the one with 30 in front and a tab count of 3.
        QMap<int, Page*> front;
        QHash<int, int> tabCount;
        for (Page* page : co_await browser->pages()) {
            // Window id 0 means no window is known for the page, so it belongs to no entry and
            // isn't counted.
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
        // Titles and times are copied out of the pages before windowBounds() suspends below, since
        // a tab closed during that wait could take its Page with it.
        QMap<int, Shown> shown;
        // A tab without a title is listed by its address, so the line still tells windows apart.
        for (auto it = front.cbegin(); it != front.cend(); ++it)
            shown.insert(it.key(),
                { it.value()->title.isEmpty() ? it.value()->url : it.value()->title, it.value()->activatedAt });
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            QRect bounds;
            try {
                bounds = co_await browser->windowBounds(it.key());
            } catch (const Error&) {
                // One window whose bounds can't be read, such as one closed since the pages were
                // listed, is left out rather than failing the whole list.
                continue;
            }
            const QString title = it.value().title;
            // The z_index is the activation time of the window's front tab, so it orders windows
            // by last use and isn't a count from zero. Layer and is_on_screen are fixed values,
            // not measured ones.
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

QCoro::Task<PageAt> Browsers::pageOfWindow(const JSON& args)
{
    // Both numbers are required even when tab_id is given, so ownTab() can hold the tab against
    // both.
    const auto pid = args[QStringLiteral("pid")].integer();
    const auto window = args[QStringLiteral("window_id")].integer();
    if (!pid || !window)
        throw Refusal(QStringLiteral("bad_arguments"),
            QStringLiteral("Name the window by pid and window_id (see list_windows)."));
    if (const QString tab = stringArg(args, QStringLiteral("tab_id")); !tab.isEmpty())
        co_return co_await ownTab(tab, pid, window);
    // Awaited for its effect only: it attaches the everyday browser if allowed, so that
    // browserForPid() can find it.
    co_await alive();
    Browser* browser = browserForPid(*pid);
    if (!browser)
        throw Refusal(
            QStringLiteral("no_such_window"), QStringLiteral("No browser the driver controls has pid %1.").arg(*pid));
    Page* page = co_await browser->activePage(int(*window));
    if (!page)
        throw Refusal(
            QStringLiteral("no_such_window"), QStringLiteral("Window %1 has no tab; it went away.").arg(*window));
    // The id is copied because session() suspends and the page may be gone afterwards. The old
    // pointer isn't used again; the tab is looked up anew by this id.
    const QString targetId = page->targetId;
    const QString session = co_await browser->session(page);
    Page* still = browser->page(targetId);
    if (!still)
        throw Refusal(QStringLiteral("stale_window"), QStringLiteral("The tab went away while it was read."));
    co_return PageAt{ browser, still, session };
}

QCoro::Task<PageAt> Browsers::pageByIds(const JSON& args)
{
    // Comes before the browsers are asked anything, so a call that fails this check doesn't reach
    // them.
    m_sessions.check(args);
    // When both ids are given, tab_id wins and target_id isn't looked at.
    QString id = stringArg(args, QStringLiteral("tab_id"));
    if (id.isEmpty())
        id = stringArg(args, QStringLiteral("target_id"));
    if (id.isEmpty())
        throw Refusal(QStringLiteral("not_bound"),
            QStringLiteral("No target_id or tab_id: bind a window with get_browser_state first."));
    const auto pid = args[QStringLiteral("pid")].integer();
    const auto window = args[QStringLiteral("window_id")].integer();
    // One of the two is enough to tie the call to a place. Only a call with neither searches every
    // live browser for the id.
    if (pid || window)
        co_return co_await ownTab(id, pid, window);
    for (Browser* browser : co_await alive()) {
        co_await browser->pages();
        if (Page* page = browser->page(id)) {
            const QString session = co_await browser->session(page);
            // If the tab vanished while its session was fetched, the search moves on and ends in
            // the "wrong_target" refusal, not in a stale pointer.
            if (Page* still = browser->page(id))
                co_return PageAt{ browser, still, session };
        }
    }
    throw Refusal(
        QStringLiteral("wrong_target"), QStringLiteral("The tab ") + id + QStringLiteral(" no longer exists."));
}

// The id is taken by value as it is needed after several waits. A pid or window left out isn't
// compared.
QCoro::Task<PageAt> Browsers::ownTab(QString tabId, std::optional<qint64> pid, std::optional<qint64> window)
{
    for (Browser* browser : co_await alive()) {
        co_await browser->pages();
        if (!browser->page(tabId))
            continue;
        // The window is asked for now rather than taken from the page list, as a tab can be
        // dragged to another window. An answer of 0 is treated as the tab being gone.
        const int holder = co_await browser->currentWindowOf(tabId);
        if (holder == 0)
            break;
        // A tab now in window 9 of pid 4242, asked for as window 7 of pid 4242, is refused before
        // any PageAt is returned, so the caller has nothing to act on.
        if ((pid && browser->pid() != *pid) || (window && holder != *window))
            throw Refusal(QStringLiteral("wrong_window"),
                QStringLiteral("The tab %1 is in window %2 of %3 (pid %4), not in the window named (window %5, pid "
                               "%6), so nothing was done.")
                    .arg(tabId)
                    .arg(holder)
                    .arg(browser->appName())
                    .arg(browser->pid())
                    .arg(window ? QString::number(*window) : QStringLiteral("any"))
                    .arg(pid ? QString::number(*pid) : QStringLiteral("any")));
        // Looked up only now because currentWindowOf() suspended, and once more after session()
        // for the same reason.
        Page* page = browser->page(tabId);
        if (!page)
            break;
        const QString session = co_await browser->session(page);
        if (Page* still = browser->page(tabId))
            co_return PageAt{ browser, still, session };
        // The browser that had the tab was found and has lost it, so the others aren't searched.
        break;
    }
    throw Refusal(QStringLiteral("no_such_tab"), QStringLiteral("The tab %1 is gone.").arg(tabId));
}

QCoro::Task<ToolAnswer> Browsers::launchApp(const JSON& args)
{
    // The first name that isn't empty wins, in the order app_name, name, app, bundle_id.
    QString app = stringArg(args, QStringLiteral("app_name"));
    for (const QString& key : { QStringLiteral("name"), QStringLiteral("app"), QStringLiteral("bundle_id") })
        if (app.isEmpty())
            app = stringArg(args, key);
    QString why;
    // On failure `why` holds the text shown to the caller, and startDetached() below fills it in
    // the same way.
    const std::optional<QString> executable = AppLauncher::browserFor(app, &why);
    if (!executable)
        throw Refusal(QStringLiteral("no_such_app"), why);
    // Only the everyday browser is launched or handed out here: the isolated profiles' browsers are
    // the application's own windows, and a host asking for the user's browser must never get one.
    if (!m_options.allowExistingProfile)
        throw Refusal(
            QStringLiteral("not_allowed"), QStringLiteral("This driver wasn't started with --grant existing-profile."));
    // The request is compared by the name derived from its executable, since the caller's own
    // wording may differ from what appName() gives.
    const QString wanted = appNameForExecutable(*executable);
    co_await attachUserBrowser();
    if (Browser* running = m_userBrowser; running && running->isAlive()) {
        // There is one debugging port, so a second browser can't be served beside the running one.
        // A call that names no app accepts whichever is there.
        if (!app.isEmpty() && running->appName() != wanted)
            throw Refusal(QStringLiteral("other_browser"),
                QStringLiteral("%1 (pid %2) already runs with remote debugging on 127.0.0.1:%3; quit it first to use "
                               "%4.")
                    .arg(running->appName())
                    .arg(running->pid())
                    .arg(m_options.userBrowserPort)
                    .arg(wanted));
        if ((co_await running->pages()).isEmpty())
            co_await [&] { return running->newTab(0, {}); }();
        co_return ok({ { QStringLiteral("pid"), running->pid() }, { QStringLiteral("app_name"), running->appName() },
                         { QStringLiteral("launched"), false } },
            QStringLiteral("%1 is running (pid %2).").arg(running->appName()).arg(running->pid()));
    }
    if (!makePrivateFolder(m_options.everydayProfileDir))
        throw Refusal(QStringLiteral("profile_folder"),
            QStringLiteral("Couldn't make the profile folder ") + m_options.everydayProfileDir + QLatin1Char('.'));
    // The started pid only tells whether the start worked. The answer below takes its pid from the
    // browser attached on the port.
    const auto pid = AppLauncher::startDetached(*executable,
        AppLauncher::arguments(m_options.userBrowserPort, m_options.everydayProfileDir, m_options.headless), &why);
    if (!pid)
        throw Refusal(QStringLiteral("launch_failed"), why);
    // A browser takes a moment before it answers on its port.
    for (int attempt = 0; attempt < 80; ++attempt) {
        // 80 tries with 250 ms between them make 20 seconds of pauses, plus the time the attempts
        // take. A failed try leaves no live m_userBrowser, and the loop goes on.
        co_await attachUserBrowser();
        if (m_userBrowser && m_userBrowser->isAlive()) {
            // Held in a local because m_userBrowser is cleared if the browser ends while pages()
            // or newTab() is awaited, and the answer still reads from it.
            Browser* browser = m_userBrowser;
            if ((co_await browser->pages()).isEmpty())
                co_await [&] { return browser->newTab(0, {}); }();
            co_return ok({ { QStringLiteral("pid"), browser->pid() },
                             { QStringLiteral("app_name"), browser->appName() }, { QStringLiteral("launched"), true } },
                QStringLiteral("Started %1 (pid %2) with remote debugging on 127.0.0.1:%3.")
                    .arg(browser->appName())
                    .arg(browser->pid())
                    .arg(m_options.userBrowserPort));
        }
        co_await m_sleeper.sleep(std::chrono::milliseconds(250));
    }
    // Most often the profile was already open in a window of that browser without remote debugging,
    // which took the new window over.
    throw Refusal(QStringLiteral("not_reachable"), howToStartBrowser(wanted));
}

// Reports and never refuses: a missing grant or browser shows up as a value in the answer.
// "browser" is null when no executable is found, and the text tells "not running" from "not
// allowed".
QCoro::Task<ToolAnswer> Browsers::checkPermissions(const JSON&)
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
