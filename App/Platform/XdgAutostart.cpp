/*
 * Keeps start at login as one file in the user's autostart folder: the file being there means on,
 * its absence off, and no copy of that state is held in memory. Switching on and the later refresh
 * write the same text, built from the program's path.
 */
#include "Platform/XdgAutostart.h"

#include "Platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // `cdUp` moves `folder` itself, so the lookup starts at the prefix: /usr/local/bin/corvane
    // leads to /usr/local/share/applications/corvane.desktop.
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
        // With no file there is nothing to switch off; `remove` would return false for it, hence
        // the check first.
        if (QFile::exists(path) && !QFile::remove(path))
            throw LoginItemError(QStringLiteral("Couldn't remove ") + path);
        return;
    }
    if (const std::optional<QString> error = writeIfChanged(path, entryText().toUtf8()))
        throw LoginItemError(*error);
}

void XdgAutostart::bringUpToDate() const
{
    // The write's result is dropped, so a failed refresh goes unreported, unlike in `setEnabled`.
    if (applies() && isEnabled())
        writeIfChanged(entryPath(), entryText().toUtf8());
}

QString XdgAutostart::entryText() const
{
    return programEntry(m_executable) + QStringLiteral("X-GNOME-Autostart-enabled=true\nTerminal=false\n");
}

} // namespace corvane
