// Posting one reply from a found reply box: paste, check it landed, press post, confirm it is
// live, then proof, server mark and record.
#include "Browser/PageGuard.h"
#include "Sender/SenderRoad.h"
#include "Sender/SenderText.h"
#include "Sender/Squash.h"

namespace corvane {

namespace {

const QString textbox = QStringLiteral("textbox");

bool anyValueHolds(const PageSnapshot& page, const QString& probe, const std::optional<QString>& role)
{
    return std::any_of(page.refs.begin(), page.refs.end(), [&](const PageRef& ref) {
        return (!role || ref.role == *role) && holdsProbe(ref.value.value_or(QString()), probe);
    });
}

} // namespace

QCoro::Task<SendPhase> Sender::postFromPaste(BrowserRoad& road)
{
    const Lead& lead = road.lead;
    road.event(SendPhase::step(3, SenderText::pasting()));
    const QString typed = road.recipe->format(lead.reply_draft.value_or(QString()), road.box.richText);
    co_await m_browser->type(road.box, typed);
    co_await settleFor(deps.settle * 0.5);
    road.page = co_await m_browser->snapshot();

    const QString probe = replyProbe(typed);
    if (!anyValueHolds(road.page, probe, std::nullopt) && !holdsProbe(road.page.text, probe))
        co_return co_await needsYouWithShot(road, NeedsYou::Kind::recipeBroken, SenderText::textDidNotLand());

    const PageRef box = road.recipe->composer(road.page).value_or(road.box);
    const std::optional<PageRef> button = road.recipe->submit(road.page, box);
    if (!button || button->disabled)
        co_return co_await needsYouWithShot(road, NeedsYou::Kind::recipeBroken, SenderText::noPostButton(road.site));

    // The last look at the approval: an edit or a withdrawal made during the run stops here.
    if (!deps.approvals->isApproved(lead))
        co_return SendPhase::skipped(SenderText::approvalWithdrawn());

    road.event(SendPhase::step(4, SenderText::posting()));
    road.pressed = *button;
    co_await m_browser->click(*button);

    road.event(SendPhase::step(5, SenderText::checkingLive()));
    for (int attempt = 1;; ++attempt) {
        co_await settleFor(deps.settle);
        road.page = co_await m_browser->snapshot();
        // What the page shows now is told, and stops the run as it would before a press.
        if (const auto kind = PageGuard::check(road.page, typed))
            co_return co_await holdWithShot(road, SenderText::seenAfterPressing(*kind, button->name), kind);
        const bool boxClear = !anyValueHolds(road.page, probe, textbox);
        if (boxClear && holdsProbe(road.page.text, probe))
            break;
        if (attempt == 8)
            co_return co_await holdWithShot(road, SenderText::notConfirmedLive(button->name), std::nullopt);
    }

    // The reply is live. A screenshot that fails now costs only the proof: failing the post here
    // would leave an unrecorded live reply that could go out a second time.
    std::optional<QString> proofPath;
    try {
        const QByteArray png = co_await m_browser->screenshot();
        proofPath = saveProof(png, lead, QStringLiteral("proof"));
    } catch (const std::exception&) {
        proofPath.reset();
    }

    std::optional<QString> commentURL;
    if (const auto link = road.recipe->permalink(road.page, road.threadURL.toString()))
        commentURL = link->toString();
    co_return co_await recordPosted(lead, road.site, road.threadURL.toString(), typed, proofPath, commentURL);
}

} // namespace corvane
