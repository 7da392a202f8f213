#pragma once

#include "Core/JSONCoding.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace corvane {

// Which browser posts: the application's own separate profile, or one of the user's everyday
// browsers (signed in as the user). Stored in the preferences file as
// {"corvaneProfile": {"name": n}} or {"existing": {"app": a}}.
class BrowserChoice {
public:
    enum class Kind { corvaneProfile, existing };

    static BrowserChoice corvaneProfile(QString name) { return BrowserChoice(Kind::corvaneProfile, std::move(name)); }
    static BrowserChoice existing(QString app) { return BrowserChoice(Kind::existing, std::move(app)); }

    Kind kind() const { return m_kind; }
    // The profile's name or the everyday browser's application name.
    const QString& name() const { return m_value; }
    const QString& app() const { return m_value; }

    // "Corvane profile", or the app followed by " · your profile".
    QString label() const;

    // The everyday browsers that can post, in the order they are offered.
    static const QStringList& chromiumApps();

    static BrowserChoice fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;

    friend bool operator==(const BrowserChoice&, const BrowserChoice&) = default;

private:
    BrowserChoice(Kind kind, QString value)
        : m_kind(kind)
        , m_value(std::move(value))
    {
    }

    Kind m_kind;
    QString m_value;
};

size_t qHash(const BrowserChoice& choice, size_t seed = 0);

} // namespace corvane
