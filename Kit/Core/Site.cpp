/*
 * Answers questions about a public site from one constant table, and works out which site an id, a
 * source name or a link belongs to. The plain lookups reach a site's row through `info`, while
 * `siteFromRawValue` searches the same rows by id, so both directions share one spelling.
 * `siteFromSource` tries its own word list first and only then hands the link's host to
 * `siteFromHost`. JSON stores a site as its id, so changing an id makes values written under the
 * old one unreadable.
 */
#include "Core/Site.h"

#include "Core/Characters.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace corvane {

namespace {

struct SiteInfo {
    Site site;
    const char* id;
    const char* label;
    int maxLength;
    bool autoPostAllowed;
    const char* signInURL;
    const char* homeURL;
    std::initializer_list<const char*> allowedHosts;
};

// Rows must stand in the declaration order of the enum, because `info` uses the enum's number as
// the index: `Site::hn` is 4 and finds the fifth row. A new site needs its row at the matching
// place.
const SiteInfo siteTable[] = {
    { Site::reddit, "reddit", "Reddit", 10000, true, "https://www.reddit.com/login/", "https://www.reddit.com/",
        { "reddit.com", "www.reddit.com", "old.reddit.com", "new.reddit.com" } },
    { Site::x, "x", "X", 280, false, "https://x.com/i/flow/login", "https://x.com/home",
        { "x.com", "www.x.com", "twitter.com", "www.twitter.com", "mobile.x.com" } },
    { Site::linkedin, "linkedin", "LinkedIn", 1250, true, "https://www.linkedin.com/login",
        "https://www.linkedin.com/feed/", { "linkedin.com", "www.linkedin.com" } },
    { Site::instagram, "instagram", "Instagram", 2200, true, "https://www.instagram.com/accounts/login/",
        "https://www.instagram.com/", { "instagram.com", "www.instagram.com" } },
    { Site::hn, "hn", "Hacker News", 10000, true, "https://news.ycombinator.com/login", "https://news.ycombinator.com/",
        { "news.ycombinator.com" } },
    { Site::youtube, "youtube", "YouTube", 10000, true, "https://accounts.google.com/ServiceLogin?service=youtube",
        "https://www.youtube.com/", { "youtube.com", "www.youtube.com", "m.youtube.com" } },
};

const SiteInfo& info(Site site)
{
    return siteTable[static_cast<int>(site)];
}

// Source names as the web service spells them, checked in this order.
struct SourceWords {
    Site site;
    std::initializer_list<const char*> words;
};

// Words must be lower case, since `siteFromSource` lowers the name before comparing.
const SourceWords sourceTable[] = {
    { Site::reddit, { "reddit" } },
    { Site::x, { "x", "twitter" } },
    { Site::linkedin, { "linkedin" } },
    { Site::instagram, { "instagram", "ig" } },
    { Site::hn, { "hn", "hackernews", "hacker_news" } },
    { Site::youtube, { "youtube", "yt" } },
};

std::optional<Site> siteFromHost(const QString& host)
{
    if (host.endsWith(u"reddit.com"))
        return Site::reddit;
    // The dot in ".x.com" keeps out hosts whose name merely ends in the letter x.
    if (host == u"x.com" || host.endsWith(u".x.com") || host.endsWith(u"twitter.com"))
        return Site::x;
    if (host.endsWith(u"linkedin.com"))
        return Site::linkedin;
    if (host.endsWith(u"instagram.com"))
        return Site::instagram;
    if (host == u"news.ycombinator.com")
        return Site::hn;
    if (host.endsWith(u"youtube.com") || host == u"youtu.be")
        return Site::youtube;
    return std::nullopt;
}

} // namespace

QString id(Site site)
{
    return QString::fromLatin1(info(site).id);
}
QString label(Site site)
{
    return QString::fromUtf8(info(site).label);
}
int maxLength(Site site)
{
    return info(site).maxLength;
}
bool autoPostAllowed(Site site)
{
    return info(site).autoPostAllowed;
}
QString signInURL(Site site)
{
    return QString::fromLatin1(info(site).signInURL);
}
QString homeURL(Site site)
{
    return QString::fromLatin1(info(site).homeURL);
}

std::optional<QString> noAutoPostReason(Site site)
{
    // The same site has `autoPostAllowed` false in the table; the two must be changed together.
    if (site == Site::x)
        return QStringLiteral("Off for your safety. X suspends accounts that post replies with tools, so Corvane "
                              "never posts on X. Copy the reply and post it yourself.");
    return std::nullopt;
}

QStringList allowedHosts(Site site)
{
    QStringList hosts;
    for (const char* host : info(site).allowedHosts)
        hosts << QString::fromLatin1(host);
    return hosts;
}

std::optional<Site> siteFromRawValue(QStringView raw)
{
    for (const SiteInfo& entry : siteTable)
        if (raw == QLatin1StringView(entry.id))
            return entry.site;
    return std::nullopt;
}

std::optional<Site> siteFromSource(const std::optional<QString>& source, const std::optional<QString>& url)
{
    // A missing source becomes an empty name, which equals no word, so the link decides.
    const QString name = source.value_or(QString()).toLower();
    // The whole name must equal a word: "Hacker_News" gives `hn`, but "Hacker News" with a space
    // matches nothing and falls through to the link.
    for (const SourceWords& entry : sourceTable)
        for (const char* word : entry.words)
            if (name == QLatin1StringView(word))
                return entry.site;
    if (!url)
        return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    // A link written without its scheme parses as a bare path with no host, and so names no site.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return siteFromHost(parsed.host().toLower());
}

int xLength(const QString& text)
{
    static const QRegularExpression links(
        QStringLiteral(R"(https?://\S+|\b[a-z0-9-]+\.(?:com|dev|io|app|co|ai|net|org)(?:/\S*)?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    int length = static_cast<int>(characterCount(text));
    auto matches = links.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Swaps the link's own length for 23, counted in the same unit as the whole text. A text
        // of 40 characters with one link of 10 gives 40 + 23 - 10 = 53; with one link of 30 it
        // gives 33.
        length += 23 - static_cast<int>(characterCount(match.captured(0)));
    }
    return length;
}

size_t qHash(Site site, size_t seed)
{
    return ::qHash(id(site), seed);
}

Site JsonCoding<Site>::decode(const QJsonValue& json, const QString& path)
{
    const QString raw = JsonCoding<QString>::decode(json, path);
    if (const auto site = siteFromRawValue(raw))
        return *site;
    throw DecodingError(path, QStringLiteral("unknown site \"%1\"").arg(raw));
}

} // namespace corvane
