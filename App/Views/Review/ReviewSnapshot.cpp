/*
 * Reads the model once and keeps what the review screen draws from: the lists, the order of ids
 * and the counts. take() fills the snapshot, current() picks a lead out of its lists, and
 * subtitle() words the counts passed to it.
 */
#include "Review/ReviewSnapshot.h"

#include "Model/AppModel.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"
#include "Review/ReviewTexts.h"

namespace corvane {

// A missing draft counts as empty, and a length of exactly 280 still fits.
bool tooLong(const Lead& lead)
{
    return siteFromSource(lead.source, lead.url) == Site::x && xLength(lead.reply_draft.value_or(QString())) > 280;
}

ReviewSnapshot ReviewSnapshot::take(const AppModel& model)
{
    ReviewSnapshot snapshot;
    const QList<Lead> all = model.allLeads();
    const ReviewState& review = model.review();
    snapshot.list = model.reviewList();
    const QList<Lead> approved = ReviewQueue::approved(all, review.productFilter(), model.approvals());
    snapshot.approvedCount = int(approved.size());
    // approvedCount is set whatever is shown, while the approved list stays empty outside
    // toReview; order then holds only the review list's ids.
    if (review.reviewShow() == ReviewQueue::Show::toReview)
        snapshot.approved = approved;
    snapshot.order.reserve(snapshot.list.size() + snapshot.approved.size());
    for (const Lead& lead : std::as_const(snapshot.list))
        snapshot.order.append(lead.id);
    for (const Lead& lead : std::as_const(snapshot.approved))
        snapshot.order.append(lead.id);
    snapshot.waitingAll = model.reviewWaitingAll();
    // Counts over the full local list, not snapshot.approved, which may have been left empty
    // above.
    snapshot.sendable = int(std::count_if(approved.begin(), approved.end(),
        [&model](const Lead& lead) { return model.postsTo(siteFromSource(lead.source, lead.url)); }));
    // With leads already at hand the screen is not loading, even before the first refresh.
    snapshot.loading = !review.lastRefresh() && all.isEmpty();
    return snapshot;
}

std::optional<Lead> ReviewSnapshot::current(const std::optional<QString>& focus) const
{
    if (focus) {
        // A focus found in neither list falls through to the first lead of the review list, then
        // of the approved ones.
        for (const QList<Lead>* part : { &list, &approved })
            for (const Lead& lead : *part)
                if (lead.id == *focus)
                    return lead;
    }
    if (!list.isEmpty())
        return list.first();
    if (!approved.isEmpty())
        return approved.first();
    return std::nullopt;
}

QString ReviewSnapshot::subtitle(bool sending, int waiting, int approved)
{
    if (sending)
        return ReviewTexts::sendingNow();
    if (waiting == 0 && approved == 0)
        return ReviewTexts::caughtUp();
    QStringList parts;
    if (waiting >= 1)
        parts.append(ReviewTexts::toReviewCount(waiting));
    if (approved != 0)
        parts.append(ReviewTexts::approvedCount(approved));
    return parts.join(ReviewTexts::separator());
}

} // namespace corvane
