#include "Platform/BrowserOptions.h"

#include "Browser/KnownBrowsers.h"
#include "Model/Prefs.h"

namespace corvane {

QString BrowserOptions::shortName(const QString& name)
{
    if (const KnownBrowser* known = KnownBrowser::named(name))
        return known->shortName;
    QString shortened = name;
    shortened.remove(QStringLiteral(" Browser"));
    shortened.remove(QStringLiteral("Google "));
    shortened.remove(QStringLiteral("Microsoft "));
    return shortened;
}

bool BrowserOptions::offeredLast(const BrowserApp& app)
{
    const KnownBrowser* known = KnownBrowser::named(app.name);
    return known && known->offeredLast;
}

std::optional<BrowserApp> BrowserOptions::existingApp(const Prefs& prefs)
{
    if (prefs.browser.kind() != BrowserChoice::Kind::existing)
        return std::nullopt;
    return BrowserApp::named(prefs.browser.app());
}

QString BrowserOptions::everydayPick()
{
    const QList<BrowserApp> installed = BrowserApp::installedChromium();
    for (const BrowserApp& app : installed)
        if (!offeredLast(app))
            return app.name;
    if (!installed.isEmpty())
        return installed.first().name;
    return QStringLiteral("Google Chrome");
}

bool BrowserOptions::usable(const Prefs& prefs, bool reachable)
{
    if (prefs.browser.kind() == BrowserChoice::Kind::existing) {
        const std::optional<BrowserApp> app = BrowserApp::named(prefs.browser.app());
        return app && app->installed() && reachable;
    }
    return BrowserApp::profileEngineInstalled();
}

} // namespace corvane
