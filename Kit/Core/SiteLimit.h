#pragma once

#include "Core/JSONCoding.h"
#include "Core/Site.h"

#include <QMap>
#include <optional>

namespace corvane {

// How often one site may be posted to.
struct SiteLimit {
    qint64 perDay = 0;
    double spacing = 0; // seconds between two posts on the site
    std::optional<double> jitter; // upper bound of the extra wait after a post; absent: none

    // The highest daily cap the system allows per site, whatever the user sets.
    static const QMap<Site, qint64>& hardMax();

    static SiteLimit fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const SiteLimit&) const = default;
};

} // namespace corvane
