/*
 * Turns tab requests into calls to the browser driver, and the driver's text tab ids into the
 * numbers callers use. Public methods build a JSON argument object and send it through tool(),
 * which starts the driver and turns an error answer into a BrowserTabsError. openTab() also
 * records the process and window that hold the new tab. tabArguments() adds them to later calls
 * about that tab, so openTab() has to come first for a tab to be tied to its window.
 */
#include "Browser/CdpBrowserTabs.h"

#include "Driver/DriverClient.h"

namespace corvane {

namespace {

// Values are built outside the coroutines: GCC 12 mishandles brace lists in a coroutine frame.
TabAddress boundTab(qint64 pid, qint64 window, qint64 number, const QString& target)
{
    return TabAddress{ window, number, TabBinding{ pid, window, target } };
}

JSON windowArguments(const QString& app, qint64 window)
{
    return JSON::object({ { QStringLiteral("app"), app }, { QStringLiteral("window_id"), window } });
}

} // namespace

CdpBrowserTabs::CdpBrowserTabs(DriverClient& driver)
    : m_driver(driver)
{
}

// The structured part of the answer is returned as it came, so callers must cope with missing
// fields. On an error the exception carries the driver's hint, or failing that its plain text, or
// no reason at all when both are absent.
QCoro::Task<JSON> CdpBrowserTabs::tool(QString name, JSON arguments, double timeout)
{
    co_await m_driver.start();
    const ToolResult result = co_await m_driver.call(name, std::move(arguments), timeout);
    if (result.isError) {
        // The driver's hint says what is wrong, including how to start a reachable browser; its
        // code tells a missing grant from every other cause.
        const JSON& error = result.structured[QStringLiteral("error")];
        const auto hint = error[QStringLiteral("hint")].string();
        const auto cause = error[QStringLiteral("code")].string() == u"not_allowed"
            ? BrowserTabsError::Cause::notAllowed
            : BrowserTabsError::Cause::other;
        throw BrowserTabsError(
            hint ? hint : (result.text.isEmpty() ? std::nullopt : std::optional<QString>(result.text)), cause);
    }
    co_return result.structured;
}

// Hands out 1, 2, 3 and so on, and returns the same number when an id is seen again. Both maps are
// filled together, because targetOf() needs the way back from number to id.
qint64 CdpBrowserTabs::numberFor(const QString& targetID)
{
    if (const auto it = m_numbers.constFind(targetID); it != m_numbers.cend())
        return *it;
    const qint64 number = m_nextNumber++;
    m_numbers.insert(targetID, number);
    m_targets.insert(number, targetID);
    return number;
}

QString CdpBrowserTabs::targetOf(TabAddress tab) const
{
    // QHash::value() gives an empty string for an unknown number, so a missing entry and an empty
    // id end in the same error.
    const QString target = m_targets.value(tab.tab);
    if (target.isEmpty())
        throw BrowserTabsError(QStringLiteral("that tab isn't one Corvane opened"));
    return target;
}

JSON CdpBrowserTabs::tabArguments(TabAddress tab) const
{
    JSON arguments = JSON::object({ { QStringLiteral("tab_id"), targetOf(tab) } });
    // A tab that was merely seen in front, by activeTab(), has a number but no binding. Its calls
    // go out with the tab id alone.
    if (const auto it = m_bindings.constFind(tab.tab); it != m_bindings.cend()) {
        arguments.insert(QStringLiteral("pid"), it->pid);
        arguments.insert(QStringLiteral("window_id"), it->window);
    }
    return arguments;
}

QCoro::Task<void> CdpBrowserTabs::newWindow(QString app)
{
    const JSON arguments = JSON::object({ { QStringLiteral("app"), app }, { QStringLiteral("new_window"), true } });
    co_await tool(QStringLiteral("browser_tab_open"), arguments, 60);
}

QCoro::Task<std::optional<TabAddress>> CdpBrowserTabs::openTab(QString app)
{
    const JSON arguments = JSON::object({ { QStringLiteral("app"), app } });
    const JSON opened = co_await tool(QStringLiteral("browser_tab_open"), arguments, 60);
    const auto window = opened[QStringLiteral("window_id")].integer();
    const auto target = opened[QStringLiteral("tab_id")].string();
    const auto pid = opened[QStringLiteral("pid")].integer();
    // All three fields are checked before numberFor() runs, so an incomplete answer leaves no
    // number or binding behind.
    if (!window || !target || target->isEmpty() || !pid)
        co_return std::nullopt;
    // The browser and window that hold the tab: the only ones the session may act in.
    const TabAddress address = boundTab(*pid, *window, numberFor(*target), *target);
    m_bindings.insert(address.tab, *address.binding);
    co_return address;
}

QCoro::Task<std::optional<qint64>> CdpBrowserTabs::activeTab(QString app, TabAddress tab)
{
    // Without a binding there is no tab to ask about, so the question goes out by app name and
    // window instead, and tab.tab is not looked up.
    if (!m_bindings.contains(tab.tab)) {
        // A tab this object did not open: the window's tab in front, as the browser shows it.
        const JSON state = co_await tool(QStringLiteral("browser_tab_state"), windowArguments(app, tab.window), 60);
        const auto target = state[QStringLiteral("tab_id")].string();
        if (!target || target->isEmpty())
            co_return std::nullopt;
        co_return numberFor(*target);
    }
    // Asked about the tab itself, in its own browser and window: the driver refuses when the
    // window no longer holds it.
    const JSON state = co_await tool(QStringLiteral("browser_tab_state"), tabArguments(tab), 60);
    if (state[QStringLiteral("active")].boolean() == true)
        co_return tab.tab;
    // Another tab is in front. If tab 1 was opened here and an id not seen before is now active,
    // the answer is 2, which tells the caller its tab is behind. An answer that calls the tab
    // inactive yet names it as the front one contradicts itself and gives no number.
    const auto front = state[QStringLiteral("active_tab_id")].string();
    if (!front || front->isEmpty() || *front == targetOf(tab))
        co_return std::nullopt;
    co_return numberFor(*front);
}

QCoro::Task<void> CdpBrowserTabs::setURL(QString, TabAddress tab, QString url)
{
    JSON arguments = tabArguments(tab);
    arguments.insert(QStringLiteral("url"), url);
    co_await tool(QStringLiteral("browser_navigate"), arguments, 60);
}

QCoro::Task<bool> CdpBrowserTabs::isLoading(QString, TabAddress tab)
{
    const JSON state = co_await tool(QStringLiteral("browser_tab_state"), tabArguments(tab), 30);
    // An answer without the flag counts as still loading, so a caller doesn't take an unknown
    // state for a finished page.
    co_return state[QStringLiteral("loading")].boolean().value_or(true);
}

QCoro::Task<QString> CdpBrowserTabs::url(QString, TabAddress tab)
{
    const JSON state = co_await tool(QStringLiteral("browser_tab_state"), tabArguments(tab), 30);
    co_return state[QStringLiteral("url")].string().value_or(QString());
}

QCoro::Task<void> CdpBrowserTabs::closeTab(QString, TabAddress tab)
{
    // The maps keep their entries after this, so the number goes on meaning this one tab and is
    // not given to another.
    co_await tool(QStringLiteral("browser_tab_close"), tabArguments(tab), 30);
}

} // namespace corvane
