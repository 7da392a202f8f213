/*
 * Parks each sleeping coroutine in `m_waiters` until `advance()` reaches its end or its token is
 * cancelled. Both ways take the waiter out of the list before resuming it, because the resumed
 * code can sleep again or cancel another sleep and so change the list.
 */
#include "SteppedSleeper.h"

namespace corvane::test {

QCoro::Task<void> SteppedSleeper::sleep(std::chrono::milliseconds duration, const CancellationToken* token)
{
    m_asked.append(duration);
    if (token && token->isCancelled())
        throw CancelledError();
    co_await Wait{ this, duration, token };
    if (token && token->isCancelled())
        throw CancelledError();
}

void SteppedSleeper::Wait::await_suspend(std::coroutine_handle<> handle)
{
    const quint64 id = ++sleeper->m_nextID;
    sleeper->m_waiters.append({ sleeper->m_clock.now().addMSecs(duration.count()), duration, handle, id });
    // The connection can outlast the sleep, so it holds an id and not a position or handle: a late
    // cancel finds no such id and does nothing.
    if (token)
        QObject::connect(token, &CancellationToken::cancelled, sleeper, [s = sleeper, id] { s->resume(id); });
}

void SteppedSleeper::resume(quint64 id)
{
    for (qsizetype i = 0; i < m_waiters.size(); ++i) {
        if (m_waiters.at(i).id == id) {
            const std::coroutine_handle<> handle = m_waiters.takeAt(i).handle;
            handle.resume();
            return;
        }
    }
}

void SteppedSleeper::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_clock.now().addMSecs(by.count());
    // Searched afresh after each resume, so sleeps begun on the way count: a loop sleeping 1 s
    // wakes at 1, 2 and 3 s in one `advance()` of 3 s.
    while (true) {
        qsizetype next = -1;
        for (qsizetype i = 0; i < m_waiters.size(); ++i)
            if (m_waiters.at(i).due <= target && (next < 0 || m_waiters.at(i).due < m_waiters.at(next).due))
                next = i;
        if (next < 0)
            break;
        const Waiter due = m_waiters.takeAt(next);
        m_clock.set(due.due);
        due.handle.resume();
    }
    m_clock.set(target);
}

bool SteppedSleeper::waitingFor(std::chrono::milliseconds duration) const
{
    for (const Waiter& waiter : m_waiters)
        if (waiter.duration == duration)
            return true;
    return false;
}

} // namespace corvane::test
