// Refresh: everything the application shows about the account, loaded again from the service.
#include "API/APIError.h"
#include "Core/Telemetry.h"
#include "Model/AccountController.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/PostingPort.h"
#include "Review/ApprovalStore.h"

#include <QPointer>

namespace corvane {

namespace {

bool outOfCredits(const Desk& desk)
{
    return desk.credits && desk.credits->enabled == true && desk.credits->balance && *desk.credits->balance < 1.0;
}

} // namespace

QCoro::Task<void> AppModel::refresh()
{
    const QPointer<AppModel> self(this);
    // The check and the flag are set with no suspension between them: two passes never overlap.
    if (!m_account->apiKey() || m_review->isRefreshing())
        co_return;
    const quint64 generation = m_generation;
    m_review->setIsRefreshing(true);
    co_await refreshPass(generation);
    // A sign-out or a switch meanwhile already put the flag down for the next account's passes.
    if (self && generation == m_generation)
        m_review->setIsRefreshing(false);
}

void AppModel::refreshInBackground()
{
    refresh();
}

QCoro::Task<void> AppModel::refreshPass(quint64 generation)
{
    const QPointer<AppModel> self(this);
    const std::shared_ptr<APIClient> client = api();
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
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        if (APIError::isUnauthorized(failure)) {
            m_accountController->signOut();
            say(ModelTexts::signInExpiredToast(), true, false);
        } else {
            say(ModelTexts::couldNotRefresh() + describe(failure), true, false);
        }
        co_return;
    }

    m_account->setMe(me);
    if (me->email)
        m_account->setEmail(me->email);
    m_services.telemetry->identify(me->id);
    m_services.telemetry->setAuth(m_account->apiKey());

    m_review->setDesk(desk);
    m_review->setProducts(desk->products);

    if (outOfCredits(*desk)) {
        std::optional<EmailCheck> check;
        try {
            check = co_await client->emailCheck();
        } catch (...) {
            // Asked again at the next refresh; until then the check reads as not made.
        }
        if (!self || generation != m_generation)
            co_return;
        m_account->setEmailCheck(check);
    } else {
        m_account->setEmailCheck(std::nullopt);
    }

    // Every product loads at once; each applies its own answers as it finishes.
    {
        std::vector<QCoro::Task<void>> loading;
        for (const Product& product : desk->products)
            loading.push_back(loadProduct(client, product.id, generation));
        for (QCoro::Task<void>& child : loading)
            co_await std::move(child);
    }
    if (!self || generation != m_generation)
        co_return;

    if (const std::optional<QString> filter = m_review->productFilter(); filter && !product(filter))
        m_review->setProductFilter(std::nullopt);

    co_await syncReviewStatuses(generation);
    if (!self || generation != m_generation)
        co_return;

    std::optional<AccountSettings> settings;
    try {
        settings = co_await client->settings();
    } catch (...) {
        // Asked again at the next refresh; until then the account's settings read as not loaded.
    }
    if (!self || generation != m_generation)
        co_return;
    m_review->setSettings(settings);

    m_review->setLastRefresh(now());
    updateBadge();

    if (PostingPort* posting = m_services.posting.get()) {
        if (prefs().autoPost && !m_posting->paused() && !m_posting->isSending()) {
            const QSet<QString>& tried = m_posting->autoTried();
            const QList<Lead> postable = posting->postableNow();
            const bool untried = std::any_of(
                postable.begin(), postable.end(), [&tried](const Lead& lead) { return !tried.contains(lead.id); });
            if (untried)
                posting->scheduleAutoPost(3);
        }
    }
}

QCoro::Task<void> AppModel::loadProduct(std::shared_ptr<APIClient> client, QString productID, quint64 generation)
{
    const QPointer<AppModel> self(this);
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
    if (!self || generation != m_generation)
        co_return;
    if (leads)
        m_review->setLeadsOf(productID, std::move(leads->leads));
    if (receipts) {
        ReceiptsByProduct all = m_review->receipts();
        all.insert(productID, std::move(*receipts));
        m_review->setReceipts(all);
    }
}

void AppModel::updateBadge()
{
    const QList<Lead> leads = allLeads();
    const QSet<QString>& skips = m_review->localSkips();
    const auto waiting = std::count_if(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, *m_approvals, skips); });
    if (m_services.desktop)
        m_services.desktop->setBadge(int(waiting));
}

void AppModel::replace(const Lead& lead, bool quiet)
{
    if (!lead.product_id)
        return;
    const LeadsByProduct& all = m_review->leads();
    const auto entry = all.constFind(*lead.product_id);
    if (entry == all.constEnd())
        return;
    QList<Lead> list = *entry;
    const auto it
        = std::find_if(list.begin(), list.end(), [&lead](const Lead& stored) { return stored.id == lead.id; });
    if (it == list.end())
        return;
    *it = lead;
    m_review->setLeadsOf(*lead.product_id, std::move(list));
    m_review->bumpApprovalsVersion();
    if (!quiet)
        updateBadge();
}

} // namespace corvane
