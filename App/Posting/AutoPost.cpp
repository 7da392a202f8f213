// Automatic posting: the one timer that starts a run by itself.
#include "Posting/AutoPost.h"

#include "Core/DetachedTask.h"
#include "Model/PostingState.h"
#include "Model/StillCurrent.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingQueries.h"

#include <cmath>

namespace corvane {

AutoPost::AutoPost(const PostingContext& context, const PostingQueries& queries, Hooks hooks)
    : m_context(context)
    , m_queries(queries)
    , m_hooks(std::move(hooks))
{
}

AutoPost::~AutoPost()
{
    if (m_timer)
        m_timer->cancel();
}

void AutoPost::scheduleAutoPost(double seconds)
{
    // With the setting off this returns before the cancel below, so a wait already running goes
    // on; `after` reads the setting again when it ends.
    if (!m_context.prefs().autoPost)
        return;
    if (m_timer)
        m_timer->cancel();
    m_timer = std::make_shared<CancellationToken>();
    // Infinite, NaN and negative waits become 0, as `llround` has no defined result for the first
    // two; 1.5 gives 1500 ms.
    const double wait = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    runDetached(after(std::chrono::milliseconds(std::llround(wait * 1000.0)), m_timer), "The wait to post");
}

QCoro::Task<void> AutoPost::after(std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token)
{
    const StillCurrent still = StillCurrent(this);
    try {
        co_await m_context.sleeper->sleep(wait, token.get());
    } catch (const CancelledError&) {
        // The check below ends a replaced timer.
    }
    // `still` comes first because `m_context` is a member and may be gone after the wait; the
    // token is the coroutine's own share.
    if (!still || !m_context.attached() || token->isCancelled())
        co_return;
    if (m_hooks.recoveryPending()) {
        // The recovery arms the timer again once the cut-off run is settled.
        m_heldForRecovery = true;
        co_return;
    }
    const PostingContext& m = m_context;
    PostingState& posting = m.posting();
    if (!m.prefs().autoPost || posting.paused() || posting.isSending() || !m.prefs().browserChosen)
        co_return;
    for (const NeedsYou& item : m_queries.needsYou())
        if (item.kind == NeedsYou::Kind::macAccess || item.kind == NeedsYou::Kind::claudeSetup)
            co_return;
    // One lead not tried before is enough for a run: with a tried and a, b postable, b starts one
    // and both are then marked. The next check with the same two stops here.
    QSet<QString> tried = posting.autoTried();
    bool fresh = false;
    for (const Lead& lead : m_queries.postableNow()) {
        if (!tried.contains(lead.id)) {
            tried.insert(lead.id);
            fresh = true;
        }
    }
    if (!fresh)
        co_return;
    // Marked before the send, so a run that fails is not started again by this timer for the same
    // leads.
    posting.setAutoTried(tried);
    m_hooks.send(HeldSend::allBy(QStringLiteral("auto")));
}

void AutoPost::setAutoPost(bool on)
{
    const PostingContext& m = m_context;
    m.updatePrefs([on](Prefs& prefs) {
        prefs.autoPost = on;
        prefs.autoPostChosen = true;
        prefs.autoPostOffNote = false;
    });
    if (on)
        scheduleAutoPost(1);
}

void AutoPost::recoveryDone(double seconds)
{
    // The exchange clears the flag even while a send is running, so a held check is used up by one
    // call, and a call with nothing held arms no timer.
    if (std::exchange(m_heldForRecovery, false) && !m_context.posting().isSending())
        scheduleAutoPost(seconds);
}

} // namespace corvane
