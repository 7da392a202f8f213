#pragma once

#include <QDBusAbstractInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <functional>

namespace corvane {

// The desktop's settings portal, with its change signal as a Qt signal so it can be connected
// like any other.
class PortalSettings : public QDBusAbstractInterface {
    Q_OBJECT
public:
    PortalSettings(const QDBusConnection& bus, QObject* parent);

    // Read is in every portal version. Most portals answer it with the value inside one variant
    // more than the reply's type says, some do not: `unwrap` takes off as many layers as there are.
    QDBusPendingCall read(const QString& ns, const QString& key);
    static QVariant unwrap(QVariant value);

    // Follows one setting on a portal made for `owner`: `apply` gets the value, unwrapped, when
    // it is first read and on every change (a change heard before the read's answer wins over
    // it); `ready` runs once the read has answered, with a value or with an error (no portal, or
    // one that does not know the key).
    static void follow(const QDBusConnection& bus, const QString& ns, const QString& key, QObject* owner,
        std::function<void(const QVariant&)> apply, std::function<void()> ready);

Q_SIGNALS:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

} // namespace corvane
