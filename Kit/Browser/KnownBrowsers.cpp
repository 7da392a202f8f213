/*
 * Holds the fixed table of known browsers and finds a row by its full name. The table is built
 * once, on first use, and is constant from then on, so the pointers named() returns stay valid
 * while the program runs.
 */
#include "Browser/KnownBrowsers.h"

namespace corvane {

const QList<KnownBrowser>& KnownBrowser::all()
{
    // The values are positional and follow the order of the struct's fields, so a new field has to
    // be added to the rows in the same place. The ranks 0, 1 and 2 put Chrome before Edge before
    // Chromium.
    static const QList<KnownBrowser> rows{
        { QStringLiteral("Brave Browser"), QStringLiteral("Brave"), QStringLiteral("brave-browser"),
            { QStringLiteral("brave-browser"), QStringLiteral("brave-browser-stable"), QStringLiteral("brave") },
            QStringLiteral("BraveSoftware/Brave-Browser"), { QStringLiteral("brave") }, std::nullopt, true },
        { QStringLiteral("Google Chrome"), QStringLiteral("Chrome"), QStringLiteral("google-chrome"),
            { QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable") },
            QStringLiteral("google-chrome"), { QStringLiteral("chrome") }, 0, false },
        // An everyday browser a choice may name, with no build for this system.
        { QStringLiteral("Arc"), QStringLiteral("Arc"), {}, {}, {}, {}, std::nullopt, false },
        { QStringLiteral("Microsoft Edge"), QStringLiteral("Edge"), QStringLiteral("microsoft-edge"),
            { QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable") },
            QStringLiteral("microsoft-edge"), { QStringLiteral("msedge") }, 1, false },
        { QStringLiteral("Chromium"), QStringLiteral("Chromium"), QStringLiteral("chromium"),
            { QStringLiteral("chromium"), QStringLiteral("chromium-browser") }, QStringLiteral("chromium"),
            { QStringLiteral("chromium"), QStringLiteral("chromium-browser") }, 2, false },
    };
    return rows;
}

const KnownBrowser* KnownBrowser::named(const QString& name)
{
    for (const KnownBrowser& row : all()) {
        // The match is exact, including case: "Brave Browser" finds a row, while the short name
        // "Brave" gives null.
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

} // namespace corvane
