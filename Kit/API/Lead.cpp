/*
 * Reads and writes a lead, and derives from its raw fields what the rest of the program asks for:
 * its state, display title, subreddit, removal risk and dates. Fields are stored as the service
 * sent them and interpreted only when asked, so an unknown status word is kept rather than
 * rejected. The title rules work on user-perceived characters through the helpers at the top. The
 * status questions all go through knownStatus(), and the risk level falls back on the rounded
 * risk.
 */
#include "API/Lead.h"

#include "API/RecordHashing.h"
#include "Core/Characters.h"

#include <QTextBoundaryFinder>
#include <array>
#include <cmath>

namespace corvane {

namespace {

// White space as the title rules see it: space separators and the tab, never a line break.
bool isBlank(QChar c)
{
    // The space category also takes in the no-break space and other Unicode spaces, not just
    // U+0020.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlankOrBreak(QChar c)
{
    // Adds line feed, vertical tab, form feed, carriage return, next line and the Unicode line and
    // paragraph separators.
    return isBlank(c) || (c >= QChar(0x0A) && c <= QChar(0x0D)) || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// Prefix and suffix tests compare whole characters: a match that ends (or starts) inside a
// cluster, such as "r/" followed by a combining accent on the "/", does not count.
bool isClusterBoundary(const QString& text, qsizetype position)
{
    // Both ends of the text count as boundaries, so a title that is exactly the prefix or suffix
    // still matches.
    if (position <= 0 || position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

bool startsWithCharacters(const QString& text, QStringView prefix)
{
    return text.startsWith(prefix) && isClusterBoundary(text, prefix.size());
}

bool endsWithCharacters(const QString& text, QStringView suffix)
{
    return text.endsWith(suffix) && isClusterBoundary(text, text.size() - suffix.size());
}

// The first `count` user-perceived characters.
QString leftCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

// The order matters to cleanTitle(), which goes through the list once. "A (X) (Reddit)" loses both
// endings, but "A (Reddit) (X)" loses only the last.
constexpr std::array<QStringView, 5> siteSuffixes{ u" (Reddit)", u" (X)", u" (Hacker News)", u" (YouTube)",
    u" (LinkedIn)" };

std::optional<qint64> roundedRisk(double risk)
{
    const double rounded = std::round(risk); // halves away from zero
    // Casting a double outside the 64-bit range is undefined, so the limits sit just inside it.
    // NaN and infinity are refused as well.
    if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

// A missing time gives nullopt, but an unusable number gives an optional that holds an invalid
// QDateTime, so callers may need to check both.
std::optional<QDateTime> dateOf(const std::optional<double>& milliseconds)
{
    if (!milliseconds)
        return std::nullopt;
    return dateFromMilliseconds(*milliseconds);
}

} // namespace

QDateTime dateFromMilliseconds(double milliseconds)
{
    // QDateTime keeps whole milliseconds; anything finer is rounded off. Values far outside any
    // calendar give an invalid date rather than overflowing.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 8.64e18)
        return {};
    // The limit above also keeps llround within 64 bits. The result is in UTC.
    return QDateTime::fromMSecsSinceEpoch(std::llround(milliseconds), Qt::UTC);
}

Lead::Comment Lead::Comment::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QString>(u"url"), r.optional<qint64>(u"replies"), r.optional<qint64>(u"score"),
        r.optional<double>(u"checked_at"), r.optional<QString>(u"username"), r.optional<QString>(u"interest") };
}

QJsonValue Lead::Comment::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("url"), url)
        .put(QStringLiteral("replies"), replies)
        .put(QStringLiteral("score"), score)
        .put(QStringLiteral("checked_at"), checked_at)
        .put(QStringLiteral("username"), username)
        .put(QStringLiteral("interest"), interest);
}

// Sets only these twelve fields; the others, such as `kind`, the counters and `comment`, keep what
// the class gives them.
Lead::Lead(QString id, std::optional<QString> product_id, std::optional<QString> source, std::optional<QString> url,
    std::optional<QString> author, std::optional<QString> title, std::optional<QString> quote,
    std::optional<qint64> fit, std::optional<QString> status, std::optional<QString> reply_draft,
    std::optional<Prediction> prediction, std::optional<QString> link)
    : id(std::move(id))
    , product_id(std::move(product_id))
    , source(std::move(source))
    , url(std::move(url))
    , author(std::move(author))
    , title(std::move(title))
    , quote(std::move(quote))
    , fit(fit)
    , status(std::move(status))
    , reply_draft(std::move(reply_draft))
    , prediction(std::move(prediction))
    , link(std::move(link))
{
}

Lead Lead::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Assigned by name, so unlike the brace-filled records the order here is free. Only `id` is
    // required.
    Lead lead;
    lead.id = r.get<QString>(u"id");
    lead.product_id = r.optional<QString>(u"product_id");
    lead.source = r.optional<QString>(u"source");
    lead.kind = r.optional<QString>(u"kind");
    lead.url = r.optional<QString>(u"url");
    lead.author = r.optional<QString>(u"author");
    lead.author_url = r.optional<QString>(u"author_url");
    lead.title = r.optional<QString>(u"title");
    lead.quote = r.optional<QString>(u"quote");
    lead.posted_at = r.optional<double>(u"posted_at");
    lead.fit = r.optional<qint64>(u"fit");
    lead.fit_reason = r.optional<QString>(u"fit_reason");
    lead.status = r.optional<QString>(u"status");
    lead.reply_draft = r.optional<QString>(u"reply_draft");
    lead.prediction = r.optional<Prediction>(u"prediction");
    lead.link = r.optional<QString>(u"link");
    lead.link_kind = r.optional<QString>(u"link_kind");
    lead.clicks = r.optional<qint64>(u"clicks");
    lead.visitors = r.optional<qint64>(u"visitors");
    lead.signups = r.optional<qint64>(u"signups");
    lead.sent_at = r.optional<double>(u"sent_at");
    lead.created_at = r.optional<double>(u"created_at");
    lead.approved_at = r.optional<double>(u"approved_at");
    lead.copied_at = r.optional<double>(u"copied_at");
    lead.posted_via = r.optional<QString>(u"posted_via");
    lead.comment = r.optional<Comment>(u"comment");
    return lead;
}

QJsonValue Lead::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("product_id"), product_id)
        .put(QStringLiteral("source"), source)
        .put(QStringLiteral("kind"), kind)
        .put(QStringLiteral("url"), url)
        .put(QStringLiteral("author"), author)
        .put(QStringLiteral("author_url"), author_url)
        .put(QStringLiteral("title"), title)
        .put(QStringLiteral("quote"), quote)
        .put(QStringLiteral("posted_at"), posted_at)
        .put(QStringLiteral("fit"), fit)
        .put(QStringLiteral("fit_reason"), fit_reason)
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("reply_draft"), reply_draft)
        .put(QStringLiteral("prediction"), prediction)
        .put(QStringLiteral("link"), link)
        .put(QStringLiteral("link_kind"), link_kind)
        .put(QStringLiteral("clicks"), clicks)
        .put(QStringLiteral("visitors"), visitors)
        .put(QStringLiteral("signups"), signups)
        .put(QStringLiteral("sent_at"), sent_at)
        .put(QStringLiteral("created_at"), created_at)
        .put(QStringLiteral("approved_at"), approved_at)
        .put(QStringLiteral("copied_at"), copied_at)
        .put(QStringLiteral("posted_via"), posted_via)
        .put(QStringLiteral("comment"), comment);
}

bool Lead::isSent() const
{
    const std::optional<LeadStatus> known = knownStatus();
    // The qualifier is needed because the member isSent() hides the namespace function of the same
    // name.
    return known && corvane::isSent(*known);
}

bool Lead::isSkipped() const
{
    return hasStatus(LeadStatus::skipped);
}

bool Lead::isServerApproved() const
{
    return hasStatus(LeadStatus::approved);
}

// No status at all means undecided, but an unknown status word does not. Such a lead answers false
// to all four status questions.
bool Lead::isUndecided() const
{
    if (!status)
        return true;
    const std::optional<LeadStatus> known = knownStatus();
    return known && corvane::isUndecided(*known);
}

std::optional<LeadStatus> Lead::knownStatus() const
{
    return status ? leadStatusFromRawValue(*status) : std::nullopt;
}

bool Lead::hasStatus(LeadStatus wanted) const
{
    // An empty optional never equals a value, so a missing or unknown status matches nothing.
    return knownStatus() == wanted;
}

std::optional<Site> Lead::site() const
{
    return siteFromSource(source, url);
}

// Strips the subreddit, the site name and a "title:" label, in that order. "r/startups: Title:
// Need a CRM (Reddit)" becomes " Title: Need a CRM (Reddit)", then " Title: Need a CRM", and
// finally "Need a CRM".
QString Lead::cleanTitle() const
{
    QString t = title.value_or(QString());

    if (startsWithCharacters(t, u"r/")) {
        const qsizetype colon = t.indexOf(u':');
        // Without a colon there is no telling where the subreddit ends, so the title is left as it
        // is.
        if (colon >= 0)
            t = t.mid(colon + 1);
    }

    // Each suffix is tried once, in order, on what the previous cuts left.
    for (QStringView suffix : siteSuffixes)
        if (endsWithCharacters(t, suffix))
            t.chop(suffix.size());

    // Has to come before the label test, which looks only at the very start; the cut after the
    // colon usually leaves a space there.
    t = trimmedBy(t, isBlank);

    // Matches in any letter case and removes one label only. The second trim drops the space that
    // followed it.
    if (t.size() >= 6 && isClusterBoundary(t, 6) && t.left(6).toLower() == u"title:")
        t = trimmedBy(t.mid(6), isBlank);

    // A title such as "r/startups:" is empty by now, so the quote's first 90 characters stand in.
    // The fixed text is used only when there is no quote.
    if (!t.isEmpty())
        return t;
    if (quote)
        return leftCharacters(*quote, 90);
    return QStringLiteral("Untitled thread");
}

// The title takes precedence over the address. In "r/startups: Hi" the colon is at 10, so mid(2,
// 8) gives "startups". A title without a colon falls through to the address.
std::optional<QString> Lead::subreddit() const
{
    if (title && startsWithCharacters(*title, u"r/")) {
        const qsizetype colon = title->indexOf(u':');
        if (colon >= 0)
            return title->mid(2, colon - 2);
    }
    if (url) {
        const qsizetype marker = url->indexOf(u"/r/");
        if (marker >= 0) {
            // From "/r/startups/comments/1" this takes "startups". Empty pieces are skipped, so an
            // address that ends in "/r/" yields nothing.
            const QStringList pieces = url->mid(marker + 3).split(u'/', Qt::SkipEmptyParts);
            if (!pieces.isEmpty())
                return pieces.first();
        }
    }
    return std::nullopt;
}

std::optional<qint64> Lead::risk() const
{
    // Each level of the prediction can be missing, so each is tested before the next is read.
    if (!prediction || !prediction->removal || !prediction->removal->risk)
        return std::nullopt;
    return roundedRisk(*prediction->removal->risk);
}

std::optional<QString> Lead::riskLevel() const
{
    if (!prediction || !prediction->removal)
        return std::nullopt;
    // A level sent by the service is returned unchanged, even if it disagrees with the number or
    // there is no number.
    if (prediction->removal->level)
        return prediction->removal->level;
    const std::optional<qint64> rounded = risk();
    if (!rounded)
        return std::nullopt;
    // The limits apply to the rounded risk: 33.4 becomes 33 and is low, 33.5 becomes 34 and is
    // medium, and 66.5 becomes 67 and is high.
    if (*rounded < 34)
        return QStringLiteral("low");
    if (*rounded < 67)
        return QStringLiteral("medium");
    return QStringLiteral("high");
}

bool Lead::hasDraft() const
{
    // Line breaks are trimmed here too, unlike in titles, so a draft of only spaces and empty
    // lines counts as no draft.
    return !trimmedBy(reply_draft.value_or(QString()), isBlankOrBreak).isEmpty();
}

std::optional<QDateTime> Lead::createdDate() const
{
    return dateOf(created_at);
}

std::optional<QDateTime> Lead::postedDate() const
{
    return dateOf(posted_at);
}

std::optional<QDateTime> Lead::sentDate() const
{
    return dateOf(sent_at);
}

size_t qHash(const Lead::Comment& value, size_t seed)
{
    return record_hash::fields(
        seed, value.url, value.replies, value.score, value.checked_at, value.username, value.interest);
}

size_t qHash(const Lead& value, size_t seed)
{
    // The 26 fields are hashed in three groups, each result seeding the next, so every field
    // affects the final value. They are the same fields that fromJson reads. A field hashed here
    // must also count in equality, or equal leads could hash differently.
    seed = record_hash::fields(seed, value.id, value.product_id, value.source, value.kind, value.url, value.author,
        value.author_url, value.title, value.quote, value.posted_at, value.fit);
    seed = record_hash::fields(seed, value.fit_reason, value.status, value.reply_draft, value.prediction, value.link,
        value.link_kind, value.clicks, value.visitors, value.signups, value.sent_at);
    return record_hash::fields(
        seed, value.created_at, value.approved_at, value.copied_at, value.posted_via, value.comment);
}

} // namespace corvane
