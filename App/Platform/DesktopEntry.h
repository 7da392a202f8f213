#pragma once

#include <QString>

namespace corvane {

// A program's path as one argument of a desktop entry's Exec key: quoted, with the characters
// that are special inside quotes escaped and "%" doubled, so no path can add arguments or field
// codes of its own.
QString desktopExecQuoted(const QString& path);

} // namespace corvane
