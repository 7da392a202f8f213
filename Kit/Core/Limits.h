#pragma once

#include "Core/SiteLimit.h"

namespace corvane {

// The caps and spacings that pacing applies; kept in the application's preferences.
struct Limits {
    QMap<Site, SiteLimit> sites; // need not hold every site
    double globalSpacing = 0; // seconds between two posts on any sites

    // What a new user starts from.
    static const Limits& defaults();
    // The pace of practice mode.
    static const Limits& test();

    // The site's limit: its own entry, else the default one, else 3 a day 300 s apart; the cap
    // is kept between 0 and the site's hard maximum.
    SiteLimit limit(Site site) const;

    static Limits fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Limits&) const = default;
};

} // namespace corvane
