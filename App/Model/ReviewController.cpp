// The review controller and its queries: views of the loaded leads, worked out afresh at every
// call.
#include "Model/ReviewController.h"

#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Model/LeadWriteQueue.h"
#include "Model/ModelCore.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ProductPages.h"
#include "Model/ReviewState.h"
#include "Model/SendCount.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"

#include <QTimeZone>
#include <algorithm>

namespace corvane {

ReviewController::ReviewController(ModelCore& core)
    : QObject(&core)
    , m_core(core)
    , m_writes(new LeadWriteQueue(this))
    , m_sendCount(new SendCount(core, *this))
{
    watchInputs();
}

ReviewController::~ReviewController() = default;

QList<Lead> ReviewController::allLeads() const
{
    QList<Lead> all;
    const LeadsByProduct& leads = m_core.review().leads();
    for (const Product& product : m_core.review().products()) {
        const auto entry = leads.constFind(product.id);
        if (entry != leads.constEnd())
            all += *entry;
    }
    return all;
}

std::optional<Lead> ReviewController::lead(const QString& id) const
{
    const LeadsByProduct& leads = m_core.review().leads();
    for (const Product& product : m_core.review().products()) {
        const auto entry = leads.constFind(product.id);
        if (entry == leads.constEnd())
            continue;
        for (const Lead& lead : *entry)
            if (lead.id == id)
                return lead;
    }
    return std::nullopt;
}

bool ReviewController::isApproved(const Lead& lead) const
{
    return m_core.approvals().isApproved(lead);
}

bool ReviewController::needsReapproval(const Lead& lead) const
{
    return m_core.approvals().needsReapproval(lead);
}

int ReviewController::postedSince(const QDateTime& since) const
{
    const bool testMode = m_core.prefs().testMode;
    int count = 0;
    for (const SendRecord& record : m_core.log().records()) {
        if (record.outcome == SendRecord::Outcome::posted && record.at >= since && record.testMode == testMode)
            ++count;
    }
    return count;
}

ReviewController::Posted ReviewController::posted(const Lead& lead) const
{
    if (lead.isSent() || m_core.log().hasPosted(lead.id, m_core.prefs().testMode))
        return Posted::posted;
    const RunState run = m_core.journal().state();
    // The journal outlives a run that was cut off until the next launch has settled it.
    if (run.active && run.inFlight && run.inFlight->leadID == lead.id)
        return m_core.posting().isSending() ? Posted::beingPosted : Posted::mayBeUp;
    const QList<NeedsYou> open = m_core.needsYouStore().open();
    if (std::any_of(open.begin(), open.end(),
            [&](const NeedsYou& item) { return item.kind == NeedsYou::Kind::interrupted && item.leadID == lead.id; }))
        return Posted::heldUntilChecked;
    return Posted::no;
}

std::optional<Product> ReviewController::product(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Product& product : m_core.review().products())
        if (product.id == *id)
            return product;
    return std::nullopt;
}

bool ReviewController::postsTo(std::optional<Site> site) const
{
    if (!site || !m_core.prefs().enabledSites.contains(*site))
        return false;
    return *site != Site::x || m_core.prefs().testMode;
}

QList<Lead> ReviewController::sentLeads() const
{
    QList<Lead> sent = allLeads();
    sent.removeIf([](const Lead& lead) { return !lead.isSent(); });
    return sent;
}

QList<SentRow> ReviewController::sentRows() const
{
    return corvane::sentRows(m_core, *this);
}

ReviewQueue::Filter ReviewController::reviewFilter() const
{
    return { m_core.review().productFilter(), m_core.review().reviewSource(), m_core.review().reviewDay(),
        m_core.review().reviewShow() };
}

QList<Lead> ReviewController::reviewList() const
{
    return ReviewQueue::list(allLeads(), reviewFilter(), m_core.approvals(), m_core.review().localSkips(), m_core.now(),
        QTimeZone::systemTimeZone());
}

QList<ReviewQueue::SourceCount> ReviewController::sourceChips() const
{
    return ReviewQueue::sourceCounts(allLeads(), reviewFilter(), m_core.approvals(), m_core.review().localSkips(),
        m_core.now(), QTimeZone::systemTimeZone());
}

QList<Lead> ReviewController::reviewSendable() const
{
    QList<Lead> sendable = ReviewQueue::approved(allLeads(), m_core.review().productFilter(), m_core.approvals());
    sendable.removeIf([this](const Lead& lead) { return !postsTo(siteFromSource(lead.source, lead.url)); });
    return sendable;
}

int ReviewController::reviewWaitingAll() const
{
    const std::optional<QString>& filter = m_core.review().productFilter();
    const QSet<QString>& skips = m_core.review().localSkips();
    int count = 0;
    for (const Lead& lead : allLeads())
        if ((!filter || lead.product_id == filter) && ReviewQueue::isToReview(lead, m_core.approvals(), skips))
            ++count;
    return count;
}

QList<Lead> ReviewController::readyLeads() const
{
    const QSet<QString>& skips = m_core.review().localSkips();
    QList<Lead> ready = allLeads();
    ready.removeIf([&](const Lead& lead) { return !ReviewQueue::isToReview(lead, m_core.approvals(), skips); });
    std::stable_sort(ready.begin(), ready.end(), ReviewQueue::rank);
    return ready;
}

int ReviewController::reviewWaitingElsewhere() const
{
    if (!m_core.review().productFilter())
        return 0;
    const QSet<QString>& skips = m_core.review().localSkips();
    const QList<Lead> leads = allLeads();
    const auto everywhere = std::count_if(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, m_core.approvals(), skips); });
    return int(everywhere) - reviewWaitingAll();
}

} // namespace corvane
