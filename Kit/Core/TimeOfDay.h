#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// A time of day as this user's locale writes it briefly: hours and minutes, never seconds, also
// where the locale's short format keeps them (C among others).
QString timeOfDay(const QDateTime& when);

} // namespace corvane
