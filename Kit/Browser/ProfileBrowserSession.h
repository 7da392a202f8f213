#pragma once

#include "Browser/BrowserChoice.h"
#include "Browser/BrowserSession.h"
#include "Browser/BrowserTabs.h"
#include "Core/Clock.h"
#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "Driver/ToolResult.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {

class DriverClient;

// A browser window driven wholly through the driver's browser tools: the application's own
// separate profile (the driver prepares it, launching the browser when needed), or a new window
// of a running everyday browser. Every page action names the driver session, the page target and
// the tab, so it lands on the one bound page. The driver must outlive the session.
class ProfileBrowserSession : public StartableBrowserSession {
public:
    // `tabs` is needed only for an everyday browser, to ask it for a new window. The clock only
    // names the driver session.
    ProfileBrowserSession(DriverClient& driver, BrowserChoice choice, std::shared_ptr<BrowserTabs> tabs,
        std::shared_ptr<Sleeper> sleeper, const Clock& clock);

    const BrowserChoice& choice() const { return m_choice; }
    const QString& sessionID() const { return m_session; }
    qint64 pid() const { return m_pid; }
    qint64 windowID() const { return m_windowID; }

    QString label() const override { return m_label; }
    QCoro::Task<void> start() override;
    QCoro::Task<void> open(QUrl url) override;
    QCoro::Task<PageSnapshot> snapshot() override;
    QCoro::Task<void> click(PageRef ref) override;
    QCoro::Task<void> type(PageRef ref, QString text) override;
    QCoro::Task<QByteArray> screenshot() override;
    QCoro::Task<void> close() override;

    // The own profile's browser process and a normal window of it, for a brain that drives the
    // browser itself. Reuses a running profile browser; otherwise starts a session for the
    // profile and leaves it (and its window) open.
    static QCoro::Task<std::pair<qint64, qint64>> openCorvaneWindow(DriverClient& driver, QString name,
        const Clock& clock, std::shared_ptr<Sleeper> sleeper = std::make_shared<TimerSleeper>());

    // The driver's page state as a snapshot.
    static PageSnapshot parse(const JSON& structured);
    // The folder of the driver's profile of that name.
    static QString profileFolder(const QString& name);
    // Whether a process command line runs a browser on that profile folder. A profile of the same
    // name in another folder (another copy's driver, another user's data) is a different profile.
    static bool namesProfile(const QString& commandLine, const QString& folder);
    // The first profile-browser process id among "pid command" lines, skipping helper processes.
    static std::optional<qint64> profilePidIn(const QStringList& lines, const QString& folder);
    // Whether one of this user's processes runs the named profile of the driver's folder; false
    // when the list can't be had.
    static QCoro::Task<bool> profileInUse(QString name);
    static QCoro::Task<std::optional<qint64>> runningProfilePid(QString name);

private:
    JSON ids() const;
    QCoro::Task<void> prepareProfile(QString name);
    QCoro::Task<void> bindFirstWindow();
    QCoro::Task<void> openNewWindow(QString app);
    QCoro::Task<void> bind();
    QCoro::Task<ToolResult> call(const QString& tool, JSON arguments, double timeout);
    QCoro::Task<void> waitUntilProfileIsFree(QString name, std::chrono::milliseconds timeout);
    static void check(const ToolResult& result, const QString& doing);

    DriverClient& m_driver;
    const BrowserChoice m_choice;
    const QString m_label;
    const QString m_session;
    std::shared_ptr<BrowserTabs> m_tabs;
    std::shared_ptr<Sleeper> m_sleeper;
    qint64 m_pid = 0;
    qint64 m_windowID = 0;
    QString m_target;
    QString m_tab;
    bool m_started = false;
};

// Lines of this user's processes as `ps` prints them with the given output format; empty when
// `ps` can't be run. Only this user's: another account's browser is none of our business.
QCoro::Task<QStringList> ownProcessLines(QString format);

} // namespace corvane
