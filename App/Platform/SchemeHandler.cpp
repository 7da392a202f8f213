/*
 * Registers the program as the receiver of a link type for the current user. install writes the
 * desktop entry, then writeMimeApps names it as the default in mimeapps.list. An existing default
 * is left alone, and writeIfChanged makes repeated installs harmless to unchanged files.
 */
#include "Platform/SchemeHandler.h"

#include "Platform/DesktopEntry.h"

#include <QFile>
#include <QStandardPaths>

namespace corvane {

SchemeHandler::SchemeHandler(QString executable, QString dataHome, QString configHome)
    : m_executable(std::move(executable))
    , m_dataHome(std::move(dataHome))
    , m_configHome(std::move(configHome))
{
}

SchemeHandler::SchemeHandler(QString executable)
    : SchemeHandler(std::move(executable), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
{
}

QString SchemeHandler::entryPath() const
{
    return m_dataHome + QStringLiteral("/applications/") + entryName;
}

QString SchemeHandler::mimeAppsPath() const
{
    return m_configHome + QStringLiteral("/mimeapps.list");
}

QString SchemeHandler::entryText() const
{
    // Hidden from menus: it exists only to receive the sign-in's callback address.
    return programEntry(m_executable, QStringLiteral("%u")) + QStringLiteral("MimeType=") + mimeType
        + QStringLiteral(";\nNoDisplay=true\nTerminal=false\n");
}

bool SchemeHandler::install() const
{
    // writeIfChanged returns an error text, so "!" means success. The entry comes first, so the
    // default is not set when writing it failed.
    return !writeIfChanged(entryPath(), entryText().toUtf8()) && writeMimeApps();
}

bool SchemeHandler::writeMimeApps() const
{
    QFile file(mimeAppsPath());
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Including "=" keeps a longer type with the same beginning from matching.
    const QString key = mimeType + u'=';
    qsizetype section = -1;
    qsizetype end = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            // The next group's heading ends the search, and end marks where the new line may go.
            if (section >= 0) {
                end = i;
                break;
            }
            if (line == u"[Default Applications]")
                section = i;
        } else if (section >= 0 && line.startsWith(key)) {
            // The user's own choice stands.
            return true;
        }
    }
    const QString entry = key + entryName + u';';
    if (section < 0) {
        // Trailing blanks are dropped so that exactly one separates the new group from earlier
        // text; an empty file gets none.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("[Default Applications]"));
        lines.append(entry);
    } else {
        // Steps back over blank lines to stay with the group's keys. With the heading at 0, a key
        // at 1, a blank at 2 and the next group at 3, end goes from 3 to 2.
        while (end > section + 1 && lines[end - 1].trimmed().isEmpty())
            --end;
        lines.insert(end, entry);
    }
    QString text = lines.join(u'\n');
    if (!text.endsWith(u'\n'))
        text += u'\n';
    return !writeIfChanged(mimeAppsPath(), text.toUtf8());
}

} // namespace corvane
