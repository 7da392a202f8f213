/*
 * Converts the run state and its in-flight reply to and from JSON. The state nests the reply under
 * "inFlight", and the journal's salvage also reads that part alone through the same function. Both
 * directions spell the keys out, so a renamed key must change in each, and in the salvage code
 * too.
 */
#include "Sender/RunState.h"

namespace corvane {

RunState::InFlight RunState::InFlight::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    // These values fill the struct by position and must follow its field order: swapping two
    // strings, such as threadURL and title, would still compile.
    return { r.get<QString>(u"leadID"), r.get<Site>(u"site"), r.get<QString>(u"threadURL"), r.get<QString>(u"title"),
        r.get<QString>(u"text"), r.get<QDateTime>(u"at") };
}

QJsonValue RunState::InFlight::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("at"), at)
        .put(QStringLiteral("leadID"), leadID)
        .put(QStringLiteral("site"), site)
        .put(QStringLiteral("text"), text)
        .put(QStringLiteral("threadURL"), threadURL)
        .put(QStringLiteral("title"), title);
}

RunState RunState::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    RunState state;
    state.active = r.get<bool>(u"active");
    state.by = r.get<QString>(u"by");
    state.startedAt = r.get<QDateTime>(u"startedAt");
    state.leadIDs = r.get<QList<QString>>(u"leadIDs");
    state.done = r.get<QList<QString>>(u"done");
    // An idle state has neither this nor damagedCopy, so both are read as optional.
    state.inFlight = r.optional<InFlight>(u"inFlight");
    state.damagedCopy = r.optional<QString>(u"damagedCopy");
    return state;
}

QJsonValue RunState::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("active"), active)
        .put(QStringLiteral("by"), by)
        .put(QStringLiteral("damagedCopy"), damagedCopy)
        .put(QStringLiteral("done"), done)
        .put(QStringLiteral("inFlight"), inFlight)
        .put(QStringLiteral("leadIDs"), leadIDs)
        .put(QStringLiteral("startedAt"), startedAt);
}

} // namespace corvane
