#pragma once

#include "CdpConnection.h"
#include "Core/Sleeper.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QStringList>

class QProcess;

namespace corvane::cua {

// One page (tab) of a browser as the driver tracks it.
struct Page {
    QString targetId;
    QString url;
    QString title;
    QString sessionId; // flat DevTools session once attached
    int windowId = 0; // the browser's window id, 0 until known
    qint64 activatedAt = 0; // our own order of which tab came to the front last
    QHash<int, QString> tokenOfNode; // backend DOM node id -> element token
    QHash<QString, int> nodeOfToken;
    int nextToken = 1;
};

// A Chromium-family browser the driver controls: one it launched on a named isolated profile
// (private pipe), or the user's own, reached on a loopback debugging port.
class Browser : public QObject {
    Q_OBJECT
public:
    ~Browser() override;

    // Launches the browser on the profile folder, headless when asked (tests, CI). `sleeper` paces
    // the wait for its first window.
    static QCoro::Task<Browser*> launch(
        QString profileName, QString profileDir, bool headless, Sleeper& sleeper, QObject* parent);
    // Attaches to a browser the user runs with --remote-debugging-port on 127.0.0.1.
    static QCoro::Task<Browser*> attach(int port, Sleeper& sleeper, QObject* parent);

    // Asks a browser we launched to close (so its profile, sign-ins included, is written out) and
    // waits up to `timeoutMs` for it to end. A browser we only attached to is left running.
    QCoro::Task<void> close(int timeoutMs);

    CdpConnection* cdp() const { return m_cdp; }
    qint64 pid() const { return m_pid; }
    QString appName() const { return m_appName; }
    QString profileName() const { return m_profileName; } // empty for the user's own browser
    bool isAlive() const { return m_cdp && m_cdp->isOpen(); }
    // A browser drawing on the desktop pastes from the desktop's clipboard; a headless one keeps
    // its own.
    bool sharesSystemClipboard() const { return !m_headless; }
    // Draws windows on the desktop, where the user works beside it.
    bool hasWindows() const { return !m_headless; }

    // Page targets in creation order; refreshed from the browser.
    QCoro::Task<QList<Page*>> pages();
    Page* page(const QString& targetId);
    QCoro::Task<QString> session(Page* page);
    // The tab at the front of a window: the one we brought forward last, else the visible one.
    QCoro::Task<Page*> activePage(int windowId);
    QCoro::Task<Page*> newTab(int windowId, QString url);
    QCoro::Task<void> activate(Page* page);
    // Closes the tab; it is gone for every caller once this returns, however long the browser
    // takes to tear it down.
    QCoro::Task<void> closeTab(Page* page);
    QCoro::Task<QRect> windowBounds(int windowId);
    // The window that holds the tab now, asked afresh (the user may have dragged the tab to another
    // window); 0 when the tab is gone.
    QCoro::Task<int> currentWindowOf(QString targetId);
    // How many documents finished loading in a page's session; a navigation waits for it to grow.
    int loadCount(const QString& sessionId) const { return m_loads.value(sessionId); }

Q_SIGNALS:
    void gone();

private:
    explicit Browser(QObject* parent);
    QCoro::Task<void> start(Sleeper& sleeper);
    void onEvent(const QString& method, const QJsonObject& params, const QString& sessionId = {});
    QCoro::Task<void> refreshWindow(Page* page);
    void forget(const QString& targetId);

    CdpConnection* m_cdp = nullptr;
    QProcess* m_process = nullptr;
    qint64 m_pid = 0;
    QString m_appName;
    QString m_profileName;
    bool m_headless = false;
    // Started without a window of its own: start() opens the first one in the background.
    bool m_quietStart = false;
    // The driver's, which outlives its browsers.
    Sleeper* m_sleeper = nullptr;
    QHash<QString, Page*> m_pages;
    QStringList m_order;
    // Tabs we closed that the browser may still list while it tears them down.
    QSet<QString> m_closed;
    qint64 m_activationClock = 0;
    QHash<QString, int> m_loads;
};

// The browser executable to launch: $CUA_DRIVER_BROWSER, else the first Chromium-family browser
// on PATH. Empty when there is none.
QString browserExecutable();
// The application name the user knows a browser by, from its executable path.
QString appNameForExecutable(const QString& path);

} // namespace corvane::cua
