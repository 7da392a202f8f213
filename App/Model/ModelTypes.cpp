/*
 * Turns the model's enums into strings and back, and an owed decision into JSON and back. Except
 * for Brain, the forward functions index a table by the enumerator's position, so a table must
 * keep its enum's order. The reverse functions pass the matching forward function to one shared
 * search, so both directions use the same spelling.
 */
#include "Model/ModelTypes.h"

#include "Core/JSONCoding.h"

namespace corvane {

namespace {

// Compares exactly, case included: "Posting" finds SettingsTab::posting, "posting" finds nothing.
// A value left out of `all` is never found, even when it has a name.
template <class E, size_t N> std::optional<E> fromRaw(QStringView raw, const std::array<E, N>& all, QString (*name)(E))
{
    for (const E value : all)
        if (raw == name(value))
            return value;
    return std::nullopt;
}

} // namespace

QString rawValue(SettingsTab tab)
{
    static const std::array<QString, 5> names{ QStringLiteral("Account"), QStringLiteral("Posting"),
        QStringLiteral("Claude"), QStringLiteral("Appearance"), QStringLiteral("Advanced") };
    return names.at(static_cast<size_t>(tab));
}

// Not a key to parse back: SettingsTab::account gives "General" here but "Account" from rawValue,
// and settingsTabFromRawValue answers none for "General".
QString title(SettingsTab tab)
{
    static const std::array<QString, 5> titles{ QStringLiteral("General"), QStringLiteral("Posting"),
        QStringLiteral("Claude"), QStringLiteral("Appearance"), QStringLiteral("Advanced") };
    return titles.at(static_cast<size_t>(tab));
}

std::optional<SettingsTab> settingsTabFromRawValue(QStringView raw)
{
    return fromRaw<SettingsTab>(raw, allSettingsTabs, &rawValue);
}

QString rawValue(Brain brain)
{
    return brain == Brain::corvaneAI ? QStringLiteral("corvaneAI") : QStringLiteral("claudeCode");
}

std::optional<Brain> brainFromRawValue(QStringView raw)
{
    return fromRaw<Brain>(raw, allBrains, &rawValue);
}

QString rawValue(Appearance appearance)
{
    static const std::array<QString, 3> names{ QStringLiteral("system"), QStringLiteral("light"),
        QStringLiteral("dark") };
    return names.at(static_cast<size_t>(appearance));
}

std::optional<Appearance> appearanceFromRawValue(QStringView raw)
{
    return fromRaw<Appearance>(raw, allAppearances, &rawValue);
}

QString rawValue(ProductSection section)
{
    static const std::array<QString, 8> names{ QStringLiteral("about"), QStringLiteral("places"),
        QStringLiteral("voice"), QStringLiteral("morning"), QStringLiteral("reach"), QStringLiteral("sales"),
        QStringLiteral("found"), QStringLiteral("share") };
    return names.at(static_cast<size_t>(section));
}

OwedDecision OwedDecision::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader r(json, path);
    const std::optional<QString> status = r.optional<QString>(u"status");
    // The braces fill the fields by position, so this order must follow the struct's. An absent
    // status and an unknown one both become nullopt before the fallback applies.
    return { r.get<QString>(u"leadID"),
        (status ? leadStatusFromRawValue(*status) : std::nullopt).value_or(LeadStatus::drafted),
        r.optional<QString>(u"replyDraft") };
}

QJsonValue OwedDecision::toJson() const
{
    return JsonWriter()
        .put(QStringLiteral("leadID"), leadID)
        .put(QStringLiteral("status"), rawValue(status))
        .put(QStringLiteral("replyDraft"), replyDraft);
}

} // namespace corvane
