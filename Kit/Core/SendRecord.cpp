/*
 * Builds records of replies and carries them to and from JSON. A new record starts in made(),
 * leaves as JSON through toJson() or writeJson(), and comes back through fromJson(), which turns
 * the outcome text into its enum value by way of JsonCoding. Both directions of the outcome
 * conversion share one table, so the text written is the text understood on reading. The two
 * writers list the fields separately, so a new field has to go into both, and into fromJson() and
 * qHash() as well.
 */
#include "Core/SendRecord.h"

#include <QHashFunctions>
#include <QUuid>

namespace corvane {

namespace {

struct OutcomeInfo {
    SendRecord::Outcome outcome;
    const char16_t* raw;
};

// Rows stand in the order of the enum, because rawValue() uses the enum value as the index. A new
// outcome needs its row at the same position.
constexpr OutcomeInfo outcomeTable[] = {
    { SendRecord::Outcome::posted, u"posted" },
    { SendRecord::Outcome::failed, u"failed" },
    { SendRecord::Outcome::needsYou, u"needsYou" },
    { SendRecord::Outcome::skipped, u"skipped" },
};

} // namespace

QString SendRecord::newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The id comes from the member's default, so two calls with the same arguments give records that
// compare unequal.
SendRecord SendRecord::made(
    Outcome outcome, QString leadID, Site site, QString threadURL, QString title, QString text, QDateTime at)
{
    SendRecord record;
    record.leadID = std::move(leadID);
    record.site = site;
    record.threadURL = std::move(threadURL);
    record.title = std::move(title);
    record.text = std::move(text);
    record.at = std::move(at);
    record.outcome = outcome;
    return record;
}

QString rawValue(SendRecord::Outcome outcome)
{
    // needsYou has the value 2 and so takes the third row.
    return QString::fromUtf16(outcomeTable[static_cast<int>(outcome)].raw);
}

std::optional<SendRecord::Outcome> outcomeFromRawValue(QStringView raw)
{
    // The match is exact and case-sensitive: "Posted" finds no row.
    for (const OutcomeInfo& info : outcomeTable) {
        if (raw == QStringView(info.raw))
            return info.outcome;
    }
    return std::nullopt;
}

SendRecord::Outcome JsonCoding<SendRecord::Outcome>::decode(const QJsonValue& json, const QString& path)
{
    const QString raw = JsonCoding<QString>::decode(json, path);
    if (const auto outcome = outcomeFromRawValue(raw))
        return *outcome;
    // An unknown outcome is an error rather than a default, so it can't pass for a post.
    throw DecodingError(path, QStringLiteral("unknown outcome \"%1\"").arg(raw));
}

SendRecord SendRecord::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Designated initializers must keep the order of the members' declaration. Naming id here also
    // keeps the stored id, as newID() then isn't run.
    return {
        .id = r.get<QString>(u"id"),
        .leadID = r.get<QString>(u"leadID"),
        .productID = r.optional<QString>(u"productID"),
        .site = r.get<Site>(u"site"),
        .threadURL = r.get<QString>(u"threadURL"),
        .title = r.get<QString>(u"title"),
        .text = r.get<QString>(u"text"),
        .at = r.get<QDateTime>(u"at"),
        .outcome = r.get<Outcome>(u"outcome"),
        .message = r.optional<QString>(u"message"),
        .proofPath = r.optional<QString>(u"proofPath"),
        .commentURL = r.optional<QString>(u"commentURL"),
        .testMode = r.get<bool>(u"testMode"),
        .browser = r.optional<QString>(u"browser"),
        .by = r.optional<QString>(u"by"),
    };
}

QJsonValue SendRecord::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("leadID"), leadID)
        .put(QStringLiteral("productID"), productID)
        .put(QStringLiteral("site"), site)
        .put(QStringLiteral("threadURL"), threadURL)
        .put(QStringLiteral("title"), title)
        .put(QStringLiteral("text"), text)
        .put(QStringLiteral("at"), at)
        .put(QStringLiteral("outcome"), outcome)
        .put(QStringLiteral("message"), message)
        .put(QStringLiteral("proofPath"), proofPath)
        .put(QStringLiteral("commentURL"), commentURL)
        .put(QStringLiteral("testMode"), testMode)
        .put(QStringLiteral("browser"), browser)
        .put(QStringLiteral("by"), by);
}

// The order is by whole key: "productID" precedes "proofPath" because d sorts before o. The site's
// id() needs its namespace, since the member id hides it here.
void SendRecord::writeJson(QByteArray& out) const
{
    // Keys in sorted order, as the writer sorts them.
    JsonObjectBytes(out)
        .put(u"at", at)
        .put(u"browser", browser)
        .put(u"by", by)
        .put(u"commentURL", commentURL)
        .put(u"id", id)
        .put(u"leadID", leadID)
        .put(u"message", message)
        .put(u"outcome", rawValue(outcome))
        .put(u"productID", productID)
        .put(u"proofPath", proofPath)
        .put(u"site", corvane::id(site))
        .put(u"testMode", testMode)
        .put(u"text", text)
        .put(u"threadURL", threadURL)
        .put(u"title", title);
}

size_t qHash(const SendRecord& r, size_t seed)
{
    // An absent optional hashes like an empty one. Such records may collide but still compare
    // unequal, while equal records hash alike.
    return qHashMulti(seed, r.id, r.leadID, r.productID.value_or(QString()), r.site, r.threadURL, r.title, r.text, r.at,
        static_cast<int>(r.outcome), r.message.value_or(QString()), r.proofPath.value_or(QString()),
        r.commentURL.value_or(QString()), r.testMode, r.browser.value_or(QString()), r.by.value_or(QString()));
}

} // namespace corvane
