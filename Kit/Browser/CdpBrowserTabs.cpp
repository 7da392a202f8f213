#include "Browser/CdpBrowserTabs.h"

#include "Driver/DriverClient.h"

namespace corvane {

CdpBrowserTabs::CdpBrowserTabs(DriverClient& driver)
    : m_driver(driver)
{
}

QCoro::Task<JSON> CdpBrowserTabs::tool(QString name, JSON arguments, double timeout)
{
    co_await m_driver.start();
    const ToolResult result = co_await m_driver.call(name, std::move(arguments), timeout);
    if (result.isError) {
        // The driver's hint says what is wrong, including how to start a reachable browser.
        const JSON& error = result.structured[QStringLiteral("error")];
        const auto hint = error[QStringLiteral("hint")].string();
        throw BrowserTabsError(
            hint ? hint : (result.text.isEmpty() ? std::nullopt : std::optional<QString>(result.text)));
    }
    co_return result.structured;
}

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
    const QString target = m_targets.value(tab.tab);
    if (target.isEmpty())
        throw BrowserTabsError(QStringLiteral("that tab isn't one Corvane opened"));
    return target;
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
    if (!window || !target || target->isEmpty())
        co_return std::nullopt;
    co_return TabAddress{ *window, numberFor(*target) };
}

QCoro::Task<std::optional<qint64>> CdpBrowserTabs::activeTab(QString app, qint64 window)
{
    const JSON arguments = JSON::object({ { QStringLiteral("app"), app }, { QStringLiteral("window_id"), window } });
    const JSON state = co_await tool(QStringLiteral("browser_tab_state"), arguments, 60);
    const auto target = state[QStringLiteral("tab_id")].string();
    if (!target || target->isEmpty())
        co_return std::nullopt;
    co_return numberFor(*target);
}

QCoro::Task<void> CdpBrowserTabs::setURL(QString, TabAddress tab, QString url)
{
    const JSON arguments
        = JSON::object({ { QStringLiteral("tab_id"), targetOf(tab) }, { QStringLiteral("url"), url } });
    co_await tool(QStringLiteral("browser_navigate"), arguments, 60);
}

QCoro::Task<bool> CdpBrowserTabs::isLoading(QString, TabAddress tab)
{
    const JSON arguments = JSON::object({ { QStringLiteral("tab_id"), targetOf(tab) } });
    const JSON state = co_await tool(QStringLiteral("browser_tab_state"), arguments, 30);
    co_return state[QStringLiteral("loading")].boolean().value_or(true);
}

QCoro::Task<QString> CdpBrowserTabs::url(QString, TabAddress tab)
{
    const JSON arguments = JSON::object({ { QStringLiteral("tab_id"), targetOf(tab) } });
    const JSON state = co_await tool(QStringLiteral("browser_tab_state"), arguments, 30);
    co_return state[QStringLiteral("url")].string().value_or(QString());
}

QCoro::Task<void> CdpBrowserTabs::closeTab(QString, TabAddress tab)
{
    const JSON arguments = JSON::object({ { QStringLiteral("tab_id"), targetOf(tab) } });
    co_await tool(QStringLiteral("browser_tab_close"), arguments, 30);
}

} // namespace corvane
