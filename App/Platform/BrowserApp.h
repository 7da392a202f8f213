#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

class Desktop;
struct BrowserOnPort;

// The desktop browsers the application knows: which are installed, which can be the everyday
// posting browser, which can host the application's own profile, and whether a browser's remote
// debugging is on. Asks the system afresh on every call and keeps nothing.
//
// A browser counts as installed when its desktop entry is found in the XDG data folders or one of
// its executables is on PATH.
//
// On Linux the browser driver reaches an everyday browser only over its DevTools port on
// 127.0.0.1, and current browsers open that port only on a profile other than the default one.
// So an everyday browser can post only while it runs with remote debugging on such a profile: the
// one the driver itself starts it on, "corvane-browser" in the XDG configuration folder. Whether
// it does is asked of the port, the same port the driver attaches to.
struct BrowserApp {
    // The name the user knows it by, also stored in the everyday-browser choice.
    QString name;
    // The desktop entry's id, without ".desktop".
    QString desktopID;
    // Its executables, the usual one first.
    QStringList executables;
    // Its user-data folder, relative to the XDG configuration folder.
    QString userDataDir;
    // A full Chromium-family browser that can be the everyday posting browser.
    bool full = true;
    // The file names its running program has (the binary its launcher starts).
    QStringList programNames;

    QString id() const { return desktopID; }

    bool installed() const;
    // The first of its executables found on PATH.
    std::optional<QString> executable() const;
    // Starts it the way the driver reaches it: remote debugging on the debugging port, on the
    // separate profile.
    // Says why it could not (none when it started).
    std::optional<QString> startForDriver(Desktop& desktop) const;
    // Those arguments.
    static QStringList driverArguments();

    // The port the driver attaches to the everyday browser on: $CUA_DRIVER_BROWSER_PORT, else 9222.
    static int debuggingPort();
    // The separate profile the everyday browser runs on for the driver.
    static QString driverProfileDir();
    // What answers on the debugging port now, as the driver would find it; gives up after a
    // second and a half.
    static QCoro::Task<BrowserOnPort> onDebuggingPort();
    // Whether this browser is the one answering on the debugging port now.
    QCoro::Task<bool> answersOnDebuggingPort() const;
    // The known browser whose running program is `program` (a path), if any.
    static std::optional<BrowserApp> runningAs(const QString& program);

    // The known browsers that have a build for this system (Brave Browser, Google Chrome, Microsoft
    // Edge and Chromium), in the order they are offered.
    static const QList<BrowserApp>& all();
    static std::optional<BrowserApp> named(const QString& name);
    // The installed rows of `all` that are full, in table order.
    static QList<BrowserApp> installedChromium();
    // The browsers that can run the application's own profile, in order of preference: Google
    // Chrome, Microsoft Edge, then Chromium (the one the distribution packages).
    static QList<BrowserApp> profileEngines();
    // The first browser of `profileEngines` whose executable is on PATH, if any: the driver and
    // the sign-in opener start the profile's browser by its executable.
    static std::optional<BrowserApp> profileEngine();
    static bool profileEngineInstalled() { return profileEngine().has_value(); }

    friend bool operator==(const BrowserApp&, const BrowserApp&) = default;
};

// What answers on the everyday browser's debugging port.
struct BrowserOnPort {
    // Something answers there as DevTools does.
    bool answers = false;
    // The known browser that does, told by the program listening on the port: every
    // Chromium-family browser names itself "Chrome" in its DevTools answer. None when it is not one
    // of the known browsers or its program cannot be read.
    std::optional<BrowserApp> browser;
    // The process that listens there, when it can be told.
    std::optional<qint64> pid;

    bool isBrowser(const BrowserApp& app) const { return browser && browser->name == app.name; }
};

} // namespace corvane
