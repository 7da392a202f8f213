#pragma once

#include "Model/Ports/Notifier.h"

#include <QDBusConnection>
#include <QString>

namespace corvane {

// Desktop notifications through the session's notification server
// (org.freedesktop.Notifications). Each call asks for one new notification and returns at once;
// nothing is remembered, merged or limited here, and a desktop without a notification server, or
// one that refuses, simply shows nothing.
class SystemNotice : public Notifier {
public:
    // `bus`: the session bus the notification server is on.
    explicit SystemNotice(QDBusConnection bus, QString appName = QStringLiteral("Corvane"));

    void post(const QString& title, const QString& body) override;

private:
    QDBusConnection m_bus;
    QString m_appName;
};

} // namespace corvane
