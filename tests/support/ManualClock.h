#pragma once

#include "Core/Clock.h"

#include <QDate>
#include <QTime>
#include <chrono>

namespace corvane::test {

// A clock that stands still until the test, or a ManualSleeper, moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC))
        : m_now(start.toUTC())
    {
    }

    QDateTime now() const override { return m_now; }
    void set(const QDateTime& time) { m_now = time.toUTC(); }
    void advance(std::chrono::milliseconds by) { m_now = m_now.addMSecs(by.count()); }

private:
    QDateTime m_now;
};

} // namespace corvane::test
