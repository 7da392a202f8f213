// What the account's credits block, and the one button that resolves it.
#include "Core/DetachedTask.h"
#include "Core/URLAppending.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/ModelCore.h"
#include "Model/Ports/Desktop.h"
#include "Model/ReviewState.h"
#include "Model/ServerAccess.h"

#include <cmath>

namespace corvane {

namespace {

// The free credits an address confirmation releases, as a whole count; anything that is not a
// finite number in range counts as none.
qint64 waitingCredits(const std::optional<double>& waiting)
{
    // The upper bound lies just under the largest qint64, about 9.22e18, so the cast below cannot
    // overflow. A part of a credit, such as 0.5, counts as none.
    if (!waiting || !std::isfinite(*waiting) || *waiting < 1 || *waiting >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(*waiting));
}

// A count of 0 leaves the number out of the title: 25 gives "your 25 free credits", 0 gives "your
// free credits".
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

// An empty result means the balance is not known, which differs from a balance of 0: blocker()
// holds nothing back for it.
std::optional<double> AccountController::credits() const
{
    const std::optional<Desk>& desk = m_core.review().desk();
    if (!desk || !desk->credits)
        return std::nullopt;
    return desk->credits->balance;
}

// Worked out afresh from the current state at each call. Credits come first, so a failed search
// shows only when they block nothing.
std::optional<Blocker> AccountController::blocker() const
{
    const std::optional<Desk>& desk = m_core.review().desk();
    const bool metered = desk && desk->credits && desk->credits->enabled == true;
    const std::optional<double> balance = credits();
    // Less than one whole credit blocks: 0.99 does, 1 does not.
    if (metered && balance && *balance < 1) {
        const std::optional<EmailCheck>& check = m_core.account().emailCheck();
        // Only an explicit false asks for the confirmation; with no check, or no answer in it, the
        // user is sent to buy credits.
        if (check && check->verified == false) {
            const QString address
                = check->email.value_or(m_core.account().email().value_or(QStringLiteral("your email")));
            return confirmEmailBlocker(waitingCredits(check->credits_waiting), address);
        }
        return Blocker{ QStringLiteral("You're out of credits"),
            QStringLiteral(
                "Finding a person and drafting their reply uses credits. Add credits and Corvane carries on."),
            QStringLiteral("Buy Credits"), Blocker::Kind::buyCredits };
    }
    if (const std::optional<QString>& failed = m_core.finding().lastFindError())
        return Blocker{ QStringLiteral("The last search didn't run"), *failed, QStringLiteral("Try Again"),
            Blocker::Kind::other };
    return std::nullopt;
}

// Asks blocker() again instead of taking the one on display, so the button acts on what blocks at
// the moment of the press.
void AccountController::resolveBlocker()
{
    const std::optional<Blocker> current = blocker();
    if (!current)
        return;
    switch (current->kind) {
    case Blocker::Kind::confirmEmail:
        runDetached(m_calls.confirmEmailAndSearch(), "Confirming the email");
        break;
    case Blocker::Kind::buyCredits:
        if (const std::optional<QUrl> pricing = cvAppending(m_core.server().baseURL(), QStringLiteral("#/pricing"));
            pricing && m_core.services().desktop)
            m_core.services().desktop->openUrl(*pricing);
        break;
    case Blocker::Kind::other:
        // Cleared first, as blocker() would go on reporting the old failure while this text is
        // set.
        m_core.finding().setLastFindError(std::nullopt);
        m_calls.openFind(std::nullopt);
        break;
    }
}

// Leads to the service's base address in the browser; without a desktop port nothing happens.
void AccountController::resendConfirmEmail()
{
    if (m_core.services().desktop)
        m_core.services().desktop->openUrl(m_core.server().baseURL());
}

} // namespace corvane
