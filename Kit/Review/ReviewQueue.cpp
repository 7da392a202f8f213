/*
 * Sorts leads into the review screen's piles and queues and picks the next selection, working from
 * its arguments and constant tables alone. list() is the core: it keeps the leads that pass
 * product, source, day and pile, then orders them with rank. sourceCounts runs list() again
 * without the source filter, so its numbers follow the same rules. isToReview and isSkipped decide
 * the pile, asking ApprovalStore whether a reply is approved, and approved() builds the separate
 * posting queue.
 */
#include "Review/ReviewQueue.h"

#include <QHash>
#include <QUrl>
#include <algorithm>

namespace corvane::ReviewQueue {

namespace {

struct ShowInfo {
    Show show;
    const char16_t* raw;
};
// rawValue uses the enum's value as the index, so the rows here and in dayTable must stand in the
// order of their enums. The searches from raw value back to enum do not depend on it.
constexpr ShowInfo showTable[] = { { Show::toReview, u"toReview" }, { Show::skipped, u"skipped" } };

struct DayInfo {
    Day day;
    const char16_t* raw;
    const char16_t* label;
};
constexpr DayInfo dayTable[] = {
    { Day::today, u"today", u"Today" },
    { Day::yesterday, u"yesterday", u"Yesterday" },
    { Day::week, u"week", u"Last 7 days" },
    { Day::all, u"all", u"All days" },
};

// The filter bar's order and names; a key outside it comes after all of them.
struct SourceInfo {
    const char16_t* key;
    const char16_t* name;
};
constexpr SourceInfo sourceTable[] = {
    { u"reddit", u"Reddit" },
    { u"x", u"X" },
    { u"hn", u"Hacker News" },
    { u"youtube", u"YouTube" },
    { u"web", u"Forums and web" },
    { u"linkedin", u"LinkedIn" },
    { u"maps", u"Local business" },
    { u"instagram", u"Instagram" },
};
// Must stay above the highest index of sourceTable, or unlisted keys would mix with the listed
// ones.
constexpr int placeOfOthers = 99;

int sourcePlace(const QString& key)
{
    for (int i = 0; i < static_cast<int>(std::size(sourceTable)); ++i) {
        if (key == QStringView(sourceTable[i].key))
            return i;
    }
    return placeOfOthers;
}

// The start of the days a day filter covers, worked out once per list rather than per lead.
struct DayWindow {
    Day day;
    // Milliseconds since 1970: comparing QDateTimes per lead would cost far more.
    qint64 today = 0;
    // Set for yesterday and week alone; the other days do not read it.
    qint64 start = 0;

    DayWindow(Day day, const QDateTime& now, const QTimeZone& calendar)
        : day(day)
    {
        if (day == Day::all)
            return;
        // Calendar days, not multiples of 86,400 s: a day around a clock change is 23 or 25 hours.
        const QDate date = now.toTimeZone(calendar).date();
        // startOfDay gives the first moment that exists on that date, which is not 00:00 where a
        // clock change skips midnight.
        today = date.startOfDay(calendar).toMSecsSinceEpoch();
        // Six days back plus today makes seven calendar days: on 10 March the week starts on 4
        // March.
        if (day == Day::yesterday)
            start = date.addDays(-1).startOfDay(calendar).toMSecsSinceEpoch();
        else if (day == Day::week)
            start = date.addDays(-6).startOfDay(calendar).toMSecsSinceEpoch();
    }

    bool contains(const Lead& lead) const
    {
        if (day == Day::all)
            return true;
        // A lead without a found date shows under "All days" and under no other choice.
        const std::optional<QDateTime> foundDate = lead.createdDate();
        if (!foundDate)
            return false;
        const qint64 found = foundDate->toMSecsSinceEpoch();
        switch (day) {
        case Day::today:
            // No upper bound here or for the week, so a lead stamped slightly later than `now`
            // still counts.
            return found >= today;
        case Day::yesterday:
            // The end is exclusive: a lead found exactly at today's start belongs to today, not to
            // yesterday.
            return found >= start && found < today;
        case Day::week:
            return found >= start;
        case Day::all:
            break;
        }
        return true;
    }
};

bool inPile(const Lead& lead, Show show, const ApprovalStore& approvals, const QSet<QString>& localSkips)
{
    return show == Show::toReview ? isToReview(lead, approvals, localSkips) : isSkipped(lead, localSkips);
}

bool ofProduct(const Lead& lead, const std::optional<QString>& product)
{
    // A lead without a product id passes only when no product is asked for.
    return !product || (lead.product_id && *lead.product_id == *product);
}

bool hostIsOrUnder(const QString& host, QStringView domain)
{
    // The character before the domain must be a dot. For "old.reddit.com" it is at index 14 - 10 -
    // 1 = 3, a dot, so it matches; for "notreddit.com" index 2 holds "t" and it does not. The size
    // test keeps the index from going below zero.
    return host == domain
        || (host.endsWith(domain) && host.size() > domain.size() && host.at(host.size() - domain.size() - 1) == u'.');
}

} // namespace

QString rawValue(Show show)
{
    return QString::fromUtf16(showTable[static_cast<int>(show)].raw);
}

std::optional<Show> showFromRawValue(QStringView raw)
{
    for (const ShowInfo& info : showTable) {
        if (raw == QStringView(info.raw))
            return info.show;
    }
    return std::nullopt;
}

QString rawValue(Day day)
{
    return QString::fromUtf16(dayTable[static_cast<int>(day)].raw);
}

QString label(Day day)
{
    return QString::fromUtf16(dayTable[static_cast<int>(day)].label);
}

std::optional<Day> dayFromRawValue(QStringView raw)
{
    for (const DayInfo& info : dayTable) {
        if (raw == QStringView(info.raw))
            return info.day;
    }
    return std::nullopt;
}

bool isToReview(const Lead& lead, const ApprovalStore& approvals, const QSet<QString>& localSkips)
{
    if (!lead.hasDraft() || lead.isSent())
        return false;
    if (lead.hasStatus(LeadStatus::optedOut) || lead.isSkipped())
        return false;
    // A local skip hides the lead whatever the service says, and an approved one has moved on to
    // the posting queue.
    if (localSkips.contains(lead.id) || approvals.isApproved(lead))
        return false;
    // No status at all counts as undecided.
    if (!lead.status)
        return true;
    // A lead the service shows approved comes back here when no local approval covers its draft.
    return lead.isUndecided() || lead.isServerApproved();
}

// No lead is in both piles: each way of being skipped here is also a reason for isToReview to say
// no. Sent and opted-out leads are in neither.
bool isSkipped(const Lead& lead, const QSet<QString>& localSkips)
{
    if (lead.isSent() || lead.hasStatus(LeadStatus::optedOut))
        return false;
    if (lead.isSkipped())
        return true;
    return localSkips.contains(lead.id);
}

bool matches(const Lead& lead, Day day, const QDateTime& now, const QTimeZone& calendar)
{
    return DayWindow(day, now, calendar).contains(lead);
}

QList<Lead> list(const QList<Lead>& leads, const Filter& filter, const ApprovalStore& approvals,
    const QSet<QString>& localSkips, const QDateTime& now, const QTimeZone& calendar)
{
    const DayWindow window(filter.day, now, calendar);
    QList<Lead> kept;
    for (const Lead& lead : leads) {
        // The pile comes last because it may hash the draft through isApproved; leads that the
        // other filters drop are spared that.
        if (ofProduct(lead, filter.product) && (!filter.source || sourceKey(lead) == *filter.source)
            && window.contains(lead) && inPile(lead, filter.show, approvals, localSkips))
            kept.append(lead);
    }
    std::stable_sort(kept.begin(), kept.end(), rank);
    return kept;
}

bool rank(const Lead& a, const Lead& b)
{
    // A missing fit counts as 0 and so ranks level with a real 0; a missing found time likewise
    // falls behind any positive one.
    const qint64 fitA = a.fit.value_or(0);
    const qint64 fitB = b.fit.value_or(0);
    if (fitA != fitB)
        return fitA > fitB;
    const double foundA = a.created_at.value_or(0);
    const double foundB = b.created_at.value_or(0);
    if (foundA != foundB)
        return foundA > foundB;
    // Ids are compared as text, so "9" comes before "10". The tie-break keeps the order the same
    // whatever order the leads arrive in.
    return a.id > b.id;
}

QList<Lead> approved(const QList<Lead>& leads, const std::optional<QString>& product, const ApprovalStore& approvals)
{
    QList<Lead> kept;
    for (const Lead& lead : leads) {
        if (ofProduct(lead, product) && approvals.isApproved(lead))
            kept.append(lead);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Lead& a, const Lead& b) {
        // Approved leads without a service time count as 0 and go ahead of those with a positive
        // one.
        const double atA = a.approved_at.value_or(0);
        const double atB = b.approved_at.value_or(0);
        if (atA != atB)
            return atA < atB;
        return a.id < b.id;
    });
    return kept;
}

QList<SourceCount> sourceCounts(const QList<Lead>& leads, const Filter& filter, const ApprovalStore& approvals,
    const QSet<QString>& localSkips, const QDateTime& now, const QTimeZone& calendar)
{
    // Works on a copy with the source cleared, so choosing one source does not make the others
    // vanish from the counts. A source with no leads left gets no entry.
    Filter anySource = filter;
    anySource.source.reset();
    QHash<QString, qint64> counts;
    for (const Lead& lead : list(leads, anySource, approvals, localSkips, now, calendar))
        ++counts[sourceKey(lead)];
    QList<SourceCount> result;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        result.append({ it.key(), it.value() });
    // QHash gives its entries in no set order, so they are sorted: listed sources by table place,
    // hn (2) before maps (6), then unlisted ones by key.
    std::sort(result.begin(), result.end(), [](const SourceCount& a, const SourceCount& b) {
        const int placeA = sourcePlace(a.key);
        const int placeB = sourcePlace(b.key);
        return placeA != placeB ? placeA < placeB : a.key < b.key;
    });
    return result;
}

QString sourceKey(const Lead& lead)
{
    const QString source = lead.source.value_or(QString()).toLower();
    // An empty source, "forums", "google" and "web" do not name a site, so for these the link's
    // host decides below. Any other source is its own key, in lower case.
    if (!source.isEmpty() && source != u"forums" && source != u"google" && source != u"web")
        return source == u"twitter" ? QStringLiteral("x") : source;

    // Without a link the host is empty, matches none of the tests and ends as "web".
    const QString host = lead.url ? QUrl(*lead.url).host().toLower() : QString();
    if (hostIsOrUnder(host, u"reddit.com"))
        return QStringLiteral("reddit");
    if (hostIsOrUnder(host, u"x.com") || host == u"twitter.com")
        return QStringLiteral("x");
    if (host == u"news.ycombinator.com")
        return QStringLiteral("hn");
    if (host.endsWith(u"linkedin.com"))
        return QStringLiteral("linkedin");
    if (host.endsWith(u"youtube.com") || host == u"youtu.be")
        return QStringLiteral("youtube");
    return QStringLiteral("web");
}

QString sourceName(const QString& key)
{
    for (const SourceInfo& info : sourceTable) {
        if (key == QStringView(info.key))
            return QString::fromUtf16(info.name);
    }
    // Capitalised word by word: the first letter of each word upper-case, the rest lower-case.
    QString name = key;
    // Anything but a letter or digit ends a word, and a digit can take a word's first place:
    // "3d-printing" becomes "3d-Printing".
    bool startOfWord = true;
    for (QChar& c : name) {
        if (c.isLetterOrNumber()) {
            c = startOfWord ? c.toUpper() : c.toLower();
            startOfWord = false;
        } else {
            startOfWord = true;
        }
    }
    return name;
}

std::optional<QString> next(const QString& id, const QStringList& ids)
{
    if (ids.isEmpty())
        return std::nullopt;
    // Call this while `id` is still in the list, as its position decides the answer. With a, b, c:
    // b gives c, and c, being last, gives b. An id not found gives a, and a sole id gives none.
    const qsizetype i = ids.indexOf(id);
    if (i < 0)
        return ids.first();
    if (i + 1 < ids.size())
        return ids.at(i + 1);
    if (i > 0)
        return ids.at(i - 1);
    return std::nullopt;
}

std::optional<QString> move(const std::optional<QString>& id, qsizetype offset, const QStringList& ids)
{
    if (ids.isEmpty())
        return std::nullopt;
    // With no selection, or one no longer listed, the first id is returned whatever the offset.
    const qsizetype i = id ? ids.indexOf(*id) : -1;
    if (i < 0)
        return ids.first();
    // Clamped before adding, so that no offset can overflow.
    const qsizetype last = ids.size() - 1;
    // With five ids and i = 3, an offset of 10 exceeds 4 - 3 = 1 and gives the last id; -10 is
    // below -3 and gives the first.
    if (offset >= 0)
        return ids.at(offset > last - i ? last : i + offset);
    return ids.at(offset < -i ? 0 : i + offset);
}

QString postedBy(const std::optional<Lead>& lead, const std::optional<QString>& recordBy)
{
    std::optional<QString> channel;
    // A record by "claude" outranks the channel the service reports, so the line still says who
    // asked. Next comes the service's channel, and any other local record counts as "mac".
    if (recordBy == QStringLiteral("claude"))
        channel = QStringLiteral("claude");
    else if (lead && lead->posted_via)
        channel = lead->posted_via;
    else if (recordBy)
        channel = QStringLiteral("mac");

    // "mac" is the service's name for posts made by this application; the texts name it for
    // what it is here.
    if (channel == QStringLiteral("mac"))
        return QStringLiteral("Posted by the desktop app \u00b7 you approved");
    if (channel == QStringLiteral("claude"))
        return QStringLiteral("Posted by the desktop app \u00b7 Claude asked, you approved");
    if (channel == QStringLiteral("web"))
        return QStringLiteral("Copied and posted by you on the web");
    if (channel == QStringLiteral("detected"))
        return QStringLiteral("Found in the thread");
    // Reached with no channel at all, or with one not named above.
    return QStringLiteral("Marked as posted by you");
}

} // namespace corvane::ReviewQueue
