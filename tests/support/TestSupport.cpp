#include "TestSupport.h"

#include "Core/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>

namespace corvane::test {

TestHome::TestHome()
{
    const QString root = m_dir.path();
    for (const char* sub : { "home", "config", "data", "cache", "runtime" }) {
        QDir(root).mkpath(QString::fromLatin1(sub));
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
    Settings::useSharedFile(root + QStringLiteral("/config/Corvane/settings.ini"));
}

TestHome::~TestHome()
{
    Settings::useSharedFile(QString());
}

namespace {

bool hasChildProcesses()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty())
            return true;
    }
    return false;
}

// Before the application goes, children told to end (a driver being retired) are let finish, so
// that their process objects are deleted, and objects handed to deleteLater() in a test's last
// moments are deleted: the sanitized build's leak check then sees only what nobody ever deleted.
void deleteWhatIsDue()
{
    QDeadlineTimer deadline(5000);
    while (hasChildProcesses() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void flushDeletionsAtExit()
{
    qAddPostRoutine(deleteWhatIsDue);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(flushDeletionsAtExit)

QString binaryDir()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace corvane::test
