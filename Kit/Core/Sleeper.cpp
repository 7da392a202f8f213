#include "Core/Sleeper.h"

#include <QCoroSignal>
#include <QTimer>

namespace corvane {

QCoro::Task<void> TimerSleeper::sleep(std::chrono::milliseconds duration, const CancellationToken* token)
{
    if (token && token->isCancelled())
        throw CancelledError();
    QTimer timer;
    timer.setSingleShot(true);
    // The event loop's default timers are coarse: they fire up to 5% early, which turns a wait of
    // 2.5 s into one of 2.375 s. A wait here is a promise of at least its time.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    if (token)
        // A cancel makes the timer fire on the next turn of the loop instead of at its time.
        QObject::connect(token, &CancellationToken::cancelled, &timer, [&timer] { timer.start(0); });
    co_await qCoro(&timer, &QTimer::timeout);
    if (token && token->isCancelled())
        throw CancelledError();
}

} // namespace corvane
