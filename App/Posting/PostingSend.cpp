// The send: the checks before a run, its start, the engine's events and the end of the run.
#include "API/APIError.h"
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

} // namespace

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
    QList<Lead> items = sendTries(product);
    // No caller asks for a negative number of replies; one is read as no limit.
    if (max && *max >= 0 && items.size() > *max)
        items = items.first(*max);
    if (items.isEmpty()) {
        QSet<Site> approvedSites;
        for (const Lead& lead : approved)
            approvedSites.insert(*siteFromSource(lead.source, lead.url));
        QList<Held> held = heldByLimit();
        held.removeIf([&](const Held& entry) { return !approvedSites.contains(entry.site); });
        // With no site at its cap, what holds them is their communities' turn.
        std::optional<QString> wait;
        if (held.isEmpty())
            wait = heldReason(approved.first());
        const QString text = wait ? PostingTexts::nothingToSendYet(*wait) : limitLine(held);
        m.say(text, false, false);
        posting.setSendHeldByLimit(true);
        return text;
    }

    // Practice replies must never reach a real thread: with the mode unknown, only practice goes.
    if (m.inputs.preferences->testModeUnread() && !prefs.testMode) {
        m.say(ModelTexts::testModeUnread(), true, false);
        return ModelTexts::testModeUnread();
    }
    // A run writes its journal before each post and the post history after it: without them a
    // kill, or a quit on a full disk, would leave nothing that stops the same reply going up again.
    if (const std::optional<QString> why = cannotRecordRun()) {
        m.say(*why, true, false);
        return *why;
    }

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
        return PostingTexts::couldNotStartDriver() + why;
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
        m.say(why, true, false);
        return why;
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
    Q_EMIT m.events().runStarted();
    m.track(QStringLiteral("send_started"),
        JSON::Object{ { QStringLiteral("count"), qint64(items.size()) }, { QStringLiteral("by"), by } });
    run(sender, items, m.host().api(), request);
    return PostingTexts::startedSending(items.size(), prefs.browser.label(), prefs.testMode);
}

std::optional<QString> PostingService::cannotRecordRun()
{
    const PostingContext& m = m_context;
    // Written now, not trusted from an earlier write: the disk may have filled since.
    if (!m.log().save())
        return cannotRecord(m.log().failure());
    if (!m.journal().save())
        return cannotRecord(m.journal().failure());
    // The holds say which replies may already be up; a run goes only when they are on disk.
    if (!m.needsYouStore().save())
        return cannotRecord(m.needsYouStore().failure());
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
        if ((item.kind == NeedsYou::Kind::driver || item.kind == NeedsYou::Kind::unknown) && m_context.telemetry)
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
    // The journal lets go of the run only once the post history holds all of it: until then a
    // kill leaves the reply that went up in the journal, and the next launch checks its thread.
    if (m.log().saved())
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
