#pragma once

#include "API/APIClient.h"
#include "API/Lead.h"
#include "API/Product.h"
#include "Core/Site.h"
#include "Model/ModelTypes.h"
#include "Model/StillCurrent.h"
#include "Review/ReviewQueue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <memory>
#include <optional>

namespace corvane {

class LeadWriteQueue;
class ModelCore;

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
    ReviewQueue::Filter reviewFilter() const;
    QList<Lead> reviewList() const;
    QList<ReviewQueue::SourceCount> sourceChips() const;
    QList<Lead> reviewSendable() const;
    int reviewWaitingAll() const;
    // The leads waiting for review over all products and sources, best first.
    QList<Lead> readyLeads() const;
    int reviewWaitingElsewhere() const;
    std::optional<Lead> lead(const QString& id) const;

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
    QCoro::Task<bool> setStatus(Lead lead, QString status, std::optional<QString> postedVia);
    void copyAndOpen(const Lead& lead);
    // Claude asks to approve a reply; only the user's click in the dialog approves it.
    QCoro::Task<ApprovalAnswer> confirmApproval(QString leadID);
    // updateLead in this lead's turn of the write queue: every write of a lead's status goes this
    // way, so the web service hears them in the order they were made.
    QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id, std::optional<QString> status,
        std::optional<QString> replyDraft, std::optional<QString> postedVia);

Q_SIGNALS:
    // The service no longer takes the account's key: the account is signed out before the user
    // is told.
    void signInExpired();

private:
    QCoro::Task<void> refreshPass(StillCurrent still);
    QCoro::Task<void> loadProduct(std::shared_ptr<APIClient> client, QString productID, StillCurrent still);
    QCoro::Task<void> syncReviewStatuses(StillCurrent still);

    QCoro::Task<bool> review(Lead lead, QString status, std::optional<QString> toast, bool undoable);
    QCoro::Task<bool> writeReview(Lead lead, QString status, std::optional<QString> oldStatus, StillCurrent still);
    void setLocalStatus(const QString& leadID, const std::optional<QString>& status);
    QString approveToast(const Lead& lead) const;
    // A change whose answer was cut off: says that its outcome is unknown and refreshes.
    bool sayIfOutcomeUnknown(std::exception_ptr failure);
    bool serverMode() const;
    QCoro::Task<void> markCopiedInBackground(QString leadID);

    ModelCore& m_core;
    LeadWriteQueue* m_writes;
};

} // namespace corvane
