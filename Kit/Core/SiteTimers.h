#pragma once

#include "Core/FileBox.h"
#include "Core/Site.h"

#include <QMap>

namespace corvane {

// The extra gap each site has taught us to leave between posts ("site-timers.json"): it grows
// when a site rate-limits the user and shrinks after posts that go through. Never above an hour.
class SiteTimers {
public:
    SiteTimers(const QString& path, std::shared_ptr<StoreWatch> watch);

    QMap<Site, double> all() const;
    // Seconds; 0 for a site without a learned gap.
    double gap(Site site) const;
    // After a rate limit: the gap becomes at least the time since the previous post plus what
    // the site asked for plus 45 s.
    void slowedDown(Site site, double sinceLastPost, double askedToWait);
    // After a post that went through: 15 s less, gone at 15 s or below.
    void postedFine(Site site);

    const QString& path() const { return m_box.path(); }

private:
    FileBox<QMap<Site, double>> m_box;
};

} // namespace corvane
