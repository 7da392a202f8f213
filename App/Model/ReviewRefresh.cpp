// Refresh: everything the application shows about the account, loaded again from the service.
#include "API/APIError.h"
#include "Core/DetachedTask.h"
#include "Core/Telemetry.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/AutoPosting.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/RunRecovery.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/ReviewSync.h"
#include "Review/ApprovalStore.h"

namespace corvane {

namespace {

bool outOfCredits(const Desk& desk)
{
    return desk.credits && desk.credits->enabled == true && desk.credits->balance && *desk.credits->balance < 1.0;
}

} // namespace

QCoro::Task<void> ReviewSync::refresh()
{
    // The check and the flag are set with no suspension between them: two passes never overlap.
    if (!m_core.account().apiKey() || m_core.review().isRefreshing())
        co_return;
    const StillCurrent still = m_core.sameAccount();
    m_core.review().setIsRefreshing(true);
    co_await refreshPass(still);
    // A sign-out or a switch meanwhile already put the flag down for the next account's passes.
    if (still)
        m_core.review().setIsRefreshing(false);
}

void ReviewSync::refreshInBackground()
{
    runDetached(refresh(), "Refreshing the review queue");
}

QCoro::Task<void> ReviewSync::refreshPass(StillCurrent still)
{
    const std::shared_ptr<APIClient> client = m_core.api();
    std::optional<Me> me;
    std::optional<Desk> desk;
    std::exception_ptr failure;
    {
        // Both requests run at once; a failure of one still waits for the other to end.
        QCoro::Task<Me> meRequest = client->me();
        QCoro::Task<Desk> deskRequest = client->desk();
        try {
            me = co_await std::move(meRequest);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            desk = co_await std::move(deskRequest);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!still)
        co_return;
    if (failure) {
        if (APIError::isUnauthorized(failure)) {
            Q_EMIT signInExpired();
            m_core.say(ModelTexts::signInExpiredToast(), true, false);
        } else {
            const QString why = describe(failure);
            m_core.review().setRefreshError(why);
            m_core.say(ModelTexts::couldNotRefresh() + why, true, false);
        }
        co_return;
    }

    m_core.account().setMe(me);
    if (me->email)
        m_core.account().setEmail(me->email);
    m_core.services().telemetry->identify(me->id);
    m_core.services().telemetry->setAuth(m_core.account().apiKey());

    m_core.review().setDesk(desk);
    m_core.review().setProducts(desk->products);

    if (outOfCredits(*desk)) {
        std::optional<EmailCheck> check;
        try {
            check = co_await client->emailCheck();
        } catch (...) {
            // Asked again at the next refresh; until then the check reads as not made.
        }
        if (!still)
            co_return;
        m_core.account().setEmailCheck(check);
    } else {
        m_core.account().setEmailCheck(std::nullopt);
    }

    // Every product loads at once; each applies its own answers as it finishes.
    {
        std::vector<QCoro::Task<void>> loading;
        for (const Product& product : desk->products)
            loading.push_back(loadProduct(client, product.id, still));
        for (QCoro::Task<void>& child : loading)
            co_await std::move(child);
    }
    if (!still)
        co_return;

    if (const std::optional<QString> filter = m_core.review().productFilter(); filter && !m_query.product(filter))
        m_core.review().setProductFilter(std::nullopt);

    co_await syncReviewStatuses(still);
    if (!still)
        co_return;

    std::optional<AccountSettings> settings;
    try {
        settings = co_await client->settings();
    } catch (...) {
        // Asked again at the next refresh; until then the account's settings read as not loaded.
    }
    if (!still)
        co_return;
    m_core.review().setSettings(settings);

    m_core.review().setLastRefresh(m_core.now());
    m_core.review().setRefreshError(std::nullopt);
    // Told at each refresh's end, also one that ends at the same clock time as the one before.
    const PostingPorts& posting = m_core.services().posting;
    if (posting.recovery)
        posting.recovery->refreshed();
    updateBadge();

    if (posting.queue && posting.autoPosting) {
        if (m_core.prefs().autoPost && !m_core.posting().paused() && !m_core.posting().isSending()) {
            const QSet<QString>& tried = m_core.posting().autoTried();
            const QList<Lead> postable = posting.queue->postableNow();
            const bool untried = std::any_of(
                postable.begin(), postable.end(), [&tried](const Lead& lead) { return !tried.contains(lead.id); });
            if (untried)
                posting.autoPosting->scheduleAutoPost(3);
        }
    }
}

QCoro::Task<void> ReviewSync::loadProduct(std::shared_ptr<APIClient> client, QString productID, StillCurrent still)
{
    std::optional<LeadsResponse> leads;
    std::optional<Receipts> receipts;
    try {
        leads = co_await client->leads(productID);
    } catch (...) {
        // The product keeps the leads it showed; the next refresh asks again.
    }
    try {
        receipts = co_await client->receipts(productID);
    } catch (...) {
        // The product keeps the receipts it had; the next refresh asks again.
    }
    if (!still)
        co_return;
    if (leads)
        putLeads(productID, std::move(leads->leads));
    if (receipts) {
        ReceiptsByProduct all = m_core.review().receipts();
        all.insert(productID, std::move(*receipts));
        m_core.review().setReceipts(all);
    }
}

void ReviewSync::updateBadge()
{
    const QList<Lead> leads = m_query.allLeads();
    const QSet<QString>& skips = m_core.review().localSkips();
    const auto waiting = std::count_if(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, m_core.approvals(), skips); });
    if (m_core.services().desktop)
        m_core.services().desktop->setBadge(int(waiting));
}

void ReviewSync::replace(const Lead& lead, bool quiet)
{
    if (!lead.product_id)
        return;
    const LeadsByProduct& all = m_core.review().leads();
    const auto entry = all.constFind(*lead.product_id);
    if (entry == all.constEnd())
        return;
    QList<Lead> list = *entry;
    const auto it
        = std::find_if(list.begin(), list.end(), [&lead](const Lead& stored) { return stored.id == lead.id; });
    if (it == list.end())
        return;
    *it = lead;
    m_core.review().setLeadsOf(*lead.product_id, std::move(list));
    m_core.review().bumpApprovalsVersion();
    if (!quiet)
        updateBadge();
}

} // namespace corvane
