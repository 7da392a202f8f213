/*
 * Keeps one approval per lead id in a box tied to a file and answers whether a lead's current
 * reply is approved. Approvals are judged by comparing the stored hash with a fresh hash of the
 * draft, so an edited draft loses its approval without any write. reconcile brings the stored map
 * into line with the web service, and the serverIsTruth switch decides whether the service's
 * status counts at all.
 */
#include "Review/ApprovalStore.h"

namespace corvane {

ApprovalStore::ApprovalStore(const QString& path, std::shared_ptr<StoreWatch> watch)
    : m_box(path, {}, std::move(watch))
{
}

bool ApprovalStore::serverIsTruth() const
{
    std::lock_guard guard(m_lock);
    return m_serverIsTruth;
}

void ApprovalStore::setServerIsTruth(bool on)
{
    std::lock_guard guard(m_lock);
    m_serverIsTruth = on;
}

void ApprovalStore::approve(const Lead& lead, const QString& via, const QDateTime& at)
{
    if (!lead.hasDraft())
        return;
    const Approval approval{ lead.id, sha256(*lead.reply_draft), at, via };
    // Insert replaces the lead's earlier approval, so approving an edited draft leaves one entry
    // with the new hash and time.
    m_box.update([&](QMap<QString, Approval>& approvals) { approvals.insert(lead.id, approval); });
}

void ApprovalStore::restore(const Approval& approval)
{
    m_box.update([&](QMap<QString, Approval>& approvals) { approvals.insert(approval.leadID, approval); });
}

void ApprovalStore::revoke(const QString& leadID)
{
    m_box.update([&](QMap<QString, Approval>& approvals) { approvals.remove(leadID); });
}

std::optional<Approval> ApprovalStore::approval(const QString& leadID) const
{
    // The iterator points into this local copy, so a later change to the box cannot invalidate it.
    const QMap<QString, Approval> approvals = m_box.value();
    const auto it = approvals.constFind(leadID);
    return it == approvals.cend() ? std::nullopt : std::optional(*it);
}

bool ApprovalStore::isApproved(const Lead& lead) const
{
    // A finished lead is never approved, even if its hash still matches, which keeps it out of the
    // posting queue. A status that is not known does not stop here.
    if (const std::optional<LeadStatus> known = lead.knownStatus(); known && isFinished(*known))
        return false;
    const std::optional<Approval> stored = approval(lead.id);
    if (!stored || !lead.reply_draft || stored->textHash != sha256(*lead.reply_draft))
        return false;
    if (serverIsTruth())
        return lead.isServerApproved();
    return true;
}

bool ApprovalStore::needsReapproval(const Lead& lead) const
{
    if (!serverIsTruth() || !lead.isServerApproved())
        return false;
    const std::optional<Approval> stored = approval(lead.id);
    // Without a local approval there is no hash to compare, so the answer is false.
    return stored && lead.reply_draft && stored->textHash != sha256(*lead.reply_draft);
}

QList<Lead> ApprovalStore::toPush(const QList<Lead>& leads) const
{
    // One copy of the map serves the whole list, so all leads are judged against the same state.
    const QMap<QString, Approval> approvals = m_box.value();
    QList<Lead> result;
    for (const Lead& lead : leads) {
        if (!lead.isUndecided() || !lead.reply_draft)
            continue;
        const auto it = approvals.constFind(lead.id);
        if (it != approvals.cend() && it->textHash == sha256(*lead.reply_draft))
            result.append(lead);
    }
    return result;
}

int ApprovalStore::reconcile(const QList<Lead>& leads, const QDateTime& at)
{
    if (!serverIsTruth())
        return 0;
    // Whether an approval exists is judged by this copy, so entries added during the loop do not
    // count as existing. Approvals of leads absent from `leads` are left alone.
    const QMap<QString, Approval> before = m_box.value();
    int changes = 0;
    m_box.update([&](QMap<QString, Approval>& approvals) {
        for (const Lead& lead : leads) {
            const bool existing = before.contains(lead.id);
            const bool approved = lead.isServerApproved();
            if (approved && !existing && lead.hasDraft()) {
                // A service time that names no real date (far out of range) would be stored as
                // garbage; the time of this reconcile stands in for it.
                const QDateTime serverTime = lead.approved_at ? dateFromMilliseconds(*lead.approved_at) : QDateTime();
                const QDateTime approvedAt = serverTime.isValid() ? serverTime : at;
                // The hash is taken from the draft as it stands now; a later edit makes it differ
                // and voids the adopted approval too.
                approvals.insert(lead.id, { lead.id, sha256(*lead.reply_draft), approvedAt, QStringLiteral("server") });
                ++changes;
            } else if (existing && !approved) {
                approvals.remove(lead.id);
                ++changes;
            }
            // A lead the service shows approved keeps its local approval even when the draft
            // changed on the service: needsReapproval reports it.
        }
    });
    return changes;
}

} // namespace corvane
