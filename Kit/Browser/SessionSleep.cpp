/*
 * Supplies the real wait, which suspends the calling coroutine without blocking the thread.
 */
#include "Browser/SessionSleep.h"

#include <QCoroTimer>

namespace corvane {

SessionSleep timerSleep()
{
    return [](std::chrono::milliseconds duration) -> QCoro::Task<void> { co_await QCoro::sleepFor(duration); };
}

} // namespace corvane
