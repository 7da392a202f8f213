// Review-queue queries: views of the loaded leads, worked out afresh at every call.
#include "Model/AppModel.h"
#include "Review/ApprovalStore.h"

#include <QTimeZone>

namespace corvane {

// Joins the leads in product order. A product whose leads have not loaded adds nothing, and leads
// stored under a product no longer in the list are left out.
QList<Lead> AppModel::allLeads() const
{
    QList<Lead> all;
    const LeadsByProduct& leads = m_review->leads();
    for (const Product& product : m_review->products()) {
        const auto entry = leads.constFind(product.id);
        if (entry != leads.constEnd())
            all += *entry;
    }
    return all;
}

// Searches the same products in the same order as allLeads, but stops at the first match and
// copies only that lead.
std::optional<Lead> AppModel::lead(const QString& id) const
{
    const LeadsByProduct& leads = m_review->leads();
    for (const Product& product : m_review->products()) {
        const auto entry = leads.constFind(product.id);
        if (entry == leads.constEnd())
            continue;
        for (const Lead& lead : *entry)
            if (lead.id == id)
                return lead;
    }
    return std::nullopt;
}

// A null id gives no product, so callers can pass an optional filter straight in.
std::optional<Product> AppModel::product(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Product& product : m_review->products())
        if (product.id == *id)
            return product;
    return std::nullopt;
}

// A lead whose site is unknown is never posted. The site must be enabled in the preferences, and x
// additionally needs test mode: enabled alone is not enough.
bool AppModel::postsTo(std::optional<Site> site) const
{
    if (!site || !prefs().enabledSites.contains(*site))
        return false;
    return *site != Site::x || prefs().testMode;
}

// Filters its own copy, so the stored leads are untouched.
QList<Lead> AppModel::sentLeads() const
{
    QList<Lead> sent = allLeads();
    sent.removeIf([](const Lead& lead) { return !lead.isSent(); });
    return sent;
}

// The values fill the filter by position, so their order must match the fields of
// ReviewQueue::Filter.
ReviewQueue::Filter AppModel::reviewFilter() const
{
    return { m_review->productFilter(), m_review->reviewSource(), m_review->reviewDay(), m_review->reviewShow() };
}

QList<Lead> AppModel::reviewList() const
{
    return ReviewQueue::list(
        allLeads(), reviewFilter(), *m_approvals, m_review->localSkips(), now(), QTimeZone::systemTimeZone());
}

// Passes the same filter, approvals and skips as reviewList, so the chips and the list start from
// the same state.
QList<ReviewQueue::SourceCount> AppModel::sourceChips() const
{
    return ReviewQueue::sourceCounts(
        allLeads(), reviewFilter(), *m_approvals, m_review->localSkips(), now(), QTimeZone::systemTimeZone());
}

// Only the product filter narrows this; source, day and show do not, so an approved lead hidden by
// those can still be in the result. Leads for sites that postsTo refuses are dropped.
QList<Lead> AppModel::reviewSendable() const
{
    QList<Lead> sendable = ReviewQueue::approved(allLeads(), m_review->productFilter(), *m_approvals);
    sendable.removeIf([this](const Lead& lead) { return !postsTo(siteFromSource(lead.source, lead.url)); });
    return sendable;
}

// Counts within the product filter, or over all products when there is none, and ignores the
// source, day and show filters. A lead without a product id does not match a set filter.
int AppModel::reviewWaitingAll() const
{
    const std::optional<QString>& filter = m_review->productFilter();
    const QSet<QString>& skips = m_review->localSkips();
    int count = 0;
    for (const Lead& lead : allLeads())
        if ((!filter || lead.product_id == filter) && ReviewQueue::isToReview(lead, *m_approvals, skips))
            ++count;
    return count;
}

// Leads waiting outside the filtered product. With 12 waiting in total and 5 in that product, the
// result is 7; without a filter nothing counts as elsewhere, hence 0.
int AppModel::reviewWaitingElsewhere() const
{
    if (!m_review->productFilter())
        return 0;
    const QSet<QString>& skips = m_review->localSkips();
    const QList<Lead> leads = allLeads();
    // Uses the same isToReview test as reviewWaitingAll, so the count subtracted is part of this
    // one and the result cannot go below zero.
    const auto everywhere = std::count_if(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, *m_approvals, skips); });
    return int(everywhere) - reviewWaitingAll();
}

} // namespace corvane
