// The review query and the review list's rules: what the screens show of the queue, which lead an
// action applies to, whether it may, and which lead comes next.
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/ModelCore.h"
#include "Model/NavigationState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewController.h"
#include "Model/ReviewState.h"
#include "Model/SendCount.h"
#include "Review/ApprovalStore.h"

#include <QSet>

namespace corvane {

void ReviewController::watchInputs()
{
    ReviewState* review = &m_core.review();
    for (auto signal :
        { &ReviewState::leadsChanged, &ReviewState::productsChanged, &ReviewState::approvalsVersionChanged,
            &ReviewState::localSkipsChanged, &ReviewState::productFilterChanged, &ReviewState::reviewSourceChanged,
            &ReviewState::reviewDayChanged, &ReviewState::reviewShowChanged, &ReviewState::lastRefreshChanged })
        connect(review, signal, this, &ReviewController::inputsChanged);
    connect(&m_core.preferences(), &PreferencesState::prefsChanged, this, &ReviewController::inputsChanged);

    // The rest of what the review screen draws beside the query.
    const auto redraw = [this] { Q_EMIT shownChanged(false); };
    connect(m_sendCount, &SendCount::changed, this, redraw);
    for (auto signal : { &ReviewState::focusLeadIDChanged, &ReviewState::editingLeadIDChanged,
             &ReviewState::peekApprovedChanged, &ReviewState::deskChanged, &ReviewState::isRefreshingChanged,
             &ReviewState::refreshErrorChanged, &ReviewState::nextRefreshAtChanged })
        connect(review, signal, this, redraw);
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

void ReviewController::inputsChanged()
{
    m_snapshotStale = true;
    Q_EMIT changed();
    Q_EMIT shownChanged(true);
}

const ReviewSnapshot& ReviewController::snapshot() const
{
    if (m_snapshotStale) {
        m_snapshot = ReviewSnapshot::take(m_core, *this);
        m_snapshotStale = false;
    }
    return m_snapshot;
}

std::optional<Lead> ReviewController::current() const
{
    return snapshot().current(m_core.review().focusLeadID());
}

bool ReviewController::allDone() const
{
    const ReviewState& review = m_core.review();
    return review.reviewShow() == ReviewQueue::Show::toReview && snapshot().waitingAll == 0
        && !m_core.posting().isSending() && !review.peekApproved();
}

QStringList ReviewController::listIDs() const
{
    const ReviewSnapshot& shot = snapshot();
    return shot.order.first(shot.list.size());
}

bool ReviewController::listActionsBlocked() const
{
    const ReviewState& review = m_core.review();
    return review.editingLeadID().has_value() || allDone() || m_core.finding().showFind()
        || m_core.navigation().showKeys() || m_core.posting().showBrowserQuestion() || m_core.finding().showAddProduct()
        || m_core.navigation().screen() != Screen::review;
}

bool ReviewController::mayApprove(const Lead& lead) const
{
    return mayEdit(lead) && !tooLong(lead);
}

bool ReviewController::mayEdit(const Lead& lead) const
{
    return !m_core.approvals().isApproved(lead) && m_core.review().reviewShow() == ReviewQueue::Show::toReview;
}

bool ReviewController::maySkip(const Lead& lead) const
{
    return mayEdit(lead);
}

void ReviewController::advance(const QString& id, const QStringList& before)
{
    // By now the lead has left the list, so its neighbours are found in the list as it stood;
    // of those only the ones still listed can take the selection.
    const QStringList now = listIDs();
    const QSet<QString> listed(now.begin(), now.end());
    QStringList kept;
    for (const QString& other : before)
        if (other == id || listed.contains(other))
            kept.append(other);
    m_core.review().setFocusLeadID(ReviewQueue::next(id, kept.isEmpty() ? now : kept));
}

void ReviewController::step(int by)
{
    if (listActionsBlocked())
        return;
    const std::optional<Lead> lead = current();
    ReviewState& review = m_core.review();
    review.setEditingLeadID(std::nullopt);
    review.setFocusLeadID(
        ReviewQueue::move(lead ? std::optional<QString>(lead->id) : std::nullopt, by, snapshot().order));
}

void ReviewController::approveCurrent()
{
    if (listActionsBlocked())
        return;
    const std::optional<Lead> lead = current();
    if (!lead || !mayApprove(*lead))
        return;
    const QStringList before = listIDs();
    approve(*lead, QStringLiteral("app"));
    advance(lead->id, before);
}

void ReviewController::editCurrent()
{
    if (listActionsBlocked())
        return;
    const std::optional<Lead> lead = current();
    if (!lead || !mayEdit(*lead))
        return;
    m_core.review().setEditingLeadID(lead->id);
}

void ReviewController::skipCurrent()
{
    if (listActionsBlocked())
        return;
    const std::optional<Lead> lead = current();
    if (!lead || !maySkip(*lead))
        return;
    const QStringList before = listIDs();
    skip(*lead);
    advance(lead->id, before);
}

} // namespace corvane
