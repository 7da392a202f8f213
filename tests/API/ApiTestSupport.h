#pragma once

#include "API/APIError.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace corvane::test {

// Runs the event loop until the task has ended and answers the exception it threw, or nullptr.
// Unlike QCoro::waitFor it also copes with a task that ended before its first suspension (a
// call refused before anything is sent).
template <class T> std::exception_ptr failureOf(QCoro::Task<T>&& task, T* result = nullptr)
{
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else if (result)
                *result = co_await std::move(task);
            else
                co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<void> running = runner();
    QEventLoop loop;
    while (!done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return failure;
}

// The task's result, or its exception rethrown.
template <class T> T settle(QCoro::Task<T>&& task)
{
    if constexpr (std::is_void_v<T>) {
        if (const std::exception_ptr failure = failureOf(std::move(task)))
            std::rethrow_exception(failure);
    } else {
        T slot{};
        if (const std::exception_ptr failure = failureOf(std::move(task), &slot))
            std::rethrow_exception(failure);
        return slot;
    }
}

// The error as E, or nothing when the task succeeded or threw something else.
template <class E, class T> std::optional<E> errorOf(QCoro::Task<T>&& task)
{
    const std::exception_ptr failure = failureOf(std::move(task));
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace corvane::test
