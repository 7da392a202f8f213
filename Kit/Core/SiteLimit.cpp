/*
 * Holds the fixed daily cap of each site and carries a limit to and from JSON.
 */
#include "Core/SiteLimit.h"

namespace corvane {

const QMap<Site, qint64>& SiteLimit::hardMax()
{
    static const QMap<Site, qint64> table{
        { Site::reddit, 30 },
        { Site::x, 25 },
        { Site::linkedin, 10 },
        { Site::instagram, 10 },
        { Site::hn, 5 },
        { Site::youtube, 10 },
    };
    return table;
}

SiteLimit SiteLimit::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Values fill the struct in declaration order, so moving a field there means moving it here;
    // only `jitter` may be absent.
    return { r.get<qint64>(u"perDay"), r.get<double>(u"spacing"), r.optional<double>(u"jitter") };
}

QJsonValue SiteLimit::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("perDay"), perDay)
        .put(QStringLiteral("spacing"), spacing)
        .put(QStringLiteral("jitter"), jitter);
}

} // namespace corvane
