// Site-limit notices: a site's refusal explained, shown until dismissed, and raised as a desktop
// notification at most once per notice and day.
#include "Posting/PostingNotices.h"

#include "Core/Settings.h"
#include "Core/SiteTimers.h"
#include "Model/Ports/Notifier.h"
#include "Model/PostingState.h"
#include "Posting/PostingContext.h"

#include <QTimeZone>
#include <cmath>

namespace corvane {

namespace {

// The start of the day that holds `now`, in the user's calendar, as seconds since 1970 written
// with a fractional part ("1772582400.0").
QString dayStamp(const QDateTime& now)
{
    // Goes through the local date, so the stamp changes at the user's midnight and not at UTC's.
    // Where a clock change skips midnight, startOfDay gives the first moment that exists.
    const QDateTime start = now.toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
    const double seconds = double(start.toMSecsSinceEpoch()) / 1000.0;
    QString text = QString::number(seconds, 'f', 6);
    // Stops while one zero is left after the point: "1772582400.000000" loses five zeros and ends
    // as "1772582400.0".
    while (text.endsWith(u'0') && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

} // namespace

// The context is kept by reference, so it must outlive this object.
PostingNotices::PostingNotices(const PostingContext& context)
    : m_context(context)
{
}

void PostingNotices::siteLimited(Site site, const QString& message)
{
    const PostingContext& m = m_context;
    const double spacing = m.prefs().limitsInForce().limit(site).spacing;
    const double gap = m.siteTimers().gap(site);
    // The longer of the two waits counts, in whole minutes: 90 seconds gives 2, while anything
    // under 30 gives 0 and so no pace.
    const qint64 minutes = std::llround(std::max(spacing, gap) / 60.0);
    const std::optional<int> pace = minutes > 0 ? std::optional<int>(int(minutes)) : std::nullopt;

    const std::optional<SiteNotice> notice = SiteNotice::explain(site, message, m.now(), pace);
    if (!notice)
        return;
    QList<SiteNotice> notices = m_context.posting().siteNotices();
    // A site has at most one notice: the new one replaces the old and goes to the front.
    notices.removeIf([site](const SiteNotice& shown) { return shown.site == site; });
    notices.prepend(*notice);
    m_context.posting().setSiteNotices(notices);
    m.track(QStringLiteral("site_limited"),
        JSON::Object{
            { QStringLiteral("site"), id(site) }, { QStringLiteral("severity"), rawValue(notice->severity) } });

    // The day is part of the key, so the same notice can be raised again tomorrow. A repeat today
    // still updates the list above.
    const QString marker = QStringLiteral("notice.") + notice->id() + u'.' + dayStamp(m.now());
    if (m_context.settings->boolean(marker).value_or(false))
        return;
    m_context.settings->setValue(marker, true);
    if (m_context.notifier)
        m_context.notifier->post(notice->title, notice->todo);
}

void PostingNotices::dismissNotice(const SiteNotice& notice)
{
    QList<SiteNotice> notices = m_context.posting().siteNotices();
    // Matched by id and not by site, so a newer notice with another id stays.
    notices.removeIf([&](const SiteNotice& shown) { return shown.id() == notice.id(); });
    m_context.posting().setSiteNotices(notices);
}

} // namespace corvane
