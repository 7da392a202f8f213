#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

class Clock;

// How long ago (or how soon) `date` is, in a few characters: "just now" within a minute either
// way, else "5 min ago", "in 3 h", "2 d ago". No date gives the empty text.
QString relative(const std::optional<QDateTime>& date, const Clock& clock);

} // namespace corvane
