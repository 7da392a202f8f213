#pragma once

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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
// only: production code never blocks the main thread.
template <class T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

// The folder holding the built test and fake executables.
QString binaryDir();

} // namespace corvane::test
