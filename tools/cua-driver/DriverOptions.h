#pragma once

#include <QString>

namespace corvane::cua {

// How the driver was started: from its command line and environment.
struct DriverOptions {
    bool headless = false;
    bool allowExistingProfile = false; // may drive the user's own browser on its debugging port
    int userBrowserPort = 9222;
    QString profilesDir; // where named isolated profiles live
    QString everydayProfileDir; // the profile launch_app starts the everyday browser on
    QString hostBundleID;
    static DriverOptions fromEnvironment(bool allowExistingProfile);
};

} // namespace corvane::cua
