#include "Sender/Sender.h"

#include "Core/Pacer.h"
#include "Core/TimeOfDay.h"
#include "Sender/RateLimit.h"
#include "Sender/SenderText.h"

#include <QCoroSignal>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvane {

namespace {

std::chrono::milliseconds milliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(std::min(seconds, 86400.0) * 1000.0));
}

QDateTime after(const QDateTime& now, double seconds)
{
    return now.addMSecs(milliseconds(seconds).count());
}

} // namespace

QString safeFileID(const QString& leadID)
{
    QString safe;
    for (const QChar c : leadID.left(64)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-') || c == QLatin1Char('_');
        safe.append(plain ? c : QLatin1Char('_'));
    }
    return safe.isEmpty() ? QStringLiteral("lead") : safe;
}

Sender::Sender(SenderDeps deps, BrowserFactory browser, QObject* parent)
    : QObject(parent)
    , deps(std::move(deps))
    , m_browserFactory(std::move(browser))
    , m_stopToken(std::make_unique<CancellationToken>())
{
}

Sender::~Sender() = default;

void Sender::stop(const QString& reason)
{
    m_stopRequested = reason;
    if (m_running)
        m_stopToken->cancel();
}

QCoro::Task<void> Sender::pauseFor(double seconds)
{
    const std::chrono::milliseconds duration = milliseconds(seconds);
    if (duration.count() == 0)
        co_return;
    const QDateTime before = deps.clock->now();
    // A sleeper that fails, or returns with the clock standing still, would turn every wait into
    // a busy loop that never lets a stop in. It gets a second try (a short timer may end before
    // the clock shows a new millisecond); after that nothing else here may wait, so the run holds
    // until it is stopped.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool failed = false;
        try {
            co_await deps.sleeper->sleep(duration, m_stopToken.get());
        } catch (...) {
            failed = true;
        }
        if (m_stopToken->isCancelled())
            co_return;
        if (!failed && deps.clock->now() != before)
            co_return;
    }
    co_await qCoro(m_stopToken.get(), &CancellationToken::cancelled);
}

QCoro::Task<bool> Sender::waitUntil(QDateTime deadline)
{
    while (deps.clock->now() < deadline) {
        if (m_stopRequested)
            co_return false;
        co_await pauseFor(std::min(deps.clock->now().msecsTo(deadline) / 1000.0, 1.0));
    }
    co_return true;
}

QCoro::Task<void> Sender::settleFor(double seconds)
{
    co_await deps.sleeper->sleep(milliseconds(seconds), nullptr);
}

QCoro::Task<void> Sender::closeBrowser()
{
    if (auto browser = std::move(m_browser))
        co_await browser->close();
}

SendRecord Sender::newRecord(
    const Lead& lead, Site site, SendRecord::Outcome outcome, QString threadURL, QString text) const
{
    SendRecord record = SendRecord::made(
        outcome, lead.id, site, std::move(threadURL), lead.cleanTitle(), std::move(text), deps.clock->now());
    record.productID = lead.product_id;
    record.testMode = deps.policy.testMode;
    record.browser = deps.browserLabel;
    return record;
}

void Sender::addRecord(const Lead& lead, Site site, SendRecord::Outcome outcome, const QString& message,
    const std::optional<QString>& proofPath)
{
    SendRecord record
        = newRecord(lead, site, outcome, lead.url.value_or(QString()), lead.reply_draft.value_or(QString()));
    record.message = message;
    record.proofPath = proofPath;
    deps.log->add(record);
}

QCoro::Task<SendPhase> Sender::recordPosted(Lead lead, Site site, QString threadURL, QString text,
    std::optional<QString> proofPath, std::optional<QString> commentURL)
{
    // The local record comes first and the attempt ends in the journal with it: a quit or a crash
    // while the web service is being told still leaves the post in the history, in the day's
    // count and out of every later send. A mark the service misses is made again at a refresh.
    SendRecord record = newRecord(lead, site, SendRecord::Outcome::posted, std::move(threadURL), std::move(text));
    record.proofPath = proofPath;
    record.commentURL = commentURL;
    record.by = deps.startedBy;
    deps.log->add(record);
    finishedInJournal(lead.id);

    // Posts of a run that Claude started count as Claude's on the web service.
    const QString postedVia
        = deps.startedBy == QLatin1String("claude") ? QStringLiteral("claude") : QStringLiteral("mac");
    try {
        co_await deps.api->updateLead(lead.id, rawValue(LeadStatus::sent), std::nullopt, postedVia);
    } catch (const std::exception& error) {
        record.message = SenderText::markingFailed(describeError(error));
    }
    if (record.message)
        deps.log->setMessage(record.id, record.message);
    co_return SendPhase::posted(record);
}

std::optional<QString> Sender::unrecorded() const
{
    if (!deps.log->saved())
        return SenderText::notRecorded(deps.log->failure());
    // The list names the replies that may be up: one only in memory leaves the journal as the
    // only file that does, and the next post would overwrite it there.
    if (!deps.needsYou->saved())
        return SenderText::notRecorded(deps.needsYou->failure());
    if (deps.journal && !deps.journal->saved())
        return SenderText::notRecorded(deps.journal->failure());
    return std::nullopt;
}

void Sender::finishedInJournal(const QString& leadID)
{
    // An attempt whose record, or whose question whether it went up, is only in memory stays in
    // the journal: a kill before either reaches the disk leaves the next launch to check the
    // thread, not to post it again.
    if (deps.journal && deps.log->saved() && deps.needsYou->saved())
        deps.journal->finished(leadID);
}

bool Sender::heldUntilChecked(const QString& leadID) const
{
    const QList<NeedsYou> open = deps.needsYou->open();
    return std::any_of(open.begin(), open.end(),
        [&](const NeedsYou& item) { return item.kind == NeedsYou::Kind::interrupted && item.leadID == leadID; });
}

QCoro::Task<RunEnd> Sender::run(QList<SendItem> items, LeadFetcher fetchLead, EventHandler onEvent)
{
    if (m_running)
        co_return RunEnd::stopped(SenderText::alreadySending());
    m_running = true;
    m_stopRequested.reset();
    m_stopToken = std::make_unique<CancellationToken>();
    m_posting.reset();

    // The functions the application lends (brains, the lead fetcher, the factory) are meant never
    // to throw past their contract; one that does must still end this run, or the engine would
    // answer "Already sending" for the rest of the application's life.
    std::optional<RunEnd> end;
    std::optional<QString> broke;
    try {
        end = co_await loop(std::move(items), std::move(fetchLead), std::move(onEvent));
    } catch (const std::exception& error) {
        broke = describeError(error);
    } catch (...) {
        broke = SenderText::unknownFailure();
    }
    if (broke) {
        // The reply that was going out may be live: it is held until the user says whether it went
        // up. A withdrawn approval alone would come back from the web service at the next refresh.
        if (m_posting) {
            NeedsYou hold = *m_posting;
            hold.detail = SenderText::mayBeLive(SenderText::runBroke(*broke, false));
            deps.needsYou->add(hold);
        }
        end = RunEnd::stopped(SenderText::runBroke(*broke, m_posting.has_value()));
        m_posting.reset();
        try {
            co_await closeBrowser();
        } catch (...) {
            // The session is dropped either way; the run's end is what the caller needs.
        }
    }
    m_running = false;
    co_return *end;
}

QCoro::Task<RunEnd> Sender::loop(QList<SendItem> items, LeadFetcher fetchLead, EventHandler onEvent)
{
    Pacer pacer(deps.limits, deps.timers.get());
    pacer.unanswered = deps.needsYou.get();
    QList<SendItem> queue = items;
    QMap<QString, int> retries;
    int posted = 0;
    int held = 0;
    bool stopping = false; // a stop request ended the run, rather than an empty queue

    for (;;) {
        if (queue.isEmpty())
            break;
        if (m_stopRequested) {
            stopping = true;
            break;
        }

        // Community hold: one reply per Reddit community every few hours.
        const QDateTime now = deps.clock->now();
        for (auto it = queue.begin(); it != queue.end();) {
            const Lead& lead = it->lead;
            const std::optional<Site> site = siteFromSource(lead.source, lead.url);
            const auto hold = pacer.communityHold(site, lead.url, *deps.log, now);
            const auto community = Community::name(site, lead.url);
            if (hold && community) {
                ++held;
                onEvent({ lead.id,
                    SendPhase::skipped(
                        SenderText::communityHold(*community, timeOfDay(after(now, *hold))), SendPhase::Skip::held) });
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
        if (queue.isEmpty())
            break;

        // The first item that need not wait; else wait for the one that waits least.
        qsizetype taken = -1;
        qsizetype soonest = -1;
        double fewest = 0;
        for (qsizetype i = 0; i < queue.size(); ++i) {
            const std::optional<Site> site = siteFromSource(queue[i].lead.source, queue[i].lead.url);
            if (!site) {
                taken = i;
                break;
            }
            const LimitDecision decision = pacer.decide(*site, *deps.log, now);
            if (decision.kind != LimitDecision::Kind::wait) {
                taken = i;
                break;
            }
            if (soonest < 0 || decision.seconds < fewest) {
                soonest = i;
                fewest = decision.seconds;
            }
        }
        if (taken < 0) {
            const QDateTime deadline = after(now, fewest);
            onEvent({ queue[soonest].lead.id, SendPhase::waiting(deadline) });
            if (!co_await waitUntil(deadline)) {
                stopping = true;
                break;
            }
            continue;
        }

        const SendItem item = queue.takeAt(taken);
        while (m_paused && !m_stopRequested)
            co_await pauseFor(0.5);
        if (m_stopRequested) {
            stopping = true;
            break;
        }

        Lead lead;
        std::optional<QString> reloadFailure;
        try {
            lead = co_await fetchLead(item.lead);
        } catch (const std::exception& error) {
            reloadFailure = describeError(error);
        }
        if (reloadFailure) {
            onEvent({ item.lead.id, SendPhase::skipped(SenderText::reloadFailed(*reloadFailure)) });
            continue;
        }

        // A reply that is, or may be, on the thread already never goes again, whatever the web
        // service still says about the lead.
        if (deps.log->hasPosted(lead.id, deps.policy.testMode)) {
            onEvent({ lead.id, SendPhase::skipped(SenderText::alreadyPosted()) });
            continue;
        }
        if (heldUntilChecked(lead.id)) {
            onEvent({ lead.id, SendPhase::skipped(SenderText::heldUntilChecked()) });
            continue;
        }
        if (!deps.approvals->isApproved(lead)) {
            onEvent({ lead.id,
                SendPhase::skipped(lead.isSent() ? SenderText::alreadyPosted() : SenderText::notApproved()) });
            continue;
        }
        const std::optional<Site> site = siteFromSource(lead.source, lead.url);
        if (!site) {
            onEvent({ lead.id, SendPhase::skipped(SenderText::siteNotSupported()) });
            continue;
        }

        LimitDecision decision = pacer.decide(*site, *deps.log, deps.clock->now());
        bool stopped = false;
        while (decision.kind == LimitDecision::Kind::wait) {
            const QDateTime deadline = after(deps.clock->now(), decision.seconds);
            onEvent({ lead.id, SendPhase::waiting(deadline) });
            if (!co_await waitUntil(deadline)) {
                stopped = true;
                break;
            }
            decision = pacer.decide(*site, *deps.log, deps.clock->now());
        }
        if (stopped) {
            stopping = true;
            break;
        }
        if (decision.kind == LimitDecision::Kind::dailyLimitReached) {
            onEvent({ lead.id, SendPhase::skipped(SenderText::dailyCap(*site, decision.cap)) });
            continue;
        }

        if (deps.isOnline && !deps.isOnline()) {
            onEvent({ lead.id, SendPhase::step(0, SenderText::offline()) });
            while (!deps.isOnline() && !m_stopRequested)
                co_await pauseFor(2.0);
            if (m_stopRequested) {
                stopping = true;
                break;
            }
        }

        // Nothing goes up that a kill right after would leave unknown to the next launch: the post
        // history holds every record so far, and the journal holds the reply about to go.
        std::optional<QString> why = unrecorded();
        if (!why && deps.journal) {
            deps.journal->posting({ lead.id, *site, lead.url.value_or(QString()), lead.cleanTitle(),
                lead.reply_draft.value_or(QString()), deps.clock->now() });
            why = unrecorded();
        }
        if (why) {
            co_await closeBrowser();
            co_return RunEnd::stopped(*why);
        }
        m_posting = NeedsYou(NeedsYou::Kind::interrupted, lead.id, *site, lead.url, QString(), deps.clock->now());
        const SendPhase phase = co_await post(lead, *site, onEvent);
        m_posting.reset();

        switch (phase.kind) {
        case SendPhase::Kind::posted:
            // Let go of when the record was made, unless the history reached the disk only since.
            finishedInJournal(lead.id);
            ++posted;
            if (deps.timers)
                deps.timers->postedFine(*site);
            deps.needsYou->resolveLead(lead.id);
            deps.needsYou->resolve(NeedsYou::Kind::claude, std::nullopt);
            deps.needsYou->resolve(NeedsYou::Kind::claudeSetup, std::nullopt);
            deps.needsYou->resolve(NeedsYou::Kind::macAccess, std::nullopt);
            deps.needsYou->resolve(NeedsYou::Kind::login, *site);
            onEvent({ lead.id, phase });
            break;
        case SendPhase::Kind::skipped:
            // Nothing went up: a skip comes before the post button, or from a thread that takes none.
            finishedInJournal(lead.id);
            if (phase.skip == SendPhase::Skip::retry) {
                const int count = ++retries[lead.id];
                if (count > 3) {
                    onEvent({ lead.id, SendPhase::skipped(SenderText::keptAskingToWait(*site)) });
                } else {
                    queue.append(item);
                    onEvent({ lead.id,
                        SendPhase::step(
                            0, RateLimit::wait(phase.text) ? SenderText::askedToWait(*site) : phase.text) });
                }
            } else {
                deps.needsYou->resolveLead(lead.id);
                addRecord(lead, *site, SendRecord::Outcome::skipped, phase.text, std::nullopt);
                onEvent({ lead.id, phase });
            }
            break;
        case SendPhase::Kind::needsYou: {
            const NeedsYou& needs = *phase.item;
            // A reply held after the press stops the run, and tells the site's limit, as what its
            // page showed would on its own.
            const NeedsYou::Kind cause = needs.cause();
            if ((cause == NeedsYou::Kind::warning || cause == NeedsYou::Kind::notAllowed) && deps.onSiteLimit)
                deps.onSiteLimit(*site, needs.detail);
            deps.needsYou->add(needs);
            addRecord(
                lead, *site, SendRecord::Outcome::needsYou, SenderText::needsYouNote(needs), needs.screenshotPath);
            finishedInJournal(lead.id);
            onEvent({ lead.id, phase });
            if (blocksSending(cause)) {
                co_await closeBrowser();
                co_return RunEnd::stopped(SenderText::stoppedFor(cause));
            }
            break;
        }
        case SendPhase::Kind::waiting:
        case SendPhase::Kind::step:
            break; // a post never ends in these
        }
    }

    co_await closeBrowser();
    if (stopping)
        co_return RunEnd::stopped(*m_stopRequested);
    co_return RunEnd::finished(posted, int(items.size()) - held);
}

} // namespace corvane
