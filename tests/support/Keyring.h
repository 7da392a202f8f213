#pragma once

// Locking and unlocking the test's own gnome-keyring (see tests/Core/with-keyring.sh), to show
// what the application does when the Secret Service refuses a change. Link Qt6::DBus to use it.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QVariant>

namespace corvane::test {

inline QDBusMessage callSecretService(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"), interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

inline QDBusObjectPath defaultCollection()
{
    const QDBusMessage answer = callSecretService(
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"), { QStringLiteral("default") });
    return answer.arguments().value(0).value<QDBusObjectPath>();
}

// Locks the keyring: with no screen to ask for its password on, every write then fails, the way a
// keyring the user locked does.
inline bool lockKeyring()
{
    const QDBusMessage answer = callSecretService(QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"), { QVariant::fromValue(QList<QDBusObjectPath>{ defaultCollection() }) });
    return answer.type() == QDBusMessage::ReplyMessage;
}

// Unlocks it again with the password with-keyring.sh gave it, through the keyring daemon's own
// interface for that (the standard one would need a prompt).
inline bool unlockKeyring()
{
    const QDBusMessage session = callSecretService(QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("OpenSession"), { QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())) });
    if (session.type() != QDBusMessage::ReplyMessage)
        return false;
    QDBusArgument secret;
    secret.beginStructure();
    secret << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << QByteArray("corvane-test")
           << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage answer
        = callSecretService(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("UnlockWithMasterPassword"),
            { QVariant::fromValue(defaultCollection()), QVariant::fromValue(secret) });
    return answer.type() == QDBusMessage::ReplyMessage;
}

} // namespace corvane::test
