#include "Core/Pacer.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

// Steps 2 to 4 of the community key, for any link.
std::optional<QString> communityKey(const QString& url)
{
    // One compiled pattern per thread: the pacer is used from the main thread and the posting task.
    thread_local const QRegularExpression pattern(QStringLiteral("/r/[a-z0-9_]+"));
    const QRegularExpressionMatch match = pattern.match(url.toLower());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured().mid(1);
}

} // namespace

const QString Community::heldPrefix = QStringLiteral("Waiting its turn: ");

std::optional<QString> Community::of(std::optional<Site> site, const std::optional<QString>& url)
{
    if (site != Site::reddit || !url)
        return std::nullopt;
    return communityKey(*url);
}

std::optional<QString> Community::name(std::optional<Site> site, const std::optional<QString>& url)
{
    if (site != Site::reddit || !url)
        return std::nullopt;
    thread_local const QRegularExpression pattern(
        QStringLiteral("/r/[a-z0-9_]+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(*url);
    if (!match.hasMatch())
        return std::nullopt;
    // The site writes its prefix in lower case, whatever case the link has it in.
    return QStringLiteral("r/") + match.captured().mid(3);
}

Pacer::Pacer(Limits limits, SiteTimers* timers)
    : limits(std::move(limits))
    , timers(timers)
{
}

qint64 Pacer::usedToday(Site site, const SendLog& log, const QDateTime& now) const
{
    return countToday(site, log, now).used;
}

DayCount Pacer::countToday(Site site, const SendLog& log, const QDateTime& now) const
{
    // The first moment of the local day, also on a day whose midnight a clock change skips.
    const QDateTime startOfDay = now.toTimeZone(calendar).date().startOfDay(calendar);
    const QList<SendRecord> posted = log.posted(site, startOfDay);
    DayCount count;
    count.posted = posted.size() + log.unreadablePosts(site, startOfDay);
    if (unanswered) {
        // Each reply once: one already in the log today is counted there.
        QSet<QString> leads;
        for (const SendRecord& record : posted)
            leads.insert(record.leadID);
        for (const NeedsYou& item : unanswered->open()) {
            if (item.kind != NeedsYou::Kind::interrupted || item.site != site || !item.leadID || item.at < startOfDay
                || leads.contains(*item.leadID))
                continue;
            leads.insert(*item.leadID);
            ++count.mayBeUp;
        }
    }
    count.used = count.posted + count.mayBeUp;
    // Posts that could not be counted at all may have used the whole day.
    count.unknown = log.unknownPostsSince(startOfDay);
    if (count.unknown)
        count.used = std::max(count.used, limits.limit(site).perDay);
    return count;
}

QDateTime Pacer::nextDay(const QDateTime& now) const
{
    return now.toTimeZone(calendar).date().addDays(1).startOfDay(calendar);
}

LimitDecision Pacer::decide(Site site, const SendLog& log, const QDateTime& now) const
{
    const SiteLimit limit = limits.limit(site);
    const qint64 used = usedToday(site, log, now);
    if (used >= limit.perDay)
        return LimitDecision::dailyLimitReached(site, limit.perDay);

    double siteWait = 0;
    if (const auto last = log.lastPosted(site)) {
        const double learned = timers ? timers->gap(site) : 0;
        const double base = learned >= limit.spacing ? learned : limit.spacing;
        siteWait = base + extra(limit.jitter, last->at) - secondsBetween(last->at, now);
        if (siteWait < 0)
            siteWait = 0;
    }

    double wait = siteWait;
    if (const auto lastAnywhere = log.lastPosted()) {
        const double globalWait = limits.globalSpacing - secondsBetween(lastAnywhere->at, now);
        wait = siteWait <= globalWait ? globalWait : siteWait;
    }
    return wait > 0.5 ? LimitDecision::wait(wait) : LimitDecision::go();
}

std::optional<double> Pacer::communityHold(
    std::optional<Site> site, const std::optional<QString>& url, const SendLog& log, const QDateTime& now) const
{
    const std::optional<QString> key = Community::of(site, url);
    if (!key)
        return std::nullopt;
    std::optional<qint64> latestMs;
    const QList<SendRecord> records = log.records(); // a const copy: iterating it never detaches
    for (const SendRecord& record : records) {
        if (record.outcome != SendRecord::Outcome::posted || record.site != Site::reddit)
            continue;
        const qint64 at = record.at.toMSecsSinceEpoch();
        if ((!latestMs || at > *latestMs) && communityKey(record.threadURL) == key)
            latestMs = at;
    }
    if (!latestMs)
        return std::nullopt;
    const double hold = communityGap - static_cast<double>(now.toMSecsSinceEpoch() - *latestMs) / 1000.0;
    return hold > 0 ? std::optional(hold) : std::nullopt;
}

double Pacer::extra(std::optional<double> jitter, const QDateTime& after)
{
    // `!(j > 0)` also turns away a jitter that is not a number. Times from QDateTime are whole
    // milliseconds well inside 64 bits; one that is not valid gets no extra wait.
    if (!jitter || !(*jitter > 0) || !after.isValid())
        return 0;
    const qint64 ms = after.toMSecsSinceEpoch();
    quint64 h = ms < 0 ? 0 - static_cast<quint64>(ms) : static_cast<quint64>(ms);
    h = h * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    const double r = static_cast<double>(h % 10000);
    return (*jitter * r) / 10000;
}

} // namespace corvane
