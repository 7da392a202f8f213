#include "Platform/XdgAutostart.h"

#include "Platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvane {

XdgAutostart::XdgAutostart(QString executable)
    : m_executable(std::move(executable))
{
}

QString XdgAutostart::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/corvane.desktop");
}

bool XdgAutostart::isInstalledPath(const QString& executable)
{
    // A build folder or an unpacked copy has no desktop entry beside it; only an install puts one
    // there, naming this very program.
    const QFileInfo program(executable);
    QDir folder = program.absoluteDir();
    if (folder.dirName() != QStringLiteral("bin") || !folder.cdUp())
        return false;
    return QFileInfo(folder.filePath(QStringLiteral("share/applications/corvane.desktop"))).isFile();
}

bool XdgAutostart::applies() const
{
    return isInstalledPath(m_executable);
}

bool XdgAutostart::isEnabled() const
{
    return QFileInfo::exists(entryPath());
}

void XdgAutostart::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw LoginItemError(QStringLiteral("Couldn't remove ") + path);
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw LoginItemError(QStringLiteral("Couldn't create ") + QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw LoginItemError(file.errorString());
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\nExec=")
        + desktopExecQuoted(m_executable) + QStringLiteral("\nX-GNOME-Autostart-enabled=true\nTerminal=false\n");
    file.write(entry.toUtf8());
    if (!file.commit())
        throw LoginItemError(file.errorString());
}

} // namespace corvane
