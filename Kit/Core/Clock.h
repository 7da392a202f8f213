#pragma once

#include <QDateTime>

namespace corvane {

// The one source of the current time for the whole system. Everything that stamps, compares or
// schedules by wall-clock time asks a Clock, so tests move time in one place.
class Clock {
public:
    virtual ~Clock() = default;
    // The current time, in UTC.
    virtual QDateTime now() const = 0;
};

// The computer's own clock.
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace corvane
