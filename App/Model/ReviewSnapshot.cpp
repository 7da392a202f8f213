/*
 * Works out in one pass what the review screen shows. The leads are walked once, product by
 * product, to fill the counts and split them into the shown pile and the approved ones; both are
 * then ordered, and their ids joined for stepping through. The lists hold addresses into the
 * snapshot's own `leads`, so that map must stay unmodified while they are in use.
 */
#include "Model/ReviewSnapshot.h"

#include "Model/ModelCore.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"

#include <QHash>
#include <QTimeZone>
#include <algorithm>

namespace corvane {

bool tooLong(const Lead& lead)
{
    // Exactly 280 still passes and 281 does not; a lead without a draft is measured as empty text.
    return siteFromSource(lead.source, lead.url) == Site::x && xLength(lead.reply_draft.value_or(QString())) > 280;
}

ReviewSnapshot ReviewSnapshot::take(const ModelCore& core, const ReviewQuery& query)
{
    ReviewSnapshot snapshot;
    const ReviewState& review = core.review();
    const ApprovalStore& approvals = core.approvals();
    const QSet<QString>& skips = review.localSkips();
    const ReviewQueue::Filter filter = query.reviewFilter();
    const QDateTime now = core.now();
    const QTimeZone calendar = QTimeZone::systemTimeZone();
    snapshot.leads = review.leads();

    // Every lead once, in the model's order (products in their order), by address.
    QList<const Lead*> all;
    // Leads stored under a product that is no longer in the products list are left out of every
    // list and count.
    for (const Product& product : review.products()) {
        const auto entry = std::as_const(snapshot.leads).constFind(product.id);
        if (entry == snapshot.leads.constEnd())
            continue;
        for (const Lead& lead : *entry)
            all.append(&lead);
    }

    // The review list by the framework's rules, the same as ReviewQueue::list but without copies.
    QList<const Lead*> approvedHere;
    for (const Lead* lead : std::as_const(all)) {
        const bool toReview = ReviewQueue::isToReview(*lead, approvals, skips);
        if (toReview)
            ++snapshot.waitingEverywhere;
        // With three leads waiting in the filtered product and two in another, `waitingEverywhere`
        // ends at 5 and `waitingAll` at 3.
        const bool ofProduct = !filter.product || lead->product_id == filter.product;
        if (!ofProduct)
            continue;
        if (toReview)
            ++snapshot.waitingAll;
        const bool inPile
            = filter.show == ReviewQueue::Show::toReview ? toReview : ReviewQueue::isSkipped(*lead, skips);
        if (inPile && (!filter.source || ReviewQueue::sourceKey(*lead) == *filter.source)
            && (filter.day == ReviewQueue::Day::all || ReviewQueue::matches(*lead, filter.day, now, calendar)))
            snapshot.list.append(lead);
        if (!toReview && approvals.isApproved(*lead))
            approvedHere.append(lead);
    }
    // Stable, so leads of equal rank keep the model's order from one snapshot to the next.
    std::stable_sort(snapshot.list.begin(), snapshot.list.end(),
        [](const Lead* a, const Lead* b) { return ReviewQueue::rank(*a, *b); });

    // The approved ones are few: their order comes from the framework itself.
    QList<Lead> approvedLeads;
    // `ReviewQueue::approved` answers with copies that end with this function, so each id is led
    // back to the address inside `snapshot.leads`.
    QHash<QString, const Lead*> byID;
    for (const Lead* lead : std::as_const(approvedHere)) {
        approvedLeads.append(*lead);
        byID.insert(lead->id, lead);
    }
    QList<const Lead*> approved;
    for (const Lead& lead : ReviewQueue::approved(approvedLeads, filter.product, approvals))
        approved.append(byID.value(lead.id));
    snapshot.approvedCount = int(approved.size());
    snapshot.sendable = int(std::count_if(approved.cbegin(), approved.cend(),
        [&](const Lead* lead) { return query.postsTo(siteFromSource(lead->source, lead->url)); }));
    if (filter.show == ReviewQueue::Show::toReview)
        snapshot.approved = approved;

    snapshot.order.reserve(snapshot.list.size() + snapshot.approved.size());
    for (const QList<const Lead*>* part : { &snapshot.list, &snapshot.approved })
        for (const Lead* lead : *part)
            snapshot.order.append(lead->id);
    // Turns false as soon as one product's leads arrive, before the refresh ends; an account
    // without leads waits for `lastRefresh`.
    snapshot.loading = !review.lastRefresh() && all.isEmpty();
    return snapshot;
}

std::optional<Lead> ReviewSnapshot::current(const std::optional<QString>& focus) const
{
    // A focused lead that has left both lists falls through to the first one below.
    if (focus) {
        for (const QList<const Lead*>* part : { &list, &approved })
            for (const Lead* lead : *part)
                if (lead->id == *focus)
                    return *lead;
    }
    if (!list.isEmpty())
        return *list.first();
    if (!approved.isEmpty())
        return *approved.first();
    return std::nullopt;
}

} // namespace corvane
