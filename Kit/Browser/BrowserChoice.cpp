/*
 * Turns a browser choice into its label, its hash and its stored JSON, and reads that JSON back.
 * Reading and writing take their key names from one table, so fromJson accepts the shape toJson
 * writes. The list of everyday browsers is drawn from KnownBrowser::all().
 */
#include "Browser/BrowserChoice.h"

#include "Browser/KnownBrowsers.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <array>

namespace corvane {

namespace {

struct KindInfo {
    BrowserChoice::Kind kind;
    const char16_t* key; // the case name on disk
    const char16_t* payload; // the payload's label inside the case object
};

// Rows must follow the order of the Kind enum, because info() uses its value as the index:
// existing is 1, the second row. Changing a string here makes choices already saved unreadable.
constexpr std::array<KindInfo, 2> kinds{ {
    { BrowserChoice::Kind::corvaneProfile, u"corvaneProfile", u"name" },
    { BrowserChoice::Kind::existing, u"existing", u"app" },
} };

const KindInfo& info(BrowserChoice::Kind kind)
{
    return kinds[static_cast<size_t>(kind)];
}

} // namespace

QString BrowserChoice::label() const
{
    if (m_kind == Kind::corvaneProfile)
        return QStringLiteral("Corvane profile");
    return m_value + QStringLiteral(" \u00B7 your profile");
}

const QStringList& BrowserChoice::chromiumApps()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList apps = [] {
        QStringList names;
        for (const KnownBrowser& browser : KnownBrowser::all())
            names.append(browser.name);
        return names;
    }();
    return apps;
}

BrowserChoice BrowserChoice::fromJson(const QJsonValue& json, const QString& path)
{
    const JsonReader outer(json, path); // throws unless it is an object
    const QJsonObject object = json.toObject();
    const KindInfo* found = nullptr;
    int count = 0;
    for (const KindInfo& candidate : kinds) {
        if (object.contains(QStringView(candidate.key))) {
            found = &candidate;
            ++count;
        }
    }
    // Neither key and both keys fail alike; unknown keys aren't counted, so one beside "existing"
    // passes.
    if (count != 1)
        throw DecodingError(path, QStringLiteral("Invalid number of keys found, expected one."));
    const JsonReader inner(object.value(QStringView(found->key)), json_detail::keyPath(path, QStringView(found->key)));
    return BrowserChoice(found->kind, inner.get<QString>(QStringView(found->payload)));
}

QJsonValue BrowserChoice::toJson() const
{
    const KindInfo& i = info(m_kind);
    return QJsonObject{ { QString::fromUtf16(i.key), QJsonObject{ { QString::fromUtf16(i.payload), m_value } } } };
}

size_t qHash(const BrowserChoice& choice, size_t seed)
{
    // Mixes the same two fields operator== compares, so equal choices hash alike.
    return qHashMulti(seed, choice.kind() == BrowserChoice::Kind::existing, choice.name());
}

} // namespace corvane
