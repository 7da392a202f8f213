/*
 * Answers which Chromium-family browsers this computer has, how to start them and whether their
 * remote debugging looks switched on. Everything rests on one fixed table, whose order decides
 * which browser comes first in the lists and searches. The answers come from the file system at
 * each call and are not cached, so a browser installed while the application runs is found by the
 * next call.
 */
#include "Posting/BrowserApp.h"

#include "Platform/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvane {

namespace {

const QString marker = QStringLiteral("DevToolsActivePort");

} // namespace

const QList<BrowserApp>& BrowserApp::all()
{
    // Built at the first call and kept for the rest of the run, so the returned reference stays
    // valid; the lookups below hand out copies of its rows.
    static const QList<BrowserApp> rows{
        { QStringLiteral("Brave Browser"), QStringLiteral("brave-browser"),
            { QStringLiteral("brave-browser"), QStringLiteral("brave-browser-stable"), QStringLiteral("brave") },
            QStringLiteral("BraveSoftware/Brave-Browser"), true },
        { QStringLiteral("Google Chrome"), QStringLiteral("google-chrome"),
            { QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable") },
            QStringLiteral("google-chrome"), true },
        { QStringLiteral("Microsoft Edge"), QStringLiteral("microsoft-edge"),
            { QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable") },
            QStringLiteral("microsoft-edge"), true },
        { QStringLiteral("Chromium"), QStringLiteral("chromium"),
            { QStringLiteral("chromium"), QStringLiteral("chromium-browser") }, QStringLiteral("chromium"), true },
    };
    return rows;
}

std::optional<BrowserApp> BrowserApp::named(const QString& name)
{
    for (const BrowserApp& app : all()) {
        if (app.name == name)
            return app;
    }
    return std::nullopt;
}

// The first candidate found on PATH wins, so the order of names within a row is a preference.
std::optional<QString> BrowserApp::executable() const
{
    for (const QString& candidate : executables) {
        const QString path = QStandardPaths::findExecutable(candidate);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

bool BrowserApp::installed() const
{
    const QString entry = QStandardPaths::locate(
        QStandardPaths::ApplicationsLocation, desktopID + QStringLiteral(".desktop"), QStandardPaths::LocateFile);
    // Either sign is enough, so an installed browser may still have no `executable`; callers that
    // start one must check for that themselves.
    return !entry.isEmpty() || executable().has_value();
}

bool BrowserApp::debuggingOn() const
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Only the file's presence counts, its content is not read. For Brave under the default folder
    // that is ~/.config/BraveSoftware/Brave-Browser/DevToolsActivePort.
    return QFileInfo(QDir(config).filePath(userDataDir + QLatin1Char('/') + marker)).isFile();
}

std::optional<QString> BrowserApp::debugSettingPage() const
{
    if (desktopID == QLatin1String("brave-browser"))
        return QStringLiteral("brave://inspect/#remote-debugging");
    return std::nullopt;
}

void BrowserApp::openDebugSetting(Desktop& desktop) const
{
    const std::optional<QString> page = debugSettingPage();
    if (!page)
        return;
    // Without a program on PATH nothing is started and the caller is not told.
    if (const std::optional<QString> program = executable())
        desktop.startDetached(*program, { *page });
}

QList<BrowserApp> BrowserApp::installedChromium()
{
    QList<BrowserApp> found;
    for (const BrowserApp& app : all()) {
        if (app.full && app.installed())
            found.append(app);
    }
    return found;
}

QList<BrowserApp> BrowserApp::profileEngines()
{
    QList<BrowserApp> engines;
    // These names must match the table's spelling exactly: `named` gives nothing for an unknown
    // one, and the dereference below does not check.
    for (const QString& name :
        { QStringLiteral("Google Chrome"), QStringLiteral("Microsoft Edge"), QStringLiteral("Chromium") })
        engines.append(*named(name));
    return engines;
}

std::optional<BrowserApp> BrowserApp::profileEngine()
{
    for (const BrowserApp& app : profileEngines()) {
        // Asks for a program rather than `installed`, so an engine known only by its desktop entry
        // is passed over for the next.
        if (app.executable())
            return app;
    }
    return std::nullopt;
}

} // namespace corvane
