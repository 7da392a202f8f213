#pragma once

#include <QDBusAbstractInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>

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

Q_SIGNALS:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

} // namespace corvane
