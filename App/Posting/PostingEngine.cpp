// What the posting engine is given: its dependencies, its browser sessions, the brains, and the
// one browser-driver client they all share.
#include "Posting/PostingEngine.h"

#include "Browser/AXBrowserSession.h"
#include "Browser/CdpBrowserTabs.h"
#include "Browser/ProfileBrowserSession.h"
#include "Core/DetachedTask.h"
#include "Core/Settings.h"
#include "Driver/DriverClient.h"
#include "Driver/DriverLeftovers.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/StillCurrent.h"
#include "Platform/BrowserApp.h"
#include "Platform/NetworkWatch.h"
#include "Posting/BrowserProfile.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/LocalModel.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingTexts.h"
#include "Sender/LocalBrain.h"
#include "Sender/Sender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace corvane {

namespace {

// The time one Claude run gets from `claudePoster`: 420 s, or seven minutes.
constexpr std::chrono::seconds claudePostTimeout{ 420 };
constexpr int backupMaxSteps = 14;
const QString hostID = QStringLiteral("com.brimlake.corvane");

// A store the model owns, handed to the engine without a share in its life: the model outlives
// every run.
template <class T> std::shared_ptr<T> borrowed(T& store)
{
    // The aliasing constructor with an empty owner: the pointer is set but the use count is 0, so
    // dropping the last copy deletes nothing.
    return std::shared_ptr<T>(std::shared_ptr<T>(), &store);
}

// Passed by value so that callbacks and coroutine frames hold their own shares. `newSession` hands
// the driver and clock on dereferenced, without a share, so a holder of these parts has to outlast
// the session.
struct SessionParts {
    std::shared_ptr<DriverClient> driver;
    BrowserChoice choice;
    QClipboard* clipboard;
    std::shared_ptr<Sleeper> sleeper;
    std::shared_ptr<Clock> clock;
};

// Works with the `driver` argument and does not read `parts.driver`, which can still be null when
// `makeSession` is given a client of its own.
std::unique_ptr<StartableBrowserSession> newSession(const SessionParts& parts, DriverClient& driver)
{
    if (parts.choice.kind() == BrowserChoice::Kind::existing)
        return std::make_unique<AXBrowserSession>(driver, parts.choice.app(), std::make_shared<CdpBrowserTabs>(driver),
            parts.clipboard, parts.sleeper, *parts.clock);
    return std::make_unique<ProfileBrowserSession>(driver, parts.choice, nullptr, parts.sleeper, *parts.clock);
}

// `parts` is taken by value because the frame needs it beyond the first suspension. If the start
// throws, the session is destroyed with the frame and the error reaches the awaiting caller.
QCoro::Task<std::unique_ptr<BrowserSession>> startedSession(SessionParts parts)
{
    std::unique_ptr<StartableBrowserSession> session = newSession(parts, *parts.driver);
    co_await session->start();
    co_return std::unique_ptr<BrowserSession>(std::move(session));
}

// One post by Claude: start the driver, place the post in a window of our own, then run. A driver
// that does not start gives `unavailable`, a window that does not open gives `couldNot`, and in
// both cases `run` is not called.
QCoro::Task<ClaudePostResult> claudePoster(std::shared_ptr<DriverClient> driver, BrowserChoice choice,
    std::shared_ptr<const Clock> clock, QString folder, PostingParts::ClaudeRun run, ClaudePost post)
{
    bool started = true;
    try {
        co_await driver->start();
    } catch (const std::exception&) {
        started = false;
    }
    if (!started)
        co_return ClaudePostResult::unavailable(PostingTexts::driverDidNotStart());
    const DriverMCPLaunch launch = driver->mcpLaunch();
    std::optional<ClaudePost> placed;
    try {
        placed = co_await BrowserProfile::inCorvaneWindow(post, choice, *driver, clock);
    } catch (const std::exception&) {
        // A throw is treated like an empty answer: no window was placed, so the post goes no
        // further.
        placed.reset();
    }
    if (!placed)
        co_return ClaudePostResult::couldNot(PostingTexts::ownWindowDidNotOpen());
    co_return co_await run(std::move(*placed), launch, folder, claudePostTimeout);
}

QCoro::Task<ClaudePostResult> backupPoster(
    std::shared_ptr<LocalModel> local, SessionParts parts, std::optional<QString> app, ClaudePost post)
{
    // Checked before `chat()`, which may start the model runner and wait up to 60 tries of half a
    // second, about 30 s, for a post that could not be made anyway.
    if (!app)
        co_return ClaudePostResult::unavailable(PostingTexts::backupNeedsEverydayBrowser());
    std::shared_ptr<OpenAIStyleChat> chat;
    if (local)
        chat = co_await local->chat();
    // One message covers three cases: no local model object, a model that is not installed, and a
    // runner that could not be started.
    if (!chat)
        co_return ClaudePostResult::unavailable(PostingTexts::backupNotDownloaded());
    std::unique_ptr<StartableBrowserSession> session = newSession(parts, *parts.driver);
    std::optional<QString> failure;
    try {
        co_await session->start();
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (failure)
        co_return ClaudePostResult::unavailable(PostingTexts::backupCouldNotOpen(*app, *failure));
    // The result stays in the frame while the session closes, so the outcome is reported only
    // after the close has finished.
    const ClaudePostResult result = co_await LocalBrain::post(post, *session, *chat, backupMaxSteps, *parts.sleeper);
    co_await session->close();
    co_return result;
}

} // namespace

PostingEngine::PostingEngine(const PostingContext& context, SiteLimited siteLimited)
    : m_context(context)
    , m_siteLimited(std::move(siteLimited))
{
}

PostingEngine::~PostingEngine()
{
    // Stopped explicitly because callbacks made in `makeSender` hold shares of the client, so
    // releasing this one need not end it.
    if (m_driver)
        m_driver->stop();
}

std::unique_ptr<StartableBrowserSession> PostingEngine::makeSession(
    DriverClient& driver, const BrowserChoice& choice) const
{
    return newSession(
        SessionParts{ m_driver, choice, m_context.clipboard, m_context.sleeper, m_context.clock }, driver);
}

QString PostingEngine::posterFolder() const
{
    return QDir(m_context.supportDir()).filePath(QStringLiteral("Claude/poster"));
}

std::optional<QString> PostingEngine::brainOverride() const
{
    return m_context.settings->string(QStringLiteral("CVBrain"));
}

bool PostingEngine::browserRunning(const QString& app) const
{
    // A supplied check replaces the process scan below entirely.
    if (m_context.parts.browserRunning)
        return m_context.parts.browserRunning(app);
    // The names its running program has, and those it is started by.
    QStringList names;
    if (const std::optional<BrowserApp> known = BrowserApp::named(app)) {
        names = known->programNames;
        for (const QString& executable : known->executables)
            names.append(QFileInfo(executable).fileName());
    }
    // An app that `BrowserApp` does not know has no names to look for and counts as not running.
    if (names.isEmpty())
        return false;
    // Only this user's processes: another account's browser is not the one we drive.
    const uint me = ::getuid();
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Process folders in /proc are named by their number: "4312" passes, while "self" or "sys"
        // is skipped.
        bool number = false;
        entry.fileName().toLongLong(&number);
        if (!number || entry.ownerId() != me)
            continue;
        QFile command(entry.filePath() + QStringLiteral("/cmdline"));
        // A process can end between the listing and this read, so a failed open just moves on to
        // the next one.
        if (!command.open(QIODevice::ReadOnly))
            continue;
        // Arguments are separated by NUL bytes and only the first one is compared, by file name:
        // "/usr/bin/firefox", NUL, "-P" gives "firefox". An empty command line gives an empty
        // name.
        const QByteArray first = command.readAll().split('\0').value(0);
        if (names.contains(QFileInfo(QFile::decodeName(first)).fileName()))
            return true;
    }
    return false;
}

// Gathers all a run needs into one `Sender`. The prefs are copied, so a change made during the run
// does not alter its limits, browser or brains. The posters and the session are only set up as
// callbacks here; nothing is opened until the sender calls them.
std::shared_ptr<Sender> PostingEngine::makeSender(const QString& by)
{
    // Throws when no driver program is found, before anything is built for the run.
    ensureDriver();
    // The callbacks below keep this client alive even after `m_driver` has been emptied or
    // replaced.
    const std::shared_ptr<DriverClient> driver = m_driver;
    const PostingContext& m = m_context;
    const Prefs prefs = m.prefs();

    SenderDeps deps(m.host().api(), borrowed(m.approvals()), borrowed(m.log()), borrowed(m.needsYouStore()),
        QDir(m.supportDir()).filePath(QStringLiteral("Proof")), m_context.urlPolicy(), prefs.limitsInForce(),
        prefs.browser.label());
    deps.browserName = ModelTexts::browserInSentence(prefs.browser);
    deps.settle = 1.2;
    deps.startedBy = by;
    deps.sleeper = m_context.sleeper;
    deps.clock = m_context.clock;
    // A practice run gets no site timers, so it leaves the real sites' timers alone.
    if (!prefs.testMode)
        deps.timers = borrowed(m.siteTimers());
    deps.journal = borrowed(m.journal());
    deps.storeWatch = m.inputs.storeWatch;
    // Practice pages are served on this computer: a run on them needs no way out to the internet.
    if (!prefs.testMode)
        deps.isOnline = [network = m_context.parts.network] { return !network || network->online(); };
    const bool everyday = prefs.browser.kind() == BrowserChoice::Kind::existing;
    // Only a browser the user already runs has to be open beforehand. Once the engine is gone the
    // check answers true without touching `this`.
    if (everyday) {
        deps.browserOpen
            = [this, still = StillCurrent(this), app = prefs.browser.app()] { return !still || browserRunning(app); };
    }
    deps.onSiteLimit = [this, still = StillCurrent(this)](Site site, const QString& message) {
        if (!still)
            return;
        // Handled after the engine's own step, as the model's work always is.
        QMetaObject::invokeMethod(
            this,
            [this, still, site, message] {
                // Checked a second time because the engine or the model can go away while the call
                // waits in the queue.
                if (still && m_context.attached())
                    m_siteLimited(site, message);
            },
            Qt::QueuedConnection);
    };

    // When the override is set it replaces both prefs: "both" turns on the two brains, "claude" or
    // "local" just that one, and another value neither.
    const std::optional<QString> override = brainOverride();
    const bool useClaude = override ? (*override == u"claude" || *override == u"both") : prefs.useClaude;
    const bool useLocal = override ? (*override == u"local" || *override == u"both") : prefs.useLocalBrain;
    const SessionParts parts{ driver, prefs.browser, m_context.clipboard, m_context.sleeper, m_context.clock };
    if (useClaude && !prefs.testMode) {
        QDir().mkpath(posterFolder());
        PostingParts::ClaudeRun run = m_context.parts.claudeRun;
        if (!run) {
            // The context is built now and captured, so the run keeps the URL policy and folders
            // of this moment.
            run = [context = m_context.claudeContext()](
                      ClaudePost post, DriverMCPLaunch cua, QString workdir, std::chrono::milliseconds timeout) {
                return ClaudeDriver::post(context, std::move(post), std::move(cua), std::move(workdir), timeout);
            };
        }
        deps.claudePost
            = [driver, choice = prefs.browser, clock = m_context.clock, folder = posterFolder(), run](
                  ClaudePost post) { return claudePoster(driver, choice, clock, folder, run, std::move(post)); };
    }
    const bool localInstalled = m_context.parts.localModel && m_context.parts.localModel->installed();
    // With an override the backup is offered even when no model is installed; `backupPoster` then
    // answers that it is not downloaded.
    if (useLocal && !prefs.testMode && (override || localInstalled)) {
        // None for a browser with its own profile, which makes `backupPoster` refuse the post.
        const std::optional<QString> app = everyday ? std::optional(prefs.browser.app()) : std::nullopt;
        deps.localPost = [local = m_context.parts.localModel, parts, app](
                             ClaudePost post) { return backupPoster(local, parts, app, std::move(post)); };
    }
    return std::make_shared<Sender>(std::move(deps), [parts] { return startedSession(parts); });
}

// Makes the client on first need and then returns the same one. The driver mode is read only when
// the client is made, so a changed mode takes effect after `dropDriver` or `resetDriver`. The
// reference is valid only as long as a share of the client is held.
DriverClient& PostingEngine::ensureDriver()
{
    if (m_driver)
        return *m_driver;
    const Prefs& prefs = m_context.prefs();
    const std::optional<QString> binary = DriverClient::locateBinary(prefs.driverMode, m_context.parts.applicationDir);
    if (!binary)
        throw DriverError::notInstalled(
            QDir(m_context.parts.applicationDir).filePath(QStringLiteral("Driver/cua-driver")));
    m_driver = std::make_shared<DriverClient>(prefs.driverMode, *binary, hostID, true, m_context.supportDir());
    return *m_driver;
}

// Empties `m_driver` before stopping, so the next `ensureDriver` makes a fresh client. Unlike
// `resetDriver`, it does not wait for the driver's programs to end.
void PostingEngine::dropDriver()
{
    if (const std::shared_ptr<DriverClient> driver = std::exchange(m_driver, nullptr))
        driver->stop();
}

QCoro::Task<void> PostingEngine::resetDriver()
{
    // The client stays alive in this frame until its programs have ended.
    if (const std::shared_ptr<DriverClient> driver = std::exchange(m_driver, nullptr))
        co_await driver->stopAndWait();
}

void PostingEngine::stopModelRunner()
{
    if (m_context.parts.localModel)
        m_context.parts.localModel->stop();
}

// An override passes without any check of what is installed. Otherwise one usable brain is enough:
// with Claude chosen but its program not found, an installed and chosen local model still gives
// true.
bool PostingEngine::canPost() const
{
    if (brainOverride())
        return true;
    const Prefs& prefs = m_context.prefs();
    if (prefs.useClaude && claudeInstalled())
        return true;
    if (prefs.useLocalBrain)
        return m_context.parts.localModel && m_context.parts.localModel->installed();
    return false;
}

bool PostingEngine::claudeInstalled() const
{
    return ClaudeDriver::binary(m_context.claudeContext()).has_value();
}

void PostingEngine::stopLeftovers()
{
    if (m_context.parts.localModel)
        runDetached(m_context.parts.localModel->stopLeftovers(), "Stopping the local model's leftovers");
}

QCoro::Task<void> PostingEngine::endLeftoverDriver()
{
    // Only the embedded driver is ours alone: the installed one is the user's, shared by every
    // host and meant to outlive them.
    const Prefs& prefs = m_context.prefs();
    if (prefs.driverMode != DriverMode::embedded)
        co_return;
    const std::optional<QString> binary = DriverClient::locateBinary(prefs.driverMode, m_context.parts.applicationDir);
    // Leftovers are looked up by the driver's program path, so without one there is nothing to
    // search for.
    if (!binary)
        co_return;
    co_await DriverLeftovers::end(DriverLeftovers::find(*binary, m_context.supportDir()));
}

QCoro::Task<QString> PostingEngine::qaDriverCheck(DriverMCPLaunch launch, QString workdir)
{
    co_return co_await ClaudeDriver::qaDriverCheck(m_context.claudeContext(), std::move(launch), std::move(workdir));
}

// Picks the runner as `makeSender` does, a supplied one before `ClaudeDriver`, but starts no
// driver and places no window: the caller brings the launch and the folder. `timeout` is in
// seconds, so 90 becomes 90000 ms.
QCoro::Task<ClaudePostResult> PostingEngine::claudePost(
    ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout)
{
    const std::chrono::milliseconds limit = std::chrono::seconds(timeout);
    if (m_context.parts.claudeRun)
        co_return co_await m_context.parts.claudeRun(std::move(post), std::move(launch), std::move(workdir), limit);
    co_return co_await ClaudeDriver::post(
        m_context.claudeContext(), std::move(post), std::move(launch), std::move(workdir), limit);
}

} // namespace corvane
