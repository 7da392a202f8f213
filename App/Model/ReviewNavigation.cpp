// The review list's focus and its rules: which lead an action applies to, whether it may, and
// which lead comes next.
#include "Model/ReviewNavigation.h"

#include "Core/DetachedTask.h"
#include "Model/FindState.h"
#include "Model/ModelCore.h"
#include "Model/ModelStores.h"
#include "Model/NavigationState.h"
#include "Model/PostingState.h"
#include "Model/ReviewController.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"

#include <QSet>

namespace corvane {

ReviewNavigation::ReviewNavigation(ModelCore& core, const ReviewQuery& query, ReviewController& actions)
    : QObject(&core)
    , m_core(core)
    , m_query(query)
    , m_actions(actions)
{
}

ReviewNavigation::~ReviewNavigation() = default;

std::optional<Lead> ReviewNavigation::current() const
{
    return m_query.snapshot().current(m_core.review().focusLeadID());
}

bool ReviewNavigation::allDone() const
{
    const ReviewState& review = m_core.review();
    return review.reviewShow() == ReviewQueue::Show::toReview && m_query.snapshot().waitingAll == 0
        && !m_core.posting().isSending() && !review.peekApproved();
}

// The snapshot's order holds the review list first and the approved leads after it. With 3 leads
// in the list and 2 approved below, order has 5 ids and the first 3 are returned.
QStringList ReviewNavigation::listIDs() const
{
    const ReviewSnapshot& shot = m_query.snapshot();
    return shot.order.first(shot.list.size());
}

// allDone is part of the test, so the list's keys do nothing on the all-done view until, for
// example, the approved leads are asked for.
bool ReviewNavigation::listActionsBlocked() const
{
    const ReviewState& review = m_core.review();
    return review.editingLeadID().has_value() || allDone() || m_core.finding().showFind()
        || m_core.navigation().showKeys() || m_core.posting().showBrowserQuestion() || m_core.finding().showAddProduct()
        || m_core.navigation().screen() != Screen::review;
}

bool ReviewNavigation::mayApprove(const Lead& lead) const
{
    return mayEdit(lead) && !tooLong(lead);
}

// Both tests are needed. The approved leads sit below the to-review list and step can focus them,
// so the right list alone doesn't prove that the lead is waiting.
bool ReviewNavigation::mayEdit(const Lead& lead) const
{
    return !m_core.stores().approvals().isApproved(lead) && m_core.review().reviewShow() == ReviewQueue::Show::toReview;
}

bool ReviewNavigation::maySkip(const Lead& lead) const
{
    return mayEdit(lead);
}

// Say B is approved in A, B, C, D. B stays in `kept` as the anchor though it is no longer listed,
// and the focus goes to C. Had C left the list meanwhile, `kept` would be A, B, D and the focus
// would go to D. Acting on D, the last one, moves it up to C.
void ReviewNavigation::advance(const QString& id, const QStringList& before)
{
    // By now the lead has left the list, so its neighbours are found in the list as it stood;
    // of those only the ones still listed can take the selection.
    const QStringList now = listIDs();
    const QSet<QString> listed(now.begin(), now.end());
    QStringList kept;
    for (const QString& other : before)
        if (other == id || listed.contains(other))
            kept.append(other);
    // `kept` is empty when `before` held neither the id nor a lead still listed; the present list
    // is used then.
    m_core.review().setFocusLeadID(ReviewQueue::next(id, kept.isEmpty() ? now : kept));
}

void ReviewNavigation::step(int by)
{
    if (listActionsBlocked())
        return;
    const std::optional<Lead> lead = current();
    ReviewState& review = m_core.review();
    review.setEditingLeadID(std::nullopt);
    // Moves through the whole order, not listIDs, so the approved leads can be reached. With no
    // current lead the move starts from none.
    review.setFocusLeadID(
        ReviewQueue::move(lead ? std::optional<QString>(lead->id) : std::nullopt, by, m_query.snapshot().order));
}

// The one gate for the approve, edit and skip actions: the blocked test runs first, then `may` is
// called on the current lead. Callers get a copy, which stays valid after the action changes the
// lists.
std::optional<Lead> ReviewNavigation::currentIf(bool (ReviewNavigation::*may)(const Lead&) const) const
{
    if (listActionsBlocked())
        return std::nullopt;
    std::optional<Lead> lead = current();
    if (!lead || !(this->*may)(*lead))
        return std::nullopt;
    return lead;
}

void ReviewNavigation::approveCurrent()
{
    const std::optional<Lead> lead = currentIf(&ReviewNavigation::mayApprove);
    if (!lead)
        return;
    // Must be read before approve, which changes the model at once. Read afterwards, the list
    // could already lack the lead, and advance would have lost its place.
    const QStringList before = listIDs();
    runDetached(m_actions.approve(*lead, QStringLiteral("app")), "Approving the focused reply");
    // Runs without waiting for the web service, so the user can go on with the next lead while the
    // write is under way.
    advance(lead->id, before);
}

void ReviewNavigation::editCurrent()
{
    const std::optional<Lead> lead = currentIf(&ReviewNavigation::mayEdit);
    if (!lead)
        return;
    // Setting the id also blocks the other list actions until the editor is closed, since
    // listActionsBlocked tests for it.
    m_core.review().setEditingLeadID(lead->id);
}

void ReviewNavigation::skipCurrent()
{
    const std::optional<Lead> lead = currentIf(&ReviewNavigation::maySkip);
    if (!lead)
        return;
    // The same order as in approveCurrent: the ids first, then the change, then the move of the
    // focus.
    const QStringList before = listIDs();
    runDetached(m_actions.skip(*lead), "Skipping the focused reply");
    advance(lead->id, before);
}

void ReviewNavigation::chooseList(ReviewQueue::Show show)
{
    ReviewState& review = m_core.review();
    review.setReviewShow(show);
    // Picking the list again still starts it from its first lead with the editor closed.
    review.setFocusLeadID(std::nullopt);
    review.setEditingLeadID(std::nullopt);
}

void ReviewNavigation::chooseSource(const std::optional<QString>& source)
{
    m_core.review().setReviewSource(source);
    m_core.review().setFocusLeadID(std::nullopt);
}

void ReviewNavigation::chooseDay(ReviewQueue::Day day)
{
    m_core.review().setReviewDay(day);
}

void ReviewNavigation::chooseProduct(const std::optional<QString>& productID)
{
    m_core.review().setProductFilter(productID);
    m_core.review().setFocusLeadID(std::nullopt);
}

void ReviewNavigation::showAllProducts()
{
    m_core.review().setProductFilter(std::nullopt);
}

void ReviewNavigation::seeApproved()
{
    m_core.review().setPeekApproved(true);
}

// The day and source filters are widened first, since either could hide skipped leads. The product
// filter stays as it was.
void ReviewNavigation::seeSkipped()
{
    ReviewState& review = m_core.review();
    review.setReviewDay(ReviewQueue::Day::all);
    review.setReviewSource(std::nullopt);
    review.setReviewShow(ReviewQueue::Show::skipped);
}

void ReviewNavigation::hideApproved()
{
    m_core.review().setPeekApproved(false);
}

// The editor closes before the focus moves, so the new lead is never focused while another one is
// still being edited.
void ReviewNavigation::focusLead(const std::optional<QString>& id)
{
    m_core.review().setEditingLeadID(std::nullopt);
    m_core.review().setFocusLeadID(id);
}

// Takes the id as given, without the mayEdit and blocked tests that editCurrent makes; a caller
// that needs them has to make them first.
void ReviewNavigation::openEditor(const QString& leadID)
{
    m_core.review().setEditingLeadID(leadID);
}

void ReviewNavigation::closeEditor()
{
    m_core.review().setEditingLeadID(std::nullopt);
}

} // namespace corvane
