#include "TestSupport.h"

#include "Core/Settings.h"

#include <QCoreApplication>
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

// Objects handed to deleteLater() in a test's last moments are deleted before the application
// goes, so that the sanitized build's leak check sees only what nobody ever deleted.
void deleteWhatIsDue()
{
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
