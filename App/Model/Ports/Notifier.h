#pragma once

#include <QString>

namespace corvane {

// A desktop notification (org.freedesktop.Notifications). Posting orchestration and the shell
// post them; the shell provides the implementation.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows the notification at once; nothing when the desktop refuses notifications.
    virtual void post(const QString& title, const QString& body) = 0;
};

} // namespace corvane
