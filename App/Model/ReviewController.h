#pragma once

#include "API/Lead.h"
#include "Model/ModelTypes.h"
#include "Model/StillCurrent.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <optional>

namespace corvane {

class ModelCore;
struct NeedsYou;
class ReviewQuery;
class ReviewSync;

// The actions the user or Claude takes on one lead (approve, skip, move back, edit, rewrite, set a
// status, copy) and their undo. What it reads of the leads it asks of the review query; what it
// writes goes to the service through the review sync.
class ReviewController : public QObject {
    Q_OBJECT
public:
    ReviewController(ModelCore& core, const ReviewQuery& query, ReviewSync& sync);
    ~ReviewController() override;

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
    // Done on a "needs you" card, or Claude dismissing the item: resolves it and every other open
    // item of its lead. An item about a reply that may be up stays (false): only the user's answer
    // on its card settles it, and closing it any other way would let the reply go out again unasked.
    bool resolveNeedsYou(const NeedsYou& item);
    // Claude asks to approve a reply; only the user's click in the dialog approves it.
    QCoro::Task<ApprovalAnswer> confirmApproval(QString leadID);

    // ---- Undo ----
    // The steps Undo takes back, the last one first; they belong to the account they were made in.
    const QList<ReviewUndo>& undoStack() const { return m_undoStack; }
    void forgetUndo() { m_undoStack.clear(); }

private:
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
    const ReviewQuery& m_query;
    ReviewSync& m_sync;
    QList<ReviewUndo> m_undoStack;
};

} // namespace corvane
