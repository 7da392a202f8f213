/*
 * Turns program paths and texts into desktop entry lines and saves files only when their bytes
 * differ. programEntry uses two escapings for one path: TryExec is a plain string value, while
 * Exec is a command line and needs quoting first. desktopExecProgram therefore ends by passing its
 * word through desktopString.
 */
#include "Platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace corvane {

namespace {

bool reservedInExec(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c) || c.category() == QChar::Other_Control;
}

} // namespace

QString desktopString(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString desktopExecProgram(const QString& path)
{
    QString word = path;
    // One reserved character quotes the whole path. In /opt/a $b the dollar becomes \$ inside the
    // quotes, and desktopString then makes it \\$.
    if (std::any_of(path.cbegin(), path.cend(), reservedInExec)) {
        QString quoted;
        for (const QChar c : path) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        word = u'"' + quoted + u'"';
    }
    // The quoting is undone after the string's own escapes, so its backslashes are escaped again.
    return desktopString(word).replace(QStringLiteral("%"), QStringLiteral("%%"));
}

QString programEntry(const QString& path, const QString& arguments)
{
    // Ends with a newline, so a caller can append further keys to the same group.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvane\nTryExec=") + desktopString(path)
        + QStringLiteral("\nExec=") + desktopExecProgram(path) + (arguments.isEmpty() ? QString() : u' ' + arguments)
        + u'\n';
}

// No value means success, whether the file was written or already matched.
std::optional<QString> writeIfChanged(const QString& path, const QByteArray& text)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return std::nullopt;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Couldn't create ") + folder;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(text);
    // commit also fails when an earlier write failed, and the old file then stays in place.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace corvane
