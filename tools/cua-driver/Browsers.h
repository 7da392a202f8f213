#pragma once

#include "Browser.h"
#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "DriverOptions.h"
#include "PageAt.h"
#include "ToolAnswer.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

namespace corvane::cua {

class Sessions;

// The browsers the driver drives: those it launched on named isolated profiles and, when allowed,
// the user's everyday browser on its debugging port. Finds the tab a tool's arguments name, and
// answers the tools that start, list and report on browsers.
class Browsers : public QObject {
    Q_OBJECT
public:
    Browsers(DriverOptions options, const Sessions& sessions, Sleeper& sleeper);
    ~Browsers() override;

    const DriverOptions& options() const { return m_options; }
    // Closes the browsers this driver launched, each given a few seconds to write its profile.
    QCoro::Task<void> shutdown();

    QCoro::Task<ToolAnswer> prepare(const JSON& args);
    // A session ended: the profile browsers it prepared that no open session still uses are
    // closed (their profile written out), so the next session finds the profile free at once.
    QCoro::Task<void> release(QString session);
    QCoro::Task<ToolAnswer> listWindows(const JSON& args);
    QCoro::Task<ToolAnswer> launchApp(const JSON& args);
    QCoro::Task<ToolAnswer> checkPermissions(const JSON& args);

    // The browsers still running, the everyday one attached first when it may be.
    QCoro::Task<QList<Browser*>> alive();
    // The everyday browser, or a refusal that says how to start it.
    QCoro::Task<Browser*> userBrowserOrRefuse(const QString& app);
    // The tab of the window named by "pid" and "window_id": the one "tab_id" names when given
    // (refused when that window does not hold it), else the window's tab in front.
    QCoro::Task<PageAt> pageOfWindow(const JSON& args);
    // The tab named by "tab_id" or "target_id", in a session that is open; refused when "pid" or
    // "window_id" are given and name another browser or window than the one holding the tab.
    QCoro::Task<PageAt> pageByIds(const JSON& args);
    // The tab `tabId`, which must be held by the browser `pid` and its window `window` where they
    // are given: a call bound to the everyday browser's own tab never lands in another browser.
    QCoro::Task<PageAt> ownTab(QString tabId, std::optional<qint64> pid, std::optional<qint64> window);

private:
    QCoro::Task<void> attachUserBrowser();
    void keep(Browser* browser);
    Browser* browserForPid(qint64 pid) const;
    QString howToStartBrowser(const QString& app) const;

    DriverOptions m_options;
    const Sessions& m_sessions;
    Sleeper& m_sleeper;
    QList<Browser*> m_browsers;
    QList<Browser*> m_ended;
    QHash<QString, QList<Browser*>> m_preparedFor; // open session -> profile browsers it prepared
    Browser* m_userBrowser = nullptr;
};

// Names a browser profile may have: letters, digits, space, dot, dash and underscore, no path.
bool validProfileName(const QString& name);

} // namespace corvane::cua
