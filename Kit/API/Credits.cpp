/*
 * Maps the two credit fields to and from JSON, filling them by position in the order the struct
 * declares.
 */
#include "API/Credits.h"

namespace corvane {

Credits Credits::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<bool>(u"enabled"), r.optional<double>(u"balance") };
}

QJsonValue Credits::toJson() const
{
    return JsonWriter().put(QStringLiteral("enabled"), enabled).put(QStringLiteral("balance"), balance);
}

} // namespace corvane
