/*
 * Reads and writes the four account settings by their service keys. None is required, and toJson
 * includes `ready`. The reader fills the struct by position, so its order must match the
 * declaration.
 */
#include "API/AccountSettings.h"

namespace corvane {

AccountSettings AccountSettings::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    return { r.optional<QString>(u"sender_name"), r.optional<QString>(u"mailing_address"), r.optional<bool>(u"ready"),
        r.optional<QString>(u"reddit_username") };
}

QJsonValue AccountSettings::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("sender_name"), sender_name)
        .put(QStringLiteral("mailing_address"), mailing_address)
        .put(QStringLiteral("ready"), ready)
        .put(QStringLiteral("reddit_username"), reddit_username);
}

} // namespace corvane
