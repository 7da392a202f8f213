#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// "cv-" or "cv-ax-" style driver session ids: prefix, seconds since 1970, "-", 100 to 999.
QString makeSessionID(const QString& prefix, const QDateTime& now);

} // namespace corvane
