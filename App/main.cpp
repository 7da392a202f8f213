// The application's entry and composition root: the one place that builds the services, reaches
// for the process-wide instances and hands them down.
#include "Assistant/Assistant.h"
#include "Core/Clock.h"
#include "Core/DetachedTask.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/Sleeper.h"
#include "Core/StoreWatch.h"
#include "Core/Telemetry.h"
#include "Model/AppModel.h"
#include "Platform/LauncherBadge.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/NetworkWatch.h"
#include "Platform/ReduceMotion.h"
#include "Platform/SchemeHandler.h"
#include "Platform/SingleInstance.h"
#include "Platform/SystemNotice.h"
#include "Platform/TerminationRequests.h"
#include "Platform/TutorialPlayer.h"
#include "Platform/WebAuthCoordinator.h"
#include "Platform/XdgAutostart.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/LocalModel.h"
#include "Posting/PostingService.h"
#include "Views/RunHUD/PostingHUD.h"
#include "Views/Shell/AppDelegate.h"
#include "Views/Shell/DesktopAppearance.h"
#include "Views/Shell/DesktopTheme.h"
#include "Views/Shell/DialogPrompter.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Shell.h"
#include "Views/Shell/ShellDesktop.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/LogoMark.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTimer>
#include <QDBusConnection>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

using namespace corvane;

namespace {

// Everything that lives from launch to quit, destroyed in the reverse order of building.
struct Running {
    std::shared_ptr<ShellDesktop> desktop;
    std::shared_ptr<DialogPrompter> prompter;
    std::unique_ptr<DesktopAppearance> appearance;
    std::unique_ptr<Theme> theme;
    std::shared_ptr<PostingService> posting;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<TerminationRequests> termination;
};

// Tools that time the start-up (the benchmark, the launch tests) ask for a line on standard output
// when the window first paints.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            std::fputs("first-paint\n", stdout);
            std::fflush(stdout);
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

// Read once the window is up: only posting reads it, long after the launch.
QStringList laterKeychainAccounts()
{
    return QStringList{ QStringLiteral("claude-long-code") };
}

QCoro::Task<void> launch(Running& run, SingleInstance& instance, std::shared_ptr<Sleeper> sleeper,
    std::shared_ptr<StoreWatch> storeWatch, QString dataRoot, std::optional<QString> profile)
{
    // The stored key decides the first screen, and the Secret Service is slow to answer the
    // first time. It answers on a thread of its own, so it is asked first, and everything that
    // does not need the key is built while it reads. The later reads wait for the first picture.
    auto keychain = std::make_shared<Keychain>(Keychain::service());
    QCoro::Task<void> storedKeys = keychain->load(AppModel::keychainAccounts());
    // Fonts before any window.
    Brand::registerFonts();

    const QDBusConnection session = QDBusConnection::sessionBus();
    run.desktop = std::make_shared<ShellDesktop>(LauncherBadge(session, QStringLiteral("corvane.desktop")));
    run.prompter = std::make_shared<DialogPrompter>();

    AppServices services;
    services.clock = std::make_shared<SystemClock>();
    services.sleeper = sleeper;
    services.network = std::make_shared<QNetworkAccessManager>();
    services.keychain = keychain;
    services.settings = std::shared_ptr<Settings>(&Settings::shared(), [](Settings*) {});
    services.telemetry = std::shared_ptr<Telemetry>(&Telemetry::shared(), [](Telemetry*) {});
    services.storeWatch = storeWatch;
    services.dataRoot = dataRoot;
    services.profile = profile;
    services.version = QStringLiteral(CORVANE_VERSION);
    services.executable = QCoreApplication::applicationFilePath();
    services.tempDir = AppModel::privateTempDir();
    services.desktop = run.desktop;
    services.notifier = std::make_shared<SystemNotice>(session);
    services.clipboard = QGuiApplication::clipboard();
    services.prompter = run.prompter;
    services.reduceMotion = std::make_shared<ReduceMotion>(services.settings, session);
    auto loginItem = std::make_shared<XdgAutostart>(QCoreApplication::applicationFilePath());
    // Only the copy without a profile looks after the login item.
    if (!profile)
        loginItem->bringUpToDate();
    services.loginItem = loginItem;
    auto webAuth = std::make_shared<WebAuthCoordinator>(run.desktop);
    // The browser's callback reaches this copy through the one-copy socket; it answers whether
    // the address was for a sign-in of its own.
    instance.setUrlTaker([coordinator = webAuth.get()](const QUrl& url) { return coordinator->receive(url); });
    services.webAuth = webAuth;
    auto tutorial = std::make_shared<TutorialPlayer>(
        services.network, services.settings, Tutorial::contentBase(), nullptr, TutorialPlayer::Lessons::fetchLater);
    services.tutorial = tutorial;
    // The browser hands "corvane:" addresses to the installed program, which offers them to the
    // copies of every profile; a copy run from a build folder leaves the user's handler alone (its
    // sign-in still ends by the poll).
    if (XdgAutostart::isInstalledPath(QCoreApplication::applicationFilePath()))
        SchemeHandler(QCoreApplication::applicationFilePath()).install();
    services.inhibitor = std::make_shared<LogindInhibitor>();

    // Posting is made before the model, which holds its ports from the start, and joined to it once
    // the model exists.
    PostingParts parts;
    parts.panel = std::make_shared<PostingHUD>();
    auto network = std::make_shared<NetworkWatch>(NetworkWatch::Start::later);
    parts.network = network;
    LocalModel::Setup brain;
    brain.supportDir = AppModel::supportFolder(dataRoot, profile);
    brain.network = services.network;
    brain.sleeper = sleeper;
    parts.localModel = std::make_shared<LocalModel>(std::move(brain));
    parts.applicationDir = QCoreApplication::applicationDirPath();
    run.posting = std::make_shared<PostingService>(services, std::move(parts));
    services.posting = run.posting->ports();
    const QString supportDir = AppModel::supportFolder(dataRoot, profile);
    services.assistant = std::make_shared<Assistant>(
        supportDir, ClaudeDriver::terminal(ClaudeDriver::makeContext(services, supportDir, URLPolicy())));
    run.model = std::make_unique<AppModel>(std::move(services));
    run.posting->attach(run.model->postingInputs());

    run.appearance = std::make_unique<DesktopAppearance>(session);
    run.theme = std::make_unique<DesktopTheme>(run.appearance.get());
    // The mark on every window, as the installed icon shows it in the launcher.
    QApplication::setWindowIcon(LogoMark::icon());

    // The window is made now and picks its first screen once the key is in. While the Secret
    // Service is still reading, the signed-in content, the usual first screen, is built ahead:
    // only built, it shows nothing until the key is there, and a later sign-in uses it.
    run.shell = std::make_unique<Shell>(
        *run.model, Screens::built(), [] { QCoreApplication::quit(); }, nullptr, MainWindow::RootChoice::atLaunch);
    run.shell->attach(*run.desktop, run.theme.get());
    run.prompter->setWindow(&run.shell->window());
    run.termination = std::make_unique<TerminationRequests>();
    QObject::connect(
        run.termination.get(), &TerminationRequests::requested, &run.shell->delegate(), &AppDelegate::requestQuit);
    if (qEnvironmentVariableIsSet("CORVANE_REPORT_FIRST_PAINT"))
        new FirstPaintReport(&run.shell->window());
    // What waits for the first picture: the reads and requests no screen needs to draw it.
    QObject::connect(run.shell.get(), &Shell::firstPainted, keychain.get(), [keychain, tutorial, network] {
        keychain->load(laterKeychainAccounts());
        runDetached(tutorial->loadLessons(), "Loading the tutorial's lessons");
        network->start();
    });
    // One turn of the event loop takes in an answer that came while the rest was being built.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!storedKeys.isReady())
        run.shell->window().prepare(MainWindow::Root::main);
    co_await std::move(storedKeys);
    run.model->readStoredKey();
    run.shell->launch();
    // Another launch brings the window forward once it shows its first screen.
    QObject::connect(&instance, &SingleInstance::raiseRequested, run.shell.get(), &Shell::raise);
}

// Another copy runs: it is asked to come forward, or the address the browser started this copy
// with is offered to the running copies, and this one ends.
int handOver(QApplication& app, SingleInstance& instance, std::optional<QUrl> callback)
{
    int code = 1;
    [](SingleInstance& running, std::optional<QUrl> url, int& result) -> QCoro::Task<void> {
        bool answered = false;
        if (url)
            answered
                = co_await running.deliver(*url, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        else
            answered = co_await running.knock();
        result = answered ? 0 : 1;
        if (result != 0)
            std::fputs(url ? "corvane: no running copy has that sign-in open\n"
                           : "corvane: another copy is starting or not answering\n",
                stderr);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }(instance, callback, code);
    app.exec();
    return code;
}

// A copy started by an update: the copy that installed it holds the lock until it has quit, which
// takes it a moment. This copy waits for it to go, then runs.
bool claimAfterUpdate(QApplication& app, SingleInstance& instance)
{
    bool claimed = false;
    [](SingleInstance& waiting, bool& result) -> QCoro::Task<void> {
        result = co_await waiting.claimWithin(std::chrono::seconds(30));
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }(instance, claimed);
    app.exec();
    return claimed;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
    // The application goes on in the tray when its window is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // "-CVAfterUpdate YES" and the like hold for this run only.
    Settings::shared().takeArguments(QCoreApplication::arguments());
    // Watched from before its first save.
    const auto storeWatch = std::make_shared<StoreWatch>();
    Settings::shared().setWatch(storeWatch);
    const std::optional<QString> profile = Keychain::profile();
    auto sleeper = std::make_shared<TimerSleeper>();
    SingleInstance instance(SingleInstance::socketPath(profile), sleeper);
    // A copy the browser started with a sign-in's callback only hands it on: the sign-in it
    // belongs to is open in a running copy, of whichever profile, or nowhere.
    const std::optional<QUrl> callback
        = SingleInstance::schemeArgument(QCoreApplication::arguments(), WebAuthCoordinator::scheme);
    if (callback)
        return handOver(app, instance, callback);
    if (!instance.claim()
        && !(Settings::shared().boolean(QStringLiteral("CVAfterUpdate")).value_or(false)
            && claimAfterUpdate(app, instance)))
        return handOver(app, instance, std::nullopt);

    // The crash handlers before the model and the window, so a crash in anything from here on is
    // noted in the support folder.
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    Telemetry::installCrashHandlers(AppModel::supportFolder(dataRoot, profile));
    // This copy holds the lock now: no other writes the stores, so what a killed copy's writes
    // left is no one's.
    AppModel::removeLeftoverWrites(AppModel::supportFolder(dataRoot, profile));

    Running run;
    runDetached(launch(run, instance, sleeper, storeWatch, dataRoot, profile), "The launch");
    return app.exec();
}
