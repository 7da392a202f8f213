/*
 * Converts the settings to and from one JSON object. Decoding starts from the defaults and lays
 * each readable member over them, so a damaged member costs only itself. Some fields depend on
 * others: the Reddit pace is checked after the limits are read, and browserChosen falls back on
 * onboarded. Encoding uses the same member names, so a renamed key has to change on both sides or
 * the stored value is lost. The key "withdrawalsOwed" is only read; what it held is written back
 * under "decisionsOwed".
 */
#include "Model/Prefs.h"

#include "Core/AutoPostSetting.h"

#include <QJsonObject>

namespace corvane {

namespace {

// One member on its own: missing, null or unreadable gives nothing.
template <class T> std::optional<T> member(const QJsonObject& object, const char* key)
{
    // QJsonObject gives Undefined for an absent key and Null for a written null, hence both tests
    // below.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Only Error counts as unreadable; an exception of another type still leaves decode().
    try {
        return decodeJson<T>(value, QString::fromLatin1(key));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The field is touched only when a value was decoded, so it must already hold its default.
template <class T> void read(const QJsonObject& object, const char* key, T& field)
{
    if (std::optional<T> value = member<T>(object, key))
        field = std::move(*value);
}

// For enums stored as strings: a string that parse does not know leaves the field as it was, just
// like a missing one.
template <class E>
void readRaw(const QJsonObject& object, const char* key, E& field, std::optional<E> (*parse)(QStringView))
{
    if (const std::optional<QString> text = member<QString>(object, key))
        if (const std::optional<E> value = parse(*text))
            field = *value;
}

// An old build stored this Reddit pace as its own; it is not a choice the user made.
void replaceOldRedditDefault(Limits& limits)
{
    // All three values must match: a stored 5 and 240 with no third value is replaced, while 5 and
    // 300 stays as the user's own.
    const auto stored = limits.sites.constFind(Site::reddit);
    if (stored == limits.sites.constEnd() || *stored != SiteLimit{ 5, 240, std::nullopt })
        return;
    const auto builtIn = Limits::defaults().sites.constFind(Site::reddit);
    if (builtIn == Limits::defaults().sites.constEnd())
        limits.sites.remove(Site::reddit);
    else
        limits.sites.insert(Site::reddit, *builtIn);
}

// One decision at a time: one that cannot be read leaves the others standing. An older build
// kept only the id of a lead whose approval was taken back.
QList<OwedDecision> owedDecisions(const QJsonObject& object)
{
    QList<OwedDecision> owed;
    // toArray() gives an empty array for a missing key or another type, so neither loop needs a
    // check of its own.
    for (const QJsonValue& id : object.value(QLatin1String("withdrawalsOwed")).toArray())
        if (id.isString())
            owed.append(OwedDecision{ id.toString(), LeadStatus::drafted, std::nullopt });
    for (const QJsonValue& element : object.value(QLatin1String("decisionsOwed")).toArray()) {
        try {
            const OwedDecision decision = OwedDecision::fromJson(element);
            // A later entry for the same lead replaces the earlier one: "a" in withdrawalsOwed and
            // a skipped decision for "a" in decisionsOwed leave just the skipped one. Parsing
            // comes first, so an entry that throws removes nothing.
            owed.removeIf([&decision](const OwedDecision& known) { return known.leadID == decision.leadID; });
            owed.append(decision);
        } catch (const Error&) {
            // Left out; the rest still count.
        }
    }
    return owed;
}

} // namespace

Prefs Prefs::defaults(bool hasProfile)
{
    Prefs prefs;
    prefs.mcpPort = hasProfile ? mcpPortWithProfile : mcpPortDefault;
    return prefs;
}

Prefs Prefs::decode(const QJsonValue& json, bool hasProfile)
{
    Prefs prefs = defaults(hasProfile);
    if (!json.isObject())
        return prefs;
    const QJsonObject object = json.toObject();
    read(object, "onboarded", prefs.onboarded);
    read(object, "driverMode", prefs.driverMode);
    read(object, "browser", prefs.browser);
    read(object, "testMode", prefs.testMode);
    read(object, "limits", prefs.limits);
    // Has to follow the read of "limits", since it corrects the value just loaded.
    replaceOldRedditDefault(prefs.limits);
    read(object, "enabledSites", prefs.enabledSites);
    read(object, "mcpEnabled", prefs.mcpEnabled);
    // A stored port wins over the one that defaults() picked from hasProfile.
    read(object, "mcpPort", prefs.mcpPort);
    read(object, "signedIn", prefs.signedIn);
    // Assigned directly because the field is itself optional: empty means no time is known.
    prefs.signedInCheckedAt = member<QDateTime>(object, "signedInCheckedAt");
    read(object, "shareUsage", prefs.shareUsage);
    // Needs onboarded to be read already: a file with onboarded true and no browserChosen counts
    // the browser as chosen.
    prefs.browserChosen = member<bool>(object, "browserChosen").value_or(prefs.onboarded);
    read(object, "reviewSynced", prefs.reviewSynced);
    prefs.decisionsOwed = owedDecisions(object);
    readRaw<Appearance>(object, "appearance", prefs.appearance, &appearanceFromRawValue);
    // Passed as optionals so that resolve() can tell a missing member from a stored false; its
    // three results are taken together.
    const AutoPostSetting::Resolved autoPost = AutoPostSetting::resolve(member<bool>(object, "autoPost"),
        member<bool>(object, "autoPostChosen"), member<bool>(object, "autoPostOffNote"));
    prefs.autoPost = autoPost.on;
    prefs.autoPostChosen = autoPost.chosen;
    prefs.autoPostOffNote = autoPost.showOffNote;
    readRaw<Brain>(object, "brain", prefs.brain, &brainFromRawValue);
    read(object, "useClaude", prefs.useClaude);
    read(object, "useLocalBrain", prefs.useLocalBrain);
    read(object, "openAtLogin", prefs.openAtLogin);
    return prefs;
}

QJsonValue Prefs::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("onboarded"), onboarded);
    object.insert(QStringLiteral("driverMode"), encodeJson(driverMode));
    object.insert(QStringLiteral("browser"), browser.toJson());
    object.insert(QStringLiteral("testMode"), testMode);
    object.insert(QStringLiteral("limits"), limits.toJson());
    object.insert(QStringLiteral("enabledSites"), encodeJson(enabledSites));
    object.insert(QStringLiteral("mcpEnabled"), mcpEnabled);
    object.insert(QStringLiteral("mcpPort"), static_cast<qint64>(mcpPort));
    object.insert(QStringLiteral("signedIn"), encodeJson(signedIn));
    // Left out when unset; decode() reads the absence back as empty.
    if (signedInCheckedAt)
        object.insert(QStringLiteral("signedInCheckedAt"), encodeJson(*signedInCheckedAt));
    object.insert(QStringLiteral("shareUsage"), shareUsage);
    object.insert(QStringLiteral("browserChosen"), browserChosen);
    object.insert(QStringLiteral("reviewSynced"), encodeJson(reviewSynced));
    // Written only while one is owed, so the file is the same as ever for everyone else.
    if (!decisionsOwed.isEmpty())
        object.insert(QStringLiteral("decisionsOwed"), encodeJson(decisionsOwed));
    // The string must be one that appearanceFromRawValue accepts, or the next load falls back to
    // the default; the same goes for brain and its parser.
    object.insert(QStringLiteral("appearance"), rawValue(appearance));
    object.insert(QStringLiteral("autoPost"), autoPost);
    object.insert(QStringLiteral("autoPostChosen"), autoPostChosen);
    object.insert(QStringLiteral("autoPostOffNote"), autoPostOffNote);
    object.insert(QStringLiteral("brain"), rawValue(brain));
    object.insert(QStringLiteral("useClaude"), useClaude);
    object.insert(QStringLiteral("useLocalBrain"), useLocalBrain);
    object.insert(QStringLiteral("openAtLogin"), openAtLogin);
    return object;
}

} // namespace corvane
