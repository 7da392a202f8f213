#pragma once

#include <QString>

namespace corvane::ThemeTexts {

// The units of a short relative time, smallest first.
enum class TimeUnit { minute, hour, day, week, month, year };

QString justNow();
// "5 min ago" when `past`, else "in 5 min".
QString relativeTime(TimeUnit unit, qint64 count, bool past);

} // namespace corvane::ThemeTexts
