#pragma once

#include "Core/Error.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace corvane {

// Where the driver's window tools find one tab: the process of the browser that holds it, the
// driver's id of the window it is in, and the tab's own id as the driver names it. Two browsers
// of one name (the user's and Corvane's own profile) are told apart only by this.
struct TabBinding {
    qint64 pid = 0;
    qint64 window = 0;
    QString tab;
    bool operator==(const TabBinding&) const = default;
};

// One tab of an everyday browser: the browser's id of the window that holds it, and the tab's id.
// A tab layer that reaches the browser through the driver also says where the driver finds it.
struct TabAddress {
    qint64 window = 0;
    qint64 tab = 0;
    std::optional<TabBinding> binding;
    bool operator==(const TabAddress&) const = default;
};

// The tab layer refused or failed; `reason` is its own wording when it gave one.
class BrowserTabsError : public Error {
public:
    // Only a refusal for want of permission is one the user can grant; anything else (a browser
    // that isn't reachable, a minimised window, a tab that is gone) is explained by its reason.
    enum class Cause { notAllowed, other };

    explicit BrowserTabsError(std::optional<QString> reason = std::nullopt, Cause cause = Cause::other)
        : m_reason(std::move(reason))
        , m_cause(cause)
    {
    }
    const std::optional<QString>& reason() const { return m_reason; }
    Cause cause() const { return m_cause; }
    QString errorDescription() const override { return m_reason.value_or(QStringLiteral("refused")); }

private:
    std::optional<QString> m_reason;
    Cause m_cause;
};

// The few things the everyday-browser sessions ask of the user's browser itself, beside the
// driver: open, watch, address and close one tab of their own, and ask for a new window. The
// page inside the tab is never touched through here. `app` is the browser's name as the user
// picked it ("Google Chrome", "Brave Browser", ...). Every operation throws BrowserTabsError when
// the browser refuses or cannot be reached.
class BrowserTabs {
public:
    virtual ~BrowserTabs() = default;

    // Opens a new window of the running browser.
    virtual QCoro::Task<void> newWindow(QString app) = 0;
    // Adds a blank tab ("about:blank") at the end of the front window, making a window first when
    // there is none, and gives its address; nothing when the browser's answer held no address.
    virtual QCoro::Task<std::optional<TabAddress>> openTab(QString app) = 0;
    // The id of the active tab of the window that holds `tab`; nothing when it could not be told.
    virtual QCoro::Task<std::optional<qint64>> activeTab(QString app, TabAddress tab) = 0;
    // Points the tab at an address.
    virtual QCoro::Task<void> setURL(QString app, TabAddress tab, QString url) = 0;
    // Whether the tab is still loading its page.
    virtual QCoro::Task<bool> isLoading(QString app, TabAddress tab) = 0;
    // The tab's current address.
    virtual QCoro::Task<QString> url(QString app, TabAddress tab) = 0;
    virtual QCoro::Task<void> closeTab(QString app, TabAddress tab) = 0;
};

} // namespace corvane
