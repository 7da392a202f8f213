#include "Platform/BrowserApp.h"

#include "Browser/KnownBrowsers.h"
#include "Core/DeletedLater.h"
#include "Model/Ports/Desktop.h"
#include "Platform/PlatformTexts.h"
#include "Platform/PortListener.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <unistd.h>

namespace corvane {

namespace {

// The driver's own default.
constexpr int defaultDebuggingPort = 9222;
constexpr std::chrono::milliseconds debuggingProbeTimeout{ 1500 };

} // namespace

const QList<BrowserApp>& BrowserApp::all()
{
    static const QList<BrowserApp> rows = [] {
        QList<BrowserApp> apps;
        for (const KnownBrowser& browser : KnownBrowser::all()) {
            if (browser.onThisSystem())
                apps.append({ browser.name, browser.desktopID, browser.executables, browser.userDataDir, true,
                    browser.programNames });
        }
        return apps;
    }();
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
    // As the driver starts it: a browser refuses to run as root inside its sandbox.
    QStringList arguments{ QStringLiteral("--remote-debugging-port=") + QString::number(debuggingPort()),
        QStringLiteral("--user-data-dir=") + driverProfileDir(), QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check") };
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    return arguments;
}

std::optional<QString> BrowserApp::startForDriver(Desktop& desktop) const
{
    const std::optional<QString> program = executable();
    if (!program)
        return PlatformTexts::browserNotOnPath(name, executables.value(0));
    // The profile holds the user's sign-ins to the sites: theirs alone to read.
    const QString profile = driverProfileDir();
    if (!QDir().mkpath(profile))
        return PlatformTexts::profileFolderNotMade(QDir::toNativeSeparators(profile));
    if (!QFile::setPermissions(profile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return PlatformTexts::profileFolderNotPrivate(QDir::toNativeSeparators(profile));
    if (!desktop.startDetached(*program, driverArguments()))
        return PlatformTexts::browserDidNotStart(name, QDir::toNativeSeparators(*program));
    return std::nullopt;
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

QCoro::Task<BrowserOnPort> BrowserApp::onDebuggingPort()
{
    const DeletedLater<QNetworkAccessManager> network(new QNetworkAccessManager);
    network->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/version").arg(debuggingPort())));
    request.setTransferTimeout(int(debuggingProbeTimeout.count()));
    const DeletedLater<QNetworkReply> reply(network->get(request));
    co_await reply.get();
    BrowserOnPort found;
    if (reply->error() != QNetworkReply::NoError)
        co_return found;
    // A DevTools endpoint names its product; anything else on the port is not one.
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    found.answers = answer.isObject() && answer.object().contains(QStringLiteral("Browser"));
    if (!found.answers)
        co_return found;
    // Which program it is may take a walk through every process's open files: not on this thread.
    const auto port = quint16(debuggingPort());
    const auto [pid, browser]
        = co_await QtConcurrent::run([port]() -> std::pair<std::optional<qint64>, std::optional<BrowserApp>> {
              const std::optional<qint64> pid = PortListener::process(port);
              return { pid, pid ? runningAs(PortListener::program(*pid)) : std::nullopt };
          });
    found.pid = pid;
    found.browser = browser;
    co_return found;
}

QCoro::Task<bool> BrowserApp::answersOnDebuggingPort() const
{
    const BrowserOnPort found = co_await onDebuggingPort();
    co_return found.isBrowser(*this);
}

std::optional<BrowserApp> BrowserApp::runningAs(const QString& program)
{
    const QString file = program.section(QLatin1Char('/'), -1);
    // Chromium packaged on its own (a snap, say) runs a program named like Chrome's, from a folder
    // that names it.
    if (file == u"chrome" && program.contains(QStringLiteral("chromium"), Qt::CaseInsensitive))
        return named(QStringLiteral("Chromium"));
    for (const BrowserApp& app : all()) {
        if (app.programNames.contains(file))
            return app;
    }
    return std::nullopt;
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
    QList<const KnownBrowser*> ranked;
    for (const KnownBrowser& browser : KnownBrowser::all()) {
        if (browser.onThisSystem() && browser.profileEngineRank)
            ranked.append(&browser);
    }
    std::ranges::sort(ranked, {}, [](const KnownBrowser* browser) { return *browser->profileEngineRank; });
    QList<BrowserApp> engines;
    for (const KnownBrowser* browser : std::as_const(ranked))
        engines.append(*named(browser->name));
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
