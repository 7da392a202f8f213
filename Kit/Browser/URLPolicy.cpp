/*
 * Turns a lead into the address to open, and checks addresses by the same rule. The target method
 * parses the lead's link strictly, then either holds it to https and the site's hosts or, in test
 * mode, hands it to practiceTarget, which rebuilds the thread's path under testBase. The path
 * helpers prefer pieces of the link itself and fall back to other lead fields, then to fixed
 * names.
 */
#include "Browser/URLPolicy.h"

#include "Core/URLAppending.h"

namespace corvane {

namespace {

const QString secureScheme = QStringLiteral("https");
const QString fallbackCommunity = QStringLiteral("test");
const QString fallbackAuthor = QStringLiteral("someone");

// Pieces of the lead's link, title or author go back into a path on the practice server. They
// are encoded again so that a decoded "?", "#", "/" or space cannot turn into a query, a fragment
// or extra path pieces, or make the address unparseable.
QString piece(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

std::optional<QString> titleCommunity(const std::optional<QString>& title)
{
    if (!title || !title->startsWith(QLatin1String("r/")))
        return std::nullopt;
    const qsizetype colon = title->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    // For "r/foo: text" the colon is at 5, so three characters from index 2 give "foo".
    const QString name = title->mid(2, colon - 2);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

std::optional<QString> linkCommunity(const QString& link)
{
    const qsizetype at = link.indexOf(QLatin1String("/r/"));
    if (at < 0)
        return std::nullopt;
    // Doubled slashes leave empty parts, so the first part with text is taken.
    for (const QString& part : link.mid(at + 3).split(QLatin1Char('/'))) {
        if (!part.isEmpty())
            return part;
    }
    return std::nullopt;
}

QString redditPath(const Lead& lead, const QStringList& pieces)
{
    const qsizetype at = pieces.indexOf(QLatin1String("comments"));
    // The community stands before "comments" and the thread id after it, so both neighbours must
    // exist. A path "/r/foo/comments/abc" has no slug at index 4 and becomes
    // "r/foo/comments/abc/thread".
    if (at > 0 && at < pieces.size() - 1) {
        const QString slug = at + 2 < pieces.size() ? pieces.at(at + 2) : QStringLiteral("thread");
        return QStringLiteral("r/") + piece(pieces.at(at - 1)) + QStringLiteral("/comments/") + piece(pieces.at(at + 1))
            + QLatin1Char('/') + piece(slug);
    }
    // Without a thread link the title is asked first, then the link, then the fixed name.
    const QString community
        = titleCommunity(lead.title).value_or(linkCommunity(lead.url.value_or(QString())).value_or(fallbackCommunity));
    return QStringLiteral("r/") + piece(community) + QStringLiteral("/comments/") + piece(lead.id)
        + QStringLiteral("/thread");
}

QString xPath(const Lead& lead, const QStringList& pieces)
{
    const qsizetype at = pieces.indexOf(QLatin1String("status"));
    if (at > 0 && at < pieces.size() - 1)
        return QStringLiteral("x/") + piece(pieces.at(at - 1)) + QStringLiteral("/status/") + piece(pieces.at(at + 1));
    // An empty author would leave an empty path piece, so it counts as missing.
    const QString author = lead.author && !lead.author->isEmpty() ? *lead.author : fallbackAuthor;
    return QStringLiteral("x/") + piece(author) + QStringLiteral("/status/1");
}

} // namespace

std::optional<QUrl> URLPolicy::target(const Lead& lead) const
{
    const std::optional<Site> site = siteFromSource(lead.source, lead.url);
    if (!site || !lead.url)
        return std::nullopt;
    const QUrl url(*lead.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Decided before the https and host checks, which a plain HTTP practice address would fail.
    if (testMode)
        return practiceTarget(lead, *site, url);
    if (url.scheme() != secureScheme)
        return std::nullopt;
    if (!allowedHosts(*site).contains(url.host().toLower()))
        return std::nullopt;
    return url;
}

std::optional<QUrl> URLPolicy::practiceTarget(const Lead& lead, Site site, const QUrl& url) const
{
    // A link already on the practice server is kept as it is, path and query included.
    if (onTestBase(url))
        return url;
    // Decoded here because piece encodes each part again; encoding still-encoded text would turn
    // "%20" into "%2520".
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    switch (site) {
    case Site::reddit:
        path = redditPath(lead, pieces);
        break;
    case Site::x:
        path = xPath(lead, pieces);
        break;
    default:
        // The practice server only imitates Reddit and X threads.
        return std::nullopt;
    }
    return cvAppending(testBase, path);
}

bool URLPolicy::allowed(const QUrl& url, Site site) const
{
    if (testMode)
        return onTestBase(url);
    return url.scheme() == secureScheme && allowedHosts(site).contains(url.host().toLower());
}

bool URLPolicy::onTestBase(const QUrl& url) const
{
    // QUrl reports a missing port as -1, so two addresses without one compare equal.
    return url.host() == testBase.host() && url.port() == testBase.port();
}

} // namespace corvane
