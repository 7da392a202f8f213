#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace corvane {

// The public sites on which people are found and replies posted, in declaration order.
enum class Site { reddit, x, linkedin, instagram, hn, youtube };

inline constexpr std::array<Site, 6> allSites{ Site::reddit, Site::x, Site::linkedin, Site::instagram, Site::hn,
    Site::youtube };

QString id(Site site); // the raw value: "reddit", "x", ...
QString label(Site site); // "Reddit", "Hacker News", ...
int maxLength(Site site);
bool autoPostAllowed(Site site);
std::optional<QString> noAutoPostReason(Site site);
QString signInURL(Site site);
QString homeURL(Site site);
QStringList allowedHosts(Site site);

// Exactly the six raw values, case-sensitively.
std::optional<Site> siteFromRawValue(QStringView raw);
// Ties a lead's source name and thread link to a site; a known source name wins over the link.
std::optional<Site> siteFromSource(const std::optional<QString>& source, const std::optional<QString>& url);

// A reply's length as X counts it: characters (grapheme clusters), every link counting 23.
int xLength(const QString& text);

size_t qHash(Site site, size_t seed = 0);

template <> struct JsonCoding<Site> {
    static Site decode(const QJsonValue& json, const QString& path);
    static QJsonValue encode(Site site) { return id(site); }
};

// A dictionary keyed by Site is a flat array alternating key and value; any pair order reads.
template <class T> struct JsonCoding<QMap<Site, T>> {
    static QMap<Site, T> decode(const QJsonValue& json, const QString& path)
    {
        if (!json.isArray())
            json_detail::wrongType(json, path, "an array");
        const QJsonArray array = json.toArray();
        if (array.size() % 2 != 0)
            throw DecodingError(path, QStringLiteral("expected key and value pairs, found an odd count"));
        QMap<Site, T> result;
        for (qsizetype i = 0; i < array.size(); i += 2) {
            const Site site
                = json_detail::decodeChild<Site>(array.at(i), [&] { return json_detail::indexPath(path, i); });
            result.insert(site,
                json_detail::decodeChild<T>(array.at(i + 1), [&] { return json_detail::indexPath(path, i + 1); }));
        }
        return result;
    }
    static QJsonValue encode(const QMap<Site, T>& values)
    {
        QJsonArray array;
        for (auto it = values.begin(); it != values.end(); ++it) {
            array.append(id(it.key()));
            array.append(JsonCoding<T>::encode(it.value()));
        }
        return array;
    }
};

} // namespace corvane
