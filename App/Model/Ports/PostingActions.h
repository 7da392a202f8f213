#pragma once

#include "API/Lead.h"
#include "Core/NeedsYou.h"
#include "Core/Site.h"
#include "Core/SiteNotice.h"
#include "Model/PostingState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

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

// The posting operations that the screens call, and the screens' only door to posting: the send,
// its pause and stop, how posting stands, what the last run left behind, and the answers to the
// "needs you" items and site notices. Posting orchestration carries them out over the same model
// and hands them to it with AppModel::setPostingActions; a model without them offers no send.
//
// Everything runs on the main thread. The state these read (the run, the send log, the items,
// the notices) changes with PostingState's signals, so a screen redraws on those.
class PostingActions {
public:
    virtual ~PostingActions() = default;

    // Checks whether a run may start and starts it; a one-line status text in every case.
    virtual QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) = 0;
    // Asks a running posting run to stop; nothing when none runs.
    virtual void stopSending() = 0;
    // Pauses (true) or resumes (false) all posting, with its toast.
    virtual void setPaused(bool paused) = 0;
    // Turns automatic posting on or off as the user's explicit choice.
    virtual void setAutoPost(bool on) = 0;
    // How posting stands, for the sidebar.
    virtual PostingStatus postingStatus() const = 0;
    // Why leads of the last run were not posted, or none.
    virtual std::optional<QString> runSkipSummary() const = 0;
    // "about <N> minutes" when the site's learned pace is slower than its spacing, else none.
    virtual std::optional<QString> paceNote(Site site) const = 0;
    // The open items the user should look at, one per lead, in store order.
    virtual QList<NeedsYou> needsYou() const = 0;
    // The approved leads a run may take.
    virtual QList<Lead> sendableApproved() const = 0;
    // The leads a run started now would post (of one product, or of all), in the order it would
    // take them: the sendable ones that neither the room left under a daily cap, nor the
    // one-reply-per-community rule (also between replies of the run itself), nor a check every
    // post of them fails holds back. The send takes its replies from this; every count of what
    // Send would post reads it.
    virtual QList<Lead> sendTries(const std::optional<QString>& product) const
    {
        QList<Lead> tries = sendableApproved();
        if (product)
            tries.removeIf([&](const Lead& lead) { return lead.product_id != product; });
        return tries;
    }
    // When the clock alone next changes what `sendTries` answers (a new day, a community's wait
    // ending); none when it never does.
    virtual std::optional<QDateTime> triesChangeAt() const { return std::nullopt; }
    // Why Send would refuse now whatever `sendTries` holds; none when it would not.
    virtual std::optional<SendRefusal> sendRefusal() const { return std::nullopt; }
    // Why an approved lead that this computer posts will not go with the next Send of `product`
    // (all products for none), or none.
    virtual std::optional<QString> heldReason(const Lead&, const std::optional<QString>& /*product*/) const
    {
        return std::nullopt;
    }
    // Why the approved replies (of one product, or of all) wait: the first of their reasons.
    virtual std::optional<QString> waitReason(const std::optional<QString>&) const { return std::nullopt; }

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

    // The send held for the posting terms or the browser question, and the answers that let it
    // go ahead or drop it.
    virtual std::optional<HeldSend> heldSend() const = 0;
    virtual void agreePostingTerms() = 0;
    virtual void declinePostingTerms() = 0;
    virtual void browserChosenThenSend() = 0;
    virtual void cancelBrowserQuestion() = 0;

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
