// The service's making and joining, and the posting port handed on to the objects that own the
// work.
#include "Posting/PostingService.h"

#include "Core/StoreWatch.h"
#include "Model/AppServices.h"
#include "Posting/AutoPost.h"
#include "Posting/BrowserProfile.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/Permissions.h"
#include "Posting/PostingEngine.h"
#include "Posting/PostingNotices.h"
#include "Posting/PostingQueries.h"
#include "Posting/PostingRecovery.h"
#include "Posting/PostingSend.h"
#include "Posting/RunRecords.h"
#include "Sender/RunJournal.h"

namespace corvane {

PostingService::PostingService(const AppServices& services, PostingParts parts, QObject* parent)
    : QObject(parent)
{
    m_context.clock = services.clock ? services.clock : std::make_shared<SystemClock>();
    m_context.sleeper = services.sleeper ? services.sleeper : std::make_shared<TimerSleeper>();
    m_context.parts = std::move(parts);
    m_context.settings = services.settings;
    m_context.keychain = services.keychain;
    m_context.telemetry = services.telemetry;
    m_context.desktop = services.desktop;
    m_context.notifier = services.notifier;
    m_context.inhibitor = services.inhibitor;
    m_context.clipboard = services.clipboard;

    m_queries = std::make_unique<PostingQueries>(m_context);
    m_records = std::make_unique<RunRecords>(m_context);
    m_notices = std::make_unique<PostingNotices>(m_context);
    m_engine = std::make_unique<PostingEngine>(
        m_context, [this](Site site, const QString& message) { m_notices->siteLimited(site, message); });
    m_autoPost = std::make_unique<AutoPost>(m_context, *m_queries,
        AutoPost::Hooks{
            [this](const HeldSend& send) { m_send->sendApproved(send); },
            [this] { return m_recovery->pending(); },
        });
    m_recovery = std::make_unique<PostingRecovery>(m_context, *m_queries, *m_records, *m_engine, *m_autoPost,
        [this](const HeldSend& send) { return m_send->sendApproved(send); });
}

PostingService::~PostingService() = default;

void PostingService::attach(PostingInputs inputs)
{
    m_context.inputs = std::move(inputs);
    m_recovery->attached();
    // A launch on a full disk: the counts of Send say so before anything is written.
    m_records->followRecords();
    connect(m_context.inputs.storeWatch.get(), &StoreWatch::reported, this, [this](const StoreEvent& event) {
        if (!m_context.attached())
            return;
        // A write that failed may mean a full disk, and one that succeeded room again: what Send
        // would do is looked at anew.
        if (event.kind != StoreEvent::Kind::keptAside)
            m_records->followRecords();
        if (event.kind == StoreEvent::Kind::saved)
            m_recovery->storeSaved();
    });
    const auto replay = [this](const HeldSend& held) { m_send->sendApproved(held); };
    m_permissions = std::make_unique<Permissions>(m_context,
        Permissions::Hooks{
            [this]() { return m_engine->resetDriver(); },
            replay,
            [this]() { return m_claudeSetup->recheckClaudeSignIn(); },
        });
    m_claudeSetup = std::make_unique<ClaudeSetup>(m_context,
        ClaudeSetup::Hooks{
            [this] { return m_context.claudeContext(); },
            replay,
            [this] { return !m_queries->sendableApproved().isEmpty(); },
            m_permissions.get(),
        });
    m_browserProfile = std::make_unique<BrowserProfile>(m_context,
        BrowserProfile::Hooks{
            [this]() -> DriverClient& { return m_engine->ensureDriver(); },
            [this](DriverClient& driver, const BrowserChoice& choice) { return m_engine->makeSession(driver, choice); },
        });
    m_send = std::make_unique<PostingSend>(m_context,
        PostingSend::Parts{
            *m_queries, *m_records, *m_engine, *m_recovery, *m_autoPost, *m_claudeSetup, *m_permissions });
}

void PostingService::stopLeftovers()
{
    m_engine->stopLeftovers();
}

QCoro::Task<void> PostingService::endLeftoverDriver()
{
    return m_engine->endLeftoverDriver();
}

QCoro::Task<void> PostingService::recoverInterruptedRun()
{
    return m_recovery->recoverInterruptedRun();
}

void PostingService::refreshed()
{
    m_recovery->refreshed();
}

QCoro::Task<void> PostingService::runRealTestIfAsked()
{
    return m_engine->runRealTestIfAsked();
}

void PostingService::scheduleAutoPost(double seconds)
{
    m_autoPost->schedule(seconds);
}

QString PostingService::sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product)
{
    return m_send->sendApproved(max, by, std::move(product));
}

void PostingService::stopSending()
{
    m_send->stopSending();
}

void PostingService::setPaused(bool paused)
{
    m_send->setPaused(paused);
}

void PostingService::setAutoPost(bool on)
{
    m_autoPost->setOn(on);
}

std::optional<HeldSend> PostingService::heldSend() const
{
    return m_send->heldSend();
}

void PostingService::agreePostingTerms()
{
    m_send->agreePostingTerms();
}

void PostingService::declinePostingTerms()
{
    m_send->declinePostingTerms();
}

void PostingService::browserChosenThenSend()
{
    m_send->browserChosenThenSend();
}

void PostingService::cancelBrowserQuestion()
{
    m_send->cancelBrowserQuestion();
}

PostingService::Status PostingService::postingStatus() const
{
    return m_queries->postingStatus();
}

std::optional<QString> PostingService::runSkipSummary() const
{
    return m_queries->runSkipSummary();
}

std::optional<QString> PostingService::paceNote(Site site) const
{
    return m_queries->paceNote(site);
}

QList<NeedsYou> PostingService::needsYou() const
{
    return m_queries->needsYou();
}

QList<Lead> PostingService::sendableApproved() const
{
    return m_queries->sendableApproved();
}

QList<Lead> PostingService::postableNow() const
{
    return m_queries->postableNow();
}

DayCount PostingService::countToday(Site site) const
{
    return m_queries->countToday(site);
}

QList<Lead> PostingService::sendTries(const std::optional<QString>& product) const
{
    return m_queries->sendTries(product);
}

std::optional<QDateTime> PostingService::triesChangeAt() const
{
    return m_queries->triesChangeAt();
}

std::optional<SendRefusal> PostingService::sendRefusal() const
{
    return m_recovery->sendRefusal();
}

std::optional<QString> PostingService::heldReason(const Lead& lead, const std::optional<QString>& product) const
{
    return m_queries->heldReason(lead, product);
}

std::optional<QString> PostingService::waitReason(const std::optional<QString>& product) const
{
    return m_queries->waitReason(product);
}

void PostingService::dismissNotice(const SiteNotice& notice)
{
    m_notices->dismissNotice(notice);
}

void PostingService::continueAfterInterruption()
{
    m_recovery->continueAfterInterruption();
}

void PostingService::markPostedAfterInterruption(const NeedsYou& item)
{
    m_recovery->markPostedAfterInterruption(item);
}

void PostingService::postAgainAfterInterruption(const NeedsYou& item)
{
    m_recovery->postAgainAfterInterruption(item);
}

std::optional<QString> PostingService::replyText(const NeedsYou& item) const
{
    return m_recovery->replyText(item);
}

void PostingService::copyReplyAndOpen(const NeedsYou& item)
{
    m_recovery->copyReplyAndOpen(item);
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

bool PostingService::claudeInstalled() const
{
    return m_engine->claudeInstalled();
}

QCoro::Task<void> PostingService::recheckClaudeSignIn()
{
    return m_claudeSetup->recheckClaudeSignIn();
}

DriverClient& PostingService::ensureDriver()
{
    return m_engine->ensureDriver();
}

QCoro::Task<void> PostingService::resetDriver()
{
    return m_engine->resetDriver();
}

void PostingService::stopModelRunner()
{
    m_engine->stopModelRunner();
}

QCoro::Task<QString> PostingService::qaDriverCheck(DriverMCPLaunch launch, QString workdir)
{
    return m_engine->qaDriverCheck(std::move(launch), std::move(workdir));
}

QCoro::Task<ClaudePostResult> PostingService::claudePost(
    ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout)
{
    return m_engine->claudePost(std::move(post), std::move(launch), std::move(workdir), timeout);
}

} // namespace corvane
