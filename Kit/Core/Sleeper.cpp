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
    timer.start(duration);
    if (token)
        // A cancel makes the timer fire on the next turn of the loop instead of at its time.
        QObject::connect(token, &CancellationToken::cancelled, &timer, [&timer] { timer.start(0); });
    co_await qCoro(&timer, &QTimer::timeout);
    if (token && token->isCancelled())
        throw CancelledError();
}

} // namespace corvane
