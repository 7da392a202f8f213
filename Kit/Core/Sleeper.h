#pragma once

#include "Core/Cancellation.h"

#include <QCoroTask>
#include <chrono>

namespace corvane {

// The one way anything in the system waits for time to pass. Tests put in one that returns at once,
// moves their clock and records the waits.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Ends after `duration`, or throws CancelledError as soon as `token` (when given) is cancelled.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) = 0;
};

// Waits on a timer of the event loop, never less than the duration asked for.
class TimerSleeper : public Sleeper {
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) override;
};

} // namespace corvane
