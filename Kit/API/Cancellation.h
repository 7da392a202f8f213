#pragma once

#include "Core/Error.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace corvane {

// An explicit stop for a flow that waits: whoever holds the token cancels it, and every wait or
// request that watches it ends at once.
class CancellationToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// What a cancelled flow throws.
class CancelledError : public Error {
public:
    QString errorDescription() const override;
};

// Waits between polls. Tests put in one that returns at once and records the waits.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Ends after `duration`, or throws CancelledError as soon as `token` (when given) is cancelled.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token) = 0;
};

// Waits on a timer of the event loop.
class TimerSleeper : public Sleeper {
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, const CancellationToken* token) override;
};

} // namespace corvane
