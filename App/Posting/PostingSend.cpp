// The send: the checks before a run, its start, the engine's events and the end of the run.
#include "API/APIError.h"
#include "Core/DetachedTask.h"
#include "Core/NeedsYouStore.h"
#include "Core/Pacer.h"
#include "Core/SendLog.h"
#include "Core/Telemetry.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/Inhibitor.h"
#include "Model/Ports/PostingPanel.h"
#include "Model/StillCurrent.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/Permissions.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingService.h"
#include "Posting/PostingTexts.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"

#include <QFileInfo>
#include <cerrno>
#include <sys/statvfs.h>

namespace corvane {

namespace {

const QString byAuto = QStringLiteral("auto");

// The lead as the web service has it now, before the engine posts it.
QCoro::Task<Lead> fetchFresh(std::shared_ptr<APIClient> client, Lead lead)
{
    if (!lead.product_id)
        co_return lead;
    const LeadsResponse answer = co_await client->leads(*lead.product_id);
    for (const Lead& fresh : answer.leads)
        if (fresh.id == lead.id)
            co_return fresh;
    throw APIError::http(404, QStringLiteral("lead_not_found"), PostingTexts::leadNotFound());
}

QString cannotRecord(const std::optional<FileWriteError>& error)
{
    return PostingTexts::cannotRecordRun(error && error->diskFull(), error ? error->errorDescription() : QString());
}

JSON::Object byProperty(const QString& by)
{
    return JSON::Object{ { QStringLiteral("by"), by } };
}

SendRefusal cannotRecordRefusal(const std::optional<FileWriteError>& error)
{
    return SendRefusal{ PostingTexts::cannotRecordBrief(error && error->diskFull()), cannotRecord(error) };
}

// Why a run cannot go: the first of its records (the post history, the journal, the holds that
// say which replies may already be up) that `onDisk` finds lacking on the disk, looking at each or
// writing it.
template <class OnDisk> std::optional<SendRefusal> unrecorded(const PostingContext& m, OnDisk onDisk)
{
    if (!onDisk(m.log()))
        return cannotRecordRefusal(m.log().failure());
    if (!onDisk(m.journal()))
        return cannotRecordRefusal(m.journal().failure());
    if (!onDisk(m.needsYouStore()))
        return cannotRecordRefusal(m.needsYouStore().failure());
    return std::nullopt;
}

// Besides the largest record written whole once more, a run's first records and proofs.
constexpr qint64 runRoom = 64 * 1024;
// How often a refusal for want of room is looked at again.
constexpr std::chrono::seconds recordsLookAgain{ 10 };

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// The disk that holds `folder` has this many bytes free for the user; true as well when it does
// not say (a file system that reports no size).
bool roomFor(const QString& folder, qint64 bytes)
{
    struct statvfs disk { };
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0 || disk.f_blocks == 0)
        return true;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) >= bytes;
}

} // namespace

URLPolicy PostingService::urlPolicy() const
{
    return URLPolicy{ m_context.prefs().testMode, m_parts.practiceBase };
}

std::optional<SendRefusal> PostingService::sendRefusal() const
{
    if (m_recoveryPending)
        return SendRefusal{ PostingTexts::settlingBrief(), PostingTexts::settlingInterruptedRun() };
    return runRefusal();
}

std::optional<SendRefusal> PostingService::runRefusal() const
{
    if (std::optional<SendRefusal> practice = practiceRefusal())
        return practice;
    return recordRefusal();
}

std::optional<SendRefusal> PostingService::practiceRefusal() const
{
    // Practice replies must never reach a real thread: with the mode unknown, only practice goes.
    if (m_context.inputs.preferences->testModeUnread() && !m_context.prefs().testMode)
        return SendRefusal{ PostingTexts::practiceUnknownBrief(), ModelTexts::testModeUnread() };
    return std::nullopt;
}

std::optional<SendRefusal> PostingService::recordRefusal() const
{
    const PostingContext& m = m_context;
    // A record whose last write failed is not taken to go until one of its writes succeeds.
    if (std::optional<SendRefusal> refusal = unrecorded(m, [](const auto& store) { return store.saved(); }))
        return refusal;
    const qint64 largest = std::max(fileSize(m.log().path()), fileSize(m.needsYouStore().path()));
    if (!roomFor(m.supportDir(), largest + runRoom))
        return cannotRecordRefusal(FileWriteError{ QStringLiteral("write"), ENOSPC, m.log().path() });
    return std::nullopt;
}

QCoro::Task<void> PostingService::followRecords()
{
    if (m_followingRecords)
        co_return;
    m_followingRecords = true;
    const StillCurrent still = StillCurrent(this);
    for (;;) {
        const std::optional<SendRefusal> refusal = recordRefusal();
        if (refusal != m_toldRecordRefusal) {
            m_toldRecordRefusal = refusal;
            bumpLog();
        }
        if (!refusal)
            break;
        try {
            co_await m_sleeper->sleep(recordsLookAgain);
        } catch (const CancelledError&) {
            // Looked at again all the same.
        }
        if (!still)
            co_return;
        if (!m_context.attached())
            break;
        // With room again, what memory holds is written now: the refusal ends once the disk
        // takes it, not at the next change of a record.
        const bool unsaved = unrecorded(m_context, [](const auto& store) { return store.saved(); }).has_value();
        if (unsaved && roomFor(m_context.supportDir(), runRoom))
            cannotRecordRun();
    }
    m_followingRecords = false;
}

QString PostingService::sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product)
{
    const PostingContext& m = m_context;
    PostingState& posting = state();
    if (posting.paused())
        return PostingTexts::paused();
    if (posting.isSending())
        return PostingTexts::alreadySending(posting.runQueue().size());
    if (m_recoveryPending)
        return PostingTexts::settlingInterruptedRun();

    QList<Lead> approved = sendableApproved();
    if (product)
        approved.removeIf([&](const Lead& lead) { return lead.product_id != product; });
    posting.setSendHeldByLimit(false);
    if (approved.isEmpty())
        return PostingTexts::nothingApproved();

    const Prefs prefs = m.prefs();
    // What every count of Send shows is what the run takes.
    const QList<Planned> planned = plan(product);
    QList<Lead> items;
    for (const Planned& entry : planned)
        if (!entry.held)
            items.append(entry.lead);
    // No caller asks for a negative number of replies; one is read as no limit.
    if (max && *max >= 0 && items.size() > *max)
        items = items.first(*max);
    if (items.isEmpty()) {
        QSet<Site> approvedSites;
        for (const Lead& lead : approved)
            approvedSites.insert(*siteFromSource(lead.source, lead.url));
        QList<Held> held = heldByLimit();
        held.removeIf([&](const Held& entry) { return !approvedSites.contains(entry.site); });
        // With no site at its cap, the first reason the run's plan gives says what holds them.
        std::optional<QString> wait;
        if (held.isEmpty() && !planned.isEmpty())
            wait = planned.first().held;
        const QString text = wait ? PostingTexts::nothingToSendYet(*wait) : limitLine(held);
        m.say(text, false, false);
        posting.setSendHeldByLimit(true);
        return text;
    }

    // What every count of Send says too: the practice mode is unknown, or the records of a run
    // cannot be kept. A run writes its journal before each post and the post history after it:
    // without them a kill, or a quit on a full disk, would leave nothing that stops the same reply
    // going up again. They are written now, not trusted from an earlier write: the disk may have
    // filled, or room come back, since.
    std::optional<QString> refused;
    if (const std::optional<SendRefusal> practice = practiceRefusal()) {
        refused = practice->text;
    } else if (const std::optional<QString> why = cannotRecordRun()) {
        followRecords();
        refused = why;
    } else if (const std::optional<SendRefusal> room = recordRefusal()) {
        refused = room->text;
    }
    // A refusal is a toast; one of automatic posting is told where the user is as well.
    const auto refuse = [&](const QString& why) {
        m.say(why, true, false);
        if (by == byAuto)
            Q_EMIT posting.autoSendRefused(why);
        return why;
    };
    if (refused)
        return refuse(*refused);

    const HeldSend request{ max, by, product };
    const auto ask = [&](void (PostingEvents::*held)(), void (PostingState::*show)(const bool&)) {
        setPendingSend(request);
        Q_EMIT(m.events().*held)();
        (posting.*show)(true);
        if (m_context.desktop)
            m_context.desktop->bringToFront();
    };
    if (!m.host().postingTermsAgreed() && !prefs.testMode) {
        if (by == byAuto)
            return PostingTexts::waitingForTerms();
        ask(&PostingEvents::heldForTerms, &PostingState::setShowPostingTerms);
        return PostingTexts::askingForTerms();
    }
    if (!prefs.browserChosen) {
        ask(&PostingEvents::needsBrowserChoice, &PostingState::setShowBrowserQuestion);
        return PostingTexts::askingForBrowser();
    }
    if (!prefs.testMode && !canPost()) {
        if (!hasOpenRow(NeedsYou::Kind::claudeSetup))
            addSetupItem(NeedsYou::Kind::claudeSetup, NeedsYou::claudeMissingDetail, QStringLiteral("claude_missing"),
                by, PostingTexts::setUpClaudeTitle(), PostingTexts::setUpClaudeBody());
        posting.setPendingClaudeSend(request);
        if (by != byAuto)
            Q_EMIT m.events().heldForSetup();
        return PostingTexts::claudeMissing();
    }
    if (!prefs.testMode && m_permissions->browserAccessMissing()) {
        if (!hasOpenRow(NeedsYou::Kind::macAccess))
            addSetupItem(NeedsYou::Kind::macAccess, advice(NeedsYou::Kind::macAccess),
                QStringLiteral("mac_access_missing"), by, PostingTexts::allowAccessTitle(),
                PostingTexts::allowAccessBody());
        posting.setPendingClaudeSend(request);
        if (by != byAuto)
            Q_EMIT m.events().heldForSetup();
        return PostingTexts::accessMissing();
    }
    std::shared_ptr<Sender> sender;
    try {
        sender = makeSender(by);
    } catch (const std::exception& error) {
        const QString why = describe(error);
        m.needsYouStore().add(NeedsYou(NeedsYou::Kind::driver, std::nullopt, std::nullopt, std::nullopt, why, m.now()));
        bumpLog();
        const QString text = PostingTexts::couldNotStartDriver() + why;
        if (by == byAuto)
            Q_EMIT posting.autoSendRefused(text);
        return text;
    }

    QStringList ids;
    for (const Lead& lead : items)
        ids.append(lead.id);
    // A run the journal kept for records the history or the needs-you list lacked is over: both were
    // written above.
    m_journalEndOwed = false;
    m_journalTakeOwed = false;
    m.journal().begin(ids, by);
    if (!m.journal().saved()) {
        const QString why = cannotRecord(m.journal().failure());
        m.journal().end();
        return refuse(why);
    }
    m_sender = sender;
    posting.setIsSending(true);
    if (m_context.inhibitor)
        m_context.inhibitor->hold(PostingTexts::keepAwakeReason());
    posting.setRunQueue(items);
    posting.setLastRunEnd(std::nullopt);
    RunStates states = posting.runStates();
    for (const Lead& lead : items)
        states.insert(lead.id, LeadRunState{ SendPhase::step(0, PostingTexts::queued()), m.now() });
    posting.setRunStates(states);
    posting.setLastRunSkips({});
    // A reply that waits for its community's turn goes with a later run: automatic posting tries
    // it again then.
    QSet<QString> tried = posting.autoTried();
    for (const Planned& entry : planned)
        if (entry.waitsItsTurn)
            tried.remove(entry.lead.id);
    posting.setAutoTried(tried);
    Q_EMIT m.events().runStarted();
    m.track(QStringLiteral("send_started"),
        JSON::Object{ { QStringLiteral("count"), qint64(items.size()) }, { QStringLiteral("by"), by } });
    runDetached(run(sender, items, m.host().api(), request), "A posting run");
    return PostingTexts::startedSending(items.size(), ModelTexts::browserInSentence(prefs.browser), prefs.testMode);
}

bool PostingService::runRecorded() const
{
    return m_context.log().saved() && m_context.needsYouStore().saved();
}

std::optional<QString> PostingService::cannotRecordRun()
{
    // Written now, not trusted from an earlier write: the disk may have filled since.
    if (const std::optional<SendRefusal> refusal = unrecorded(m_context, [](auto& store) { return store.save(); }))
        return refusal->text;
    return std::nullopt;
}

void PostingService::addSetupItem(NeedsYou::Kind kind, const QString& detail, const QString& event, const QString& by,
    const QString& toastTitle, const QString& toastBody)
{
    const PostingContext& m = m_context;
    m.needsYouStore().add(NeedsYou(kind, std::nullopt, std::nullopt, std::nullopt, detail, m.now()));
    bumpLog();
    m.track(event, byProperty(by));
    if (by == byAuto)
        m.say(toastTitle + QStringLiteral(". ") + toastBody, false, false);
}

QCoro::Task<void> PostingService::run(
    std::shared_ptr<Sender> sender, QList<Lead> items, std::shared_ptr<APIClient> client, HeldSend held)
{
    QList<SendItem> queue;
    for (const Lead& lead : items)
        queue.append(SendItem{ lead });
    const StillCurrent still = StillCurrent(this);
    // Named, not made inside the await: GCC 12 destroys closures made there twice.
    const Sender::LeadFetcher fetch = [client](Lead lead) { return fetchFresh(client, std::move(lead)); };
    // Events are applied as they come: the engine and the model share this thread, so each one is
    // in place before the engine takes its next step.
    const Sender::EventHandler onEvent = [this, still, items](const SendEvent& event) {
        if (still && m_context.attached())
            applyEvent(items, event);
    };
    const RunEnd end = co_await sender->run(queue, fetch, onEvent);
    if (!still || !m_context.attached())
        co_return;
    co_await endRun(end, held);
}

void PostingService::applyEvent(const QList<Lead>& items, const SendEvent& event)
{
    const PostingContext& m = m_context;
    PostingState& posting = state();
    const SendPhase& phase = event.phase;
    RunStates states = posting.runStates();
    states.insert(event.leadID, LeadRunState{ phase, m.now() });
    posting.setRunStates(states);

    // The panel comes up with the run's first report on a lead and stays up until the run ends,
    // following each lead; the run loop's own notices (step 0) leave it as it is.
    const bool notice = phase.kind == SendPhase::Kind::step && phase.number <= 0;
    if (m_parts.panel && !notice) {
        const auto lead = std::find_if(
            items.begin(), items.end(), [&](const Lead& candidate) { return candidate.id == event.leadID; });
        if (lead != items.end()) {
            if (const std::optional<Site> site = siteFromSource(lead->source, lead->url))
                m_parts.panel->show(
                    *site, lead->cleanTitle(), phase, ModelTexts::browserInSentence(m_context.prefs().browser));
        }
    }
    if (phase.kind == SendPhase::Kind::step)
        return;

    switch (phase.kind) {
    case SendPhase::Kind::skipped:
        if (phase.skip == SendPhase::Skip::held || phase.text.startsWith(Community::heldPrefix)) {
            QSet<QString> tried = posting.autoTried();
            tried.remove(event.leadID);
            posting.setAutoTried(tried);
        } else {
            SkipReasons skips = posting.lastRunSkips();
            skips.insert(event.leadID, phase.text);
            posting.setLastRunSkips(skips);
        }
        break;
    case SendPhase::Kind::posted:
        bumpLog();
        m.track(QStringLiteral("reply_posted"),
            JSON::Object{ { QStringLiteral("site"), id(phase.record->site) },
                { QStringLiteral("test_mode"), phase.record->testMode } });
        break;
    case SendPhase::Kind::needsYou: {
        bumpLog();
        const NeedsYou& item = *phase.item;
        m.track(QStringLiteral("send_needs_you"), JSON::Object{ { QStringLiteral("kind"), rawValue(item.kind) } });
        if ((item.cause() == NeedsYou::Kind::driver || item.kind == NeedsYou::Kind::unknown) && m_context.telemetry)
            m_context.telemetry->error(
                item.detail, QStringLiteral("Sender.") + rawValue(item.kind), QStringLiteral("sender"), std::nullopt);
        break;
    }
    case SendPhase::Kind::waiting:
    case SendPhase::Kind::step:
        break;
    }
}

QCoro::Task<void> PostingService::endRun(RunEnd end, HeldSend held)
{
    const PostingContext& m = m_context;
    PostingState& posting = state();
    posting.setIsSending(false);
    if (m_parts.panel)
        m_parts.panel->hide();
    // The journal lets go of the run only once the post history and the needs-you list hold all
    // of it: until then a kill leaves the reply that went up, or may have, in the journal, and the
    // next launch checks its thread.
    if (runRecorded())
        m.journal().end();
    else
        m_journalEndOwed = true;
    if (m_context.inhibitor)
        m_context.inhibitor->release();
    posting.setLastRunEnd(end);
    bumpLog();
    if (m.prefs().browser.kind() == BrowserChoice::Kind::corvaneProfile)
        dropDriver();

    // The model shows the run's closing line; a Claude sign-in that needs repair speaks for itself.
    QString summary;
    if (end.kind == RunEnd::Kind::stopped) {
        if (hasOpenRow(NeedsYou::Kind::claude)) {
            m_claudeSetup->fixClaudeSignIn(held);
        } else if (hasOpenRow(NeedsYou::Kind::claudeSetup)) {
            posting.setPendingClaudeSend(held);
            summary = PostingTexts::setUpClaudeTitle() + QStringLiteral(". ") + PostingTexts::setUpClaudeBody();
        } else {
            summary = PostingTexts::sendingStopped() + QStringLiteral(". ") + end.reason;
        }
    } else if (end.posted > 0) {
        summary = PostingTexts::postedOf(end.posted, end.total) + QStringLiteral(". ")
            + runSkipSummary().value_or(PostingTexts::seeThemInSent());
    } else if (const std::optional<QString> why = whyNothingPosted()) {
        // A run that posted nothing says why, never to look in Sent for what is not there.
        summary = PostingTexts::nothingPosted() + QStringLiteral(". ") + *why;
    } else {
        summary = PostingTexts::nothingPosted() + QStringLiteral(".");
    }
    Q_EMIT m.events().runEnded(end, summary);

    const StillCurrent still = StillCurrent(this);
    co_await m.host().refresh();
    if (!still || !m_context.attached())
        co_return;
    if (end.kind == RunEnd::Kind::finished)
        scheduleAutoPost(3);
}

} // namespace corvane
