// The send: the checks before a run, its start, the engine's events and the end of the run.
#include "Posting/PostingSend.h"

#include "API/APIError.h"
#include "Core/DetachedTask.h"
#include "Core/NeedsYouStore.h"
#include "Core/Pacer.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "Model/Fetch.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/Inhibitor.h"
#include "Model/Ports/PostingPanel.h"
#include "Model/PostingState.h"
#include "Model/StillCurrent.h"
#include "Posting/AutoPost.h"
#include "Posting/ClaudeSetup.h"
#include "Posting/Permissions.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingEngine.h"
#include "Posting/PostingQueries.h"
#include "Posting/PostingRecovery.h"
#include "Posting/PostingTexts.h"
#include "Posting/RunRecords.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"

namespace corvane {

namespace {

const QString byAuto = QStringLiteral("auto");
const QString termsVersion = QStringLiteral("2026-12-06");
constexpr std::chrono::milliseconds founderMessageDelay{ 600 };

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

JSON::Object byProperty(const QString& by)
{
    return JSON::Object{ { QStringLiteral("by"), by } };
}

} // namespace

PostingSend::PostingSend(const PostingContext& context, Parts parts)
    : m_context(context)
    , m_parts(parts)
{
}

QString PostingSend::sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product)
{
    const PostingContext& m = m_context;
    PostingState& posting = m_context.posting();
    if (posting.paused())
        return PostingTexts::paused();
    if (posting.isSending())
        return PostingTexts::alreadySending(posting.runQueue().size());

    QList<Lead> approved = m_parts.queries.sendableApproved();
    if (product)
        approved.removeIf([&](const Lead& lead) { return lead.product_id != product; });
    posting.setSendHeldByLimit(false);
    if (approved.isEmpty())
        return PostingTexts::nothingApproved();

    // A refusal is a toast, whoever asked: the menu and the tray show no answer of their own. One
    // of automatic posting is told where the user is as well.
    const auto refuse = [&](const QString& why) {
        m.say(why, true, false);
        if (by == byAuto)
            Q_EMIT posting.autoSendRefused(why);
        return why;
    };
    // Until the run that a closed or killed copy left is settled, which of its replies may be up
    // is not known: nothing goes meanwhile.
    if (m_parts.recovery.pending())
        return refuse(PostingTexts::settlingInterruptedRun());

    const Prefs prefs = m.prefs();
    // The run takes the replies that its plan does not hold back: the count the assistant is told.
    const QList<PostingQueries::Planned> planned = m_parts.queries.plan(product);
    QList<Lead> items;
    for (const PostingQueries::Planned& entry : planned)
        if (!entry.held)
            items.append(entry.lead);
    // No caller asks for a negative number of replies; one is read as no limit.
    if (max && *max >= 0 && items.size() > *max)
        items = items.first(*max);
    if (items.isEmpty()) {
        QSet<Site> approvedSites;
        for (const Lead& lead : approved)
            approvedSites.insert(*siteFromSource(lead.source, lead.url));
        QList<PostingQueries::Held> held = m_parts.queries.heldByLimit();
        held.removeIf([&](const PostingQueries::Held& entry) { return !approvedSites.contains(entry.site); });
        // With no site at its cap, the first reason the run's plan gives says what holds them.
        std::optional<QString> wait;
        if (held.isEmpty() && !planned.isEmpty())
            wait = planned.first().held;
        const QString text = wait ? PostingTexts::nothingToSendYet(*wait) : m_parts.queries.limitLine(held);
        m.say(text, false, false);
        posting.setSendHeldByLimit(true);
        return text;
    }

    // The practice mode is unknown, or the records of a run cannot be kept. A run writes its
    // journal before each post and the post history after it: without them a kill, or a quit on a
    // full disk, would leave nothing that stops the same reply going up again. They are written
    // now, not trusted from an earlier write: the disk may have filled, or room come back, since.
    std::optional<QString> refused;
    if (const std::optional<SendRefusal> practice = m_parts.records.practiceRefusal()) {
        refused = practice->text;
    } else if (const std::optional<QString> why = m_parts.records.cannotRecordRun()) {
        m_parts.records.followRecords();
        refused = why;
    } else if (const std::optional<SendRefusal> room = m_parts.records.recordRefusal()) {
        refused = room->text;
    }
    if (refused)
        return refuse(*refused);

    const HeldSend request{ max, by, product };
    const auto ask = [&](void (PostingEvents::*held)(), void (PostingState::*show)(const bool&)) {
        m_held = request;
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
    if (!prefs.testMode && !m_parts.engine.canPost()) {
        if (!m_parts.queries.hasOpenRow(NeedsYou::Kind::claudeSetup))
            addSetupItem(NeedsYou::Kind::claudeSetup, NeedsYou::claudeMissingDetail, QStringLiteral("claude_missing"),
                by, PostingTexts::setUpClaudeTitle(), PostingTexts::setUpClaudeBody());
        posting.setPendingClaudeSend(request);
        if (by != byAuto)
            Q_EMIT m.events().heldForSetup();
        return PostingTexts::claudeMissing();
    }
    if (!prefs.testMode && !m_parts.permissions.browserAccessAllowed()) {
        if (!m_parts.queries.hasOpenRow(NeedsYou::Kind::macAccess))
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
        sender = m_parts.engine.makeSender(by);
    } catch (const std::exception& error) {
        const QString why = describe(error);
        m.needsYouStore().add(NeedsYou(NeedsYou::Kind::driver, std::nullopt, std::nullopt, std::nullopt, why, m.now()));
        m_context.posting().bumpLogVersion();
        const QString text = PostingTexts::couldNotStartDriver() + why;
        if (by == byAuto)
            Q_EMIT posting.autoSendRefused(text);
        return text;
    }

    QStringList ids;
    for (const Lead& lead : items)
        ids.append(lead.id);
    m_parts.recovery.runBegins();
    m.journal().begin(ids, by);
    if (!m.journal().saved()) {
        const QString why = RunRecords::cannotRecord(m.journal().failure());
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
    for (const PostingQueries::Planned& entry : planned)
        if (entry.waitsItsTurn)
            tried.remove(entry.lead.id);
    posting.setAutoTried(tried);
    Q_EMIT m.events().runStarted();
    m.track(QStringLiteral("send_started"),
        JSON::Object{ { QStringLiteral("count"), qint64(items.size()) }, { QStringLiteral("by"), by } });
    runDetached(run(sender, items, m.host().api(), request), "A posting run");
    return PostingTexts::startedSending(items.size(), ModelTexts::browserInSentence(prefs.browser), prefs.testMode);
}

void PostingSend::addSetupItem(NeedsYou::Kind kind, const QString& detail, const QString& event, const QString& by,
    const QString& toastTitle, const QString& toastBody)
{
    const PostingContext& m = m_context;
    m.needsYouStore().add(NeedsYou(kind, std::nullopt, std::nullopt, std::nullopt, detail, m.now()));
    m_context.posting().bumpLogVersion();
    m.track(event, byProperty(by));
    if (by == byAuto)
        m.say(toastTitle + QStringLiteral(". ") + toastBody, false, false);
}

QCoro::Task<void> PostingSend::run(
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

void PostingSend::applyEvent(const QList<Lead>& items, const SendEvent& event)
{
    const PostingContext& m = m_context;
    PostingState& posting = m_context.posting();
    const SendPhase& phase = event.phase;
    RunStates states = posting.runStates();
    states.insert(event.leadID, LeadRunState{ phase, m.now() });
    posting.setRunStates(states);

    // The panel comes up with the run's first report on a lead and stays up until the run ends,
    // following each lead; the run loop's own notices (step 0) leave it as it is.
    const bool notice = phase.kind == SendPhase::Kind::step && phase.number <= 0;
    if (m_context.parts.panel && !notice) {
        const auto lead = std::find_if(
            items.begin(), items.end(), [&](const Lead& candidate) { return candidate.id == event.leadID; });
        if (lead != items.end()) {
            if (const std::optional<Site> site = siteFromSource(lead->source, lead->url))
                m_context.parts.panel->show(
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
        m_context.posting().bumpLogVersion();
        m.track(QStringLiteral("reply_posted"),
            JSON::Object{ { QStringLiteral("site"), id(phase.record->site) },
                { QStringLiteral("test_mode"), phase.record->testMode } });
        break;
    case SendPhase::Kind::needsYou: {
        m_context.posting().bumpLogVersion();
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

QCoro::Task<void> PostingSend::endRun(RunEnd end, HeldSend held)
{
    const PostingContext& m = m_context;
    PostingState& posting = m_context.posting();
    posting.setIsSending(false);
    if (m_context.parts.panel)
        m_context.parts.panel->hide();
    m_parts.recovery.runEnded();
    if (m_context.inhibitor)
        m_context.inhibitor->release();
    posting.setLastRunEnd(end);
    m_context.posting().bumpLogVersion();
    if (m.prefs().browser.kind() == BrowserChoice::Kind::corvaneProfile)
        m_parts.engine.dropDriver();

    // The model shows the run's closing line; a Claude sign-in that needs repair speaks for itself.
    QString summary;
    if (end.kind == RunEnd::Kind::stopped) {
        if (m_parts.queries.hasOpenRow(NeedsYou::Kind::claude)) {
            m_parts.claudeSetup.fixClaudeSignIn(held);
        } else if (m_parts.queries.hasOpenRow(NeedsYou::Kind::claudeSetup)) {
            posting.setPendingClaudeSend(held);
            summary = PostingTexts::setUpClaudeTitle() + QStringLiteral(". ") + PostingTexts::setUpClaudeBody();
        } else {
            summary = PostingTexts::sendingStopped() + QStringLiteral(". ") + end.reason;
        }
    } else if (end.posted > 0) {
        summary = PostingTexts::postedOf(end.posted, end.total) + QStringLiteral(". ")
            + m_parts.queries.runSkipSummary().value_or(PostingTexts::seeThemInSent());
    } else if (const std::optional<QString> why = m_parts.queries.whyNothingPosted()) {
        // A run that posted nothing says why, never to look in Sent for what is not there.
        summary = PostingTexts::nothingPosted() + QStringLiteral(". ") + *why;
    } else {
        summary = PostingTexts::nothingPosted() + QStringLiteral(".");
    }
    Q_EMIT m.events().runEnded(end, summary);
    if (end.kind == RunEnd::Kind::stopped && !summary.isEmpty())
        Q_EMIT posting.runStopped(summary);

    const StillCurrent still = StillCurrent(this);
    co_await m.host().refresh();
    if (!still || !m_context.attached())
        co_return;
    if (end.kind == RunEnd::Kind::finished)
        m_parts.autoPost.scheduleAutoPost(3);
}

QCoro::Task<void> PostingSend::later(std::chrono::milliseconds wait, std::function<void()> then)
{
    const StillCurrent still = StillCurrent(this);
    try {
        co_await m_context.sleeper->sleep(wait);
    } catch (const CancelledError&) {
        // A cut-short wait still counts as done.
    }
    if (still && m_context.attached())
        then();
}

// ---- Posting terms and browser question ----

void PostingSend::agreePostingTerms()
{
    const PostingContext& m = m_context;
    PostingState& posting = m.posting();
    m.settings->setValue(QStringLiteral("CVPostingTerms"), termsVersion);
    m.settings->setValue(QStringLiteral("CVPostingTermsAt"), m.now().toMSecsSinceEpoch() / 1000.0);
    posting.setShowPostingTerms(false);
    runDetached(later(founderMessageDelay, [this] { m_context.host().showNextFounderMessage(); }), "A delayed step");
    m.track(QStringLiteral("posting_terms_agreed"), JSON::Object{ { QStringLiteral("version"), termsVersion } });
    if (const std::optional<HeldSend> held = std::exchange(m_held, std::nullopt)) {
        const QString text = sendApproved(*held);
        if (!posting.showBrowserQuestion())
            m.sayUnlessSending(text);
    } else {
        m_parts.autoPost.scheduleAutoPost(3);
    }
}

void PostingSend::declinePostingTerms()
{
    m_context.posting().setShowPostingTerms(false);
    m_held.reset();
    m_context.say(PostingTexts::termsDeclined(), false, false);
    m_context.host().showNextFounderMessage();
}

void PostingSend::browserChosenThenSend()
{
    const PostingContext& m = m_context;
    m.updatePrefs([](Prefs& prefs) { prefs.browserChosen = true; });
    m.posting().setShowBrowserQuestion(false);
    const bool ownProfile = m.prefs().browser.kind() == BrowserChoice::Kind::corvaneProfile;
    m.track(QStringLiteral("browser_chosen"), JSON::Object{ { QStringLiteral("corvane_window"), ownProfile } });
    const HeldSend held = std::exchange(m_held, std::nullopt).value_or(HeldSend::allBy(QStringLiteral("you")));
    m.sayUnlessSending(sendApproved(held));
}

void PostingSend::cancelBrowserQuestion()
{
    m_held.reset();
    m_context.posting().setShowBrowserQuestion(false);
}

// ---- Pause and stop ----

void PostingSend::setPaused(bool paused)
{
    m_context.posting().setPaused(paused);
    // The engine is on this thread: its flag and stop request are set right here, and its run
    // loop acts on them at its next look.
    if (m_sender) {
        m_sender->pause(paused);
        if (paused)
            m_sender->stop(PostingTexts::pausedEverything());
    }
    m_context.say(paused ? PostingTexts::everythingPaused() : PostingTexts::resumed(), false, false);
    if (!paused) {
        m_context.posting().setAutoTried({});
        m_parts.autoPost.scheduleAutoPost(2);
    }
}

void PostingSend::stopSending()
{
    if (m_sender)
        m_sender->stop(PostingTexts::stoppedByYou());
}

} // namespace corvane
