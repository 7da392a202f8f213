// Review-decision sync: every write of a lead in its turn, and the approvals made here and the
// statuses on the service brought into agreement once per refresh.
#include "Model/ReviewSync.h"

#include "API/APIError.h"
#include "Core/SendLog.h"
#include "Model/LeadWriteQueue.h"
#include "Model/ModelCore.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"

namespace corvane {

namespace {

JSON::Object pushedProperties(int pushed)
{
    return JSON::Object{ { QStringLiteral("pushed"), pushed } };
}

// The statuses from which a lead would still be sent: one posted here must not keep one.
bool owesSentMark(const Lead& lead)
{
    return lead.isUndecided() || lead.isServerApproved();
}

// As the engine says it: posts of runs that Claude started count as Claude's.
QString postedVia(const SendLog& log, const QString& leadID)
{
    const QList<SendRecord> records = log.records();
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (it->leadID == leadID && it->outcome == SendRecord::Outcome::posted)
            return it->by == QStringLiteral("claude") ? QStringLiteral("claude") : QStringLiteral("mac");
    return QStringLiteral("mac");
}

} // namespace

ReviewSync::ReviewSync(ModelCore& core, const ReviewQuery& query)
    : QObject(&core)
    , m_core(core)
    , m_query(query)
    , m_writes(new LeadWriteQueue(this))
{
}

ReviewSync::~ReviewSync() = default;

QCoro::Task<Lead> ReviewSync::updateLeadInTurn(std::shared_ptr<APIClient> client, QString id,
    std::optional<QString> status, std::optional<QString> replyDraft, std::optional<QString> postedVia)
{
    co_await m_writes->enter(id);
    const LeadWriteQueue::Turn turn(*m_writes, id);
    // A decision the service has not heard of was made before this write: it goes first, and
    // when it cannot, neither does this write, which would reach the service out of order.
    co_await deliverOwedDecision(client, id, false);
    Lead updated = co_await client->updateLead(id, status, replyDraft, postedVia);
    co_return updated;
}

QCoro::Task<void> ReviewSync::syncReviewStatuses(StillCurrent still)
{
    const QString name = rawValue(m_core.serverEnv());
    // Leads whose approval could not be pushed in this pass: the service has not heard of it
    // yet, so its "not approved" says nothing about the user's decision.
    QSet<QString> unpushed;

    if (m_core.approvals().serverIsTruth() && !m_core.prefs().reviewSynced.value(name)) {
        const std::shared_ptr<APIClient> client = m_core.api();
        int pushed = 0;
        int failed = 0;
        for (const Lead& lead : m_core.approvals().toPush(m_query.allLeads())) {
            std::optional<Lead> updated;
            std::exception_ptr failure;
            try {
                updated = co_await updateLeadInTurn(
                    client, lead.id, rawValue(LeadStatus::approved), std::nullopt, std::nullopt);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!still)
                co_return;
            if (failure && APIError::isBadStatus(failure)) {
                m_core.approvals().setServerIsTruth(false);
                break;
            }
            if (failure) {
                ++failed;
                unpushed.insert(lead.id);
                continue;
            }
            replace(*updated, true);
            ++pushed;
        }
        if (m_core.approvals().serverIsTruth() && failed == 0) {
            m_core.updatePrefs([&name](Prefs& prefs) { prefs.reviewSynced.insert(name, true); });
            if (pushed > 0)
                m_core.track(QStringLiteral("review_synced"), pushedProperties(pushed));
        }
    }

    // Replies this computer posted that the service still shows as waiting to go: the "sent"
    // mark it missed (it failed, or the application ended before it was made) is made again.
    if (const QSet<QString> posted = m_core.log().postedLeadIDs(m_core.prefs().testMode); !posted.isEmpty()) {
        const std::shared_ptr<APIClient> client = m_core.api();
        for (const Lead& lead : m_query.allLeads()) {
            if (!posted.contains(lead.id) || !owesSentMark(lead))
                continue;
            std::optional<Lead> updated;
            try {
                updated = co_await updateLeadInTurn(
                    client, lead.id, rawValue(LeadStatus::sent), std::nullopt, postedVia(m_core.log(), lead.id));
            } catch (...) {
                // Still owed: the next refresh tries again.
            }
            if (!still)
                co_return;
            if (updated)
                replace(*updated, true);
        }
    }

    const QSet<QString> owed = co_await settleDecisions(still);
    if (!still)
        co_return;
    QList<Lead> leads = m_query.allLeads();
    leads.removeIf(
        [&unpushed, &owed](const Lead& lead) { return unpushed.contains(lead.id) || owed.contains(lead.id); });
    if (m_core.approvals().reconcile(leads, m_core.now()) > 0)
        m_core.review().bumpApprovalsVersion();
}

std::optional<OwedDecision> ReviewSync::owedDecision(const QString& leadID) const
{
    for (const OwedDecision& decision : m_core.prefs().decisionsOwed)
        if (decision.leadID == leadID)
            return decision;
    return std::nullopt;
}

void ReviewSync::oweDecision(const QString& leadID, std::optional<LeadStatus> status, std::optional<QString> replyDraft)
{
    m_core.updatePrefs([&](Prefs& prefs) {
        for (OwedDecision& decision : prefs.decisionsOwed) {
            if (decision.leadID != leadID)
                continue;
            if (status)
                decision.status = *status;
            if (replyDraft)
                decision.replyDraft = replyDraft;
            return;
        }
        prefs.decisionsOwed.append(OwedDecision{ leadID, status.value_or(LeadStatus::drafted), replyDraft });
    });
    showOwedDecision(leadID);
}

bool ReviewSync::oweIfStillApprovedThere(
    const Lead& lead, std::optional<LeadStatus> status, std::optional<QString> replyDraft)
{
    if (m_core.approvals().approval(lead.id) || !(lead.isServerApproved() || owedDecision(lead.id)))
        return false;
    oweDecision(lead.id, status, std::move(replyDraft));
    return true;
}

void ReviewSync::showOwedDecision(const QString& leadID)
{
    const std::optional<OwedDecision> decision = owedDecision(leadID);
    if (!decision)
        return;
    // The service's status stays on the lead, for what it still has to be told; a skip shows as
    // one made here that the service has not taken yet.
    if (decision->status == LeadStatus::skipped && !m_core.review().localSkips().contains(leadID)) {
        QSet<QString> skips = m_core.review().localSkips();
        skips.insert(leadID);
        m_core.review().setLocalSkips(skips);
        m_core.review().bumpApprovalsVersion();
    }
    std::optional<Lead> found = m_query.lead(leadID);
    if (found && decision->replyDraft && found->reply_draft != decision->replyDraft) {
        found->reply_draft = decision->replyDraft;
        replace(*found, true);
    }
    updateBadge();
}

void ReviewSync::putLeads(const QString& productID, QList<Lead> leads)
{
    QStringList overtaken;
    for (const Lead& lead : leads)
        // Changed on the service by other means since (posted, skipped or put back there): its
        // word is the later one.
        if (owedDecision(lead.id) && !lead.isServerApproved())
            overtaken.append(lead.id);
    if (!overtaken.isEmpty())
        m_core.updatePrefs([&overtaken](Prefs& prefs) {
            prefs.decisionsOwed.removeIf(
                [&overtaken](const OwedDecision& decision) { return overtaken.contains(decision.leadID); });
        });
    m_core.review().setLeadsOf(productID, std::move(leads));
    for (const OwedDecision& decision : m_core.prefs().decisionsOwed)
        showOwedDecision(decision.leadID);
}

QCoro::Task<std::optional<Lead>> ReviewSync::deliverOwedDecision(
    std::shared_ptr<APIClient> client, QString leadID, bool keepApproval)
{
    const std::optional<OwedDecision> decision = owedDecision(leadID);
    if (!decision)
        co_return std::nullopt;
    std::optional<QString> status;
    if (!keepApproval)
        status = rawValue(decision->status);
    std::optional<Lead> updated;
    if (status || decision->replyDraft)
        updated = co_await client->updateLead(leadID, status, decision->replyDraft, std::nullopt);
    // A decision made while this one was on its way is owed in its place, and stays.
    m_core.updatePrefs([&decision](Prefs& prefs) { prefs.decisionsOwed.removeOne(*decision); });
    co_return updated;
}

QCoro::Task<QSet<QString>> ReviewSync::settleDecisions(StillCurrent still)
{
    const std::shared_ptr<APIClient> client = m_core.api();
    const QList<OwedDecision> owedNow = m_core.prefs().decisionsOwed;
    for (const OwedDecision& decision : owedNow) {
        // A lead not loaded now (another environment, a product gone for the moment) stays owed.
        if (!m_query.lead(decision.leadID))
            continue;
        std::optional<Lead> updated;
        co_await m_writes->enter(decision.leadID);
        {
            const LeadWriteQueue::Turn turn(*m_writes, decision.leadID);
            // Approved here again since (while decisions were kept here, or by an approval whose
            // own write follows this one): that approval stands over the status owed, and only the
            // words are still to go.
            const bool approvedHere = m_core.approvals().approval(decision.leadID).has_value();
            try {
                updated = co_await deliverOwedDecision(client, decision.leadID, approvedHere);
            } catch (...) {
                // Still owed: the next refresh tries again, and the service's approval counts for nothing.
            }
        }
        if (!still)
            co_return {};
        if (!updated)
            continue;
        if (!updated->product_id)
            if (const std::optional<Lead> shown = m_query.lead(decision.leadID))
                updated->product_id = shown->product_id;
        replace(*updated, true);
    }
    QSet<QString> owed;
    for (const OwedDecision& decision : m_core.prefs().decisionsOwed)
        owed.insert(decision.leadID);
    co_return owed;
}

} // namespace corvane
