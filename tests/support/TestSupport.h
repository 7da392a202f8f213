#pragma once

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::test {

// A private home for one test: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR all point into a fresh temporary folder, and the shared settings store uses a
// file inside it. Create it at the start of initTestCase (before anything reads those places).
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

// Runs the event loop until the task finishes and returns its result (or rethrows). For tests
// only: production code never blocks the main thread. (QCoro's own waitFor never returns when the
// task throws, so the exception is caught inside and thrown again here.)
template <class T> T await(QCoro::Task<T>&& task)
{
    auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> {
        try {
            co_return std::pair<std::optional<T>, std::exception_ptr>(co_await std::move(inner), nullptr);
        } catch (...) {
            co_return std::pair<std::optional<T>, std::exception_ptr>(std::nullopt, std::current_exception());
        }
    };
    auto [value, error] = QCoro::waitFor(caught(std::move(task)));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void>&& task)
{
    struct Caught {
        std::exception_ptr error;
    };
    auto caught = [](QCoro::Task<void> inner) -> QCoro::Task<Caught> {
        try {
            co_await std::move(inner);
        } catch (...) {
            co_return Caught{ std::current_exception() };
        }
        co_return Caught{};
    };
    if (const Caught outcome = QCoro::waitFor(caught(std::move(task))); outcome.error)
        std::rethrow_exception(outcome.error);
}

// The folder holding the built test and fake executables.
QString binaryDir();

} // namespace corvane::test
