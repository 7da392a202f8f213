#include "Posting/GroupedProcess.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace corvane {

GroupedProcess::GroupedProcess(QObject* parent)
    : QObject(parent)
{
}

GroupedProcess::~GroupedProcess()
{
    if (running())
        ::kill(-static_cast<pid_t>(m_process->processId()), SIGKILL);
    release();
}

QCoro::Task<std::optional<QString>> GroupedProcess::start(Launch launch)
{
    release();
    m_stdout.clear();
    m_stderr.clear();
    m_process = new QProcess;
    m_process->setProgram(launch.program);
    m_process->setArguments(launch.arguments);
    if (!launch.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(launch.workingDirectory);
    m_process->setProcessEnvironment(launch.environment);
    if (launch.input == Launch::Input::null)
        m_process->setStandardInputFile(QProcess::nullDevice());
    if (launch.discardOutput) {
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    // A group of its own: ending the group ends whatever the child started as well.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &GroupedProcess::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &GroupedProcess::readErrors);
    connect(m_process, &QProcess::finished, this, [this] {
        readOutput();
        readErrors();
        Q_EMIT finished();
    });

    QPointer<QProcess> process = m_process;
    process->start(QIODevice::ReadWrite);
    // A program that cannot run ends the start with an error rather than a start, so wait for
    // the state to leave "starting" either way.
    while (process && process->state() == QProcess::Starting)
        co_await qCoro(process.data(), &QProcess::stateChanged);
    if (!process || process != m_process)
        co_return QStringLiteral("stopped before it started");
    if (process->state() != QProcess::Running) {
        const QString why = process->errorString();
        release();
        co_return why;
    }
    co_return std::nullopt;
}

bool GroupedProcess::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 GroupedProcess::pid() const
{
    return m_process ? m_process->processId() : 0;
}

QCoro::Task<bool> GroupedProcess::waitForExit(std::chrono::milliseconds timeout, Sleeper& sleeper)
{
    if (!running())
        co_return true;
    CancellationToken ended;
    connect(this, &GroupedProcess::finished, &ended, &CancellationToken::cancel);
    try {
        co_await sleeper.sleep(timeout, &ended);
    } catch (const CancelledError&) {
        co_return true;
    }
    co_return !running();
}

void GroupedProcess::terminateGroup(std::chrono::milliseconds grace)
{
    if (!running())
        return;
    const pid_t group = static_cast<pid_t>(m_process->processId());
    ::kill(-group, SIGTERM);
    // Whatever in the group ignores the polite request is ended for good once the grace has
    // passed, also when the child itself went first and left what it started behind. The group's
    // number stays taken while any member lives, so the late signal reaches this group or none.
    QTimer::singleShot(grace, [group] { ::kill(-group, SIGKILL); });
    release();
}

int GroupedProcess::exitCode() const
{
    return m_process ? m_process->exitCode() : -1;
}

bool GroupedProcess::crashed() const
{
    return m_process && m_process->exitStatus() == QProcess::CrashExit;
}

void GroupedProcess::readOutput()
{
    // Output sent nowhere has no pipe to read from.
    if (!m_process || !m_process->isReadable())
        return;
    const QByteArray chunk = m_process->readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    if (onOutput)
        onOutput(chunk);
    m_stdout += chunk;
}

void GroupedProcess::readErrors()
{
    if (m_process && m_process->isReadable())
        m_stderr += m_process->readAllStandardError();
}

void GroupedProcess::release()
{
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Nobody reads its output any more; the pipes' data is simply dropped as it comes.
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

} // namespace corvane
