// Which approved replies may be posted, and the texts that explain daily caps and spacing.
// Worked out afresh at every call; nothing here changes anything.
#include "Core/NeedsYouStore.h"
#include "Core/Pacer.h"
#include "Core/SendLog.h"
#include "Core/SiteTimers.h"
#include "Model/AppModel.h"
#include "Model/ReviewController.h"
#include "Model/TimeOfDay.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/PostingService.h"
#include "Posting/PostingTexts.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"

#include <QSet>
#include <cmath>

namespace corvane {

namespace {

// Two replies to one Reddit community stay three hours apart.
constexpr double communityGap = 10800;

const QString middleDot = QStringLiteral(" · ");

Pacer pacerFor(const Limits& limits)
{
    Pacer pacer(limits);
    pacer.communityGap = communityGap;
    return pacer;
}

qint64 roundedMinutes(double seconds)
{
    // std::llround rounds halves away from zero.
    return std::llround(seconds / 60.0);
}

} // namespace

QList<NeedsYou> PostingService::needsYou() const
{
    const AppModel& m = model();
    QSet<QString> done = m.review().localSkips();
    for (const Lead& lead : m.reviewController().sentLeads())
        done.insert(lead.id);
    for (const Lead& lead : m.reviewController().allLeads())
        if (lead.status == u"skipped")
            done.insert(lead.id);

    QList<NeedsYou> rows;
    QSet<QString> seen;
    for (const NeedsYou& item : model().needsYouStore().open()) {
        if (item.leadID) {
            if (done.contains(*item.leadID) || seen.contains(*item.leadID))
                continue;
            seen.insert(*item.leadID);
        }
        rows.append(item);
    }
    return rows;
}

QList<Lead> PostingService::sendableApproved() const
{
    const AppModel& m = model();
    // A reply this computer recorded as posted never goes again, whatever the web service still
    // says about its lead (a "sent" mark it missed is made again at a refresh).
    QSet<QString> blocked = model().log().postedLeadIDs(m.prefs().testMode);
    for (const NeedsYou& item : needsYou()) {
        if (item.kind != NeedsYou::Kind::interrupted)
            continue;
        // A check that names no reply could be about any of them.
        if (!item.leadID)
            return {};
        blocked.insert(*item.leadID);
    }
    QList<Lead> sendable = ReviewQueue::approved(m.reviewController().allLeads(), std::nullopt, model().approvals());
    sendable.removeIf([&](const Lead& lead) {
        return blocked.contains(lead.id) || !m.reviewController().postsTo(siteFromSource(lead.source, lead.url));
    });
    return sendable;
}

qint64 PostingService::usedToday(Site site) const
{
    return pacerFor(model().prefs().limitsInForce()).usedToday(site, model().log(), model().now());
}

std::optional<QString> PostingService::paceNote(Site site) const
{
    const double gap = model().siteTimers().gap(site);
    const double spacing = model().prefs().limitsInForce().limit(site).spacing;
    if (gap <= spacing)
        return std::nullopt;
    return PostingTexts::aboutMinutes(roundedMinutes(gap));
}

QList<Lead> PostingService::postableNow() const
{
    const Limits& limits = model().prefs().limitsInForce();
    const Pacer pacer = pacerFor(limits);
    const QDateTime now = model().now();
    QList<Lead> postable;
    for (const Lead& lead : sendableApproved()) {
        const Site site = *siteFromSource(lead.source, lead.url);
        if (usedToday(site) < limits.limit(site).perDay
            && !pacer.communityHold(site, lead.url, model().log(), now).has_value())
            postable.append(lead);
    }
    return postable;
}

QList<Lead> PostingService::sendTries(const std::optional<QString>& product) const
{
    QList<Lead> tries = postableNow();
    if (product)
        tries.removeIf([&](const Lead& lead) { return lead.product_id != product; });
    return tries;
}

std::optional<QString> PostingService::heldReason(const Lead& lead) const
{
    AppModel& m = model();
    if (!m.approvals().isApproved(lead))
        return std::nullopt;
    if (m.log().hasPosted(lead.id, m.prefs().testMode))
        return PostingTexts::heldAlreadyPosted();
    for (const NeedsYou& item : needsYou())
        if (item.kind == NeedsYou::Kind::interrupted && item.leadID == lead.id)
            return PostingTexts::heldUntilChecked();
    const std::optional<Site> site = siteFromSource(lead.source, lead.url);
    if (!site || !m.reviewController().postsTo(site))
        return std::nullopt;
    if (usedToday(*site) >= m.prefs().limitsInForce().limit(*site).perDay)
        return PostingTexts::heldByCap(label(*site));
    const Pacer pacer = pacerFor(m.prefs().limitsInForce());
    if (pacer.communityHold(site, lead.url, m.log(), m.now()))
        if (const std::optional<QString> community = Community::of(site, lead.url))
            return PostingTexts::heldByCommunity(*community);
    return std::nullopt;
}

QList<PostingService::Held> PostingService::heldByLimit() const
{
    const Limits& limits = model().prefs().limitsInForce();
    QMap<Site, qint64> counts;
    for (const Lead& lead : sendableApproved()) {
        const Site site = *siteFromSource(lead.source, lead.url);
        if (usedToday(site) >= limits.limit(site).perDay)
            ++counts[site];
    }
    QList<Held> held;
    for (const Site site : allSites)
        if (counts.value(site) > 0)
            held.append({ site, counts.value(site) });
    return held;
}

QString PostingService::limitLine(const QList<Held>& held) const
{
    QStringList parts;
    for (const Held& entry : held)
        parts.append(label(entry.site) + QStringLiteral(": ") + PostingTexts::postedTodayMax(usedToday(entry.site))
            + queuedWhen(entry.site, entry.count));
    return parts.join(u' ') + PostingTexts::nothingToDo();
}

QString PostingService::queuedWhen(Site site, qint64 count) const
{
    const qint64 per = std::max<qint64>(model().prefs().limitsInForce().limit(site).perDay, 1);
    if (count <= per) {
        const QString head = count == 1 ? QStringLiteral("1 more is queued and goes")
                                        : QString::number(count) + QStringLiteral(" more are queued and go");
        return head + QStringLiteral(" out tomorrow.");
    }
    if (count <= 2 * per)
        return QString::number(count) + QStringLiteral(" more are queued: ") + QString::number(per)
            + QStringLiteral(" go out tomorrow, ") + QString::number(count - per) + QStringLiteral(" the day after.");
    const qint64 days = (count + per - 1) / per;
    return QString::number(count) + QStringLiteral(" more are queued: ") + QString::number(per)
        + QStringLiteral(" go out each day over the next ") + QString::number(days) + QStringLiteral(" days.");
}

PostingService::Status PostingService::postingStatus() const
{
    const AppModel& m = model();
    const Prefs& prefs = m.prefs();
    if (state().paused())
        return { PostingTexts::postingPaused(), false };
    if (const std::optional<Blocker> blocker = m.blocker())
        return { blocker->title, false };
    if (!prefs.browserChosen)
        return { PostingTexts::notSetUp(), false };
    for (const NeedsYou& item : needsYou())
        if (blocksSending(item.kind))
            return { PostingTexts::needsYouHead() + headline(item.kind), false };
    if (state().isSending())
        return { PostingTexts::postingNowFrom() + prefs.browser.label(), true };
    if (const QList<Held> held = heldByLimit(); !held.isEmpty()) {
        QStringList parts;
        for (const Held& entry : held)
            parts.append(label(entry.site) + QStringLiteral(": ") + QString::number(usedToday(entry.site))
                + QStringLiteral(" today (max)") + middleDot + QString::number(entry.count)
                + QStringLiteral(" queued"));
        return { parts.join(middleDot), true };
    }
    QString text = prefs.autoPost ? PostingTexts::autoPostingOn() : PostingTexts::postingOn();
    // Practice runs post from the browser session alone, whatever brain is set up.
    if (prefs.testMode)
        text += PostingTexts::practicePages();
    else if (!prefs.useClaude)
        text += PostingTexts::backupBrain();
    else if (ClaudeDriver::longCode(claudeContext()))
        text += PostingTexts::claudeKeptSignedIn();
    else
        text += PostingTexts::claude();
    if (const std::optional<SendRecord> last = model().log().lastPosted(std::nullopt))
        text += PostingTexts::lastPost() + timeOfDay(last->at);
    return { text, true };
}

} // namespace corvane
