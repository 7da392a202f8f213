#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>

namespace corvane {

// How a browser session waits between its polls and retries. Tests hand in one that returns at
// once and records what was asked for.
using SessionSleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

// Waits on a timer of the event loop.
SessionSleep timerSleep();

} // namespace corvane
