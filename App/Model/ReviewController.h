#pragma once

#include "API/APIClient.h"
#include "API/Lead.h"
#include "API/Product.h"
#include "Core/Site.h"
#include "Model/ModelTypes.h"
#include "Model/ReviewSnapshot.h"
#include "Model/StillCurrent.h"
#include "Review/ReviewQueue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <exception>
#include <memory>
#include <optional>

namespace corvane {

class LeadWriteQueue;
class ModelCore;
class SendCount;
struct SentRow;

// The review of the account's leads: loading them (refresh, with the sync of the decisions made
// here), the queries over them, and the actions the user or Claude takes on one lead (approve,
// skip, move back, edit, rewrite, set a status, undo).
class ReviewController : public QObject {
    Q_OBJECT
public:
    explicit ReviewController(ModelCore& core);
    ~ReviewController() override;

    // ---- Refresh ----
    QCoro::Task<void> refresh();
    void refreshInBackground();
    void updateBadge();
    // Puts the lead in place of the stored one with its id; never adds or moves a lead.
    void replace(const Lead& lead, bool quiet = false);

    // ---- Queries ----
    QList<Lead> allLeads() const;
    std::optional<Product> product(const std::optional<QString>& id) const;
    bool postsTo(std::optional<Site> site) const;
    QList<Lead> sentLeads() const;
    // The Sent screen's rows, the send log's posts among them.
    QList<SentRow> sentRows() const;
    ReviewQueue::Filter reviewFilter() const;
    QList<Lead> reviewList() const;
    QList<ReviewQueue::SourceCount> sourceChips() const;
    QList<Lead> reviewSendable() const;
    int reviewWaitingAll() const;
    // The leads waiting for review over all products and sources, best first.
    QList<Lead> readyLeads() const;
    int reviewWaitingElsewhere() const;
    std::optional<Lead> lead(const QString& id) const;
    // Whether the lead's reply is on its thread or may be going up: the service shows it posted
    // or the send log holds its post; a run is posting it now, past its last look at the approval;
    // the run that was posting it was cut off; or it is held until the user says whether it went
    // up (what a cut-off run leaves once the next launch has settled it, or a run that could not
    // tell). Such a lead is never put back to review or approved again, from where it would go a
    // second time, and its words stay as they are.
    enum class Posted { no, posted, beingPosted, mayBeUp, heldUntilChecked };
    Posted posted(const Lead& lead) const;
    bool alreadyPosted(const Lead& lead) const { return posted(lead) != Posted::no; }
    // The lead's reply is approved as its words stand now.
    bool isApproved(const Lead& lead) const;
    // The lead was approved with other words than it has now.
    bool needsReapproval(const Lead& lead) const;
    // Replies posted since `since`, in the mode (practice or not) now in force.
    int postedSince(const QDateTime& since) const;

    // ---- The review query ----
    // What the review screen, the sidebar and the tray show of the queue; taken again on the
    // first read after `changed()`.
    const ReviewSnapshot& snapshot() const;
    // How many approved replies Send would post now, with its own change signal.
    SendCount& sendCount() const { return *m_sendCount; }
    // The lead the review actions apply to: the focused one in the lists, else the first listed.
    std::optional<Lead> current() const;
    // Nothing to review in the to-review list, no run going and the approved list not asked for.
    bool allDone() const;
    // The ids of the review list, without the approved leads below it.
    QStringList listIDs() const;
    // An edit, a sheet, the keys overlay, another screen or nothing left to review holds the
    // list's actions back.
    bool listActionsBlocked() const;
    // Whether the list's Approve, Edit and Skip take this lead: one waiting in the to-review list,
    // and for Approve a reply short enough for its site.
    bool mayApprove(const Lead& lead) const;
    bool mayEdit(const Lead& lead) const;
    bool maySkip(const Lead& lead) const;
    // Focuses the lead that came after `id` in `before`, the ids of the review list as it stood
    // when the user acted on that lead: the one after it that is still listed, else the nearest
    // one above it.
    void advance(const QString& id, const QStringList& before);
    // Next and Previous: the focus moves `by` leads through the list and the approved leads.
    void step(int by);
    // The list's actions on the current lead; Approve and Skip move on to the next one.
    void approveCurrent();
    void editCurrent();
    void skipCurrent();

    // ---- Actions ----
    // Each changes the model at once and returns the write to the web service: true when the
    // change stands, false when it was put back.
    QCoro::Task<bool> approve(Lead lead, QString via);
    QCoro::Task<bool> skip(Lead lead);
    QCoro::Task<bool> moveBack(Lead lead);
    void undo();
    QCoro::Task<bool> saveEdit(Lead lead, QString text, bool approveAfter);
    // Both answer whether the web service took the change.
    QCoro::Task<bool> rewrite(Lead lead);
    QCoro::Task<bool> setStatus(Lead lead, LeadStatus status, std::optional<QString> postedVia);
    void copyAndOpen(const Lead& lead);
    // Done on a "needs you" card: resolves the item and every other open item of its lead. An item
    // about a reply that may be up stays: only the user's answer on its card settles it.
    void resolveNeedsYou(const QString& itemID);
    // Puts a product's leads as the service sent them in place, with the decisions the service
    // has not heard of yet shown over them.
    void putLeads(const QString& productID, QList<Lead> leads);
    // Claude asks to approve a reply; only the user's click in the dialog approves it.
    QCoro::Task<ApprovalAnswer> confirmApproval(QString leadID);
    // updateLead in this lead's turn of the write queue: every write of a lead's status goes this
    // way, so the web service hears them in the order they were made.
    QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id, std::optional<QString> status,
        std::optional<QString> replyDraft, std::optional<QString> postedVia);

Q_SIGNALS:
    // One of the review query's inputs changed: leads, products, approvals, skips, filters, the
    // last refresh or the preferences.
    void changed();
    // Something the review screen draws changed: the query (`queryChanged`, after `changed()`),
    // what Send would post, or a state it shows beside them (the focus, the edit, the run and its
    // notices, the sheets and panels open, the screen in front, a search for people, the account's
    // address). One signal, so the screen redraws once per burst.
    void shownChanged(bool queryChanged);
    // The service no longer takes the account's key: the account is signed out before the user
    // is told.
    void signInExpired();

private:
    void watchInputs();
    void inputsChanged();

    QCoro::Task<void> refreshPass(StillCurrent still);
    QCoro::Task<void> loadProduct(std::shared_ptr<APIClient> client, QString productID, StillCurrent still);
    QCoro::Task<void> syncReviewStatuses(StillCurrent still);
    // The service did not hear of a decision that took back this lead's approval: the decision is
    // kept on disk and shown here, the service is told before any other write of the lead and at
    // every refresh, and until then its "approved" approves nothing here. No status keeps the
    // one owed already (else "drafted"), no words keep the words owed already.
    void oweDecision(const QString& leadID, std::optional<LeadStatus> status, std::optional<QString> replyDraft = {});
    // Owes the decision when the service, as far as it was last heard, shows the lead approved
    // while no approval stands here: a write that failed or was refused, or none sent while
    // decisions are kept here. Answers whether it did.
    bool oweIfStillApprovedThere(
        const Lead& lead, std::optional<LeadStatus> status, std::optional<QString> replyDraft = {});
    std::optional<OwedDecision> owedDecision(const QString& leadID) const;
    // Shows the decision owed for the lead, if any, over what the lead shows now.
    void showOwedDecision(const QString& leadID);
    // In the lead's turn of the write queue: tells the service of the decision owed for it, if
    // any, and lets it go once told; with `keepApproval`, only its words. Throws what the request
    // throws.
    QCoro::Task<std::optional<Lead>> deliverOwedDecision(
        std::shared_ptr<APIClient> client, QString leadID, bool keepApproval);
    // Tells the service of the decisions still owed; answers those it has not taken yet.
    QCoro::Task<QSet<QString>> settleDecisions(StillCurrent still);
    // Tells the user why a decision cannot take back this lead's reply, when it cannot.
    bool refusedAsPosted(const Lead& lead);
    // Why: the reply is up, being posted or may be up. None when it is none of these.
    std::optional<QString> whyPosted(const Lead& lead) const;

    QCoro::Task<bool> review(Lead lead, LeadStatus status, std::optional<QString> toast, bool undoable);
    QCoro::Task<bool> writeReview(Lead lead, LeadStatus status, std::optional<QString> oldStatus, StillCurrent still);
    void setLocalStatus(const QString& leadID, const std::optional<QString>& status);
    QString approveToast(const Lead& lead) const;
    // Tells why a change did not take: `couldNot` and the reason, or, when its answer was cut
    // off, that its outcome is unknown (and refreshes to show how it stands).
    void sayFailed(const QString& couldNot, std::exception_ptr failure);
    bool serverMode() const;
    QCoro::Task<void> markCopiedInBackground(QString leadID);

    ModelCore& m_core;
    LeadWriteQueue* m_writes;
    SendCount* m_sendCount;
    // Taken again in place on the first read after a change, so a reference to it stays valid.
    mutable ReviewSnapshot m_snapshot;
    mutable bool m_snapshotStale = true;
};

} // namespace corvane
