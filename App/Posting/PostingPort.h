#pragma once

#include "API/Lead.h"
#include "Core/Site.h"
#include "Driver/DriverMode.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace corvane {

class DriverClient;

// What the model core asks of posting orchestration: the send, its queries, the brains and the
// browser driver. Posting orchestration implements it over the same model; until it is there
// the model runs without one and leaves out the steps that need it.
class PostingPort {
public:
    virtual ~PostingPort() = default;

    // Stops local model runners that an earlier run left behind. Never fails.
    virtual void stopLeftovers() = 0;
    // Whether the claude program is found.
    virtual bool claudeInstalled() const = 0;

    // Approved leads that a run may take, in order.
    virtual QList<Lead> sendableApproved() const = 0;
    // Those of them that may go right now (under the cap, no community hold).
    virtual QList<Lead> postableNow() const = 0;
    // Posts made today on the site.
    virtual qint64 usedToday(Site site) const = 0;

    // Arms the one auto-post timer to check in `seconds`, replacing an armed one.
    virtual void scheduleAutoPost(double seconds) = 0;
    // Turns automatic posting on or off as the user's explicit choice.
    virtual void setAutoPost(bool on) = 0;

    // The browser-driver client, made on first need; throws when it cannot be made.
    virtual DriverClient& ensureDriver() = 0;
    // Drops the driver so the next run starts a fresh one.
    virtual void resetDriver() = 0;

    // Settles a run that an earlier launch left unfinished.
    virtual QCoro::Task<void> recoverInterruptedRun() = 0;
    // Runs the real-test request when one is waiting.
    virtual QCoro::Task<void> runRealTestIfAsked() = 0;

    // Claude Code checks the driver's permission once; a line beginning "OK" or "FAIL". Never throws.
    virtual QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) = 0;
    // One Claude Code posting run with the driver's tools, limited to `timeout` seconds.
    virtual QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout)
        = 0;
};

} // namespace corvane
