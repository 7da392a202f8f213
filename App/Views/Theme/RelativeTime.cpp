/*
 * Turns the distance between a date and the clock's present time into a short text, choosing the
 * unit by size and leaving the wording to `ThemeTexts`.
 */
#include "Views/Theme/RelativeTime.h"

#include "Core/Clock.h"
#include "Views/Theme/ThemeTexts.h"

#include <cstdlib>

namespace corvane {

using ThemeTexts::TimeUnit;

QString relative(const std::optional<QDateTime>& date, const Clock& clock)
{
    if (!date || !date->isValid())
        return {};
    // Positive when the date lies in the past; the size and the direction are used separately from
    // here on.
    const qint64 seconds = date->secsTo(clock.now());
    const qint64 distance = std::llabs(seconds);
    if (distance < 60)
        return ThemeTexts::justNow();
    const bool past = seconds > 0;

    // The largest unit that fits at least once, counted in whole units.
    const qint64 minutes = distance / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (hours < 1)
        return ThemeTexts::relativeTime(TimeUnit::minute, minutes, past);
    if (days < 1)
        return ThemeTexts::relativeTime(TimeUnit::hour, hours, past);
    if (days < 7)
        return ThemeTexts::relativeTime(TimeUnit::day, days, past);
    // Days 7 to 29 give 1 to 4 weeks.
    if (days < 30)
        return ThemeTexts::relativeTime(TimeUnit::week, days / 7, past);
    // Days 360 to 364 would divide to 12 months, so the count stops at 11 until the year begins at
    // 365.
    if (days < 365)
        return ThemeTexts::relativeTime(TimeUnit::month, std::min<qint64>(days / 30, 11), past);
    return ThemeTexts::relativeTime(TimeUnit::year, days / 365, past);
}

} // namespace corvane
