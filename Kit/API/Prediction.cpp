/*
 * Turns the reply forecast and its nested records from JSON into structs and back, and hashes
 * them. A read starts at Prediction::fromJson and goes down through Removal to its Reasons and
 * through Reaction to its Comments; toJson walks the same tree the other way. Every field is read
 * through optional, so no key is demanded. The key texts in each fromJson and toJson pair must
 * stay equal, or a record does not survive the round trip.
 */
#include "API/Prediction.h"

#include "API/RecordHashing.h"

namespace corvane {

Prediction::Reason Prediction::Reason::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // The braces fill the struct by position, so the values must follow the member order in the
    // header. Both members have one type, and swapping them would still compile.
    return { r.optional<QString>(u"rule"), r.optional<QString>(u"why") };
}

QJsonValue Prediction::Reason::toJson() const
{
    return JsonWriter().put(QStringLiteral("rule"), rule).put(QStringLiteral("why"), why);
}

Prediction::Removal Prediction::Removal::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<double>(u"risk"), r.optional<QString>(u"level"), r.optional<QList<Reason>>(u"reasons") };
}

QJsonValue Prediction::Removal::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("risk"), risk)
        .put(QStringLiteral("level"), level)
        .put(QStringLiteral("reasons"), reasons);
}

Prediction::Comment Prediction::Comment::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QString>(u"persona"), r.optional<QString>(u"text"), r.optional<QString>(u"sentiment") };
}

QJsonValue Prediction::Comment::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("persona"), persona)
        .put(QStringLiteral("text"), text)
        .put(QStringLiteral("sentiment"), sentiment);
}

Prediction::Reaction Prediction::Reaction::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QString>(u"summary"), r.optional<QString>(u"sentiment"),
        r.optional<QList<Comment>>(u"comments"), r.optional<QString>(u"upvote_band") };
}

QJsonValue Prediction::Reaction::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("summary"), summary)
        .put(QStringLiteral("sentiment"), sentiment)
        .put(QStringLiteral("comments"), comments)
        .put(QStringLiteral("upvote_band"), upvote_band);
}

Prediction Prediction::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QString>(u"label"), r.optional<Removal>(u"removal"), r.optional<Reaction>(u"reaction"),
        r.optional<QString>(u"model") };
}

QJsonValue Prediction::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("label"), label)
        .put(QStringLiteral("removal"), removal)
        .put(QStringLiteral("reaction"), reaction)
        .put(QStringLiteral("model"), model);
}

size_t qHash(const Prediction::Reason& value, size_t seed)
{
    return record_hash::fields(seed, value.rule, value.why);
}

size_t qHash(const Prediction::Removal& value, size_t seed)
{
    // The reasons go in with their count and in order, as operator== compares them: the same
    // reasons in another order make a different Removal.
    return record_hash::fields(seed, value.risk, value.level, value.reasons);
}

size_t qHash(const Prediction::Comment& value, size_t seed)
{
    return record_hash::fields(seed, value.persona, value.text, value.sentiment);
}

size_t qHash(const Prediction::Reaction& value, size_t seed)
{
    return record_hash::fields(seed, value.summary, value.sentiment, value.comments, value.upvote_band);
}

size_t qHash(const Prediction& value, size_t seed)
{
    // The nested records are hashed by the overloads above, which record_hash finds by
    // argument-dependent lookup.
    return record_hash::fields(seed, value.label, value.removal, value.reaction, value.model);
}

} // namespace corvane
