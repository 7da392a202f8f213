#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace corvane::test {

// The desktop's notification server (org.freedesktop.Notifications) on a connection of its own to
// the session bus, for as long as it lives: records every Notify call and answers with a new id.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        uint replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    NotificationServer();
    ~NotificationServer() override;

    // False when the bus was out of reach, or the name or the object taken.
    bool registered() const { return m_registered; }
    // What each notification said: (summary, body), in the order they came.
    QList<QPair<QString, QString>> said() const;

    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
        const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities() { return { QStringLiteral("body") }; }

private:
    bool m_registered = false;
};

} // namespace corvane::test
