#pragma once

#include <QString>
#include <QUrl>

namespace corvane {

// Where the application learns of a new version, how it installs or updates itself, and how two
// version texts compare. The application fetches the feed (a JSON object whose "version" it
// reads) and runs `updateCommand` through the shell when the user accepts.
namespace AppUpdate {

QUrl feed();
QString installCommand();
// The caller appends the install script's arguments and an output redirection, which go to the
// `sh` at the end of the pipe.
QString updateCommand();

// True when `a` names a later version than `b`. Parts are split at ".", empty parts dropped, each
// read as a whole signed decimal (anything else counts 0) and compared as numbers from the left,
// a missing part counting 0.
bool isNewer(const QString& a, const QString& b);

} // namespace AppUpdate

} // namespace corvane
