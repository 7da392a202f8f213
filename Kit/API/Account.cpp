/*
 * Converts the signed-in user and the account overview between JSON and their structs. Each
 * fromJson wraps the value in a JsonReader and fills the struct by position, while toJson writes
 * the same keys by name. The nested plan, usage, product and credits records are read through the
 * same reader calls as plain values.
 */
#include "API/Account.h"

namespace corvane {

Me::Plan Me::Plan::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // The braces fill the members in declaration order, so a new field has to go in the same place
    // here and in the struct.
    return { r.optional<QString>(u"status"), r.optional<qint64>(u"days_left") };
}

QJsonValue Me::Plan::toJson() const
{
    return JsonWriter().put(QStringLiteral("status"), status).put(QStringLiteral("days_left"), days_left);
}

Me Me::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Only `id` is required. `email` and `name` have the same type, so swapping them would still
    // compile and would silently exchange the values.
    return { r.get<QString>(u"id"), r.optional<QString>(u"email"), r.optional<QString>(u"name"),
        r.optional<Plan>(u"plan") };
}

QJsonValue Me::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("name"), name)
        .put(QStringLiteral("plan"), plan);
}

Desk::Plan Desk::Plan::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // This plan has a `tier` that Me::Plan lacks, which is why the two are separate types.
    return { r.optional<QString>(u"tier"), r.optional<QString>(u"status"), r.optional<qint64>(u"days_left") };
}

QJsonValue Desk::Plan::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("tier"), tier)
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("days_left"), days_left);
}

Desk::Usage Desk::Usage::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<qint64>(u"products"), r.optional<double>(u"ai_today_usd"), r.optional<bool>(u"ai_enabled") };
}

QJsonValue Desk::Usage::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("products"), products)
        .put(QStringLiteral("ai_today_usd"), ai_today_usd)
        .put(QStringLiteral("ai_enabled"), ai_enabled);
}

Desk Desk::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // `products` is the only required key. The other parts stay optional so that callers can tell
    // a missing plan or price list from an empty one.
    return { r.get<QList<Product>>(u"products"), r.optional<Plan>(u"plan"), r.optional<Usage>(u"usage"),
        r.optional<Credits>(u"credits"), r.optional<QMap<QString, double>>(u"costs") };
}

QJsonValue Desk::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("products"), products)
        .put(QStringLiteral("plan"), plan)
        .put(QStringLiteral("usage"), usage)
        .put(QStringLiteral("credits"), credits)
        .put(QStringLiteral("costs"), costs);
}

} // namespace corvane
