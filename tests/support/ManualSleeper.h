#pragma once

#include "Core/Sleeper.h"
#include "ManualClock.h"

#include <QList>
#include <functional>
#include <memory>

namespace corvane::test {

// A sleeper that returns at once. It records each wait, runs `onSleep` (which may cancel a token,
// change what the code under test sees, or throw to make the wait fail), then moves its clock, if
// it has one, on by the wait. A cancelled token ends the wait with CancelledError and leaves the
// clock where it is, as the timer's sleeper would.
class ManualSleeper : public Sleeper {
public:
    explicit ManualSleeper(std::shared_ptr<ManualClock> clock = nullptr);

    QList<std::chrono::milliseconds> waits;
    std::function<void(std::chrono::milliseconds)> onSleep;

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) override;

    // The waits in seconds, and in whole milliseconds.
    QList<double> seconds() const;
    QList<qint64> millis() const;

private:
    std::shared_ptr<ManualClock> m_clock;
};

} // namespace corvane::test
