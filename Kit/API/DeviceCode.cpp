/*
 * Converts the two records of a device sign-in, its start and its final key, between JSON and
 * structs.
 */
#include "API/DeviceCode.h"

namespace corvane {

DeviceStart DeviceStart::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // The four required texts share one type and are matched by position only. Exchanging the
    // first two would compile, yet put the polling code where the code shown to the user belongs.
    // The two numbers may be missing, so callers need their own fallback.
    return { r.get<QString>(u"device_code"), r.get<QString>(u"user_code"), r.get<QString>(u"verification_uri"),
        r.get<QString>(u"verification_uri_complete"), r.optional<qint64>(u"interval"),
        r.optional<qint64>(u"expires_in") };
}

QJsonValue DeviceStart::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("device_code"), device_code)
        .put(QStringLiteral("user_code"), user_code)
        .put(QStringLiteral("verification_uri"), verification_uri)
        .put(QStringLiteral("verification_uri_complete"), verification_uri_complete)
        .put(QStringLiteral("interval"), interval)
        .put(QStringLiteral("expires_in"), expires_in);
}

DeviceToken DeviceToken::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Without a key the sign-in has no result, so only `api_key` is required.
    return { r.get<QString>(u"api_key"), r.optional<QString>(u"email") };
}

QJsonValue DeviceToken::toJson() const
{
    return JsonWriter().put(QStringLiteral("api_key"), api_key).put(QStringLiteral("email"), email);
}

} // namespace corvane
