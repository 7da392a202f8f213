#pragma once

#include <QCoroTask>
#include <exception>
#include <utility>

namespace corvane {

namespace detached_detail {

// `error` is null when what was thrown is no std::exception.
void logFailure(const char* what, const std::exception* error);

template <class T> QCoro::Task<void> watched(QCoro::Task<T> task, const char* what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        logFailure(what, &error);
    } catch (...) {
        logFailure(what, nullptr);
    }
}

} // namespace detached_detail

// Lets `task` run on with nothing awaiting it. A task nobody awaits keeps what it throws to
// itself, where nobody ever sees it; this one logs it under `what`, which names the work.
template <class T> void runDetached(QCoro::Task<T>&& task, const char* what)
{
    detached_detail::watched(std::move(task), what);
}

} // namespace corvane
