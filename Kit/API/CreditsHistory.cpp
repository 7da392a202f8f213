/*
 * Converts the credit ledger and its rows to and from JSON, and hashes a row from its values.
 */
#include "API/CreditsHistory.h"

#include "API/RecordHashing.h"

namespace corvane {

CreditsHistory::Row CreditsHistory::Row::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<double>(u"at"), r.optional<double>(u"delta"), r.optional<double>(u"balance"),
        r.optional<QString>(u"product"), r.optional<QString>(u"what") };
}

QJsonValue CreditsHistory::Row::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("at"), at)
        .put(QStringLiteral("delta"), delta)
        .put(QStringLiteral("balance"), balance)
        .put(QStringLiteral("product"), product)
        .put(QStringLiteral("what"), what);
}

CreditsHistory CreditsHistory::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // `rows` is required while the balance may be missing, so an answer without a row list is not
    // taken for an empty ledger.
    return { r.optional<double>(u"balance"), r.get<QList<Row>>(u"rows") };
}

QJsonValue CreditsHistory::toJson() const
{
    return JsonWriter().put(QStringLiteral("balance"), balance).put(QStringLiteral("rows"), rows);
}

// Covers the same five fields as the defaulted comparison. Equal rows must hash equally, so a
// field left out of equality must not be added here.
size_t qHash(const CreditsHistory::Row& value, size_t seed)
{
    return record_hash::fields(seed, value.at, value.delta, value.balance, value.product, value.what);
}

} // namespace corvane
