/*
 * Converts a product's receipts between JSON and structs and hashes single rows.
 * Receipts::fromJson reads the rows, each through ReceiptRow::fromJson, and the totals beside
 * them. The totals are taken as sent: nothing here adds up the rows or compares the sums with
 * them.
 */
#include "API/Receipts.h"

#include "API/RecordHashing.h"

namespace corvane {

ReceiptRow ReceiptRow::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Filled by position in the header's order. visitors and signups are both qint64, so the
    // compiler would not notice the two swapped.
    return { r.optional<QString>(u"draft_id"), r.optional<QString>(u"place_key"), r.optional<QString>(u"channel"),
        r.optional<QString>(u"link"), r.optional<QString>(u"status"), r.optional<QString>(u"posted_url"),
        r.optional<double>(u"posted_at"), r.optional<qint64>(u"visitors"), r.optional<qint64>(u"signups"),
        r.optional<double>(u"spend_usd") };
}

QJsonValue ReceiptRow::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("draft_id"), draft_id)
        .put(QStringLiteral("place_key"), place_key)
        .put(QStringLiteral("channel"), channel)
        .put(QStringLiteral("link"), link)
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("posted_url"), posted_url)
        .put(QStringLiteral("posted_at"), posted_at)
        .put(QStringLiteral("visitors"), visitors)
        .put(QStringLiteral("signups"), signups)
        .put(QStringLiteral("spend_usd"), spend_usd);
}

Receipts::Totals Receipts::Totals::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<qint64>(u"visitors"), r.optional<qint64>(u"signups"), r.optional<double>(u"spend_usd") };
}

QJsonValue Receipts::Totals::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("visitors"), visitors)
        .put(QStringLiteral("signups"), signups)
        .put(QStringLiteral("spend_usd"), spend_usd);
}

Receipts Receipts::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.get<QList<ReceiptRow>>(u"rows"), r.optional<Totals>(u"totals") };
}

QJsonValue Receipts::toJson() const
{
    return JsonWriter().put(QStringLiteral("rows"), rows).put(QStringLiteral("totals"), totals);
}

size_t qHash(const ReceiptRow& value, size_t seed)
{
    // The counts hash as integers, posted_at and spend_usd as doubles, where 0.0 and -0.0 give one
    // hash. An absent count is marked differently from a present count of 0.
    return record_hash::fields(seed, value.draft_id, value.place_key, value.channel, value.link, value.status,
        value.posted_url, value.posted_at, value.visitors, value.signups, value.spend_usd);
}

} // namespace corvane
