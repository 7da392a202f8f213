#include "Platform/SystemDesktop.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>

namespace corvane {

SystemDesktop::SystemDesktop(std::chrono::milliseconds openerPatience)
    : m_openerPatience(openerPatience)
{
}

void SystemDesktop::openUrl(const QUrl& url)
{
    if (opens(url))
        QDesktopServices::openUrl(url);
}

QCoro::Task<bool> SystemDesktop::openUrlChecked(const QUrl& url)
{
    if (!opens(url))
        co_return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        co_return QDesktopServices::openUrl(url);
    // The opener often runs the browser itself and lasts as long as it does, so it is not waited
    // for to its end: it is left to run and owns itself until it ends. Only an opener that cannot
    // start, or gives up in its first seconds (no browser, or none that would start), means
    // nothing opened. Its output goes nowhere, so a browser it started never writes into a pipe
    // nobody reads.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({ url.toString(QUrl::FullyEncoded) });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (co_await qCoro(process).waitForFinished(m_openerPatience)) {
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        process->deleteLater();
        co_return opened;
    }
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        co_return false;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    co_return true;
}

bool SystemDesktop::startDetached(const QString& program, const QStringList& arguments)
{
    // What it starts (a browser, a terminal) writes its own chatter for as long as it runs; none of
    // it is for the user, so it never reaches the terminal Corvane was started from.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

void SystemDesktop::quit()
{
    // Queued, so the caller's own work finishes before the loop winds down.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace corvane
