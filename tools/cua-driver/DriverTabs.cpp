// The own-tab layer for the user's everyday browser: open one tab, tell whether it is still the
// one in front, read its address, close it. The page in it is read and driven by the window tools.
#include "Driver.h"

#include <QJsonArray>

namespace corvane::cua {

using namespace Qt::StringLiterals;

// An empty app name turns into "Your browser", so the message still reads as a sentence. The port
// in the example command is the one this driver attaches to, so following the advice makes the
// browser reachable.
QString Driver::howToStartBrowser(const QString& app) const
{
    return u"%1 isn't reachable. On Linux Corvane drives your own browser only when it runs with remote debugging "
           "on a separate profile: quit it, then start it as, for example, google-chrome --remote-debugging-port=%2 "
           "--user-data-dir=$HOME/.config/corvane-browser (sign in to the sites there once)."_s
        .arg(app.isEmpty() ? u"Your browser"_s : app)
        .arg(m_options.userBrowserPort);
}

// The grant is checked before attaching, so a driver without it doesn't touch the user's browser.
// Attaching reports through m_userBrowser, which is why null and a dead browser are both tested
// afterwards. Callers get a live browser or a Refusal, not null.
QCoro::Task<Browser*> Driver::userBrowserOrRefuse(const QString& app)
{
    if (!m_options.allowExistingProfile)
        throw Refusal(u"not_allowed"_s, u"This driver wasn't started with --grant existing-profile."_s);
    co_await attachUserBrowser();
    if (!m_userBrowser || !m_userBrowser->isAlive())
        throw Refusal(u"not_reachable"_s, howToStartBrowser(app));
    co_return m_userBrowser;
}

QCoro::Task<ToolAnswer> Driver::tabOpen(const JSON& args)
{
    const QString app = args[u"app"_s].string().value_or(QString());
    Browser* browser = co_await userBrowserOrRefuse(app);
    // The front window is the one whose tab came forward last.
    int window = 0;
    // Starting at -1 lets a page whose activatedAt is 0 still win over no page at all. With window
    // 7 at 0 and window 9 at 5, window 9 is chosen; on a tie the first page stays. Pages with
    // windowId 0 are passed over.
    qint64 latest = -1;
    for (Page* page : co_await browser->pages())
        if (page->windowId != 0 && page->activatedAt > latest)
            latest = page->activatedAt, window = page->windowId;
    const bool ownWindow = args[u"new_window"_s].boolean().value_or(false);
    // The window passed is 0 both when new_window is asked for and when no page had a window id.
    // The answer therefore takes window_id from the new tab, not from the local variable.
    Page* tab = co_await browser->newTab(ownWindow ? 0 : window, {});
    co_return ok({{u"pid"_s, browser->pid()}, {u"window_id"_s, tab->windowId}, {u"tab_id"_s, tab->targetId},
                     {u"app_name"_s, browser->appName()}},
        u"Opened a tab in %1."_s.arg(browser->appName()));
}

// Takes either a tab_id or a window_id. A window is first resolved to the id of its showing tab,
// then both ways share the lookup below.
QCoro::Task<ToolAnswer> Driver::tabState(const JSON& args)
{
    QString id = args[u"tab_id"_s].string().value_or(QString());
    if (id.isEmpty()) {
        // Asked about a window: its tab in front, by what the browser shows.
        const auto window = args[u"window_id"_s].integer();
        Browser* browser = co_await userBrowserOrRefuse(args[u"app"_s].string().value_or(QString()));
        Page* best = nullptr;
        // Ids are kept instead of Page pointers because the loop below suspends, and a tab may
        // close meanwhile. Without a window_id the list stays empty and the call ends in
        // no_such_window.
        QStringList inWindow;
        for (Page* page : co_await browser->pages())
            if (window && page->windowId == *window)
                inWindow.append(page->targetId);
        for (const QString& pageID : std::as_const(inWindow)) {
            Page* page = browser->page(pageID);
            if (!page)
                continue;
            const QString session = co_await browser->session(page);
            const QJsonObject shown = co_await [&] {
                return browser->cdp()->call(u"Runtime.evaluate"_s,
                    {{u"expression"_s, u"document.visibilityState"_s}, {u"returnByValue"_s, true}}, session);
            }();
            // Looked up again since the page may have gone during the evaluation. If several tabs
            // report visible, the one that came forward last wins.
            Page* still = browser->page(pageID);
            if (still && shown.value(u"result"_s).toObject().value(u"value"_s).toString() == u"visible"_s
                && (!best || still->activatedAt > best->activatedAt))
                best = still;
        }
        if (!best)
            throw Refusal(u"no_such_window"_s, u"No tab of that window is showing."_s);
        id = best->targetId;
    }
    // Searches the browsers the driver has, not just the user's own, so a tab_id from another of
    // them works too.
    for (Browser* browser : co_await browsers()) {
        co_await browser->pages();
        Page* page = browser->page(id);
        if (!page)
            continue;
        // Copied before the next awaits, so the answer doesn't depend on the page still existing.
        const int window = page->windowId;
        Page* front = co_await browser->activePage(window);
        const QString session = co_await browser->session(page);
        // The page is fetched anew after the awaits. If it closed meanwhile, the loop ends and the
        // call is refused as no_such_tab.
        const PageAt at{browser, browser->page(id), session};
        if (!at.page)
            break;
        const QJsonObject evaluated = co_await [&] {
            return browser->cdp()->call(u"Runtime.evaluate"_s,
                {{u"expression"_s, u"[document.visibilityState, document.readyState, location.href, document.title]"_s},
                    {u"returnByValue"_s, true}},
                at.session);
        }();
        // Order: visibility, ready state, address, title. If the evaluation yields no array, the
        // entries read as empty strings, which gives active false and loading true.
        const QJsonArray v = evaluated.value(u"result"_s).toObject().value(u"value"_s).toArray();
        // In front when its window shows it (the user's own tab switches hide it) and no other tab
        // of that window came forward after it.
        const bool active = v.at(0).toString() == u"visible"_s && front && front->targetId == id;
        co_return ok({{u"tab_id"_s, id}, {u"active"_s, active}, {u"active_tab_id"_s, front ? front->targetId : QString()},
                         {u"window_id"_s, window}, {u"url"_s, v.at(2).toString()}, {u"title"_s, v.at(3).toString()},
                         {u"loading"_s, v.at(1).toString() != u"complete"_s}},
            active ? u"The tab is in front."_s : u"Another tab is in front."_s);
    }
    throw Refusal(u"no_such_tab"_s, u"The tab %1 is gone."_s.arg(id));
}

// Closing is repeatable: an id that no browser knows gets the effect "none" instead of the refusal
// tabState gives.
QCoro::Task<ToolAnswer> Driver::tabClose(const JSON& args)
{
    const QString id = args[u"tab_id"_s].string().value_or(QString());
    for (Browser* browser : co_await browsers()) {
        co_await browser->pages();
        if (Page* page = browser->page(id)) {
            co_await browser->closeTab(page);
            co_return ok({{u"tab_id"_s, id}, {u"effect"_s, u"closed"_s}}, u"Closed the tab."_s);
        }
    }
    co_return ok({{u"tab_id"_s, id}, {u"effect"_s, u"none"_s}}, u"The tab was already gone."_s);
}

} // namespace corvane::cua
