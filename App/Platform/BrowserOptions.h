#pragma once

#include "Platform/BrowserApp.h"

#include <QString>
#include <optional>

namespace corvane {

struct Prefs;

// What the browser question and the posting settings make of the installed browsers: which
// everyday browser a press of "My everyday browser" stores, and whether the stored choice can post
// right now. Asks the system afresh each time, as BrowserApp does.
struct BrowserOptions {
    // The name without " Browser", "Google " and "Microsoft ": Brave, Chrome, Edge, Chromium.
    static QString shortName(const QString& name);
    // Offered after the others as the everyday browser: Brave, which warns loudest about remote
    // debugging.
    static bool offeredLast(const BrowserApp& app);
    // The known browser the everyday choice names, installed or not; none for the own profile or
    // a name not in the list.
    static std::optional<BrowserApp> existingApp(const Prefs& prefs);
    // The everyday browser to store: the first installed one not offered last, else the first
    // installed one, else Google Chrome.
    static QString everydayPick();
    // Whether the stored choice can post now: an installed everyday browser that the driver
    // reaches on its debugging port (`reachable`, as BrowserApp::debuggingReachable answered), or
    // a browser that can run the own profile.
    static bool usable(const Prefs& prefs, bool reachable);
};

} // namespace corvane
