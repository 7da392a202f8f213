#pragma once

#include "API/Lead.h"
#include "Core/DayCount.h"
#include "Core/NeedsYou.h"
#include "Core/Site.h"
#include "Core/SiteNotice.h"
#include "Driver/DriverMode.h"
#include "Model/ModelTypes.h"
#include "Sender/ClaudePost.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

class DriverClient;

// One line about how posting stands, and whether posting can go on (false when something stops
// it).
struct PostingStatus {
    QString text;
    bool ok = false;
    bool operator==(const PostingStatus&) const = default;
};

// Why Send would post none of the approved replies now, however many are ready: `brief` for a
// menu item or a note ("the disk is full"), `text` the sentence Send answers with.
struct SendRefusal {
    QString brief;
    QString text;
    bool operator==(const SendRefusal&) const = default;
};

// What the model asks of posting orchestration, and the screens' only door to posting: the send,
// its pause and stop, its queries, what the last run left behind, the answers to the "needs you"
// items and site notices, the brains and the browser driver. Posting orchestration implements
// it over the same model. The model core holds it from the start (AppServices::posting) and
// hands it to the screens once it is joined (ModelCore::setPostingActions); until then the model
// leaves out the steps that need it and offers no send.
//
// Everything runs on the main thread. The state these read (the run, the send log, the items,
// the notices) changes with PostingState's signals, so a screen redraws on those.
class PostingPort {
public:
    virtual ~PostingPort() = default;

    using Status = PostingStatus;

    // ---- Launch and the model's own steps ----
    // Stops local model runners that an earlier run left behind. Never fails.
    virtual void stopLeftovers() = 0;
    // Ends the browser driver (and so its browsers) that an earlier copy left running when it was
    // killed, so that this copy's driver finds the browser profile free. Never fails.
    virtual QCoro::Task<void> endLeftoverDriver() = 0;
    // Settles a run that an earlier launch left unfinished. Until it has, no run starts.
    virtual QCoro::Task<void> recoverInterruptedRun() = 0;
    // A refresh has loaded the account's leads and approvals again.
    virtual void refreshed() = 0;
    // Runs the real-test request when one is waiting.
    virtual QCoro::Task<void> runRealTestIfAsked() = 0;
    // Arms the one auto-post timer to check in `seconds`, replacing an armed one.
    virtual void scheduleAutoPost(double seconds) = 0;

    // ---- The send ----
    // Starts posting the approved replies (of one product, or all for none) when every check
    // passes, started by `by` ("you", "claude", "auto", "resume", "qa"); the one-line outcome, at
    // once (the run goes on by itself). A check that holds the send shows its own sheet, item or
    // toast.
    virtual QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) = 0;
    // Asks a running posting run to stop; nothing when none runs.
    virtual void stopSending() = 0;
    // Pauses (true) or resumes (false) all posting, with its toast.
    virtual void setPaused(bool paused) = 0;
    // Turns automatic posting on or off as the user's explicit choice.
    virtual void setAutoPost(bool on) = 0;
    // The send held for the posting terms or the browser question, and the answers that let it
    // go ahead or drop it.
    virtual std::optional<HeldSend> heldSend() const = 0;
    virtual void agreePostingTerms() = 0;
    virtual void declinePostingTerms() = 0;
    virtual void browserChosenThenSend() = 0;
    virtual void cancelBrowserQuestion() = 0;

    // ---- What posting stands at ----
    // How posting stands, for the sidebar.
    virtual Status postingStatus() const = 0;
    // Why leads of the last run were not posted, or none.
    virtual std::optional<QString> runSkipSummary() const = 0;
    // "about <N> minutes" when the site's learned pace is slower than its spacing, else none.
    virtual std::optional<QString> paceNote(Site site) const = 0;
    // The open items the user should look at, one per lead, in store order.
    virtual QList<NeedsYou> needsYou() const = 0;
    // Approved leads that a run may take, in order.
    virtual QList<Lead> sendableApproved() const = 0;
    // Those of them that may go right now (under the cap, no community hold).
    virtual QList<Lead> postableNow() const = 0;
    // What counts toward the site's daily cap today: its posts, and the replies that may be up
    // or could not be counted.
    virtual DayCount countToday(Site site) const = 0;
    // The leads a run started now would post (of one product, or of all), in the order it would
    // take them: the sendable ones that neither the room left under a daily cap, nor the
    // one-reply-per-community rule (also between replies of the run itself), nor a check every
    // post of them fails holds back. The send takes its replies from this; every count of what
    // Send would post reads it.
    virtual QList<Lead> sendTries(const std::optional<QString>& product) const = 0;
    // When the clock alone next changes what `sendTries` answers (a new day, a community's wait
    // ending); none when it never does.
    virtual std::optional<QDateTime> triesChangeAt() const = 0;
    // Why Send would refuse now whatever `sendTries` holds; none when it would not.
    virtual std::optional<SendRefusal> sendRefusal() const = 0;
    // Why an approved lead that this computer posts will not go with the next Send of `product`
    // (all products for none), or none.
    virtual std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const = 0;
    // Why the approved replies (of one product, or of all) wait: the first of their reasons.
    virtual std::optional<QString> waitReason(const std::optional<QString>& product) const = 0;

    // ---- The items and notices a run leaves ----
    virtual void dismissNotice(const SiteNotice& notice) = 0;
    virtual void continueAfterInterruption() = 0;
    virtual void markPostedAfterInterruption(const NeedsYou& item) = 0;
    virtual void postAgainAfterInterruption(const NeedsYou& item) = 0;
    // The reply of the item's lead when it is loaded and not empty.
    virtual std::optional<QString> replyText(const NeedsYou& item) const = 0;
    virtual void copyReplyAndOpen(const NeedsYou& item) = 0;
    virtual void askClaude(const NeedsYou& item) = 0;
    // Asks for the access that lets posting click and type in the browser, then re-checks what
    // waited for it.
    virtual void allowBrowserAccess() = 0;
    virtual void setUpClaude() = 0;
    virtual void signInToClaude() = 0;
    // Whether the claude program is found.
    virtual bool claudeInstalled() const = 0;
    // When the user comes back to the window: settles the waiting items about Claude and the
    // computer's permissions whose problem is gone, and resumes the send that waited for them.
    virtual QCoro::Task<void> recheckClaudeSignIn() = 0;

    // ---- The brains and the browser driver ----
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

    // ---- What the settings screen shows and changes of posting ----
    // Whether the settings show the browser-access rows, and whether that access is there.
    virtual bool showsBrowserAccess() const = 0;
    virtual bool browserAccessAllowed() const = 0;
    // A long-lived Claude sign-in code is saved.
    virtual bool hasClaudeLongCode() const = 0;
    // Saves the code; false when the Secret Service did not take it, and then none is kept.
    virtual QCoro::Task<bool> saveClaudeLongCode(QString code) = 0;
    // Removes the code; false when the Secret Service kept it, so the next launch would find it.
    virtual QCoro::Task<bool> removeClaudeLongCode() = 0;
    // The backup brain as it stands now, asked afresh at every call.
    struct BackupBrain {
        // Its runner program is on this computer.
        bool runnerFound = false;
        // The model files and the runner are there.
        bool installed = false;
        bool downloading = false;
        qint64 sizeOnDisk = 0;
    };
    virtual BackupBrain backupBrain() const = 0;
    // Fetches the model; none when it is ready, else a one-line message for the user.
    virtual QCoro::Task<std::optional<QString>> downloadBackupBrain() = 0;
    // Stops the runner and deletes the downloaded model.
    virtual void removeBackupBrain() = 0;
    // Tests which enabled sites are signed in in the posting browser and stores the answers.
    virtual QCoro::Task<void> checkSignIns() = 0;
    // Opens a site's sign-in page in the posting browser and says what to do there.
    virtual QCoro::Task<void> openToSignIn(QString url) = 0;
};

} // namespace corvane
