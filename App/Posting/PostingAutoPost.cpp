// Automatic posting: the one timer that starts a run by itself, and the summary of a run's skips.
#include "Core/DetachedTask.h"
#include "Model/StillCurrent.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingService.h"
#include "Posting/PostingTexts.h"

#include <cmath>

namespace corvane {

void PostingService::scheduleAutoPost(double seconds)
{
    if (!m_context.prefs().autoPost)
        return;
    if (m_autoPost)
        m_autoPost->cancel();
    m_autoPost = std::make_shared<CancellationToken>();
    const double wait = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    runDetached(autoPostAfter(std::chrono::milliseconds(std::llround(wait * 1000.0)), m_autoPost), "The wait to post");
}

QCoro::Task<void> PostingService::autoPostAfter(
    std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token)
{
    const StillCurrent still = StillCurrent(this);
    try {
        co_await m_sleeper->sleep(wait, token.get());
    } catch (const CancelledError&) {
        // The check below ends a replaced timer.
    }
    if (!still || !m_context.attached() || token->isCancelled())
        co_return;
    if (m_recoveryPending) {
        // The recovery arms the timer again once the cut-off run is settled.
        m_autoPostHeld = true;
        co_return;
    }
    const PostingContext& m = m_context;
    const PostingState& posting = state();
    if (!m.prefs().autoPost || posting.paused() || posting.isSending() || !m.prefs().browserChosen)
        co_return;
    for (const NeedsYou& item : needsYou())
        if (item.kind == NeedsYou::Kind::macAccess || item.kind == NeedsYou::Kind::claudeSetup)
            co_return;
    QSet<QString> tried = posting.autoTried();
    bool fresh = false;
    for (const Lead& lead : postableNow()) {
        if (!tried.contains(lead.id)) {
            tried.insert(lead.id);
            fresh = true;
        }
    }
    if (!fresh)
        co_return;
    state().setAutoTried(tried);
    sendApproved(std::nullopt, QStringLiteral("auto"), std::nullopt);
}

void PostingService::setAutoPost(bool on)
{
    const PostingContext& m = m_context;
    m.updatePrefs([on](Prefs& prefs) { prefs.autoPost = on; });
    m.updatePrefs([](Prefs& prefs) { prefs.autoPostChosen = true; });
    m.updatePrefs([](Prefs& prefs) { prefs.autoPostOffNote = false; });
    if (on)
        scheduleAutoPost(1);
}

namespace {

// "<n> not posted: <first reason>", and how many other reasons there were.
std::optional<QString> summary(const SkipReasons& skips)
{
    QStringList reasons;
    for (const QString& reason : skips)
        if (!reasons.contains(reason))
            reasons.append(reason);
    if (reasons.isEmpty())
        return std::nullopt;
    // Ascending by code point, whatever the locale.
    std::sort(
        reasons.begin(), reasons.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    QString text = PostingTexts::notPosted(skips.size()) + reasons.first();
    if (reasons.size() > 1)
        text += PostingTexts::otherReasons(reasons.size() - 1);
    return text;
}

} // namespace

std::optional<QString> PostingService::runSkipSummary() const
{
    return summary(state().lastRunSkips());
}

std::optional<QString> PostingService::whyNothingPosted() const
{
    // Besides the skips, the leads the community rule held back and those that need the user.
    SkipReasons reasons = state().lastRunSkips();
    const RunStates& states = state().runStates();
    for (const Lead& lead : state().runQueue()) {
        if (reasons.contains(lead.id))
            continue;
        const SendPhase phase = states.value(lead.id).phase;
        if (phase.kind == SendPhase::Kind::skipped)
            reasons.insert(lead.id, phase.text);
        else if (phase.kind == SendPhase::Kind::needsYou && phase.item)
            reasons.insert(lead.id, headline(phase.item->kind));
    }
    return summary(reasons);
}

} // namespace corvane
