/*
 * Converts a product's voice, and the answer that wraps it, between JSON and structs. The key
 * voice occurs at both levels: in {"voice": {"voice": "we"}} the outer one holds the record read
 * by Voice::fromJson and the inner one its text.
 */
#include "API/Voice.h"

namespace corvane {

Voice Voice::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Filled by position in the header's order; the four lists share a type, so dos and donts
    // could be swapped without a compile error.
    return { r.optional<QString>(u"voice"), r.optional<QString>(u"tone"), r.optional<QList<QString>>(u"dos"),
        r.optional<QList<QString>>(u"donts"), r.optional<QList<QString>>(u"phrases"),
        r.optional<QList<QString>>(u"examples"), r.optional<QString>(u"story"), r.optional<QString>(u"who"),
        r.optional<QString>(u"learned_from"), r.optional<QString>(u"x_handle") };
}

QJsonValue Voice::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("voice"), voice)
        .put(QStringLiteral("tone"), tone)
        .put(QStringLiteral("dos"), dos)
        .put(QStringLiteral("donts"), donts)
        .put(QStringLiteral("phrases"), phrases)
        .put(QStringLiteral("examples"), examples)
        .put(QStringLiteral("story"), story)
        .put(QStringLiteral("who"), who)
        .put(QStringLiteral("learned_from"), learned_from)
        .put(QStringLiteral("x_handle"), x_handle);
}

VoiceEnvelope VoiceEnvelope::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<Voice>(u"voice") };
}

QJsonValue VoiceEnvelope::toJson() const
{
    return JsonWriter().put(QStringLiteral("voice"), voice);
}

} // namespace corvane
