#pragma once

#include "Browser/BrowserTabs.h"
#include "Core/JSON.h"

#include <QHash>

namespace corvane {

class DriverClient;

// The tab layer on Linux: the user's Chromium-family browser, running with remote debugging on a
// loopback port, reached through the browser driver's own-tab tools (the driver's daemon is the
// only one that holds the debugging connection). Tabs have text ids there; the sessions count
// tabs by number, so each tab seen gets a number for the life of this object. A tab opened here
// is addressed with the browser and window that hold it, so the driver refuses a call when the
// tab is no longer there rather than acting on another browser of the same name.
class CdpBrowserTabs : public BrowserTabs {
public:
    // The driver must outlive this object and run with the existing-profile grant.
    explicit CdpBrowserTabs(DriverClient& driver);

    QCoro::Task<void> newWindow(QString app) override;
    QCoro::Task<std::optional<TabAddress>> openTab(QString app) override;
    QCoro::Task<std::optional<qint64>> activeTab(QString app, TabAddress tab) override;
    QCoro::Task<void> setURL(QString app, TabAddress tab, QString url) override;
    QCoro::Task<bool> isLoading(QString app, TabAddress tab) override;
    QCoro::Task<QString> url(QString app, TabAddress tab) override;
    QCoro::Task<void> closeTab(QString app, TabAddress tab) override;

private:
    QCoro::Task<JSON> tool(QString name, JSON arguments, double timeout);
    qint64 numberFor(const QString& targetID);
    QString targetOf(TabAddress tab) const;
    // The tab's id for the driver, with its browser and window when this object opened it.
    JSON tabArguments(TabAddress tab) const;

    DriverClient& m_driver;
    QHash<QString, qint64> m_numbers;
    QHash<qint64, QString> m_targets;
    QHash<qint64, TabBinding> m_bindings;
    qint64 m_nextNumber = 1;
};

} // namespace corvane
