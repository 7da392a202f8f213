// Which approved replies may be posted, and the texts that explain daily caps and spacing.
// Worked out afresh at every call; nothing here changes anything.
#include "Posting/PostingQueries.h"

#include "Core/NeedsYouStore.h"
#include "Core/Pacer.h"
#include "Core/SendLog.h"
#include "Core/SiteTimers.h"
#include "Core/TimeOfDay.h"
#include "Model/ModelTexts.h"
#include "Model/PostingState.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingTexts.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"
#include "Sender/Sender.h"

#include <QSet>
#include <cmath>

namespace corvane {

PostingQueries::PostingQueries(const PostingContext& context)
    : m_context(context)
{
}

namespace {

// Two replies to one Reddit community stay three hours apart.
constexpr double communityGap = 10800;

const QString middleDot = QStringLiteral(" · ");

// The pacer of this moment: practice mode's own caps while it is on, and a reply that may have
// gone up counted as posted until the user says.
Pacer pacerFor(const PostingContext& context)
{
    Pacer pacer(context.prefs().limitsInForce());
    pacer.communityGap = communityGap;
    pacer.unanswered = &context.needsYouStore();
    return pacer;
}

qint64 roundedMinutes(double seconds)
{
    // std::llround rounds halves away from zero.
    return std::llround(seconds / 60.0);
}

} // namespace

QList<NeedsYou> PostingQueries::needsYou() const
{
    const PostingContext& m = m_context;
    QSet<QString> done = m.host().localSkips();
    for (const Lead& lead : m.host().sentLeads())
        done.insert(lead.id);
    for (const Lead& lead : m.host().allLeads())
        if (lead.isSkipped())
            done.insert(lead.id);

    QList<NeedsYou> rows;
    QSet<QString> seen;
    for (const NeedsYou& item : m_context.needsYouStore().open()) {
        if (item.leadID) {
            if (done.contains(*item.leadID) || seen.contains(*item.leadID))
                continue;
            seen.insert(*item.leadID);
        }
        rows.append(item);
    }
    return rows;
}

QList<Lead> PostingQueries::sendableApproved() const
{
    const PostingContext& m = m_context;
    // A reply this computer recorded as posted never goes again, whatever the web service still
    // says about its lead (a "sent" mark it missed is made again at a refresh).
    QSet<QString> blocked = m_context.log().postedLeadIDs(m.prefs().testMode);
    for (const NeedsYou& item : needsYou()) {
        if (item.kind != NeedsYou::Kind::interrupted)
            continue;
        // A check that names no reply could be about any of them.
        if (!item.leadID)
            return {};
        blocked.insert(*item.leadID);
    }
    QList<Lead> sendable = ReviewQueue::approved(m.host().allLeads(), std::nullopt, m_context.approvals());
    sendable.removeIf([&](const Lead& lead) {
        return blocked.contains(lead.id) || !m.host().postsTo(siteFromSource(lead.source, lead.url));
    });
    return sendable;
}

qint64 PostingQueries::usedToday(Site site) const
{
    return countToday(site).used;
}

DayCount PostingQueries::countToday(Site site) const
{
    return pacerFor(m_context).countToday(site, m_context.log(), m_context.now());
}

std::optional<QString> PostingQueries::paceNote(Site site) const
{
    const double gap = m_context.siteTimers().gap(site);
    const double spacing = m_context.prefs().limitsInForce().limit(site).spacing;
    if (gap <= spacing)
        return std::nullopt;
    return PostingTexts::aboutMinutes(roundedMinutes(gap));
}

QList<Lead> PostingQueries::postableNow() const
{
    return sendTries(std::nullopt);
}

QList<PostingQueries::Planned> PostingQueries::plan(const std::optional<QString>& product) const
{
    const PostingContext& m = m_context;
    const Limits& limits = m.prefs().limitsInForce();
    const Pacer pacer = pacerFor(m);
    const URLPolicy policy = m_context.urlPolicy();
    const QDateTime now = m.now();
    // Each site's posts of today, worked out once a site (it reads the whole send log), and the
    // room its cap leaves: a run takes a site's replies in their order until none is left.
    QMap<Site, qint64> used;
    QMap<Site, qint64> room;
    // The communities the run posts to: the reply after it in the same one waits its turn.
    QSet<QString> taken;
    QList<Planned> planned;
    for (const Lead& lead : sendableApproved()) {
        if (product && lead.product_id != product)
            continue;
        const Site site = *siteFromSource(lead.source, lead.url);
        const qint64 perDay = limits.limit(site).perDay;
        auto left = room.find(site);
        if (left == room.end()) {
            used.insert(site, pacer.usedToday(site, m.log(), now));
            left = room.insert(site, perDay - used.value(site));
        }
        const std::optional<QString> community = Community::of(site, lead.url);
        std::optional<QString> held;
        bool waitsItsTurn = false;
        // What every post of it would refuse comes first: the cap's day or the community's turn
        // would not change that.
        if (const std::optional<Sender::Refusal> refused = Sender::refusal(lead, site, policy)) {
            if (refused->kind == NeedsYou::Kind::tooLong)
                held = PostingTexts::heldTooLong(label(site));
            else if (policy.testMode)
                held = PostingTexts::heldNoPracticeThread(label(site));
            else
                held = PostingTexts::heldLinkNotAllowed(label(site));
        } else if (*left <= 0) {
            held = used.value(site) >= perDay ? PostingTexts::heldByCap(label(site))
                                              : PostingTexts::heldBehindCap(label(site));
        } else if (community && (taken.contains(*community) || pacer.communityHold(site, lead.url, m.log(), now))) {
            held = PostingTexts::heldByCommunity(Community::name(site, lead.url).value_or(*community));
            waitsItsTurn = true;
        } else {
            --*left;
            if (community)
                taken.insert(*community);
        }
        planned.append({ lead, held, waitsItsTurn });
    }
    return planned;
}

QList<Lead> PostingQueries::sendTries(const std::optional<QString>& product) const
{
    QList<Lead> tries;
    for (const Planned& entry : plan(product))
        if (!entry.held)
            tries.append(entry.lead);
    return tries;
}

std::optional<QDateTime> PostingQueries::triesChangeAt() const
{
    // Caps start again at midnight; a community's wait ends on its own time.
    const Pacer pacer = pacerFor(m_context);
    const QDateTime now = m_context.now();
    QDateTime next = pacer.nextDay(now);
    for (const Lead& lead : sendableApproved()) {
        const std::optional<double> hold
            = pacer.communityHold(siteFromSource(lead.source, lead.url), lead.url, m_context.log(), now);
        if (hold)
            next = std::min(next, now.addMSecs(qint64(std::ceil(*hold * 1000))));
    }
    return next;
}

std::optional<QString> PostingQueries::keptOut(const Lead& lead) const
{
    const PostingContext& m = m_context;
    if (m.log().hasPosted(lead.id, m.prefs().testMode))
        return PostingTexts::heldAlreadyPosted();
    // A check that names no reply holds every one back.
    for (const NeedsYou& item : needsYou())
        if (item.kind == NeedsYou::Kind::interrupted && (!item.leadID || item.leadID == lead.id))
            return PostingTexts::heldUntilChecked();
    return std::nullopt;
}

std::optional<QString> PostingQueries::heldReason(const Lead& lead, const std::optional<QString>& product) const
{
    if (!m_context.approvals().isApproved(lead))
        return std::nullopt;
    if (std::optional<QString> why = keptOut(lead))
        return why;
    for (const Planned& entry : plan(product))
        if (entry.lead.id == lead.id)
            return entry.held;
    return std::nullopt;
}

QList<PostingQueries::Held> PostingQueries::heldByLimit() const
{
    const Limits& limits = m_context.prefs().limitsInForce();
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

QString PostingQueries::limitLine(const QList<Held>& held) const
{
    QStringList parts;
    for (const Held& entry : held)
        parts.append(label(entry.site) + QStringLiteral(": ") + PostingTexts::postedTodayMax(countToday(entry.site))
            + queuedWhen(entry.site, entry.count));
    return parts.join(u' ') + PostingTexts::nothingToDo();
}

QString PostingQueries::queuedWhen(Site site, qint64 count) const
{
    const qint64 per = std::max<qint64>(m_context.prefs().limitsInForce().limit(site).perDay, 1);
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

PostingStatus PostingQueries::postingStatus() const
{
    const PostingContext& m = m_context;
    const Prefs& prefs = m.prefs();
    if (m_context.posting().paused())
        return { PostingTexts::postingPaused(), false };
    if (const std::optional<Blocker> blocker = m.host().blocker())
        return { blocker->title, false };
    if (!prefs.browserChosen)
        return { PostingTexts::notSetUp(), false };
    for (const NeedsYou& item : needsYou())
        if (blocksSending(item.cause()))
            return { PostingTexts::needsYouHead() + headline(item.cause()), false };
    if (m_context.posting().isSending())
        return { PostingTexts::postingNowFrom() + ModelTexts::browserInSentence(prefs.browser), true };
    if (const QList<Held> held = heldByLimit(); !held.isEmpty()) {
        QStringList parts;
        for (const Held& entry : held) {
            const DayCount count = countToday(entry.site);
            const QString used = count.allPosted() ? QString::number(count.used) + QStringLiteral(" today (max)")
                                                   : PostingTexts::atTodaysMax();
            parts.append(label(entry.site) + QStringLiteral(": ") + used + middleDot + QString::number(entry.count)
                + QStringLiteral(" queued"));
        }
        return { parts.join(middleDot), true };
    }
    QString text = prefs.autoPost ? PostingTexts::autoPostingOn() : PostingTexts::postingOn();
    // Practice runs post from the browser session alone, whatever brain is set up.
    if (prefs.testMode)
        text += PostingTexts::practicePages();
    else if (!prefs.useClaude)
        text += PostingTexts::backupBrain();
    else if (ClaudeDriver::longCode(m_context.claudeContext()))
        text += PostingTexts::claudeKeptSignedIn();
    else
        text += PostingTexts::claude();
    if (const std::optional<SendRecord> last = m_context.log().lastPosted(std::nullopt))
        text += PostingTexts::lastPost() + timeOfDay(last->at);
    return { text, true };
}

bool PostingQueries::hasOpenRow(NeedsYou::Kind kind) const
{
    const QList<NeedsYou> rows = needsYou();
    return std::any_of(rows.begin(), rows.end(), [kind](const NeedsYou& row) { return row.kind == kind; });
}

std::optional<QString> PostingQueries::whyLeftOut(const QString& leadID) const
{
    const PostingState& posting = m_context.posting();
    const QList<Lead>& queue = posting.runQueue();
    if (posting.isSending()
        && std::any_of(queue.begin(), queue.end(), [&](const Lead& lead) { return lead.id == leadID; }))
        return std::nullopt;
    const std::optional<Lead> lead = m_context.host().lead(leadID);
    if (!lead)
        return std::nullopt;
    const std::optional<QString> why = heldReason(*lead, std::nullopt);
    if (!why)
        return std::nullopt;
    QString text = PostingTexts::postAgainWaits(lead->cleanTitle(), *why);
    const std::optional<Site> site = siteFromSource(lead->source, lead->url);
    if (site && *why == PostingTexts::heldByCap(label(*site)))
        text += PostingTexts::countsTowardLimit(countToday(*site));
    return text;
}

namespace {

// "<n> not posted: <first reason>", and how many other reasons there were.
std::optional<QString> summary(const SkipReasons& skips)
{
    QStringList reasons;
    for (const QString& reason : skips)
        if (!reasons.contains(reason))
            reasons.append(reason);
    if (reasons.isEmpty())
        return std::nullopt;
    // Ascending by code point, whatever the locale.
    std::sort(
        reasons.begin(), reasons.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    QString text = PostingTexts::notPosted(skips.size()) + reasons.first();
    if (reasons.size() > 1)
        text += PostingTexts::otherReasons(reasons.size() - 1);
    return text;
}

} // namespace

std::optional<QString> PostingQueries::runSkipSummary() const
{
    return summary(m_context.posting().lastRunSkips());
}

std::optional<QString> PostingQueries::whyNothingPosted() const
{
    // Besides the skips, the leads the community rule held back and those that need the user.
    const PostingState& posting = m_context.posting();
    SkipReasons reasons = posting.lastRunSkips();
    const RunStates& states = posting.runStates();
    for (const Lead& lead : posting.runQueue()) {
        if (reasons.contains(lead.id))
            continue;
        const SendPhase phase = states.value(lead.id).phase;
        if (phase.kind == SendPhase::Kind::skipped)
            reasons.insert(lead.id, phase.text);
        else if (phase.kind == SendPhase::Kind::needsYou && phase.item)
            reasons.insert(lead.id, headline(phase.item->kind));
    }
    return summary(reasons);
}

} // namespace corvane
