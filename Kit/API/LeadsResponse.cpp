/*
 * Turns the lead answers from JSON into structs and back. Each fromJson reads its keys through a
 * JsonReader and the matching toJson writes the same keys, so a key renamed on one side must be
 * renamed on the other.
 */
#include "API/LeadsResponse.h"

namespace corvane {

LeadsResponse::LastRun LeadsResponse::LastRun::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // The values fill the members by position, so this order must match the struct's. Swapping
    // found and read would still compile, as both are optional qint64, and would exchange the two
    // counts.
    return { r.optional<QString>(u"id"), r.optional<double>(u"at"), r.optional<qint64>(u"found"),
        r.optional<qint64>(u"read") };
}

QJsonValue LeadsResponse::LastRun::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("at"), at)
        .put(QStringLiteral("found"), found)
        .put(QStringLiteral("read"), read);
}

LeadsResponse::Tracking LeadsResponse::Tracking::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<bool>(u"tag"), r.optional<QString>(u"reddit_username") };
}

QJsonValue LeadsResponse::Tracking::toJson() const
{
    return JsonWriter().put(QStringLiteral("tag"), tag).put(QStringLiteral("reddit_username"), reddit_username);
}

LeadsResponse LeadsResponse::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // The struct holds leads as a plain list, hence get here and optional for the rest.
    return { r.get<QList<Lead>>(u"leads"), r.optional<LastRun>(u"last_run"), r.optional<Credits>(u"credits"),
        r.optional<Tracking>(u"tracking") };
}

QJsonValue LeadsResponse::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("leads"), leads)
        .put(QStringLiteral("last_run"), last_run)
        .put(QStringLiteral("credits"), credits)
        .put(QStringLiteral("tracking"), tracking);
}

LeadEnvelope LeadEnvelope::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.get<Lead>(u"lead") };
}

QJsonValue LeadEnvelope::toJson() const
{
    return JsonWriter().put(QStringLiteral("lead"), lead);
}

} // namespace corvane
