/*
 * Converts the answer of a search for people, with its leads, per-place outcomes and credits,
 * between JSON and structs, and hashes a per-place outcome.
 */
#include "API/FindResult.h"

#include "API/RecordHashing.h"

namespace corvane {

FindResult::PlaceResult FindResult::PlaceResult::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Only the place's `id` is required. `asked` and `got` are both optional integers side by
    // side, so their order here must follow the struct.
    return { r.get<QString>(u"id"), r.optional<qint64>(u"asked"), r.optional<qint64>(u"got"),
        r.optional<QString>(u"why") };
}

QJsonValue FindResult::PlaceResult::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("asked"), asked)
        .put(QStringLiteral("got"), got)
        .put(QStringLiteral("why"), why);
}

FindResult FindResult::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // A missing `by_place` stays distinct from an empty list, while a missing lead list is an
    // error.
    return { r.get<QList<Lead>>(u"leads"), r.optional<qint64>(u"found"), r.optional<double>(u"charged"),
        r.optional<QList<PlaceResult>>(u"by_place"), r.optional<Credits>(u"credits") };
}

QJsonValue FindResult::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("leads"), leads)
        .put(QStringLiteral("found"), found)
        .put(QStringLiteral("charged"), charged)
        .put(QStringLiteral("by_place"), by_place)
        .put(QStringLiteral("credits"), credits);
}

// Uses all four fields that the defaulted equality compares, so equal outcomes get equal hashes.
size_t qHash(const FindResult::PlaceResult& value, size_t seed)
{
    return record_hash::fields(seed, value.id, value.asked, value.got, value.why);
}

} // namespace corvane
