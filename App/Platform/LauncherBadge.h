#pragma once

#include <QDBusConnection>
#include <QString>

namespace corvane {

// The number on the application's launcher icon (docks and task bars that follow the launcher
// entry convention over the session bus). Launchers that do not follow it show nothing.
class LauncherBadge {
public:
    // `desktopFile`: the application's desktop entry, "corvane.desktop".
    LauncherBadge(QDBusConnection bus, QString desktopFile);

    // Shows `count`; 0 takes the number away.
    void set(int count);
    int count() const { return m_count; }

private:
    QDBusConnection m_bus;
    QString m_desktopFile;
    int m_count = -1;
};

} // namespace corvane
