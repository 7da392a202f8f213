/*
 * Raises a site's gap after a rate limit and lowers it after a post goes through. Both changes
 * edit the stored map inside m_box.update, and the readers take the box's current value, so no
 * second copy is held here.
 */
#include "Core/SiteTimers.h"

#include <algorithm>

namespace corvane {

namespace {
constexpr double longestGap = 3600;
constexpr double rateLimitMargin = 45;
constexpr double fineStep = 15;
} // namespace

SiteTimers::SiteTimers(const QString& path, std::shared_ptr<StoreWatch> watch)
    : m_box(path, {}, std::move(watch))
{
}

QMap<Site, double> SiteTimers::all() const
{
    return m_box.value();
}

double SiteTimers::gap(Site site) const
{
    return m_box.value().value(site, 0);
}

void SiteTimers::slowedDown(Site site, double sinceLastPost, double askedToWait)
{
    // Written so that a NaN counts as 0.
    const double since = sinceLastPost >= 0 ? std::min(sinceLastPost, longestGap) : 0;
    // With 120 s since the last post and 300 s asked for, the candidate is 465 s. An old gap of
    // 600 s would stay, since a rate limit never lowers one.
    const double candidate = since + askedToWait + rateLimitMargin;
    m_box.update([&](QMap<Site, double>& gaps) {
        const double old = gaps.value(site, 0);
        const double raised = old <= candidate ? candidate : old;
        gaps.insert(site, std::min(raised, longestGap));
    });
}

void SiteTimers::postedFine(Site site)
{
    m_box.update([&](QMap<Site, double>& gaps) {
        const auto it = gaps.find(site);
        if (it == gaps.end())
            return;
        if (*it > fineStep)
            *it -= fineStep;
        else
            gaps.erase(it);
    });
}

} // namespace corvane
