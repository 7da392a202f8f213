#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

class Desktop;

// The desktop browsers the application knows: which are installed, which can be the everyday
// posting browser, which can host the application's own profile, and whether a browser's remote
// debugging is on. Asks the system afresh on every call and keeps nothing.
//
// A browser counts as installed when its desktop entry is found in the XDG data folders or one of
// its executables is on PATH. Remote debugging counts as on while the browser's user-data folder
// (under the XDG configuration folder) holds "DevToolsActivePort".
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

    QString id() const { return desktopID; }

    bool installed() const;
    bool debuggingOn() const;
    // The first of its executables found on PATH.
    std::optional<QString> executable() const;
    // Opens the browser's remote-debugging settings page, for the browsers that need the switch
    // turned on by hand (Brave); does nothing for the others.
    void openDebugSetting(Desktop& desktop) const;
    // The remote-debugging settings page, for the browsers that have one to open.
    std::optional<QString> debugSettingPage() const;

    // Brave Browser, Google Chrome, Microsoft Edge and Chromium, in the order they are offered.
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

} // namespace corvane
