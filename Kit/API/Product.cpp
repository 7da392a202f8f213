/*
 * Reads and writes products and the answer to adding one, hashes products, and picks the name a
 * product is shown by. ProductEnvelope::fromJson reads a Product, which in turn reads its Profile.
 * A product's id and an envelope's product are read with get, all else with optional. The structs
 * are filled by position, so each brace list must keep the header's member order.
 */
#include "API/Product.h"

#include "API/RecordHashing.h"

namespace corvane {

Product::Profile Product::Profile::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Six texts and then two lists of texts: a swap within either run would compile and put a
    // value under the wrong field.
    return { r.optional<QString>(u"name"), r.optional<QString>(u"one_liner"), r.optional<QString>(u"audience"),
        r.optional<QString>(u"pain"), r.optional<QString>(u"price"), r.optional<QString>(u"category"),
        r.optional<QList<QString>>(u"keywords"), r.optional<QList<QString>>(u"competitors") };
}

QJsonValue Product::Profile::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("name"), name)
        .put(QStringLiteral("one_liner"), one_liner)
        .put(QStringLiteral("audience"), audience)
        .put(QStringLiteral("pain"), pain)
        .put(QStringLiteral("price"), price)
        .put(QStringLiteral("category"), category)
        .put(QStringLiteral("keywords"), keywords)
        .put(QStringLiteral("competitors"), competitors);
}

Product Product::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.get<QString>(u"id"), r.optional<QString>(u"name"), r.optional<QString>(u"url"),
        r.optional<QString>(u"domain"), r.optional<QString>(u"site_slug"), r.optional<double>(u"created_at"),
        r.optional<double>(u"updated_at"), r.optional<Profile>(u"profile") };
}

QJsonValue Product::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("name"), name)
        .put(QStringLiteral("url"), url)
        .put(QStringLiteral("domain"), domain)
        .put(QStringLiteral("site_slug"), site_slug)
        .put(QStringLiteral("created_at"), created_at)
        .put(QStringLiteral("updated_at"), updated_at)
        .put(QStringLiteral("profile"), profile);
}

QString Product::displayName() const
{
    // An empty name is passed over like an absent one: name "" with domain "example.org" gives
    // "example.org".
    if (name && !name->isEmpty())
        return *name;
    if (domain && !domain->isEmpty())
        return *domain;
    return id;
}

ProductEnvelope ProductEnvelope::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.get<Product>(u"product"), r.optional<bool>(u"existing") };
}

QJsonValue ProductEnvelope::toJson() const
{
    return JsonWriter().put(QStringLiteral("product"), product).put(QStringLiteral("existing"), existing);
}

size_t qHash(const Product::Profile& value, size_t seed)
{
    return record_hash::fields(seed, value.name, value.one_liner, value.audience, value.pain, value.price,
        value.category, value.keywords, value.competitors);
}

size_t qHash(const Product& value, size_t seed)
{
    // The two times go through the double overload of field, which turns -0.0 into 0.0, so
    // products that compare equal hash equally.
    return record_hash::fields(seed, value.id, value.name, value.url, value.domain, value.site_slug, value.created_at,
        value.updated_at, value.profile);
}

} // namespace corvane
