/*
 * Converts places, and the sources answer that lists them, between JSON and structs, and gives a
 * place its title and its hash. Reading and writing use the same keys, so the two sides must
 * change together.
 */
#include "API/Place.h"

#include "API/RecordHashing.h"

namespace corvane {

Place Place::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    Place place(r.get<QString>(u"id"), r.optional<QString>(u"name"));
    place.label = r.optional<QString>(u"label");
    // "new" is a C++ keyword, so the member carries an underscore that the JSON key doesn't have;
    // auto_ below follows the same rule.
    place.new_ = r.optional<bool>(u"new");
    return place;
}

QJsonValue Place::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("name"), name)
        .put(QStringLiteral("label"), label)
        .put(QStringLiteral("new"), new_);
}

QString Place::title() const
{
    // Tests for presence, not content: a name that is present but empty is returned as it is. With
    // no name and the label "Forum" the title is "Forum"; with neither it is the id.
    if (name)
        return *name;
    if (label)
        return *label;
    return id;
}

Place::Place(QString id, std::optional<QString> name)
    : id(std::move(id))
    , name(std::move(name))
{
}

SourcesInfo::Auto SourcesInfo::Auto::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QList<QString>>(u"pick"), r.optional<QString>(u"reason") };
}

QJsonValue SourcesInfo::Auto::toJson() const
{
    return JsonWriter().put(QStringLiteral("pick"), pick).put(QStringLiteral("reason"), reason);
}

SourcesInfo::SourcesInfo(
    QList<Place> available, std::optional<Auto> autoChoice, std::optional<double> cost, std::optional<Credits> credits)
    : available(std::move(available))
    , auto_(std::move(autoChoice))
    , cost(cost)
    , credits(credits)
{
}

SourcesInfo SourcesInfo::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    SourcesInfo info;
    // Filled member by member because the constructor has no parameter for max_choices.
    info.available = r.get<QList<Place>>(u"available");
    info.auto_ = r.optional<Auto>(u"auto");
    info.max_choices = r.optional<QList<qint64>>(u"max_choices");
    info.cost = r.optional<double>(u"cost");
    info.credits = r.optional<Credits>(u"credits");
    return info;
}

QJsonValue SourcesInfo::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("available"), available)
        .put(QStringLiteral("auto"), auto_)
        .put(QStringLiteral("max_choices"), max_choices)
        .put(QStringLiteral("cost"), cost)
        .put(QStringLiteral("credits"), credits);
}

size_t qHash(const Place& value, size_t seed)
{
    // Equal places must give equal hashes, so a field belongs here only if equality compares it
    // too.
    return record_hash::fields(seed, value.id, value.name, value.label, value.new_);
}

} // namespace corvane
