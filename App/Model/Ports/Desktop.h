#pragma once

#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvane {

// What the model asks of the desktop around it. The shell provides the parts that need its
// windows (bringing them forward, the launcher badge, the look); tests record every call.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Whether `openUrl` opens this address: a valid http or https address with a host. What
    // offers to open an address asks this first, so it never offers what would do nothing.
    static bool opens(const QUrl& url);
    // Opens `url` in the default browser of `desktop` when it `opens` it; nothing without a desktop.
    static void open(Desktop* desktop, const QUrl& url)
    {
        if (desktop && opens(url))
            desktop->openUrl(url);
    }

    // Opens a web page in the user's default browser. Only addresses that `opens` accepts are
    // opened.
    virtual void openUrl(const QUrl& url) = 0;
    // Opens a web page as `openUrl` does, and answers whether a browser took it: false when
    // nothing could open the address, or the program that opens it gave up in its first seconds.
    virtual QCoro::Task<bool> openUrlChecked(const QUrl& url);
    // Brings the application's windows in front of other applications' and gives them focus.
    virtual void bringToFront() = 0;
    // The number of replies waiting for review on the launcher icon; 0 removes it.
    virtual void setBadge(int count) = 0;
    // The look of every window; `system` follows the desktop's own choice, also when it changes.
    virtual void setAppearance(Appearance appearance) = 0;
    // Starts a program that outlives this process; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the application as a quit from its menu does.
    virtual void quit() = 0;
};

} // namespace corvane
