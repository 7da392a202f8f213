// Posting through the brains: Claude Code first, the backup brain when Claude cannot run at all.
#include "Sender/RateLimit.h"
#include "Sender/Sender.h"
#include "Sender/SenderText.h"

#include <QDir>
#include <QFileInfo>
#include <array>

namespace corvane {

namespace {

struct FailureRow {
    std::array<const char*, 6> words;
    NeedsYou::Kind kind;
};

// Tested in order on the lower-cased text, plain substrings; the first row with a hit decides.
constexpr std::array<FailureRow, 3> failureRows{ {
    { { "captcha", "human" }, NeedsYou::Kind::captcha },
    { { "sign in", "log in", "signed out" }, NeedsYou::Kind::login },
    { { "locked", "archived", "banned", "closed", "deleted", "removed" }, NeedsYou::Kind::notAllowed },
} };

NeedsYou::Kind classify(const QString& text)
{
    const QString lower = text.toLower();
    for (const FailureRow& row : failureRows) {
        for (const char* word : row.words) {
            if (word && lower.contains(QLatin1String(word)))
                return row.kind;
        }
    }
    return NeedsYou::Kind::unknown;
}

} // namespace

QCoro::Task<SendPhase> Sender::postWithBrains(Lead lead, Site site, QUrl threadURL, QString text, EventHandler onEvent)
{
    if (!deps.approvals->isApproved(lead))
        co_return SendPhase::skipped(SenderText::approvalWithdrawn());

    QDir().mkpath(deps.proofDir);
    const QString proofPath = proofFilePath(lead, QStringLiteral("proof"));
    ClaudePost request(site, threadURL.toString(), text, deps.browserLabel, proofPath);
    const QString leadID = lead.id;
    request.onProgress = [onEvent, leadID](const QString& progress) {
        onEvent({ leadID, SendPhase::step(3, progress) });
    };

    ClaudePostResult result = ClaudePostResult::unavailable(SenderText::noBrain());
    if (deps.claudePost) {
        onEvent({ leadID, SendPhase::step(2, SenderText::claudePosting(deps.browserName)) });
        result = co_await deps.claudePost(request);
    }
    if (result.kind == ClaudePostResult::Kind::unavailable && deps.localPost) {
        onEvent({ leadID, SendPhase::step(2, SenderText::backupBrainPosting(deps.browserName)) });
        ClaudePostResult backup = co_await deps.localPost(request);
        // Claude's own reason why it cannot run says more than the backup brain's.
        if (!(backup.kind == ClaudePostResult::Kind::unavailable && deps.claudePost))
            result = std::move(backup);
    }
    const auto savedProof = [&]() -> std::optional<QString> {
        return QFileInfo::exists(proofPath) ? std::optional(proofPath) : std::nullopt;
    };

    if (result.kind == ClaudePostResult::Kind::posted)
        co_return co_await recordPosted(lead, site, threadURL.toString(), text, savedProof(), result.commentURL);

    // A brain that may have pressed post holds the lead until the user has looked at the thread:
    // a retry, even with the internet or the browser gone, could put the reply up twice.
    const QString why = result.text;
    if (result.kind == ClaudePostResult::Kind::couldNot && result.mayBeLive) {
        NeedsYou hold(NeedsYou::Kind::interrupted, lead.id, site, lead.url, SenderText::mayBeLive(why),
            deps.clock->now(), savedProof());
        // A brain that tells only in words what showed after the press: a captcha or a sign-in page
        // stops the run as it would before one.
        const NeedsYou::Kind said = classify(why);
        hold.seen = result.seen                                                ? result.seen
            : said == NeedsYou::Kind::captcha || said == NeedsYou::Kind::login ? std::optional(said)
                                                                               : std::nullopt;
        co_return SendPhase::needsYou(hold);
    }

    // The lead goes again later in this run when what failed was the connection or the browser.
    if (deps.isOnline && !deps.isOnline())
        co_return SendPhase::skipped(SenderText::internetDropped(), SendPhase::Skip::retry);
    if (deps.browserOpen && !deps.browserOpen())
        co_return SendPhase::skipped(SenderText::browserClosed(deps.browserName), SendPhase::Skip::retry);
    if (result.kind == ClaudePostResult::Kind::couldNot) {
        if (const auto wait = RateLimit::wait(why)) {
            const auto last = deps.log->lastPosted(site);
            const double since = last ? std::max<qint64>(0, last->at.msecsTo(deps.clock->now())) / 1000.0 : 0.0;
            if (deps.timers)
                deps.timers->slowedDown(site, since, *wait);
            if (deps.onSiteLimit)
                deps.onSiteLimit(site, why);
            co_return SendPhase::skipped(why, SendPhase::Skip::retry);
        }
    } else if (result.claudeTrouble) {
        co_return SendPhase::needsYou(NeedsYou::aboutClaude(*result.claudeTrouble, why, deps.clock->now()));
    } else if (NeedsYou::isClaudeSignIn(why)) {
        // The words show the sign-in ran out somewhere in a longer message; the fixed sentence says
        // it plainly and that the sites' own sign-ins are fine.
        co_return SendPhase::needsYou(
            NeedsYou::aboutClaude(NeedsYou::ClaudeTrouble::signIn, NeedsYou::claudeSignInDetail, deps.clock->now()));
    }

    const NeedsYou::Kind kind = classify(why);
    if (kind == NeedsYou::Kind::notAllowed) {
        try {
            co_await deps.api->updateLead(lead.id, rawValue(LeadStatus::skipped), std::nullopt);
        } catch (const std::exception&) {
            // The thread does not take the reply either way; the local skip is what counts.
        }
        deps.approvals->revoke(lead.id);
        co_return SendPhase::skipped(why);
    }
    co_return SendPhase::needsYou(NeedsYou(kind, lead.id, site, lead.url, why, deps.clock->now(), savedProof()));
}

} // namespace corvane
