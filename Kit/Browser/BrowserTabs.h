#pragma once

#include "Core/Error.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace corvane {

// One tab of an everyday browser: the browser's id of the window that holds it, and the tab's id.
struct TabAddress {
    qint64 window = 0;
    qint64 tab = 0;
    bool operator==(const TabAddress&) const = default;
};

// The tab layer refused or failed; `reason` is its own wording when it gave one.
class BrowserTabsError : public Error {
public:
    explicit BrowserTabsError(std::optional<QString> reason = std::nullopt)
        : m_reason(std::move(reason))
    {
    }
    const std::optional<QString>& reason() const { return m_reason; }
    QString errorDescription() const override { return m_reason.value_or(QStringLiteral("refused")); }

private:
    std::optional<QString> m_reason;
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
    // The id of the window's active tab; nothing when it could not be told.
    virtual QCoro::Task<std::optional<qint64>> activeTab(QString app, qint64 window) = 0;
    // Points the tab at an address.
    virtual QCoro::Task<void> setURL(QString app, TabAddress tab, QString url) = 0;
    // Whether the tab is still loading its page.
    virtual QCoro::Task<bool> isLoading(QString app, TabAddress tab) = 0;
    // The tab's current address.
    virtual QCoro::Task<QString> url(QString app, TabAddress tab) = 0;
    virtual QCoro::Task<void> closeTab(QString app, TabAddress tab) = 0;
};

} // namespace corvane
