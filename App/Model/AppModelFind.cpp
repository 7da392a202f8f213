// The confirmation of the account's address and the first search it releases: it spans the
// account, the review and finding, so the model itself carries it.
#include "Model/AccountController.h"
#include "Model/AppModel.h"
#include "Model/FindController.h"
#include "Model/ModelTexts.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSync.h"
#include "Review/ApprovalStore.h"

#include <algorithm>

namespace corvane {

QCoro::Task<void> AppModel::confirmEmailAndSearch()
{
    const StillCurrent still = stillHere();
    co_await m_reviewSync->refresh();
    if (!still)
        co_return;
    const std::optional<Blocker> after = m_accountController->blocker();
    if (after && after->kind == Blocker::Kind::confirmEmail) {
        say(ModelTexts::notConfirmedYet(), true, false);
        co_return;
    }
    const QList<Product>& products = m_review->products();
    const QList<Lead> leads = m_reviewQuery->allLeads();
    const QSet<QString>& skips = m_review->localSkips();
    const bool waiting = std::any_of(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, *m_approvals, skips); });
    if (products.isEmpty() || waiting)
        co_return;
    const QString productID = m_review->productFilter().value_or(products.first().id);
    co_await m_findController->findPeople(productID, std::nullopt, 5);
}

} // namespace corvane
