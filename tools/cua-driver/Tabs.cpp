/*
 * Opens, inspects and closes single tabs in the user's everyday browser and answers in the
 * tool-call form that ok() builds. A tab is named by its id across calls, and a call that also
 * names a pid or window is first checked against that owner. Opening goes through the browser the
 * user's app name selects, while state and closing search the running browsers for the id. Waits
 * on a browser can let tabs close, so code that needs a Page after a wait looks it up again by id
 * instead of keeping the pointer. Failures leave as Refusal exceptions, apart from closing a tab
 * that is already gone, which is answered as a success.
 */
#include "Tabs.h"

#include "Browsers.h"
#include "Refusal.h"

#include <QJsonArray>

namespace corvane::cua {

Tabs::Tabs(Browsers& browsers)
    : m_browsers(browsers)
{
}

QCoro::Task<void> Tabs::checkOwner(const QString& id, const JSON& args)
{
    const auto pid = args[QStringLiteral("pid")].integer();
    const auto window = args[QStringLiteral("window_id")].integer();
    // With neither argument given the id passes unchecked; a call that names only one of the two
    // hands the other on as an empty optional.
    if (pid || window)
        co_await m_browsers.ownTab(id, pid, window);
}

QCoro::Task<ToolAnswer> Tabs::open(const JSON& args)
{
    const QString app = args[QStringLiteral("app")].string().value_or(QString());
    Browser* browser = co_await m_browsers.userBrowserOrRefuse(app);
    // The front window is the one whose tab came forward last.
    int window = 0;
    // Starting below zero lets a page whose activatedAt is still 0 win. With windows 7 (activated
    // at 120) and 9 (at 340), 9 is taken; on equal times the earlier page in the list stays.
    qint64 latest = -1;
    for (Page* page : co_await browser->pages())
        if (page->windowId != 0 && page->activatedAt > latest)
            latest = page->activatedAt, window = page->windowId;
    const bool ownWindow = args[QStringLiteral("new_window")].boolean().value_or(false);
    // Zero stands for "no existing window" both when a new one is asked for and when no page had a
    // window id, so the answer reports the new tab's own windowId and not `window`.
    Page* tab = co_await browser->newTab(ownWindow ? 0 : window, {});
    co_return ok({ { QStringLiteral("pid"), browser->pid() }, { QStringLiteral("window_id"), tab->windowId },
                     { QStringLiteral("tab_id"), tab->targetId }, { QStringLiteral("app_name"), browser->appName() } },
        QStringLiteral("Opened a tab in %1.").arg(browser->appName()));
}

QCoro::Task<ToolAnswer> Tabs::state(const JSON& args)
{
    QString id = args[QStringLiteral("tab_id")].string().value_or(QString());
    if (id.isEmpty()) {
        // Asked about a window: its tab in front, by what the browser shows.
        const auto window = args[QStringLiteral("window_id")].integer();
        Browser* browser
            = co_await m_browsers.userBrowserOrRefuse(args[QStringLiteral("app")].string().value_or(QString()));
        // Held by id: each wait on the browser may see tabs close.
        QString bestID;
        qint64 bestActivatedAt = 0;
        QStringList inWindow;
        // Nothing is awaited inside this loop, so the Page pointers hold while their ids are
        // copied. Without a window_id the list stays empty and the call ends in the no_such_window
        // refusal.
        for (Page* page : co_await browser->pages())
            if (window && page->windowId == *window)
                inWindow.append(page->targetId);
        for (const QString& pageID : std::as_const(inWindow)) {
            Page* page = browser->page(pageID);
            if (!page)
                continue;
            const QString session = co_await browser->session(page);
            const QJsonObject shown = co_await [&] {
                return browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
                    { { QStringLiteral("expression"), QStringLiteral("document.visibilityState") },
                        { QStringLiteral("returnByValue"), true } },
                    session);
            }();
            // `page` may have gone during the two waits above, so only this fresh lookup is read;
            // a tab that closed meanwhile can't be chosen. Should several tabs report themselves
            // visible, the one activated last wins, and the empty bestID lets the first through
            // whatever its time.
            Page* still = browser->page(pageID);
            if (still
                && shown.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString()
                    == QStringLiteral("visible")
                && (bestID.isEmpty() || still->activatedAt > bestActivatedAt))
                bestID = pageID, bestActivatedAt = still->activatedAt;
        }
        if (bestID.isEmpty())
            throw Refusal(QStringLiteral("no_such_window"), QStringLiteral("No tab of that window is showing."));
        id = bestID;
    } else {
        co_await checkOwner(id, args);
    }
    for (Browser* browser : co_await m_browsers.alive()) {
        co_await browser->pages();
        Page* page = browser->page(id);
        if (!page)
            continue;
        // Copied before the next wait, after which `page` may no longer be valid; the front tab is
        // likewise kept as an id.
        const int window = page->windowId;
        Page* front = co_await browser->activePage(window);
        const QString frontID = front ? front->targetId : QString();
        page = browser->page(id);
        // Leaving the loop, where the test above goes on to the next browser: the tab was found
        // here and has closed since, so the search ends in the no_such_tab refusal.
        if (!page)
            break;
        const QString session = co_await browser->session(page);
        if (!browser->page(id))
            break;
        const QJsonObject evaluated = co_await [&] {
            return browser->cdp()->call(QStringLiteral("Runtime.evaluate"),
                { { QStringLiteral("expression"),
                      QStringLiteral(
                          "[document.visibilityState, document.readyState, location.href, document.title]") },
                    { QStringLiteral("returnByValue"), true } },
                session);
        }();
        // Positions follow the expression: visibility, ready state, address, title. If the
        // evaluation gave no array, reads past its end yield empty strings, so the tab counts as
        // not active and as loading.
        const QJsonArray v
            = evaluated.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
        // In front when its window shows it (the user's own tab switches hide it) and no other tab
        // of that window came forward after it.
        const bool active = v.at(0).toString() == QStringLiteral("visible") && frontID == id;
        co_return ok({ { QStringLiteral("tab_id"), id }, { QStringLiteral("active"), active },
                         { QStringLiteral("active_tab_id"), frontID }, { QStringLiteral("window_id"), window },
                         { QStringLiteral("url"), v.at(2).toString() }, { QStringLiteral("title"), v.at(3).toString() },
                         { QStringLiteral("loading"), v.at(1).toString() != QStringLiteral("complete") } },
            active ? QStringLiteral("The tab is in front.") : QStringLiteral("Another tab is in front."));
    }
    throw Refusal(QStringLiteral("no_such_tab"), QStringLiteral("The tab %1 is gone.").arg(id));
}

QCoro::Task<ToolAnswer> Tabs::close(const JSON& args)
{
    const QString id = args[QStringLiteral("tab_id")].string().value_or(QString());
    try {
        co_await checkOwner(id, args);
    } catch (const Refusal& refusal) {
        // A tab that is gone already needs no closing; only one held elsewhere is refused.
        if (refusal.code() != QStringLiteral("no_such_tab"))
            throw;
    }
    for (Browser* browser : co_await m_browsers.alive()) {
        co_await browser->pages();
        // Looked up and handed to closeTab with no wait between, so the pointer is still good. The
        // search also runs after a no_such_tab refusal was swallowed above.
        if (Page* page = browser->page(id)) {
            co_await browser->closeTab(page);
            co_return ok({ { QStringLiteral("tab_id"), id }, { QStringLiteral("effect"), QStringLiteral("closed") } },
                QStringLiteral("Closed the tab."));
        }
    }
    co_return ok({ { QStringLiteral("tab_id"), id }, { QStringLiteral("effect"), QStringLiteral("none") } },
        QStringLiteral("The tab was already gone."));
}

} // namespace corvane::cua
