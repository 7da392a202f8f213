/*
 * Converts the team's messages, the wrapper around them and the email confirmation state between
 * JSON and structs. The wrapper hands each list element to FounderMessage::fromJson through the
 * reader.
 */
#include "API/FounderMessage.h"

namespace corvane {

FounderMessage FounderMessage::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // A message must have an `id` and a `body`; the rest may be missing. Several neighbours are
    // optional texts, so a wrong order here would compile and mix up the label with the link.
    return { r.get<QString>(u"id"), r.optional<QString>(u"from_name"), r.get<QString>(u"body"),
        r.optional<QString>(u"link_label"), r.optional<QString>(u"link_url"), r.optional<double>(u"created_at"),
        r.optional<QString>(u"reply"), r.optional<double>(u"replied_at") };
}

QJsonValue FounderMessage::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("from_name"), from_name)
        .put(QStringLiteral("body"), body)
        .put(QStringLiteral("link_label"), link_label)
        .put(QStringLiteral("link_url"), link_url)
        .put(QStringLiteral("created_at"), created_at)
        .put(QStringLiteral("reply"), reply)
        .put(QStringLiteral("replied_at"), replied_at);
}

FounderMessages FounderMessages::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // The list is optional, so an answer without the key still decodes and the caller decides what
    // its absence means.
    return { r.optional<QList<FounderMessage>>(u"messages") };
}

QJsonValue FounderMessages::toJson() const
{
    return JsonWriter().put(QStringLiteral("messages"), messages);
}

EmailCheck EmailCheck::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // `verified` stays optional instead of defaulting to false, because a missing value must not
    // read as unconfirmed.
    return { r.optional<bool>(u"verified"), r.optional<QString>(u"email"), r.optional<double>(u"credits_waiting") };
}

QJsonValue EmailCheck::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("verified"), verified)
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("credits_waiting"), credits_waiting);
}

} // namespace corvane
