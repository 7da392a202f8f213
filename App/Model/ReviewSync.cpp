// Review-decision sync: the approvals made here and the statuses on the service brought into
// agreement once per refresh.
#include "API/APIError.h"
#include "Core/SendLog.h"
#include "Model/ModelCore.h"
#include "Model/ReviewController.h"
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

QCoro::Task<void> ReviewController::syncReviewStatuses(StillCurrent still)
{
    const QString name = rawValue(m_core.serverEnv());
    // Leads whose approval could not be pushed in this pass: the service has not heard of it
    // yet, so its "not approved" says nothing about the user's decision.
    QSet<QString> unpushed;

    if (m_core.approvals().serverIsTruth() && !m_core.prefs().reviewSynced.value(name)) {
        const std::shared_ptr<APIClient> client = m_core.api();
        int pushed = 0;
        int failed = 0;
        for (const Lead& lead : m_core.approvals().toPush(allLeads())) {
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
        for (const Lead& lead : allLeads()) {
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

    const QSet<QString> owed = co_await settleWithdrawals(still);
    if (!still)
        co_return;
    QList<Lead> leads = allLeads();
    leads.removeIf(
        [&unpushed, &owed](const Lead& lead) { return unpushed.contains(lead.id) || owed.contains(lead.id); });
    if (m_core.approvals().reconcile(leads, m_core.now()) > 0)
        m_core.review().bumpApprovalsVersion();
}

void ReviewController::oweWithdrawal(const QString& leadID)
{
    m_core.updatePrefs([&leadID](Prefs& prefs) {
        if (!prefs.withdrawalsOwed.contains(leadID))
            prefs.withdrawalsOwed.append(leadID);
    });
}

void ReviewController::oweIfStillApprovedThere(const Lead& lead)
{
    if (lead.isServerApproved() && !m_core.approvals().approval(lead.id))
        oweWithdrawal(lead.id);
}

QCoro::Task<QSet<QString>> ReviewController::settleWithdrawals(StillCurrent still)
{
    QSet<QString> owed;
    QStringList settled;
    const std::shared_ptr<APIClient> client = m_core.api();
    for (const QString& id : m_core.prefs().withdrawalsOwed) {
        const std::optional<Lead> found = lead(id);
        // A lead not loaded now (another environment, a product gone for the moment) stays owed.
        if (!found) {
            owed.insert(id);
            continue;
        }
        // Approved here again, or no longer approved there: nothing left to put right.
        if (!found->isServerApproved() || m_core.approvals().approval(id)) {
            settled.append(id);
            continue;
        }
        std::optional<Lead> updated;
        try {
            updated = co_await updateLeadInTurn(client, id, rawValue(LeadStatus::drafted), std::nullopt, std::nullopt);
        } catch (...) {
            // Still owed: the next refresh tries again, and the service's approval counts for nothing.
        }
        if (!still)
            co_return owed;
        if (updated) {
            replace(*updated, true);
            settled.append(id);
        } else {
            owed.insert(id);
        }
    }
    if (!settled.isEmpty())
        m_core.updatePrefs([&settled](Prefs& prefs) {
            prefs.withdrawalsOwed.removeIf([&settled](const QString& id) { return settled.contains(id); });
        });
    co_return owed;
}

} // namespace corvane
