#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvane {

// A program's path as the first word of a desktop entry's Exec key. A path of plain characters is
// written as it is: that is the only form every reader takes, since some (the generic xdg-open and
// xdg-mime) look the first word up without undoing quotes. A path holding a character the key
// reserves (a space, a quote, "$" …) is quoted, with the characters that are special inside quotes
// escaped for the quoting and again for the string value. "%" is doubled either way, so no path can
// add arguments or field codes of its own.
QString desktopExecProgram(const QString& path);

// A text as the value of a desktop entry's string key (TryExec, Name …): backslashes and the
// characters a line cannot hold escaped.
QString desktopString(const QString& text);

// The first lines of an entry Corvane writes for the user that starts the program at `path` (with
// `arguments`, field codes among them, after it): its group, type, name, a TryExec naming the
// program, so that desktops skip the entry once the program has been removed, and the Exec line.
QString programEntry(const QString& path, const QString& arguments = {});

// Writes `text` to the file at `path`, making its folder, unless the file holds it already; what
// went wrong, if anything.
std::optional<QString> writeIfChanged(const QString& path, const QByteArray& text);

} // namespace corvane
