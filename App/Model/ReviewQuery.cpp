// The review query: views of the loaded leads, worked out afresh at every call, and the snapshot the
// screens draw, taken again once its inputs changed.
#include "Model/ReviewQuery.h"

#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/ModelCore.h"
#include "Model/NavigationState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ProductPages.h"
#include "Model/ReviewState.h"
#include "Model/SendCount.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"

#include <QSet>
#include <QTimeZone>
#include <algorithm>

namespace corvane {

ReviewQuery::ReviewQuery(ModelCore& core)
    : QObject(&core)
    , m_core(core)
    , m_sendCount(new SendCount(core, *this))
{
    // Runs in the body because it connects to m_sendCount, which has to exist by then.
    watchInputs();
}

ReviewQuery::~ReviewQuery() = default;

// Sorts the signals into two groups. Those tied to inputsChanged make the snapshot stale; the
// others ask for a redraw and keep it. Anything the snapshot is built from belongs in the first
// group, or the screens would go on drawing old data.
void ReviewQuery::watchInputs()
{
    ReviewState* review = &m_core.review();
    for (auto signal :
        { &ReviewState::leadsChanged, &ReviewState::productsChanged, &ReviewState::approvalsVersionChanged,
            &ReviewState::localSkipsChanged, &ReviewState::productFilterChanged, &ReviewState::reviewSourceChanged,
            &ReviewState::reviewDayChanged, &ReviewState::reviewShowChanged, &ReviewState::lastRefreshChanged })
        connect(review, signal, this, &ReviewQuery::inputsChanged);
    connect(&m_core.preferences(), &PreferencesState::prefsChanged, this, &ReviewQuery::inputsChanged);

    // The rest of what the review screen draws beside the query.
    const auto redraw = [this] { Q_EMIT shownChanged(false); };
    connect(m_sendCount, &SendCount::changed, this, redraw);
    for (auto signal : { &ReviewState::focusLeadIDChanged, &ReviewState::editingLeadIDChanged,
             &ReviewState::peekApprovedChanged, &ReviewState::deskChanged, &ReviewState::isRefreshingChanged,
             &ReviewState::refreshErrorChanged, &ReviewState::nextRefreshAtChanged })
        connect(review, signal, this, redraw);
    // A run's progress doesn't retake the snapshot. ReviewNavigation::allDone, for one, reads
    // isSending directly, so a redraw is enough for it.
    PostingState* posting = &m_core.posting();
    for (auto signal : { &PostingState::isSendingChanged, &PostingState::lastRunEndChanged,
             &PostingState::runQueueChanged, &PostingState::runStatesChanged, &PostingState::pausedChanged,
             &PostingState::siteNoticesChanged, &PostingState::interruptedNoteChanged, &PostingState::logVersionChanged,
             &PostingState::claudeFixingChanged, &PostingState::claudeInstallingChanged,
             &PostingState::showBrowserQuestionChanged, &PostingState::lastRunSkipsChanged })
        connect(posting, signal, this, redraw);
    NavigationState* navigation = &m_core.navigation();
    for (auto signal : { &NavigationState::showKeysChanged, &NavigationState::showClaudePanelChanged,
             &NavigationState::tutorialCardChanged, &NavigationState::screenChanged })
        connect(navigation, signal, this, redraw);
    FindState* finding = &m_core.finding();
    for (auto signal : { &FindState::showFindChanged, &FindState::showAddProductChanged,
             &FindState::findProgressChanged, &FindState::lastFindErrorChanged })
        connect(finding, signal, this, redraw);
    connect(&m_core.account(), &AccountState::emailChanged, this, redraw);
    connect(&m_core.account(), &AccountState::emailCheckChanged, this, redraw);
}

// The flag is set before the signals, so a slot that calls snapshot() at once gets a fresh one.
// Nothing is computed here: three changes in a row with no read between them cost a single retake.
void ReviewQuery::inputsChanged()
{
    m_snapshotStale = true;
    Q_EMIT changed();
    Q_EMIT shownChanged(true);
}

// The reference points to a member that the next retake overwrites, so copy what must survive a
// change of the inputs.
const ReviewSnapshot& ReviewQuery::snapshot() const
{
    if (m_snapshotStale) {
        // The flag is still set while this runs, so take must not call snapshot() on the query it
        // is given: that would recurse without end.
        m_snapshot = ReviewSnapshot::take(m_core, *this);
        m_snapshotStale = false;
    }
    return m_snapshot;
}

// Goes by the product list, so leads come in product order, and those stored under a product that
// is no longer listed are left out.
QList<Lead> ReviewQuery::allLeads() const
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

// Looks through listed products only, as allLeads does, so both agree on which leads exist. The
// result is a copy: confirmApproval relies on that to compare the draft before and after its
// dialog.
std::optional<Lead> ReviewQuery::lead(const QString& id) const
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

bool ReviewQuery::isApproved(const Lead& lead) const
{
    return m_core.approvals().isApproved(lead);
}

bool ReviewQuery::needsReapproval(const Lead& lead) const
{
    return m_core.approvals().needsReapproval(lead);
}

// `since` itself is included. Only records made in the present mode count: with test mode on, 3
// test posts and 2 real ones give 3.
int ReviewQuery::postedSince(const QDateTime& since) const
{
    const bool testMode = m_core.prefs().testMode;
    int count = 0;
    for (const SendRecord& record : m_core.log().records()) {
        if (record.outcome == SendRecord::Outcome::posted && record.at >= since && record.testMode == testMode)
            ++count;
    }
    return count;
}

// The order matters, as the first match decides. A lead marked sent or logged as posted is
// settled; then comes the reply named in the run journal, and last an open question about an
// interrupted one.
ReviewQuery::Posted ReviewQuery::posted(const Lead& lead) const
{
    if (lead.isSent() || m_core.log().hasPosted(lead.id, m_core.prefs().testMode))
        return Posted::posted;
    const RunState run = m_core.journal().state();
    // The journal outlives a run that was cut off until the next launch has settled it.
    if (run.active && run.inFlight && run.inFlight->leadID == lead.id)
        return m_core.posting().isSending() ? Posted::beingPosted : Posted::mayBeUp;
    // Holds the lead back once the journal no longer names it. resolveNeedsYou refuses these
    // items, so dismissing a card that way can't lift the hold.
    const QList<NeedsYou> open = m_core.needsYouStore().open();
    if (std::any_of(open.begin(), open.end(),
            [&](const NeedsYou& item) { return item.kind == NeedsYou::Kind::interrupted && item.leadID == lead.id; }))
        return Posted::heldUntilChecked;
    return Posted::no;
}

std::optional<Product> ReviewQuery::product(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Product& product : m_core.review().products())
        if (product.id == *id)
            return product;
    return std::nullopt;
}

// An unrecognised site never posts. X needs test mode on top of being enabled: enabled with test
// mode off, it still answers false.
bool ReviewQuery::postsTo(std::optional<Site> site) const
{
    if (!site || !m_core.prefs().enabledSites.contains(*site))
        return false;
    return *site != Site::x || m_core.prefs().testMode;
}

// Goes by the lead's own sent state alone. A reply that is so far only in the local log counts as
// posted in posted() but isn't listed here.
QList<Lead> ReviewQuery::sentLeads() const
{
    QList<Lead> sent = allLeads();
    sent.removeIf([](const Lead& lead) { return !lead.isSent(); });
    return sent;
}

QList<SentRow> ReviewQuery::sentRows() const
{
    // The qualified name is needed: inside the class, plain sentRows would find this member and
    // not the free function.
    return corvane::sentRows(m_core, *this);
}

ReviewQueue::Filter ReviewQuery::reviewFilter() const
{
    // Filled by position: product, source, day, list. The order has to match the fields of Filter.
    return { m_core.review().productFilter(), m_core.review().reviewSource(), m_core.review().reviewDay(),
        m_core.review().reviewShow() };
}

// Uses the clock and the system time zone as they are at the call, so the same leads and filters
// can give another list later.
QList<Lead> ReviewQuery::reviewList() const
{
    return ReviewQueue::list(allLeads(), reviewFilter(), m_core.approvals(), m_core.review().localSkips(), m_core.now(),
        QTimeZone::systemTimeZone());
}

QList<ReviewQueue::SourceCount> ReviewQuery::sourceChips() const
{
    return ReviewQueue::sourceCounts(allLeads(), reviewFilter(), m_core.approvals(), m_core.review().localSkips(),
        m_core.now(), QTimeZone::systemTimeZone());
}

// Narrowed by the product filter but not by source or day, so approved replies hidden by those
// menus are still included. Leads from unrecognised sites drop out through postsTo; these are the
// ones approvalQuestion says the user must post.
QList<Lead> ReviewQuery::reviewSendable() const
{
    QList<Lead> sendable = ReviewQueue::approved(allLeads(), m_core.review().productFilter(), m_core.approvals());
    sendable.removeIf([this](const Lead& lead) { return !postsTo(siteFromSource(lead.source, lead.url)); });
    return sendable;
}

// Counts the waiting leads of the chosen product, or of all products without a filter. Source, day
// and the list being shown play no part.
int ReviewQuery::reviewWaitingAll() const
{
    const std::optional<QString>& filter = m_core.review().productFilter();
    const QSet<QString>& skips = m_core.review().localSkips();
    int count = 0;
    for (const Lead& lead : allLeads())
        if ((!filter || lead.product_id == filter) && ReviewQueue::isToReview(lead, m_core.approvals(), skips))
            ++count;
    return count;
}

// Ignores the review filters altogether, product included. The stable sort keeps leads of equal
// rank in the order of allLeads, so they don't swap places between calls.
QList<Lead> ReviewQuery::readyLeads() const
{
    const QSet<QString>& skips = m_core.review().localSkips();
    QList<Lead> ready = allLeads();
    ready.removeIf([&](const Lead& lead) { return !ReviewQueue::isToReview(lead, m_core.approvals(), skips); });
    std::stable_sort(ready.begin(), ready.end(), ReviewQueue::rank);
    return ready;
}

// The waiting leads that the product filter hides: with 12 waiting in all and 5 in the chosen
// product, the answer is 7. Without a filter nothing is hidden, so the counting is spared.
int ReviewQuery::reviewWaitingElsewhere() const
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
