/*
 * Supplies two fixed pacing tables and works out which limit applies to a site. Each table is a
 * function-local static, built on first use and shared by const reference from then on. The cap is
 * clamped in limit() at every read, not in fromJson, so code that reads the sites map directly
 * gets the raw figures.
 */
#include "Core/Limits.h"

#include <algorithm>

namespace corvane {

const Limits& Limits::defaults()
{
    static const Limits table{
        {
            { Site::reddit, { 20, 180, 180 } },
            { Site::x, { 10, 120, std::nullopt } },
            { Site::linkedin, { 5, 300, std::nullopt } },
            { Site::instagram, { 5, 300, std::nullopt } },
            { Site::hn, { 3, 600, std::nullopt } },
            { Site::youtube, { 5, 240, std::nullopt } },
        },
        90,
    };
    return table;
}

const Limits& Limits::test()
{
    static const Limits table{
        {
            { Site::reddit, { 5, 4, std::nullopt } },
            { Site::x, { 10, 3, std::nullopt } },
            { Site::linkedin, { 5, 3, std::nullopt } },
            { Site::instagram, { 5, 3, std::nullopt } },
            { Site::hn, { 3, 3, std::nullopt } },
            { Site::youtube, { 5, 3, std::nullopt } },
        },
        2,
    };
    return table;
}

// A missing entry falls back to defaults() even when this object came from test() or from saved
// preferences. Negative caps are raised to 0 before the ceiling applies, so -4 gives 0. A site
// without a hard maximum gets a ceiling of 10, so 50 gives 10. Only perDay is adjusted; the other
// fields pass through.
SiteLimit Limits::limit(Site site) const
{
    SiteLimit result{ 3, 300, std::nullopt };
    if (const auto own = sites.constFind(site); own != sites.cend())
        result = *own;
    else if (const auto fallback = defaults().sites.constFind(site); fallback != defaults().sites.cend())
        result = *fallback;
    result.perDay = std::min(std::max<qint64>(result.perDay, 0), SiteLimit::hardMax().value(site, 10));
    return result;
}

Limits Limits::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.get<QMap<Site, SiteLimit>>(u"sites"), r.get<double>(u"globalSpacing") };
}

QJsonValue Limits::toJson() const
{
    return JsonWriter().put(QStringLiteral("sites"), sites).put(QStringLiteral("globalSpacing"), globalSpacing);
}

} // namespace corvane
