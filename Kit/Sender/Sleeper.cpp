/*
 * Suspends a coroutine for a number of seconds and lets a cancellation end the wait early, through
 * the flag before it starts and the signal while it runs.
 */
#include "Sender/Sleeper.h"

#include <QCoroSignal>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvane {

void Cancellation::cancel()
{
    m_cancelled = true;
    Q_EMIT cancelled();
}

QCoro::Task<void> timerSleep(double seconds, const Cancellation& token)
{
    if (token.isCancelled())
        co_return;
    // Infinite or NaN seconds become 0, and the cap of 2,000,000,000 ms still fits the int cast
    // below.
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2'000'000'000.0) : 0.0;
    QTimer timer;
    timer.setSingleShot(true);
    // Whichever comes first, the timeout or the cancellation, ends the wait.
    QObject::connect(&token, &Cancellation::cancelled, &timer, [&timer] { timer.start(0); });
    timer.start(static_cast<int>(ms));
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace corvane
