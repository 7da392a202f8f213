#pragma once

#include "API/APIClient.h"
#include "API/Lead.h"
#include "Model/ModelTypes.h"
#include "Model/StillCurrent.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace corvane {

class LeadWriteQueue;
class ModelCore;
class ReviewQuery;

// The account's leads as the web service has them: loading them (refresh), every write of a
// lead in its turn, and the decisions made here that the service has not heard of yet.
class ReviewSync : public QObject {
    Q_OBJECT
public:
    ReviewSync(ModelCore& core, const ReviewQuery& query);
    ~ReviewSync() override;

    // ---- Refresh ----
    QCoro::Task<void> refresh();
    void refreshInBackground();
    void updateBadge();
    // Puts the lead in place of the stored one with its id; never adds or moves a lead.
    void replace(const Lead& lead, bool quiet = false);
    // Puts a product's leads as the service sent them in place, with the decisions the service
    // has not heard of yet shown over them.
    void putLeads(const QString& productID, QList<Lead> leads);

    // ---- Writes ----
    // The queue that keeps each lead's writes in the order they were made.
    LeadWriteQueue& writes() { return *m_writes; }
    // updateLead in this lead's turn of the write queue: every write of a lead's status goes this
    // way, so the web service hears them in the order they were made.
    QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id, std::optional<QString> status,
        std::optional<QString> replyDraft, std::optional<QString> postedVia);

    // ---- Decisions owed to the service ----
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
    // Shows the decision owed for the lead, if any, over what the lead shows now.
    void showOwedDecision(const QString& leadID);

Q_SIGNALS:
    // The service no longer takes the account's key: the account is signed out before the user
    // is told.
    void signInExpired();

private:
    QCoro::Task<void> refreshPass(StillCurrent still);
    QCoro::Task<void> loadProduct(std::shared_ptr<APIClient> client, QString productID, StillCurrent still);
    QCoro::Task<void> syncReviewStatuses(StillCurrent still);
    std::optional<OwedDecision> owedDecision(const QString& leadID) const;
    // In the lead's turn of the write queue: tells the service of the decision owed for it, if
    // any, and lets it go once told; with `keepApproval`, only its words. Throws what the request
    // throws.
    QCoro::Task<std::optional<Lead>> deliverOwedDecision(
        std::shared_ptr<APIClient> client, QString leadID, bool keepApproval);
    // Tells the service of the decisions still owed; answers those it has not taken yet.
    QCoro::Task<QSet<QString>> settleDecisions(StillCurrent still);

    ModelCore& m_core;
    const ReviewQuery& m_query;
    LeadWriteQueue* m_writes;
};

} // namespace corvane
