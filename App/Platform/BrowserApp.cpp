#include "Platform/BrowserApp.h"

#include "Model/Ports/Desktop.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <memory>

namespace corvane {

namespace {

// The driver's own default.
constexpr int defaultDebuggingPort = 9222;
constexpr std::chrono::milliseconds debuggingProbeTimeout{ 1500 };

} // namespace

const QList<BrowserApp>& BrowserApp::all()
{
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
    return !entry.isEmpty() || executable().has_value();
}

QStringList BrowserApp::driverArguments()
{
    return { QStringLiteral("--remote-debugging-port=") + QString::number(debuggingPort()),
        QStringLiteral("--user-data-dir=") + driverProfileDir() };
}

bool BrowserApp::startForDriver(Desktop& desktop) const
{
    const std::optional<QString> program = executable();
    if (!program)
        return false;
    // The profile holds the user's sign-ins to the sites: theirs alone to read.
    const QString profile = driverProfileDir();
    if (!QDir().mkpath(profile)
        || !QFile::setPermissions(profile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    return desktop.startDetached(*program, driverArguments());
}

int BrowserApp::debuggingPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("CUA_DRIVER_BROWSER_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : defaultDebuggingPort;
}

QString BrowserApp::driverProfileDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/corvane-browser");
}

QCoro::Task<bool> BrowserApp::debuggingReachable()
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/version").arg(debuggingPort())));
    request.setTransferTimeout(int(debuggingProbeTimeout.count()));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError)
        co_return false;
    // A DevTools endpoint names its browser; anything else on the port is not one.
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    co_return answer.isObject() && answer.object().contains(QStringLiteral("Browser"));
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
    for (const QString& name :
        { QStringLiteral("Google Chrome"), QStringLiteral("Microsoft Edge"), QStringLiteral("Chromium") })
        engines.append(*named(name));
    return engines;
}

std::optional<BrowserApp> BrowserApp::profileEngine()
{
    for (const BrowserApp& app : profileEngines()) {
        if (app.executable())
            return app;
    }
    return std::nullopt;
}

} // namespace corvane
