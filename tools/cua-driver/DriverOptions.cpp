#include "DriverOptions.h"

#include "Driver/DriverClient.h"

#include <QStandardPaths>

namespace corvane::cua {

DriverOptions DriverOptions::fromEnvironment(bool allowExistingProfile)
{
    DriverOptions options;
    options.headless = qEnvironmentVariable("CUA_DRIVER_HEADLESS") == QStringLiteral("1");
    options.allowExistingProfile = allowExistingProfile;
    bool portOK = false;
    const int port = qEnvironmentVariableIntValue("CUA_DRIVER_BROWSER_PORT", &portOK);
    if (portOK && port > 0 && port < 65536)
        options.userBrowserPort = port;
    options.profilesDir = DriverClient::profilesFolder();
    // The separate profile the user signs in to the sites on, as the README tells them to start it.
    options.everydayProfileDir
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/corvane-browser");
    options.hostBundleID = qEnvironmentVariable("CUA_DRIVER_HOST_BUNDLE_ID");
    return options;
}

} // namespace corvane::cua
