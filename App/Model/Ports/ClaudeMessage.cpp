/*
 * Writes a board note as a JSON object and reads it back under the same keys.
 */
#include "Model/Ports/ClaudeMessage.h"

namespace corvane {

ClaudeMessage ClaudeMessage::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // Filled by position: id, from and text are all strings, so swapping them would still compile.
    return { r.get<QString>(u"id"), r.get<QString>(u"from"), r.get<QString>(u"text"), r.get<QDateTime>(u"at"),
        r.get<bool>(u"readByClaude") };
}

QJsonValue ClaudeMessage::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("from"), from)
        .put(QStringLiteral("text"), text)
        .put(QStringLiteral("at"), at)
        .put(QStringLiteral("readByClaude"), readByClaude);
}

} // namespace corvane
