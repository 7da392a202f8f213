// Account blockers and credits.
#include "Core/URLAppending.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/FindController.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Review/ApprovalStore.h"

#include <QPointer>
#include <cmath>

namespace corvane {

namespace {

// The free credits an address confirmation releases, as a whole count; anything that is not a
// finite number in range counts as none.
qint64 waitingCredits(const std::optional<double>& waiting)
{
    if (!waiting || !std::isfinite(*waiting) || *waiting < 1 || *waiting >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(*waiting));
}

Blocker confirmEmailBlocker(qint64 credits, const QString& address)
{
    return Blocker{ QStringLiteral("Confirm your email to get your ")
            + (credits >= 1 ? QString::number(credits) + u' ' : QString()) + QStringLiteral("free credits"),
        QStringLiteral("We sent a link to ") + address
            + QStringLiteral(
                ". Open it (check spam too), then come back here: your credits are added right away and your "
                "first search runs."),
        QStringLiteral("I Confirmed It"), Blocker::Kind::confirmEmail };
}

} // namespace

std::optional<double> AppModel::credits() const
{
    const std::optional<Desk>& desk = m_review->desk();
    if (!desk || !desk->credits)
        return std::nullopt;
    return desk->credits->balance;
}

std::optional<Blocker> AppModel::blocker() const
{
    const std::optional<Desk>& desk = m_review->desk();
    const bool metered = desk && desk->credits && desk->credits->enabled == true;
    const std::optional<double> balance = credits();
    if (metered && balance && *balance < 1) {
        const std::optional<EmailCheck>& check = m_account->emailCheck();
        if (check && check->verified == false) {
            const QString address = check->email.value_or(m_account->email().value_or(QStringLiteral("your email")));
            return confirmEmailBlocker(waitingCredits(check->credits_waiting), address);
        }
        return Blocker{ QStringLiteral("You're out of credits"),
            QStringLiteral(
                "Finding a person and drafting their reply uses credits. Add credits and Corvane carries on."),
            QStringLiteral("Buy Credits"), Blocker::Kind::buyCredits };
    }
    if (const std::optional<QString>& failed = m_finding->lastFindError())
        return Blocker{ QStringLiteral("The last search didn't run"), *failed, QStringLiteral("Try Again"),
            Blocker::Kind::other };
    return std::nullopt;
}

void AppModel::resolveBlocker()
{
    const std::optional<Blocker> current = blocker();
    if (!current)
        return;
    switch (current->kind) {
    case Blocker::Kind::confirmEmail:
        confirmEmailAndSearch();
        break;
    case Blocker::Kind::buyCredits:
        if (const std::optional<QUrl> pricing = cvAppending(baseURL(), QStringLiteral("#/pricing"));
            pricing && m_services.desktop)
            m_services.desktop->openUrl(*pricing);
        break;
    case Blocker::Kind::other:
        m_finding->setLastFindError(std::nullopt);
        m_findController->openFind(std::nullopt);
        break;
    }
}

QCoro::Task<void> AppModel::confirmEmailAndSearch()
{
    const QPointer<AppModel> self(this);
    co_await refresh();
    if (!self)
        co_return;
    const std::optional<Blocker> after = blocker();
    if (after && after->kind == Blocker::Kind::confirmEmail) {
        say(ModelTexts::notConfirmedYet(), true, false);
        co_return;
    }
    const QList<Product>& products = m_review->products();
    const QList<Lead> leads = allLeads();
    const QSet<QString>& skips = m_review->localSkips();
    const bool waiting = std::any_of(leads.begin(), leads.end(),
        [&](const Lead& lead) { return ReviewQueue::isToReview(lead, *m_approvals, skips); });
    if (products.isEmpty() || waiting)
        co_return;
    const QString productID = m_review->productFilter().value_or(products.first().id);
    co_await m_findController->findPeople(productID, std::nullopt, 5);
}

void AppModel::resendConfirmEmail()
{
    if (m_services.desktop)
        m_services.desktop->openUrl(baseURL());
}

} // namespace corvane
