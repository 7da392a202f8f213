#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace corvane {

// Ends waits early. The posting engine trips it on stop so that a long wait ends at once instead
// of at the next tick.
class Cancellation : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();
    void reset() { m_cancelled = false; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Waits the given seconds (a negative value counts as 0), returning early once the token is
// cancelled. May throw; every caller treats a throw as the end of the wait.
using Sleeper = std::function<QCoro::Task<void>(double seconds, const Cancellation& token)>;

// The real wait: a timer on the main thread's event loop.
QCoro::Task<void> timerSleep(double seconds, const Cancellation& token);

} // namespace corvane
