// A run cut short by a quit, a crash or a power loss: the reply that was being posted is settled
// so that it can never go up twice, the user is told once, and the rest of the run goes on. Also
// the buttons of an interrupted reply's card.
#include "Posting/PostingRecovery.h"

#include "Browser/RichPaste.h"
#include "Core/DetachedTask.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Driver/DriverClient.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/Notifier.h"
#include "Model/PostingState.h"
#include "Model/ReviewController.h"
#include "Model/StillCurrent.h"
#include "Posting/AutoPost.h"
#include "Posting/BrowserProfile.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingEngine.h"
#include "Posting/PostingQueries.h"
#include "Posting/PostingTexts.h"
#include "Posting/RunRecords.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"
#include "Sender/RunJournal.h"

#include <QDir>

namespace corvane {

namespace {

constexpr int lookOnlyTimeout = 180;
// The auto-post check that waited for the recovery comes as soon after it as after a refresh.
constexpr double autoPostAfterRecovery = 3;

std::optional<QString> present(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The cut-off post got as far as its record: the reply went up and the post history holds it,
// with its proof. Only the journal's note that the post had ended was lost. (A record of the lead
// from before the post began is another mode's: one of this mode would have kept it from going.)
bool recordedSince(const SendLog& log, const RunState::InFlight& inFlight)
{
    const QList<SendRecord> records = log.records();
    return std::any_of(records.begin(), records.end(), [&](const SendRecord& record) {
        return record.outcome == SendRecord::Outcome::posted && record.leadID == inFlight.leadID
            && record.at >= inFlight.at;
    });
}

} // namespace

PostingRecovery::PostingRecovery(const PostingContext& context, const PostingQueries& queries,
    const RunRecords& records, PostingEngine& engine, AutoPost& autoPost, Send send)
    : m_context(context)
    , m_queries(queries)
    , m_records(records)
    , m_engine(engine)
    , m_autoPost(autoPost)
    , m_send(std::move(send))
{
}

void PostingRecovery::attached()
{
    m_pending = m_context.journal().state().active;
    // Every change of the needs-you list raises the log version, however it was made.
    connect(&m_context.posting(), &PostingState::logVersionChanged, this, &PostingRecovery::noteFollowsItem);
}

std::optional<SendRefusal> PostingRecovery::sendRefusal() const
{
    if (m_pending)
        return SendRefusal{ PostingTexts::settlingBrief(), PostingTexts::settlingInterruptedRun() };
    return m_records.runRefusal();
}

void PostingRecovery::runBegins()
{
    // A run the journal kept for records the history or the needs-you list lacked is over: both
    // were written before it began.
    m_journalEndOwed = false;
    m_journalTakeOwed = false;
}

void PostingRecovery::runEnded()
{
    // The journal lets go of the run only once the post history and the needs-you list hold all
    // of it: until then a kill leaves the reply that went up, or may have, in the journal, and the
    // next launch checks its thread.
    if (m_records.runRecorded())
        m_context.journal().end();
    else
        m_journalEndOwed = true;
}

void PostingRecovery::storeSaved()
{
    if (m_journalEndOwed && m_records.runRecorded()) {
        m_journalEndOwed = false;
        m_context.journal().end();
    }
    if (m_journalTakeOwed && m_context.needsYouStore().saved()) {
        m_journalTakeOwed = false;
        m_context.journal().takeInterrupted();
    }
}

void PostingRecovery::noteFollowsItem()
{
    if (!m_noteItem)
        return;
    const QList<NeedsYou> open = m_context.needsYouStore().open();
    if (std::any_of(open.begin(), open.end(), [this](const NeedsYou& item) { return item.id == *m_noteItem; }))
        return;
    m_noteItem.reset();
    m_context.posting().setInterruptedNote(std::nullopt);
}

QCoro::Task<void> PostingRecovery::recoverInterruptedRun()
{
    const StillCurrent still = StillCurrent(this);
    const std::optional<QString> resumeBy = co_await settleInterruptedRun();
    if (!still || !m_context.attached())
        co_return;
    // From here on a run may start: the cut-off one is settled and its journal read.
    if (std::exchange(m_pending, false))
        m_context.posting().bumpLogVersion();
    askAboutLostHolds();
    if (resumeBy)
        m_send(HeldSend::allBy(*resumeBy));
    m_autoPost.recoveryDone(autoPostAfterRecovery);
}

QCoro::Task<std::optional<QString>> PostingRecovery::settleInterruptedRun()
{
    const PostingContext& m = m_context;
    const RunState run = m.journal().state();
    if (!run.active)
        co_return std::nullopt;

    // A recorded reply is held back by its record; any other cut-off reply is held back from
    // every send before the journal lets go of the run: if this launch dies during the look
    // below, the item is still there and nothing posts it twice.
    const bool recorded = run.inFlight && recordedSince(m.log(), *run.inFlight);
    std::optional<NeedsYou> blocking;
    if (const std::optional<RunState::InFlight>& inFlight = run.inFlight; inFlight && !recorded) {
        blocking = NeedsYou(NeedsYou::Kind::interrupted, inFlight->leadID, inFlight->site, present(inFlight->threadURL),
            advice(NeedsYou::Kind::interrupted), m.now());
        m.needsYouStore().add(*blocking);
        m_context.posting().bumpLogVersion();
    }
    if (!blocking || m.needsYouStore().saved())
        m.journal().takeInterrupted();
    else
        m_journalTakeOwed = true;
    // A damaged journal may not list every reply the run finished.
    if (!m.journal().wasDamaged())
        m_cutOffRun = run;

    QStringList rest;
    for (const QString& leadID : run.leadIDs)
        if (!run.done.contains(leadID))
            rest.append(leadID);

    const StillCurrent still = StillCurrent(this);
    QString middle;
    // The item the note's middle sentence asks the user to settle, when it asks.
    std::optional<QString> noteItem;
    if (const std::optional<RunState::InFlight>& inFlight = run.inFlight) {
        std::optional<bool> answer;
        if (!recorded) {
            answer = co_await checkInterruptedPost(*inFlight);
            if (!still || !m_context.attached())
                co_return std::nullopt;
        }
        if (recorded) {
            // Its record stands, and the refresh below makes the "sent" mark the web service
            // may still lack, as it does for every recorded post; no longer approved meanwhile.
            m.approvals().revoke(inFlight->leadID);
            middle = PostingTexts::hadGoneUp();
        } else if (answer == true) {
            // Recorded and no longer approved before the hold goes: the web service may not hear
            // of it (offline), and the approval alone would send it again.
            m.log().addFound(inFlight->leadID, inFlight->site, inFlight->threadURL, inFlight->title, inFlight->text,
                inFlight->at, PostingTexts::foundAfterInterruption());
            m.approvals().revoke(inFlight->leadID);
            m.needsYouStore().resolve(blocking->id);
            co_await markSentQuietly(inFlight->leadID);
            if (!still || !m_context.attached())
                co_return std::nullopt;
            middle = PostingTexts::hadGoneUp();
        } else if (answer == false) {
            m.needsYouStore().resolve(blocking->id);
            middle = PostingTexts::hadNotGoneUp();
        } else {
            rest.removeAll(inFlight->leadID);
            middle = PostingTexts::checkWhether(inFlight->title);
            noteItem = blocking->id;
        }
        m_context.posting().bumpLogVersion();
    }
    co_await m.host().refresh();
    if (!still || !m_context.attached())
        co_return std::nullopt;
    askAboutLostHolds();

    // What is left of the run, and what of it the resume below posts now: the note counts only
    // that, and says why the rest waits.
    qsizetype waiting = 0;
    std::optional<QString> why;
    qsizetype left = 0;
    for (const PostingQueries::Planned& entry : m_queries.plan(std::nullopt)) {
        if (!rest.contains(entry.lead.id))
            continue;
        ++waiting;
        if (!entry.held)
            ++left;
        else if (!why)
            why = entry.held;
    }
    m.track(QStringLiteral("run_recovered"), JSON::Object{ { QStringLiteral("left"), qint64(waiting) } });
    const std::optional<SendRefusal> refused = m_records.runRefusal();
    QString closing;
    if (refused && waiting > 0)
        closing = PostingTexts::otherWaitRefused(waiting, refused->text);
    else if (left > 0)
        closing = PostingTexts::pickingUp(left);
    else if (why)
        closing = PostingTexts::otherWait(waiting, *why);
    else
        closing = PostingTexts::nothingElseWaiting();
    // A damaged journal may not name the reply that was going out: the user looks before
    // anything is sent again.
    const bool damaged = m.journal().wasDamaged();
    if (damaged) {
        // The note names Continue only when the screen shows it: Send would post something now.
        const bool continues = !refused && !m_queries.sendTries(std::nullopt).isEmpty();
        closing = PostingTexts::journalDamaged(QDir::toNativeSeparators(m.journal().damagedCopy()), continues);
        if (refused)
            closing += u' ' + refused->text;
    }
    const QString note = PostingTexts::interruptedOpening() + middle + closing;
    m_noteItem = noteItem;
    m_context.posting().setInterruptedNote(note);
    // Settled while the look and the refresh ran: the note has nothing left to ask.
    noteFollowsItem();
    if (m_context.notifier)
        m_context.notifier->post(PostingTexts::pickedUpTitle(), note);
    if (left > 0 && !refused && !damaged && !m_context.posting().paused())
        co_return run.by == u"auto" ? QStringLiteral("auto") : QStringLiteral("resume");
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> PostingRecovery::checkInterruptedPost(RunState::InFlight inFlight)
{
    const Prefs prefs = m_context.prefs();
    if (!prefs.useClaude || prefs.testMode || prefs.browser.kind() != BrowserChoice::Kind::existing)
        co_return std::nullopt;
    std::shared_ptr<DriverClient> driver;
    try {
        m_engine.ensureDriver();
        driver = m_engine.driver();
        co_await driver->start();
    } catch (const std::exception&) {
        driver.reset();
    }
    if (!driver)
        co_return std::nullopt;
    const DriverMCPLaunch launch = driver->mcpLaunch();
    const QString folder = m_engine.posterFolder();
    QDir().mkpath(folder);
    ClaudePost post(inFlight.site, inFlight.threadURL, inFlight.text, prefs.browser.label(),
        QDir(folder).filePath(QStringLiteral("check.png")));
    post.checkOnly = true;
    std::optional<ClaudePost> placed;
    try {
        placed = co_await BrowserProfile::inCorvaneWindow(post, prefs.browser, *driver, m_context.clock);
    } catch (const std::exception&) {
        placed.reset();
    }
    if (!placed)
        co_return std::nullopt;
    const ClaudePostResult result = co_await m_engine.claudePost(*placed, launch, folder, lookOnlyTimeout);
    switch (result.kind) {
    case ClaudePostResult::Kind::posted:
        co_return true;
    case ClaudePostResult::Kind::couldNot: {
        const QString why = result.text.toLower();
        // A failure text that mentions something removed (the thread, a comment, a post) says
        // nothing sure about our reply: the user looks, rather than the reply counting as posted.
        if (why.contains(QStringLiteral("removed")))
            co_return std::nullopt;
        if (why.contains(QStringLiteral("not on the thread")))
            co_return false;
        co_return std::nullopt;
    }
    case ClaudePostResult::Kind::unavailable:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<void> PostingRecovery::markSentQuietly(QString leadID)
{
    try {
        co_await m_context.host().updateLeadInTurn(
            m_context.host().api(), leadID, rawValue(LeadStatus::sent), std::nullopt, QStringLiteral("mac"));
    } catch (const std::exception&) {
        // The reply is recorded here either way; the web service catches up at a later refresh.
    }
}

void PostingRecovery::continueAfterInterruption()
{
    m_context.posting().setInterruptedNote(std::nullopt);
    m_context.sayUnlessSending(m_send(HeldSend::allBy(QStringLiteral("resume"))));
}

void PostingRecovery::refreshed()
{
    // The recovery asks once it has settled the cut-off run, whose journal tells more.
    if (!m_pending)
        askAboutLostHolds();
}

void PostingRecovery::askAboutLostHolds()
{
    const PostingContext& m = m_context;
    const QList<NeedsYou> open = m.needsYouStore().open();
    QList<NeedsYou> unnamed;
    for (const NeedsYou& item : open)
        if (item.kind == NeedsYou::Kind::interrupted && !item.leadID)
            unnamed.append(item);
    if (unnamed.isEmpty() || !m.host().allLeadsLoaded())
        return;

    // What this computer's own records settle: a reply recorded as posted never goes again; a
    // lead with an open item has no older hold (each item of a lead replaces those before it);
    // and the replies the cut-off run never reached were sendable, so not held, when it began.
    const bool practice = m.prefs().testMode;
    QSet<QString> settled = m.log().postedLeadIDs(practice);
    for (const NeedsYou& item : open)
        if (item.leadID)
            settled.insert(*item.leadID);
    if (m_cutOffRun)
        for (const QString& leadID : m_cutOffRun->leadIDs)
            if (!m_cutOffRun->done.contains(leadID))
                settled.insert(leadID);

    const QString aside = QDir::toNativeSeparators(m.needsYouStore().damage().aside);
    for (const Lead& lead : ReviewQueue::approved(m.host().allLeads(), std::nullopt, m.approvals())) {
        const std::optional<Site> site = siteFromSource(lead.source, lead.url);
        // A site that is posted to only by hand never had a reply of Corvane's on its way.
        if (settled.contains(lead.id) || !site || !(autoPostAllowed(*site) || practice))
            continue;
        m.needsYouStore().add(
            NeedsYou(NeedsYou::Kind::interrupted, lead.id, site, lead.url, ModelTexts::heldAfterLoss(aside), m.now()));
    }
    // Only now: a quit before this leaves both, and nothing goes out unasked.
    for (const NeedsYou& item : unnamed)
        m.needsYouStore().resolve(item.id);
    m_context.posting().bumpLogVersion();
}

void PostingRecovery::markPostedAfterInterruption(const NeedsYou& item)
{
    // A hold that names no reply is answered reply by reply, never for all of them at once.
    if (!item.leadID) {
        askAboutLostHolds();
        return;
    }
    runDetached(markPostedLater(item), "Marking a reply the user saw up as posted");
}

QCoro::Task<void> PostingRecovery::markPostedLater(NeedsYou item)
{
    // The user saw it up: recorded here first, so it counts in the day's caps and cannot go
    // again even when the web service never hears of it (the mark is made again at a refresh).
    const PostingContext& m = m_context;
    const QString leadID = *item.leadID;
    const bool practice = m.prefs().testMode;
    if (!m.log().hasPosted(leadID, practice)) {
        const std::optional<Lead> lead = m.host().lead(leadID);
        const std::optional<Site> site
            = item.site ? item.site : (lead ? siteFromSource(lead->source, lead->url) : std::nullopt);
        if (site) {
            SendRecord record = SendRecord::made(SendRecord::Outcome::posted, leadID, *site,
                item.url.value_or(lead ? lead->url.value_or(QString()) : QString()),
                lead ? lead->cleanTitle() : QString(), lead ? lead->reply_draft.value_or(QString()) : QString(),
                m.now());
            record.message = PostingTexts::youSawItPosted();
            record.testMode = practice;
            m.log().add(record);
        }
    }
    m.approvals().revoke(leadID);
    const StillCurrent still = StillCurrent(this);
    co_await markSentQuietly(*item.leadID);
    if (!still || !m_context.attached())
        co_return;
    m_context.needsYouStore().resolve(item.id);
    m_context.posting().bumpLogVersion();
    co_await m_context.host().refresh();
}

void PostingRecovery::postAgainAfterInterruption(const NeedsYou& item)
{
    if (!item.leadID) {
        askAboutLostHolds();
        return;
    }
    m_context.needsYouStore().resolve(item.id);
    m_context.posting().bumpLogVersion();
    const QString text = m_send(HeldSend::allBy(QStringLiteral("resume")));
    // The user asked for this reply: when the run leaves it out, they hear what holds it back,
    // not only what holds the rest.
    if (const std::optional<QString> why = m_queries.whyLeftOut(*item.leadID)) {
        m_context.say(*why, false, false);
        return;
    }
    m_context.sayUnlessSending(text);
}

std::optional<QString> PostingRecovery::replyText(const NeedsYou& item) const
{
    if (!item.leadID)
        return std::nullopt;
    const std::optional<Lead> lead = m_context.host().lead(*item.leadID);
    if (!lead || !lead->reply_draft || lead->reply_draft->isEmpty())
        return std::nullopt;
    return lead->reply_draft;
}

void PostingRecovery::copyReplyAndOpen(const NeedsYou& item)
{
    const std::optional<QString> text = replyText(item);
    if (!text)
        return;
    const QUrl url = item.url ? QUrl(*item.url, QUrl::StrictMode) : QUrl();
    const bool parses = url.isValid() && !url.isRelative();
    const std::optional<QString> host = parses ? std::optional(url.host()) : std::nullopt;
    if (m_context.clipboard)
        RichPaste::put(*text, !RichPaste::plainOnly(host), m_context.clipboard);
    if (parses && m_context.desktop)
        m_context.desktop->openUrl(url);
    m_context.say(PostingTexts::replyCopied(), false, false);
}

} // namespace corvane
