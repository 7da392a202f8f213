/*
 * Registers the program to start at login by writing or removing one autostart file. The file
 * itself is the only state: isEnabled looks for it each time, and setEnabled creates or deletes
 * it. applies judges the executable's path alone, and setEnabled does not consult it, so callers
 * ask first.
 */
#include "Platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvane {

namespace {

// An Exec value as the desktop entry format wants it: the whole path quoted, with the
// characters that are special inside quotes escaped.
QString quotedExec(const QString& path)
{
    QString escaped;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    // Exec reads a percent sign as the start of a field code, so 100% is written as 100%%.
    escaped.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + escaped + u'"';
}

} // namespace

XdgAutostart::XdgAutostart(QString executable, QString home)
    : m_executable(std::move(executable))
    , m_home(std::move(home))
{
}

QString XdgAutostart::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/corvane.desktop");
}

bool XdgAutostart::isInstalledPath(const QString& executable, const QString& home)
{
    // Cleaning resolves ".." first: /usr/../srv/app becomes /srv/app and does not match. Symbolic
    // links are not followed.
    const QString path = QDir::cleanPath(executable);
    if (path.startsWith(QStringLiteral("/usr/")) || path.startsWith(QStringLiteral("/opt/")))
        return true;
    // An empty home would otherwise turn the prefix into /.local/ at the root.
    return !home.isEmpty() && path.startsWith(QDir::cleanPath(home) + QStringLiteral("/.local/"));
}

bool XdgAutostart::applies() const
{
    return isInstalledPath(m_executable, m_home);
}

bool XdgAutostart::isEnabled() const
{
    return QFileInfo::exists(entryPath());
}

void XdgAutostart::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        // Disabling what is already absent succeeds quietly.
        if (QFile::exists(path) && !QFile::remove(path))
            throw LoginItemError(QStringLiteral("Couldn't remove ") + path);
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw LoginItemError(QStringLiteral("Couldn't create ") + QFileInfo(path).path());
    // The entry is rewritten on each enabling, so it names the current executable.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw LoginItemError(file.errorString());
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\nExec=")
        + quotedExec(m_executable) + QStringLiteral("\nX-GNOME-Autostart-enabled=true\nTerminal=false\n");
    file.write(entry.toUtf8());
    if (!file.commit())
        throw LoginItemError(file.errorString());
}

} // namespace corvane
