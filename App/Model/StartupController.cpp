// The launch sequence, the five-minute loop and the chores they start with; the quit steps.
#include "Model/StartupController.h"

#include "Browser/BrowserChoice.h"
#include "Browser/ProfileBrowserSession.h"
#include "Core/DetachedTask.h"
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Core/Sleeper.h"
#include "Core/StoreWatch.h"
#include "Core/Telemetry.h"
#include "Driver/DriverClient.h"
#include "MCP/LocalMCPServer.h"
#include "Model/AccountState.h"
#include "Model/Fetch.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/Ports/LoginItem.h"
#include "Model/Ports/OnboardingPort.h"
#include "Model/Ports/PostingDriver.h"
#include "Model/Ports/RunRecovery.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"

#include <QCoroSignal>
#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <malloc.h>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds afterUpdatePause{ 2500 };
constexpr std::chrono::seconds loopGap{ 300 };
// Twelve passes of 300 seconds make an update check about once an hour, plus the time the
// refreshes take.
constexpr int updateEveryPasses = 12;
// Both limits apply together: a proof has to be among the newest 300 and at most 60 days old to
// stay.
constexpr int proofsKept = 300;
constexpr qint64 proofDays = 60;

// QSaveFile writes to a temporary file and puts it in place at commit, so whoever waits for the
// result at this path does not read half of it.
void writeResult(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

// A posted result without a link reads "posted()". The unavailable kind leaves the switch and is
// written by the last line, so the function returns a text on every path.
QString readable(const ClaudePostResult& result)
{
    switch (result.kind) {
    case ClaudePostResult::Kind::posted:
        return QStringLiteral("posted(") + result.commentURL.value_or(QString()) + u')';
    case ClaudePostResult::Kind::couldNot:
        return QStringLiteral("couldNot(") + result.text + u')';
    case ClaudePostResult::Kind::unavailable:
        break;
    }
    return QStringLiteral("unavailable(") + result.text + u')';
}

JSON::Object signedIn(bool on)
{
    return JSON::Object{ { QStringLiteral("signed_in"), on } };
}

JSON::Object installed(const QString& version)
{
    return JSON::Object{ { QStringLiteral("version"), version } };
}

JSON::Object updated(const QString& from, const QString& to)
{
    return JSON::Object{ { QStringLiteral("from"), from }, { QStringLiteral("to"), to } };
}

JSON::Object toolProperty(const QString& tool)
{
    return JSON::Object{ { QStringLiteral("tool"), tool } };
}

// Settles once, by whichever of the racers gets there first.
class FirstOf : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isSettled() const { return m_settled; }
    void settle()
    {
        // The loser of the race also calls this, so a second call must not emit again. The flag is
        // set before the signal, so a slot that runs during it already sees the race as settled.
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

// The shared pointer keeps the driver alive while its reset is suspended. The race may be deleted
// sooner, when the time limit wins, and the QPointer is null by then.
QCoro::Task<void> resetThenSettle(std::shared_ptr<PostingDriver> driver, QPointer<FirstOf> race)
{
    co_await driver->resetDriver();
    if (race)
        race->settle();
}

QCoro::Task<void> sleepThenSettle(std::shared_ptr<Sleeper> sleeper, QPointer<FirstOf> race)
{
    // A sleep that fails still settles the race; otherwise a quit with a hanging driver would have
    // nothing left to end its wait.
    try {
        co_await sleeper->sleep(StartupController::driverWait);
    } catch (const std::exception&) {
    }
    if (race)
        race->settle();
}

} // namespace

StartupController::StartupController(ModelCore& core, Calls calls, QObject* parent)
    : QObject(parent)
    , m_core(core)
    , m_calls(std::move(calls))
{
}

void StartupController::startUp()
{
    if (m_started)
        return;
    // Set before the work is launched, so that a call made while it runs cannot start a second
    // loop.
    m_started = true;
    runDetached(runInBackground(), "The launch's background work");
}

// The launch sequence is awaited in full before the first pass, so the loop's refreshes never
// overlap the one made at launch. The guard is tested after the waits because the model may have
// gone in the meantime.
QCoro::Task<void> StartupController::runInBackground()
{
    const StillCurrent still = m_core.stillHere();
    co_await launchSequence();
    // Nothing ends this loop but the end of the process, or of the model.
    for (int pass = 1; still; ++pass) {
        // Idle until the next pass: what the last one read and dropped (every lead, parsed anew)
        // goes back to the system instead of waiting in the allocator's pools. Once the pass's
        // replies, deleted later, are gone.
        QTimer::singleShot(0, this, [] { malloc_trim(0); });
        // A load that failed is told with the time this pass tries again.
        m_core.review().setNextRefreshAt(m_core.now().addSecs(loopGap.count()));
        // A cancelled sleep is no reason to end the loop: the pass simply begins early.
        try {
            co_await m_core.services().sleeper->sleep(loopGap);
        } catch (const CancelledError&) {
        }
        if (!still)
            co_return;
        // No next time is given while the refresh itself is under way; the following pass sets a
        // new one.
        m_core.review().setNextRefreshAt(std::nullopt);
        co_await m_calls.refresh();
        // Passes count from 1, so the update check comes with passes 12, 24 and so on. The launch
        // sequence has already made one.
        if (still && pass % updateEveryPasses == 0)
            co_await m_calls.checkForUpdate();
    }
}

// The steps run one after another, and the ones awaited hold up those below them. After a wait the
// guard is checked before the core is used again, since it is held by reference and may have been
// destroyed.
QCoro::Task<void> StartupController::launchSequence()
{
    const StillCurrent still = m_core.stillHere();
    Settings& defaults = *m_core.services().settings;
    if (defaults.boolean(QStringLiteral("CVAfterUpdate")).value_or(false)) {
        // The copy that updated us is still quitting.
        try {
            co_await m_core.services().sleeper->sleep(afterUpdatePause);
        } catch (const CancelledError&) {
        }
        if (!still)
            co_return;
    }
    if (PostingDriver* driver = m_core.services().posting.driver.get()) {
        driver->stopLeftovers();
        // Before anything can start a run: a driver a killed copy left keeps the browser profile.
        co_await driver->endLeftoverDriver();
        if (!still)
            co_return;
    }
    // Started ahead of the config load and the refresh, so the local tools do not wait for either
    // of them.
    startMCP();
    pruneProofs();
    co_await m_core.loadServerConfig();
    if (!still)
        co_return;
    m_core.services().telemetry->reportPreviousCrash(m_core.supportDir());
    sendLaunchEvents();
    applyOpenAtLogin();
    co_await m_calls.refresh();
    if (!still)
        co_return;

    // Asked only of someone with a key who has not agreed yet, and not in test mode.
    if (m_core.account().apiKey() && !m_core.postingTermsAgreed() && !m_core.prefs().testMode)
        m_core.posting().setShowPostingTerms(true);
    // Detached, so that a slow probe does not delay the messages, the recovery and the update
    // check below.
    if (!m_core.navigation().tutorialAvailable())
        runDetached(probeTutorial(), "The tutorial probe");
    // The preview takes the place of the real check: the list is set to this one message and
    // shown, and checkFounderMessages is not called.
    if (defaults.boolean(QStringLiteral("CVPreviewFounderMessage")).value_or(false)) {
        QList<FounderMessage> preview;
        preview.append(m_calls.previewFounderMessage());
        m_core.notices().setFounderMessages(preview);
        m_calls.showNextFounderMessage();
    } else {
        co_await m_calls.checkFounderMessages(true);
        if (!still)
            co_return;
    }
    if (RunRecovery* recovery = m_core.services().posting.recovery.get()) {
        co_await recovery->recoverInterruptedRun();
        if (!still)
            co_return;
    }
    co_await m_calls.checkForUpdate();
    if (!still)
        co_return;
    if (PostingDriver* driver = m_core.services().posting.driver.get())
        co_await driver->runRealTestIfAsked();
    if (!still)
        co_return;

    // The two checks from here on run only when their settings hold a path, and come last so that
    // the ordinary launch is complete before they use the driver.
    if (const std::optional<QString> path = defaults.string(QStringLiteral("CVClaudeDriverCheck")))
        co_await runDriverCheck(*path);
    if (!still)
        co_return;
    const std::optional<QString> windowPath = defaults.string(QStringLiteral("CVWindowCheck"));
    const std::optional<QString> windowURL = defaults.string(QStringLiteral("CVWindowCheckURL"));
    // Both the result path and the address are needed; with just one of them set, nothing runs.
    if (windowPath && windowURL)
        co_await runWindowCheck(*windowPath, *windowURL);
}

void StartupController::sendLaunchEvents()
{
    m_core.track(QStringLiteral("app_opened"), signedIn(m_core.account().apiKey().has_value()));
    const QString version = m_core.launchVersion();
    Settings& defaults = *m_core.services().settings;
    // No stored version means a first launch and sends app_installed. With A stored and B running,
    // app_updated goes out from A to B. When they are equal, app_opened is the only event.
    const std::optional<QString> last = defaults.string(QStringLiteral("cv.last-version"));
    if (!last)
        m_core.track(QStringLiteral("app_installed"), installed(version));
    else if (*last != version)
        m_core.track(QStringLiteral("app_updated"), updated(*last, version));
    // Written after the comparison, which needs the old value; storing it earlier would hide every
    // update.
    defaults.setValue(QStringLiteral("cv.last-version"), version);
}

QCoro::Task<void> StartupController::probeTutorial()
{
    const StillCurrent still = m_core.stillHere();
    TutorialPort* tutorial = m_core.services().tutorial.get();
    if (!tutorial)
        co_return;
    const bool available = co_await tutorial->isAvailable();
    if (!still)
        co_return;
    m_core.navigation().setTutorialAvailable(available);
    // The dock opens only when the video can be shown, the app is not in test mode, the user has
    // not closed the dock before, and the tutorial still has something left to do.
    if (available && !m_core.prefs().testMode
        && !m_core.services().settings->boolean(QStringLiteral("CVTutorialDockClosed")).value_or(false)
        && !tutorial->allDone())
        m_core.navigation().setShowTutorialDock(true);
}

QString StartupController::posterFolder() const
{
    return QDir(m_core.supportDir()).filePath(QStringLiteral("Claude/poster"));
}

// The pointer is borrowed: the posting side owns the driver, and callers must not delete it.
// Creating and starting it share one try block, so a failure in either gives the same null.
QCoro::Task<DriverClient*> StartupController::startedDriver()
{
    PostingDriver* posting = m_core.services().posting.driver.get();
    if (!posting)
        co_return nullptr;
    DriverClient* driver = nullptr;
    try {
        driver = &posting->ensureDriver();
        co_await driver->start();
    } catch (...) {
        // The checks report a driver that would not start as their result.
        co_return nullptr;
    }
    co_return driver;
}

// The path is taken by value because the coroutine suspends before it writes; a reference could
// outlive the caller's string.
QCoro::Task<void> StartupController::runDriverCheck(QString resultPath)
{
    const StillCurrent still = m_core.stillHere();
    QDir().mkpath(posterFolder());
    // The failure text is the starting value and is replaced only once a driver has started, so a
    // result is written in both cases.
    QString result = QStringLiteral("FAIL driver didn't start");
    DriverClient* driver = co_await startedDriver();
    if (!still)
        co_return;
    if (driver)
        result = co_await m_core.services().posting.driver->qaDriverCheck(driver->mcpLaunch(), posterFolder());
    writeResult(resultPath, result);
}

// Starts the driver, opens a window, then hands a check-only post aimed at that window to the
// posting driver. Each failure on the way writes its own FAIL line and ends the check, so the file
// tells which step was reached.
QCoro::Task<void> StartupController::runWindowCheck(QString resultPath, QString threadURL)
{
    const StillCurrent still = m_core.stillHere();
    QDir().mkpath(posterFolder());
    DriverClient* driver = co_await startedDriver();
    if (!still)
        co_return;
    if (!driver) {
        writeResult(resultPath, QStringLiteral("FAIL driver didn't start"));
        co_return;
    }
    const DriverMCPLaunch launch = driver->mcpLaunch();
    ClaudePost post(Site::reddit, threadURL, QStringLiteral("Corvane QA check, not a real reply"),
        BrowserChoice::corvaneProfile(QStringLiteral("Corvane")).label(),
        QDir(posterFolder()).filePath(QStringLiteral("check.png")));
    // Has to be set before the post is handed over; it is what marks this one as a check.
    post.checkOnly = true;
    std::optional<std::pair<qint64, qint64>> window;
    // Held here: the session is named after the wait for the driver.
    const std::shared_ptr<Clock> clock = m_core.services().clock;
    try {
        window = co_await ProfileBrowserSession::openCorvaneWindow(*driver, QStringLiteral("Corvane"), *clock);
    } catch (...) {
        // Whatever stopped it, the check's result below says that the window did not open.
    }
    // The wait above may have outlived the model, and the lines below reach the driver through the
    // core.
    if (!still)
        co_return;
    if (!window) {
        writeResult(resultPath, QStringLiteral("FAIL Corvane window didn't open"));
        co_return;
    }
    // Ties the post to the window just opened, by process and window number.
    post.windowPid = window->first;
    post.windowID = window->second;
    const ClaudePostResult result
        = co_await m_core.services().posting.driver->claudePost(post, launch, posterFolder(), 180);
    // With process 4120, window 7 and a refusal "x", the file holds "window pid 4120 id 7" and, on
    // the next line, "result couldNot(x)".
    writeResult(resultPath,
        QStringLiteral("window pid ") + QString::number(window->first) + QStringLiteral(" id ")
            + QString::number(window->second) + QStringLiteral("\nresult ") + readable(result));
}

void StartupController::startMCP()
{
    // Does nothing when the switch is off, when a server is already held, or without an assistant,
    // so it can be called again at will. After a failed start no server is held, and a later call
    // tries anew.
    if (!m_core.prefs().mcpEnabled || m_core.mcpServer() || !m_core.services().assistant)
        return;
    Keychain& keychain = *m_core.services().keychain;
    // The stored token is reused, so clients registered earlier keep working across launches. A
    // new one is made only when none is found, and is stored before the server exists, because the
    // server looks it up in the keychain.
    std::optional<QString> token = keychain.get(ModelCore::mcpTokenAccount());
    if (!token) {
        token = Keychain::randomToken(32);
        keychain.set(token, ModelCore::mcpTokenAccount());
    }
    const quint16 port = m_core.prefs().mcpPort;
    // The workspace gets the same port and token that the server is about to use; change one side
    // and the other must follow.
    m_core.services().assistant->prepareWorkspace(port, *token);

    // A token written later takes effect at the next request, without a restart.
    std::shared_ptr<LocalMCPServer> server = LocalMCPServer::create(port, m_calls.makeBridge(),
        [keychain = m_core.services().keychain] { return keychain->get(ModelCore::mcpTokenAccount()); });
    // The version, clock and callbacks are all in place before start(), so the first request
    // already finds them.
    server->serverVersion = m_core.launchVersion();
    server->setClock(m_core.services().clock);
    server->analytics = [telemetry = m_core.services().telemetry](const QString& event,
                            const JSON::Object& properties) { telemetry->capture(event, properties); };
    // The callback may be invoked after the model has gone. The captured core is a bare pointer,
    // so the guard must be tested before it is used.
    server->onCall = [core = &m_core, still = m_core.stillHere()](const QString& tool) {
        if (!still)
            return;
        // Read before the new call is recorded; afterwards there would always be a last call, and
        // claude_connected would never be sent.
        const bool first = !core->notices().lastClaudeCall();
        core->notices().setLastClaudeCall(ClaudeCall{ tool, core->now() });
        if (first)
            core->track(QStringLiteral("claude_connected"), toolProperty(tool));
    };
    try {
        // When the start throws, for instance over a port in use, the error is shown with the port
        // number and the server is not handed to the core.
        server->start();
    } catch (const std::exception& error) {
        m_core.notices().setMcpError(
            ModelTexts::couldNotOpenPort() + QString::number(port) + QStringLiteral(": ") + describe(error));
        return;
    }
    // Only a server that has started is stored here, which is what the early return above relies
    // on. The error of an earlier attempt is cleared with it.
    m_core.setMcpServer(server);
    m_core.notices().setMcpError(std::nullopt);
}

void StartupController::pruneProofs()
{
    const QDir proofs(QDir(m_core.supportDir()).filePath(QStringLiteral("Proof")));
    if (!proofs.exists())
        return;
    QList<QFileInfo> dated;
    // Hidden and system entries are listed too, so they count towards the limit and can be removed
    // like the rest.
    for (const QFileInfo& entry :
        proofs.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // An entry without a valid date cannot be ranked by age, so it is left in place and not
        // counted.
        if (entry.lastModified().isValid())
            dated.append(entry);
    }
    // Newest first, which makes the index in the loop below an entry's rank by age.
    std::sort(dated.begin(), dated.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    const QDateTime oldest = m_core.now().addSecs(-proofDays * 24 * 3600);
    for (qsizetype i = 0; i < dated.size(); ++i) {
        const QFileInfo& entry = dated.at(i);
        // The entry at index 300 goes even if it is a day old, and the one at index 5 goes if it
        // is 61 days old.
        if (i < proofsKept && entry.lastModified() >= oldest)
            continue;
        // A link to a folder is removed as a link; descending into it would delete files that lie
        // outside the proofs folder.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

StartupController::LoginItemBlock StartupController::openAtLoginBlock() const
{
    // The profile is looked at first, so a copy running with one reports that reason even if it is
    // installed. A missing login item counts as not installed.
    if (m_core.services().profile)
        return LoginItemBlock::profile;
    const LoginItem* item = m_core.services().loginItem.get();
    return item && item->applies() ? LoginItemBlock::none : LoginItemBlock::notInstalled;
}

void StartupController::applyOpenAtLogin()
{
    LoginItem* item = m_core.services().loginItem.get();
    if (openAtLoginBlock() != LoginItemBlock::none || !item)
        return;
    const bool wanted = m_core.prefs().openAtLogin;
    try {
        // The system's entry is changed only when it differs from the preference, so an ordinary
        // launch leaves it untouched.
        if (wanted && !item->isEnabled())
            item->setEnabled(true);
        else if (!wanted && item->isEnabled())
            item->setEnabled(false);
    } catch (const std::exception&) {
        // Only a refusal to turn it on is told to the user; failing to turn it off passes
        // silently.
        if (wanted)
            m_core.say(ModelTexts::loginItemRefused(), true, false);
    }
}

QCoro::Task<void> StartupController::shutDown()
{
    // What the stores kept in memory because the disk would not take it gets its last chance.
    m_core.services().storeWatch->saveAll();
    // The local shared pointer keeps the server alive through stop() and until the core has let go
    // of it.
    if (const std::shared_ptr<LocalMCPServer> server = m_core.mcpServer()) {
        server->stop();
        m_core.setMcpServer(nullptr);
    }
    if (PostingDriver* driver = m_core.services().posting.driver.get())
        driver->stopModelRunner();
    // Comes last because it can take the full two seconds; the stores, the server and the model
    // runner are dealt with by then.
    co_await waitForDriver();
}

// Races the driver's reset against a sleep of `driverWait` and returns when either one settles. A
// driver that stops in 300 ms ends the wait after 300 ms, and one that hangs ends it after 2000.
QCoro::Task<void> StartupController::waitForDriver()
{
    std::shared_ptr<PostingDriver> driver = m_core.services().posting.driver;
    if (!driver)
        co_return;
    // Both racers run on this event loop: waiting here suspends, so a driver that stops in time
    // ends the wait at once, and one that hangs is left behind after the bound.
    auto* race = new FirstOf(this);
    const QPointer<FirstOf> guard(race);
    runDetached(resetThenSettle(driver, guard), "Resetting the browser driver at quit");
    // The reset may have finished without suspending, and then no time limit is needed.
    if (!race->isSettled())
        runDetached(sleepThenSettle(m_core.services().sleeper, guard), "The quit's time limit");
    // The signal must not have been emitted yet: awaiting it after the fact would wait for an
    // emission that never comes again.
    if (!race->isSettled())
        co_await qCoro(race, &FirstOf::settled);
    // Deletion is deferred because this coroutine may be resumed from within the signal of this
    // very object. Once it is gone the guard is null, and the slower racer finds nothing to
    // settle.
    race->deleteLater();
}

} // namespace corvane

#include "StartupController.moc"
