#pragma once

#include "API/Lead.h"
#include "Review/ApprovalStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <array>
#include <optional>

namespace corvane {

// The rules of the review screen: which pile a lead is in, the filters, the order, the counts per
// source, and what to select next. Pure functions: the caller passes the time and the calendar
// (its time zone) in which days begin.
namespace ReviewQueue {

enum class Show { toReview, skipped };
inline constexpr std::array<Show, 2> allShows{ Show::toReview, Show::skipped };
QString rawValue(Show show);
std::optional<Show> showFromRawValue(QStringView raw);

// How far back to look by the time the web service found the lead; in the day menu's order.
enum class Day { today, yesterday, week, all };
inline constexpr std::array<Day, 4> allDays{ Day::today, Day::yesterday, Day::week, Day::all };
QString rawValue(Day day);
inline QString id(Day day)
{
    return rawValue(day);
}
QString label(Day day);
std::optional<Day> dayFromRawValue(QStringView raw);

struct Filter {
    std::optional<QString> product; // a product id; absent: every product
    std::optional<QString> source; // a source key; absent: every source
    Day day = Day::all;
    Show show = Show::toReview;
    bool operator==(const Filter&) const = default;
};

struct SourceCount {
    QString key;
    qint64 count = 0;
    bool operator==(const SourceCount&) const = default;
};

bool isToReview(const Lead& lead, const ApprovalStore& approvals, const QSet<QString>& localSkips);
bool isSkipped(const Lead& lead, const QSet<QString>& localSkips);
bool matches(const Lead& lead, Day day, const QDateTime& now, const QTimeZone& calendar);
// The review list: the leads that pass the filter, in review order.
QList<Lead> list(const QList<Lead>& leads, const Filter& filter, const ApprovalStore& approvals,
    const QSet<QString>& localSkips, const QDateTime& now, const QTimeZone& calendar);
// Best fit first, then newest found, then ids from high to low.
bool rank(const Lead& a, const Lead& b);
// The approved leads of a product (or all), oldest server approval first: the posting queue.
QList<Lead> approved(const QList<Lead>& leads, const std::optional<QString>& product, const ApprovalStore& approvals);
// How many leads each source would show under the filter with its source ignored.
QList<SourceCount> sourceCounts(const QList<Lead>& leads, const Filter& filter, const ApprovalStore& approvals,
    const QSet<QString>& localSkips, const QDateTime& now, const QTimeZone& calendar);
QString sourceKey(const Lead& lead);
QString sourceName(const QString& key);
// The id to select after `id` leaves the list.
std::optional<QString> next(const QString& id, const QStringList& ids);
// The id `offset` places from `id`, clamped to the list's ends.
std::optional<QString> move(const std::optional<QString>& id, qsizetype offset, const QStringList& ids);
// The sent screen's line on who posted the lead.
QString postedBy(const std::optional<Lead>& lead, const std::optional<QString>& recordBy);

} // namespace ReviewQueue

} // namespace corvane
