#pragma once

#include "Driver/DriverMode.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QString>

namespace corvane {

class DriverClient;

// The browser driver and the brains as the model's own steps reach them: the launch's clean-up of
// what an earlier copy left running, the real-test request, the switch of account, the quit and
// the QA checks. Posting's engine implements it.
class PostingDriver {
public:
    virtual ~PostingDriver() = default;

    // Stops local model runners that an earlier run left behind. Never fails.
    virtual void stopLeftovers() = 0;
    // Ends the browser driver (and so its browsers) that an earlier copy left running when it was
    // killed, so that this copy's driver finds the browser profile free. Never fails.
    virtual QCoro::Task<void> endLeftoverDriver() = 0;
    // Runs the real-test request when one is waiting.
    virtual QCoro::Task<void> runRealTestIfAsked() = 0;
    // The browser-driver client, made on first need; throws when it cannot be made.
    virtual DriverClient& ensureDriver() = 0;
    // Stops the driver and drops it, so the next run starts a fresh one; ends once its programs
    // have ended. Nothing when there is no driver.
    virtual QCoro::Task<void> resetDriver() = 0;
    // Ends the local model runner and its idle timer; nothing when none runs.
    virtual void stopModelRunner() = 0;
    // Claude Code checks the driver's permission once; a line beginning "OK" or "FAIL". Never throws.
    virtual QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) = 0;
    // One Claude Code posting run with the driver's tools, limited to `timeout` seconds.
    virtual QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout)
        = 0;
};

} // namespace corvane
