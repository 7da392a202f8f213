#pragma once

#include "Core/Sleeper.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

// A child program run in a process group of its own, so that a time-out ends it together with
// everything it started (an agent's tool servers, a shell's pipeline). Both of its output pipes
// are read from the moment it starts: a child that writes a lot to the pipe nobody reads would
// otherwise stop dead once the pipe's buffer is full. Lives on the main thread.
class GroupedProcess : public QObject {
    Q_OBJECT
public:
    struct Launch {
        QString program;
        QStringList arguments;
        QString workingDirectory; // empty: ours
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Standard input: the null device, or a pipe nobody writes to. Never our own: the child
        // runs in a group of its own, and reading a terminal from there would stop it.
        enum class Input { null, pipe } input = Input::null;
        // Discards what the child prints instead of keeping it.
        bool discardOutput = false;
    };

    explicit GroupedProcess(QObject* parent = nullptr);
    // A group still running is killed (SIGKILL); the child is reaped later, never waited for.
    ~GroupedProcess() override;

    // Each chunk of standard output as it arrives (on the main thread), before it is kept.
    std::function<void(const QByteArray&)> onOutput;

    // Starts the child; on failure returns the system's description of why and nothing runs.
    QCoro::Task<std::optional<QString>> start(Launch launch);

    bool running() const;
    qint64 pid() const;
    // Waits until the child has ended or `timeout` has passed on `sleeper`; true when it ended.
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds timeout, Sleeper& sleeper);
    // Asks the whole group to end (SIGTERM) without waiting; a group still there after `grace`
    // is killed (SIGKILL). The child is reaped in the background even when this object goes first.
    void terminateGroup(std::chrono::milliseconds grace = std::chrono::seconds(5));

    // What the child printed so far.
    QByteArray standardOutput() const { return m_stdout; }
    QByteArray standardError() const { return m_stderr; }
    int exitCode() const;
    bool crashed() const;

Q_SIGNALS:
    void finished();

private:
    void readOutput();
    void readErrors();
    // Lets the child be reaped after this object is gone, so nothing ever waits for it.
    void release();

    QProcess* m_process = nullptr; // ours until released
    QByteArray m_stdout;
    QByteArray m_stderr;
    bool m_discard = false;
};

} // namespace corvane
