#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QPair>

namespace corvane::test {

// The desktop's settings portal (org.freedesktop.portal.Settings) with the values a test gives
// it. Read answers a value inside one variant, or inside two as most portals do, and says
// "not found" for anything else; SettingChanged is sent by `change`.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    static const QString service;
    static const QString path;

    QMap<QPair<QString, QString>, QVariant> values;
    bool wrapTwice = false;
    // Holds the answer to the next Read until answerHeldRead().
    bool holdRead = false;
    int reads = 0;

    // Puts the portal on `bus` under its object path and well-known name; false when either is
    // taken. `withdraw` takes both back off.
    bool publish(const QDBusConnection& bus);
    void withdraw();

    void answerHeldRead();
    void change(const QString& ns, const QString& key, const QVariant& value);

public Q_SLOTS:
    QDBusVariant Read(const QString& ns, const QString& key);

Q_SIGNALS:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    QVariant answer(const QVariant& value) const;

    QString m_bus; // the connection it is published on
    QDBusMessage m_held;
    QVariant m_heldValue;
    QString m_heldConnection;
};

} // namespace corvane::test
