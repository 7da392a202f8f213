#pragma once

#include "Core/DayCount.h"
#include "Core/Limits.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/SiteTimers.h"

#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace corvane {

// The pacer's answer for one site at one moment.
struct LimitDecision {
    enum class Kind { wait, dailyLimitReached, go };

    Kind kind = Kind::go;
    double seconds = 0; // wait: always more than 0.5
    Site site = Site::reddit; // dailyLimitReached
    qint64 cap = 0; // dailyLimitReached: the effective per-day cap, not the count

    static LimitDecision wait(double seconds) { return { Kind::wait, seconds, Site::reddit, 0 }; }
    static LimitDecision dailyLimitReached(Site site, qint64 cap) { return { Kind::dailyLimitReached, 0, site, cap }; }
    static LimitDecision go() { return {}; }
    bool operator==(const LimitDecision&) const = default;
};

// Two replies in one Reddit community are kept hours apart; a thread's community is its
// "r/name" path segment, lower-cased.
namespace Community {
// The posting engine's message for a lead passed over because of the community hold begins with
// this. The message is for the user; the engine's event tells a held lead by its type.
extern const QString heldPrefix;
// Only Reddit threads have a community. The key is in lower case, as the hold compares it.
std::optional<QString> of(std::optional<Site> site, const std::optional<QString>& url);
// The same community as the site writes it (r/SaaS), for the user: the key in the link's own case.
std::optional<QString> name(std::optional<Site> site, const std::optional<QString>& url);
} // namespace Community

// Decides when a reply may go to a site so that the user's accounts post at a human pace. Holds
// no state: make one whenever a decision is needed. Days begin at local midnight in `calendar`.
struct Pacer {
    Limits limits;
    QTimeZone calendar = QTimeZone::systemTimeZone();
    SiteTimers* timers = nullptr; // not owned; absent: no learned gaps
    // Not owned; absent: only the send log counts. An open question whether a reply went up
    // counts as a post on its site, on the day it was asked, until the user answers it.
    const NeedsYouStore* unanswered = nullptr;
    double communityGap = 10800;

    explicit Pacer(Limits limits, SiteTimers* timers = nullptr);

    // Replies posted on the site since the start of the day that holds `now`, with those that
    // may have gone up.
    qint64 usedToday(Site site, const SendLog& log, const QDateTime& now) const;
    // The same count, by what it is made of.
    DayCount countToday(Site site, const SendLog& log, const QDateTime& now) const;
    // The first moment of the next day after `now`.
    QDateTime nextDay(const QDateTime& now) const;
    LimitDecision decide(Site site, const SendLog& log, const QDateTime& now) const;
    // Seconds a reply to the thread must still wait for another reply in its Reddit community.
    std::optional<double> communityHold(
        std::optional<Site> site, const std::optional<QString>& url, const SendLog& log, const QDateTime& now) const;
    // The extra wait after a post made at `after`: a fixed fraction of the jitter derived from
    // that time alone, so that the countdown to the next post stays steady between calls.
    static double extra(std::optional<double> jitter, const QDateTime& after);
};

} // namespace corvane
