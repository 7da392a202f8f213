// The service's making and joining, the posting terms and browser question, and pause and stop.
#include "Posting/PostingService.h"

#include "Core/DetachedTask.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/StoreWatch.h"
#include "Driver/DriverClient.h"
#include "Driver/DriverLeftovers.h"
#include "Model/AppServices.h"
#include "Model/StillCurrent.h"
#include "Posting/BrowserProfile.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/LocalModel.h"
#include "Posting/Permissions.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingTexts.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"

#include <QDir>

namespace corvane {

namespace {

const QString termsVersion = QStringLiteral("2026-12-06");
constexpr std::chrono::milliseconds founderMessageDelay{ 600 };

} // namespace

QUrl PostingService::practiceBaseFromEnvironment()
{
    const QUrl builtIn(QStringLiteral("http://127.0.0.1:8799"));
    const QUrl named(qEnvironmentVariable("CORVANE_PRACTICE_URL").trimmed(), QUrl::StrictMode);
    // Practice pages are ours and local: any other address would turn practice posts into real ones.
    const bool local = named.host() == u"127.0.0.1" || named.host() == u"localhost";
    if (!named.isValid() || named.scheme() != u"http" || !local || named.port() <= 0
        || !(named.path().isEmpty() || named.path() == u"/") || named.hasQuery() || named.hasFragment())
        return builtIn;
    return QUrl(QStringLiteral("http://") + named.host() + u':' + QString::number(named.port()));
}

PostingService::PostingService(const AppServices& services, Parts parts, QObject* parent)
    : QObject(parent)
    , m_clock(services.clock ? services.clock : std::make_shared<SystemClock>())
    , m_sleeper(services.sleeper ? services.sleeper : std::make_shared<TimerSleeper>())
    , m_parts(std::move(parts))
{
    m_context.settings = services.settings;
    m_context.keychain = services.keychain;
    m_context.telemetry = services.telemetry;
    m_context.desktop = services.desktop;
    m_context.notifier = services.notifier;
    m_context.inhibitor = services.inhibitor;
    m_context.clipboard = services.clipboard;
}

PostingService::~PostingService()
{
    if (m_autoPost)
        m_autoPost->cancel();
    if (m_driver)
        m_driver->stop();
}

void PostingService::attach(PostingInputs inputs)
{
    m_context.inputs = std::move(inputs);
    m_recoveryPending = m_context.journal().state().active;
    // A launch on a full disk: the counts of Send say so before anything is written.
    followRecords();
    connect(m_context.inputs.storeWatch.get(), &StoreWatch::reported, this, [this](const StoreEvent& event) {
        if (!m_context.attached())
            return;
        // A write that failed may mean a full disk, and one that succeeded room again: what Send
        // would do is looked at anew.
        if (event.kind != StoreEvent::Kind::keptAside)
            followRecords();
        if (event.kind != StoreEvent::Kind::saved)
            return;
        if (m_journalEndOwed && runRecorded()) {
            m_journalEndOwed = false;
            m_context.journal().end();
        }
        if (m_journalTakeOwed && m_context.needsYouStore().saved()) {
            m_journalTakeOwed = false;
            m_context.journal().takeInterrupted();
        }
    });
    // Every change of the needs-you list raises the log version, however it was made.
    connect(&state(), &PostingState::logVersionChanged, this, &PostingService::noteFollowsItem);
    const auto replay = [this](const HeldSend& held) { sendApproved(held.max, held.by, held.product); };
    m_permissions = std::make_unique<Permissions>(m_context,
        Permissions::Hooks{
            [this]() { return resetDriver(); },
            replay,
            [this]() { return m_claudeSetup->recheckClaudeSignIn(); },
        });
    m_claudeSetup = std::make_unique<ClaudeSetup>(m_context,
        ClaudeSetup::Hooks{
            [this] { return claudeContext(); },
            replay,
            [this] { return !sendableApproved().isEmpty(); },
            m_permissions.get(),
        });
    m_browserProfile = std::make_unique<BrowserProfile>(m_context,
        BrowserProfile::Hooks{
            [this]() -> DriverClient& { return ensureDriver(); },
            [this](DriverClient& driver, const BrowserChoice& choice) { return makeSession(driver, choice); },
        },
        m_parts.practiceBase);
}

PostingState& PostingService::state() const
{
    return m_context.posting();
}

void PostingService::setPendingSend(std::optional<HeldSend> held)
{
    m_pendingSend = std::move(held);
}

QCoro::Task<void> PostingService::later(std::chrono::milliseconds wait, std::function<void()> then)
{
    const StillCurrent still = StillCurrent(this);
    try {
        co_await m_sleeper->sleep(wait);
    } catch (const CancelledError&) {
        // A cut-short wait still counts as done.
    }
    if (still && m_context.attached())
        then();
}

void PostingService::bumpLog()
{
    state().bumpLogVersion();
}

void PostingService::noteFollowsItem()
{
    if (!m_noteItem)
        return;
    const QList<NeedsYou> open = m_context.needsYouStore().open();
    if (std::any_of(open.begin(), open.end(), [this](const NeedsYou& item) { return item.id == *m_noteItem; }))
        return;
    m_noteItem.reset();
    state().setInterruptedNote(std::nullopt);
}

bool PostingService::hasOpenRow(NeedsYou::Kind kind) const
{
    const QList<NeedsYou> rows = needsYou();
    return std::any_of(rows.begin(), rows.end(), [kind](const NeedsYou& row) { return row.kind == kind; });
}

void PostingService::sayUnlessSending(const QString& text)
{
    if (!state().isSending())
        m_context.say(text, !state().sendHeldByLimit(), false);
}

ClaudeDriver::Context PostingService::claudeContext() const
{
    ClaudeDriver::Context context;
    context.home = QDir::homePath();
    context.settings = m_context.settings;
    context.keychain = m_context.keychain;
    context.clipboard = m_context.clipboard;
    context.sleeper = m_sleeper;
    context.desktop = m_context.desktop;
    if (m_context.attached()) {
        context.policy = URLPolicy{ m_context.prefs().testMode, m_parts.practiceBase };
        context.scriptDir = QDir(m_context.supportDir()).filePath(QStringLiteral("Claude/scripts"));
    }
    return context;
}

bool PostingService::claudeInstalled() const
{
    return ClaudeDriver::binary(claudeContext()).has_value();
}

void PostingService::stopLeftovers()
{
    if (m_parts.localModel)
        runDetached(m_parts.localModel->stopLeftovers(), "Stopping the local model's leftovers");
}

QCoro::Task<void> PostingService::endLeftoverDriver()
{
    // Only the embedded driver is ours alone: the installed one is the user's, shared by every
    // host and meant to outlive them.
    const Prefs& prefs = m_context.prefs();
    if (prefs.driverMode != DriverMode::embedded)
        co_return;
    const std::optional<QString> binary = DriverClient::locateBinary(prefs.driverMode, m_parts.applicationDir);
    if (!binary)
        co_return;
    co_await DriverLeftovers::end(DriverLeftovers::find(*binary, m_context.supportDir()));
}

QCoro::Task<QString> PostingService::qaDriverCheck(DriverMCPLaunch launch, QString workdir)
{
    co_return co_await ClaudeDriver::qaDriverCheck(claudeContext(), std::move(launch), std::move(workdir));
}

QCoro::Task<ClaudePostResult> PostingService::claudePost(
    ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout)
{
    const std::chrono::milliseconds limit = std::chrono::seconds(timeout);
    if (m_parts.claudeRun)
        co_return co_await m_parts.claudeRun(std::move(post), std::move(launch), std::move(workdir), limit);
    co_return co_await ClaudeDriver::post(
        claudeContext(), std::move(post), std::move(launch), std::move(workdir), limit);
}

// ---- Posting terms and browser question ----

void PostingService::agreePostingTerms()
{
    const PostingContext& m = m_context;
    m_context.settings->setValue(QStringLiteral("CVPostingTerms"), termsVersion);
    m_context.settings->setValue(QStringLiteral("CVPostingTermsAt"), m.now().toMSecsSinceEpoch() / 1000.0);
    state().setShowPostingTerms(false);
    runDetached(later(founderMessageDelay, [this] { m_context.host().showNextFounderMessage(); }), "A delayed step");
    m.track(QStringLiteral("posting_terms_agreed"), JSON::Object{ { QStringLiteral("version"), termsVersion } });
    if (const std::optional<HeldSend> held = m_pendingSend) {
        setPendingSend(std::nullopt);
        const QString text = sendApproved(held->max, held->by, held->product);
        if (!state().isSending() && !state().showBrowserQuestion())
            m.say(text, !state().sendHeldByLimit(), false);
    } else {
        scheduleAutoPost(3);
    }
}

void PostingService::declinePostingTerms()
{
    state().setShowPostingTerms(false);
    setPendingSend(std::nullopt);
    m_context.say(PostingTexts::termsDeclined(), false, false);
    m_context.host().showNextFounderMessage();
}

void PostingService::browserChosenThenSend()
{
    const PostingContext& m = m_context;
    m.updatePrefs([](Prefs& prefs) { prefs.browserChosen = true; });
    state().setShowBrowserQuestion(false);
    const bool ownProfile = m.prefs().browser.kind() == BrowserChoice::Kind::corvaneProfile;
    m.track(QStringLiteral("browser_chosen"), JSON::Object{ { QStringLiteral("corvane_window"), ownProfile } });
    const HeldSend held = m_pendingSend.value_or(HeldSend{ std::nullopt, QStringLiteral("you"), std::nullopt });
    setPendingSend(std::nullopt);
    sayUnlessSending(sendApproved(held.max, held.by, held.product));
}

void PostingService::cancelBrowserQuestion()
{
    setPendingSend(std::nullopt);
    state().setShowBrowserQuestion(false);
}

// ---- Pause and stop ----

void PostingService::setPaused(bool paused)
{
    state().setPaused(paused);
    // The engine is on this thread: its flag and stop request are set right here, and its run
    // loop acts on them at its next look.
    if (m_sender) {
        m_sender->pause(paused);
        if (paused)
            m_sender->stop(PostingTexts::pausedEverything());
    }
    m_context.say(paused ? PostingTexts::everythingPaused() : PostingTexts::resumed(), false, false);
    if (!paused) {
        state().setAutoTried({});
        scheduleAutoPost(2);
    }
}

void PostingService::stopSending()
{
    if (m_sender)
        m_sender->stop(PostingTexts::stoppedByYou());
}

QCoro::Task<void> PostingService::recheckClaudeSignIn()
{
    return m_claudeSetup->recheckClaudeSignIn();
}

void PostingService::askClaude(const NeedsYou& item)
{
    m_claudeSetup->askClaude(item);
}

void PostingService::allowBrowserAccess()
{
    m_permissions->allowBrowserAccess();
}

void PostingService::setUpClaude()
{
    m_claudeSetup->setUpClaude();
}

void PostingService::signInToClaude()
{
    m_claudeSetup->signInToClaude();
}

} // namespace corvane
