#pragma once

#include "Core/Sleeper.h"
#include "ManualClock.h"

#include <QList>
#include <QObject>
#include <chrono>
#include <coroutine>

namespace corvane::test {

// Waits on the manual clock until the test moves it (unlike ManualSleeper, which returns at once): a sleep ends when
// the test advances the clock past its end, in the order the ends fall, each resuming with the clock at its own end. A
// cancelled token ends its sleep at once with CancelledError.
class SteppedSleeper : public QObject, public Sleeper {
    Q_OBJECT
public:
    explicit SteppedSleeper(ManualClock& clock)
        : m_clock(clock)
    {
    }

    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token = nullptr) override;

    // Moves the clock on by `by`, ending every sleep that falls due on the way.
    void advance(std::chrono::milliseconds by);
    // Sleeps waiting now, and the lengths of every sleep asked for so far.
    int pending() const { return int(m_waiters.size()); }
    const QList<std::chrono::milliseconds>& asked() const { return m_asked; }
    // Whether a sleep of exactly this length is waiting.
    bool waitingFor(std::chrono::milliseconds duration) const;

private:
    struct Waiter {
        QDateTime due;
        std::chrono::milliseconds duration;
        std::coroutine_handle<> handle;
        quint64 id;
    };
    struct Wait {
        SteppedSleeper* sleeper;
        std::chrono::milliseconds duration;
        const CancellationToken* token;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept { }
    };

    void resume(quint64 id);

    ManualClock& m_clock;
    QList<Waiter> m_waiters;
    QList<std::chrono::milliseconds> m_asked;
    quint64 m_nextID = 0;
};

} // namespace corvane::test
