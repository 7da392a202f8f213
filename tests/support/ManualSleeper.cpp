/*
 * Replaces real waiting with a log of durations and a shared clock moved by hand; seconds() and
 * millis() convert that log.
 */
#include "ManualSleeper.h"

namespace corvane::test {

ManualSleeper::ManualSleeper(std::shared_ptr<ManualClock> clock)
    : m_clock(std::move(clock))
{
}

QCoro::Task<void> ManualSleeper::sleep(std::chrono::milliseconds duration, const CancellationToken* token)
{
    waits.append(duration);
    if (onSleep)
        onSleep(duration);
    // Checked after onSleep, so a cancel made in the hook ends this same wait, which stays in
    // waits.
    if (token && token->isCancelled())
        throw CancelledError();
    if (m_clock)
        m_clock->advance(duration);
    co_return;
}

QList<double> ManualSleeper::seconds() const
{
    QList<double> result;
    // Dividing by 1000.0 keeps fractions: 1500 ms gives 1.5.
    for (const std::chrono::milliseconds wait : waits)
        result.append(wait.count() / 1000.0);
    return result;
}

QList<qint64> ManualSleeper::millis() const
{
    QList<qint64> result;
    for (const std::chrono::milliseconds wait : waits)
        result.append(wait.count());
    return result;
}

} // namespace corvane::test
