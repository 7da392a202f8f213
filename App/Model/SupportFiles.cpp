#include "Model/SupportFiles.h"

#include "Core/FileWrite.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane {

QString supportFolder(const QString& dataRoot, const std::optional<QString>& profile)
{
    const QString name = profile ? QStringLiteral("Corvane-Profile-") + *profile : QStringLiteral("Corvane");
    return QDir(dataRoot).filePath(name);
}

QString privateTempDir()
{
    return qEnvironmentVariableIsEmpty("TMPDIR") ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                                 : QDir::tempPath();
}

void removeLeftoverStoreWrites(const QString& supportDir)
{
    for (const QStringView file : { SupportFiles::prefs, SupportFiles::approvals, SupportFiles::sendLog,
             SupportFiles::siteTimers, SupportFiles::journal, SupportFiles::needsYou, SupportFiles::claudeMessages })
        removeLeftoverWrites(QDir(supportDir).filePath(file.toString()));
}

} // namespace corvane
