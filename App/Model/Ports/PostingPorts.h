#pragma once

#include <memory>

namespace corvane {

class ApprovedQueue;
class AutoPosting;
class BackupBrain;
class BrowserAccess;
class ClaudeAccess;
class InterruptedRun;
class PostingDriver;
class RunRecovery;
class RunStatus;
class SendControl;
class SiteNotices;
class SiteSignIns;

// Posting orchestration as the model holds it: one port per part of posting that does the work,
// each handed out here once (AppServices::posting) and to nobody else. A model made without
// posting has none: it leaves out the steps that need them and offers no send.
//
// Only declared here, so that what calls one port includes that port's header alone and a change
// to one rebuilds only its callers. Everything runs on the main thread; the state the ports read
// changes with PostingState's signals, so a screen redraws on those.
struct PostingPorts {
    // The browser driver and the brains: the launch's clean-up, the quit, the QA checks.
    std::shared_ptr<PostingDriver> driver;
    // The settling of a run an earlier launch left unfinished; told of every refresh.
    std::shared_ptr<RunRecovery> recovery;
    // Automatic posting's timer and switch.
    std::shared_ptr<AutoPosting> autoPosting;
    // What the review counts of the approved replies: those a run may take, those that may go now,
    // a site's posts of today.
    std::shared_ptr<ApprovedQueue> queue;
    // The send, its pause and stop, and the answers to the questions that hold it.
    std::shared_ptr<SendControl> send;
    // How posting stands, what a run would take and why a reply waits.
    std::shared_ptr<RunStatus> status;
    // The run cut short: why Send refuses until it is settled, and the answers on its items.
    std::shared_ptr<InterruptedRun> interrupted;
    // The site-limit notices a run leaves.
    std::shared_ptr<SiteNotices> notices;
    // Claude Code: whether it is there, its set-up and sign-in, its long-lived code.
    std::shared_ptr<ClaudeAccess> claude;
    // The access that lets posting click and type in the browser.
    std::shared_ptr<BrowserAccess> browserAccess;
    // The sites' sign-ins in the posting browser.
    std::shared_ptr<SiteSignIns> signIns;
    // The backup brain's download and removal.
    std::shared_ptr<BackupBrain> backupBrain;
};

} // namespace corvane
