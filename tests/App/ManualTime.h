#pragma once

#include "Core/Clock.h"
#include "Core/Sleeper.h"

#include <QList>
#include <QObject>
#include <chrono>
#include <coroutine>

namespace corvane::test {

// A clock that only moves when the test moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
};

// Waits on the manual clock: a sleep ends when the test advances the clock past its end, in the
// order the ends fall, each resuming with the clock at its own end. A cancelled token ends its
// sleep at once with CancelledError.
class ManualSleeper : public QObject, public Sleeper {
    Q_OBJECT
public:
    explicit ManualSleeper(ManualClock& clock)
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
        ManualSleeper* sleeper;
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
