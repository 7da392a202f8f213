#pragma once

#include "Browser/BrowserSession.h"
#include "Browser/BrowserTabs.h"
#include "Browser/ScrollingBrowserSession.h"
#include "Core/Clock.h"
#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "Driver/ToolResult.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;

namespace corvane {

class DriverClient;

// Posts from the user's own everyday browser, where the user is signed in. It never takes over
// the user's tabs: it opens one tab of its own, changes only that tab's address, closes only that
// tab, and refuses to act the moment another tab of the window is the active one. Pages are read
// and worked through the driver's window tools (accessibility tree, input steps), addressed by the
// browser's process and window; the tab layer only opens, addresses, checks and closes the tab.
// The driver must outlive the session; dropping the session does not close its tab.
class AXBrowserSession : public StartableBrowserSession, public ScrollingBrowserSession {
public:
    // The clock only names the driver session.
    AXBrowserSession(DriverClient& driver, QString app, std::shared_ptr<BrowserTabs> tabs, QClipboard* clipboard,
        std::shared_ptr<Sleeper> sleeper, const Clock& clock);

    const QString& app() const { return m_app; }
    const QString& sessionID() const { return m_session; }
    // The browser process and the driver's window the session reads and works in, once started.
    qint64 pid() const { return m_pid; }
    qint64 windowID() const { return m_windowID; }

    QString label() const override { return m_label; }
    QCoro::Task<void> start() override;
    QCoro::Task<void> open(QUrl url) override;
    QCoro::Task<void> close() override;
    QCoro::Task<PageSnapshot> snapshot() override;
    QCoro::Task<void> click(PageRef ref) override;
    QCoro::Task<void> type(PageRef ref, QString text) override;
    QCoro::Task<void> scrollDown() override;
    QCoro::Task<QByteArray> screenshot() override;

    // Accessibility role to the web role names the recipes and the guard use.
    static QString role(const QString& axRole);
    // The window's element tree, reduced to the page's web area.
    static PageSnapshot parse(const JSON& tree, const QString& url);

private:
    using Action = std::function<QCoro::Task<void>(PageRef)>;

    QCoro::Task<void> ensureOurTabIsActive();
    // A call of a window tool on the session's window, tied to its own tab where the tab layer
    // said where that is; refused when the window no longer holds the tab.
    QCoro::Task<ToolResult> windowCall(QString tool, JSON arguments, double timeout);
    QCoro::Task<void> steps(JSON list, QString doing);
    QCoro::Task<void> retryingIfRedrawn(PageRef ref, Action action);
    QCoro::Task<bool> clickWhereSeen(PageRef ref);
    QCoro::Task<JSON> windowGeometry();
    // Where the latest snapshot saw the element, in screen points.
    std::optional<QRectF> frameOf(const QString& token) const;
    QString refusedByTabs(const BrowserTabsError& error) const;
    TabAddress tabRef() const { return { m_asWindow, m_asTab, m_binding }; }

    DriverClient& m_driver;
    const QString m_app;
    const QString m_label;
    const QString m_session;
    std::shared_ptr<BrowserTabs> m_tabs;
    QClipboard* m_clipboard;
    std::shared_ptr<Sleeper> m_sleeper;
    qint64 m_pid = 0;
    qint64 m_windowID = 0;
    qint64 m_asWindow = 0;
    qint64 m_asTab = 0;
    std::optional<TabBinding> m_binding;
    bool m_started = false;
    QHash<QString, QRectF> m_frames;
    std::optional<QString> m_pixelClicked;
    std::optional<QString> m_host;
};

} // namespace corvane
