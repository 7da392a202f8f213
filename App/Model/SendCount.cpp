/*
 * Works out how many approved replies a send would post and why it would post none, and signals
 * when either answer may differ. Neither answer is kept: each call asks the posting ports again.
 * The three connected signals and one timed wake all lead to inputsChanged, which sets the next
 * wake before it emits.
 */
#include "Model/SendCount.h"

#include "Core/DetachedTask.h"
#include "Core/Sleeper.h"
#include "Model/ModelCore.h"
#include "Model/Ports/InterruptedRun.h"
#include "Model/Ports/RunStatus.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewQuery.h"
#include "Model/StillCurrent.h"

namespace corvane {

SendCount::SendCount(ModelCore& core, ReviewQuery& query)
    : QObject(&query)
    , m_core(core)
{
    connect(&query, &ReviewQuery::changed, this, &SendCount::inputsChanged);
    connect(&core.posting(), &PostingState::logVersionChanged, this, &SendCount::inputsChanged);
    connect(&core.preferences(), &PreferencesState::testModeUnreadChanged, this, &SendCount::inputsChanged);
}

SendCount::~SendCount()
{
    // The detached wait holds its own share of the token, so the cancel reaches it even after this
    // object is gone.
    if (m_wake)
        m_wake->cancel();
}

int SendCount::everywhere() const
{
    const PostingPorts& posting = m_core.services().posting;
    if (!posting.status || (posting.interrupted && posting.interrupted->sendRefusal()))
        return 0;
    return int(posting.status->sendTries(std::nullopt).size());
}

std::optional<SendRefusal> SendCount::refusal() const
{
    const PostingPorts& posting = m_core.services().posting;
    if (!posting.interrupted)
        return std::nullopt;
    // Told only while there is something it keeps from going.
    std::optional<SendRefusal> refused = posting.interrupted->sendRefusal();
    if (refused && (!posting.status || posting.status->sendTries(std::nullopt).isEmpty()))
        refused.reset();
    return refused;
}

void SendCount::inputsChanged()
{
    followClock();
    Q_EMIT changed();
}

void SendCount::followClock()
{
    const RunStatus* status = m_core.services().posting.status.get();
    const std::optional<QDateTime> at = status ? status->triesChangeAt() : std::nullopt;
    // An unchanged moment keeps the wait already running, so frequent input changes do not restart
    // it.
    if (at == m_wakeAt)
        return;
    m_wakeAt = at;
    if (m_wake)
        m_wake->cancel();
    m_wake.reset();
    if (!at)
        return;
    m_wake = std::make_shared<CancellationToken>();
    // Never less than a millisecond: the moment itself has passed once the wait is over.
    runDetached(wakeAt(std::chrono::milliseconds(std::max<qint64>(m_core.now().msecsTo(*at), 1)), m_wake),
        "The wake for the send count");
}

QCoro::Task<void> SendCount::wakeAt(std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token)
{
    // Made before the wait, so that it can be tested afterwards before any member is touched.
    const StillCurrent still(this);
    try {
        co_await m_core.services().sleeper->sleep(wait, token.get());
    } catch (const CancelledError&) {
        co_return;
    }
    if (!still || token->isCancelled())
        co_return;
    // Forgotten first, or followClock would take the same moment for one already waited for and
    // set no wake.
    m_wakeAt.reset();
    inputsChanged();
}

} // namespace corvane
