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
    road.event(SendPhase::step(3, QStringLiteral("Pasting your approved reply")));
    const QString typed = road.recipe->format(lead.reply_draft.value_or(QString()), road.box.richText);
    co_await m_browser->type(road.box, typed);
    co_await settleFor(deps.settle * 0.5);
    road.page = co_await m_browser->snapshot();

    const QString probe = replyProbe(typed);
    if (!anyValueHolds(road.page, probe, std::nullopt) && !holdsProbe(road.page.text, probe))
        co_return co_await needsYouWithShot(
            road, NeedsYou::Kind::recipeBroken, QStringLiteral("The text didn't land in the reply box."));

    const PageRef box = road.recipe->composer(road.page).value_or(road.box);
    const std::optional<PageRef> button = road.recipe->submit(road.page, box);
    if (!button || button->disabled) {
        const QString word = road.site == Site::x ? QStringLiteral("Reply") : QStringLiteral("Comment");
        co_return co_await needsYouWithShot(road, NeedsYou::Kind::recipeBroken,
            QStringLiteral("Couldn't find an enabled %1 button on %2.").arg(word, label(road.site)));
    }

    // The last look at the approval: an edit or a withdrawal made during the run stops here.
    if (!deps.approvals->isApproved(lead))
        co_return SendPhase::skipped(SenderText::approvalWithdrawn());

    road.event(SendPhase::step(4, QStringLiteral("Posting")));
    road.pressed = true;
    co_await m_browser->click(*button);

    road.event(SendPhase::step(5, QStringLiteral("Checking it's live and saving proof")));
    const QString name = button->name.value_or(QStringLiteral("post"));
    for (int attempt = 1;; ++attempt) {
        co_await settleFor(deps.settle);
        road.page = co_await m_browser->snapshot();
        if (const auto kind = PageGuard::check(road.page, typed)) {
            deps.approvals->revoke(lead.id);
            co_return co_await needsYouWithShot(road, *kind,
                QStringLiteral("Seen right after pressing %1. It may or may not have posted; check the thread, then "
                               "approve it again only if it isn't there.")
                    .arg(name));
        }
        const bool boxClear = !anyValueHolds(road.page, probe, textbox);
        if (boxClear && holdsProbe(road.page.text, probe))
            break;
        if (attempt == 8) {
            deps.approvals->revoke(lead.id);
            co_return co_await needsYouWithShot(road, NeedsYou::Kind::unknown,
                QStringLiteral("Pressed %1 but couldn't confirm the reply is live.").arg(name));
        }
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

    std::optional<QString> message;
    const QString postedVia
        = deps.startedBy == QLatin1String("claude") ? QStringLiteral("claude") : QStringLiteral("mac");
    try {
        co_await deps.api->updateLead(lead.id, QStringLiteral("sent"), std::nullopt, postedVia);
    } catch (const std::exception& error) {
        message = QStringLiteral("Posted, but marking it on the server failed: ") + describeError(error);
    }

    SendRecord record;
    record.leadID = lead.id;
    record.productID = lead.product_id;
    record.site = road.site;
    record.threadURL = road.threadURL.toString();
    record.title = lead.cleanTitle();
    record.text = typed;
    record.at = deps.clock->now();
    record.outcome = SendRecord::Outcome::posted;
    record.message = message;
    record.proofPath = proofPath;
    if (const auto link = road.recipe->permalink(road.page, road.threadURL.toString()))
        record.commentURL = link->toString();
    record.testMode = deps.policy.testMode;
    record.browser = deps.browserLabel;
    record.by = deps.startedBy;
    deps.log->add(record);
    co_return SendPhase::posted(record);
}

} // namespace corvane
