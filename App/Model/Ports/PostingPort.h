#pragma once

#include "API/Lead.h"
#include "Core/DayCount.h"
#include "Core/Site.h"
#include "Driver/DriverMode.h"
#include "Model/Ports/PostingActions.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

class DriverClient;

// What the model core asks of posting orchestration: the send, its queries, the brains and the
// browser driver. Posting orchestration implements it over the same model; until it is there
// the model runs without one and leaves out the steps that need it.
class PostingPort {
public:
    virtual ~PostingPort() = default;

    using Status = PostingStatus;

    // Stops local model runners that an earlier run left behind. Never fails.
    virtual void stopLeftovers() = 0;
    // Ends the browser driver (and so its browsers) that an earlier copy left running when it was
    // killed, so that this copy's driver finds the browser profile free. Never fails.
    virtual QCoro::Task<void> endLeftoverDriver() = 0;
    // Whether the claude program is found.
    virtual bool claudeInstalled() const = 0;

    // Approved leads that a run may take, in order.
    virtual QList<Lead> sendableApproved() const = 0;
    // Those of them that may go right now (under the cap, no community hold).
    virtual QList<Lead> postableNow() const = 0;
    // What counts toward the site's daily cap today: its posts, and the replies that may be up
    // or could not be counted.
    virtual DayCount countToday(Site site) const = 0;

    // Arms the one auto-post timer to check in `seconds`, replacing an armed one.
    virtual void scheduleAutoPost(double seconds) = 0;
    // Turns automatic posting on or off as the user's explicit choice.
    virtual void setAutoPost(bool on) = 0;

    // The browser-driver client, made on first need; throws when it cannot be made.
    virtual DriverClient& ensureDriver() = 0;
    // Stops the driver and drops it, so the next run starts a fresh one; ends once its programs
    // have ended. Nothing when there is no driver.
    virtual QCoro::Task<void> resetDriver() = 0;
    // Ends the local model runner and its idle timer; nothing when none runs.
    virtual void stopModelRunner() = 0;

    // Settles a run that an earlier launch left unfinished. Until it has, no run starts.
    virtual QCoro::Task<void> recoverInterruptedRun() = 0;
    // A refresh has loaded the account's leads and approvals again.
    virtual void refreshed() = 0;
    // Runs the real-test request when one is waiting.
    virtual QCoro::Task<void> runRealTestIfAsked() = 0;

    // Starts posting the approved replies (of one product, or all for none) when every check
    // passes, started by `by` ("you", "claude", "auto", "resume", "qa"); the one-line outcome, at
    // once (the run goes on by itself). A check that holds the send shows its own sheet, item or
    // toast.
    virtual QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) = 0;
    // Pauses (true) or resumes (false) all posting, with its toast.
    virtual void setPaused(bool paused) = 0;
    // How posting stands, for the sidebar.
    virtual Status postingStatus() const = 0;
    // Settles the waiting items about Claude and the computer's permissions whose problem is
    // gone, and resumes the send that waited for them.
    virtual QCoro::Task<void> recheckClaudeSignIn() = 0;

    // Claude Code checks the driver's permission once; a line beginning "OK" or "FAIL". Never throws.
    virtual QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) = 0;
    // One Claude Code posting run with the driver's tools, limited to `timeout` seconds.
    virtual QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout)
        = 0;
};

} // namespace corvane
