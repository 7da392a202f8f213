// The bridge's seven core operations and the JSON of one lead.
#include "Assistant/DesktopBridgeImpl.h"

#include "Assistant/AssistantTexts.h"
#include "Assistant/BridgeSupport.h"
#include "Core/Pacer.h"
#include "Core/SendLog.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/AppModel.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewController.h"
#include "Model/ReviewQuery.h"
#include "Model/SendCount.h"

#include <QFile>
#include <QLocale>
#include <algorithm>

namespace corvane {

namespace {

// What a lead's run state reads as in "status".
QString runStateText(const std::optional<LeadRunState>& state)
{
    // No state was recorded for this lead, so the run has not reached it yet.
    if (!state)
        return QStringLiteral("queued");
    const SendPhase& phase = state->phase;
    switch (phase.kind) {
    case SendPhase::Kind::waiting:
        // The moment is turned into local time before its date is dropped, so a wait that ends
        // tomorrow shows only tomorrow's clock time.
        return QStringLiteral("waiting until ")
            + QLocale().toString(phase.until.toLocalTime().time(), QLocale::ShortFormat);
    case SendPhase::Kind::step:
        // Step 0 means the phase exists but no step has begun, so it reads like a lead still in
        // line. Number 2 gives "step 2 of 5: " and the phase's own text.
        if (phase.number == 0)
            return QStringLiteral("queued");
        return QStringLiteral("step ") + QString::number(phase.number) + QStringLiteral(" of 5: ") + phase.text;
    case SendPhase::Kind::posted:
        return QStringLiteral("posted");
    case SendPhase::Kind::needsYou:
        // The item can be absent; the headline for the unknown kind then stands in, so the text
        // still says that the user is needed.
        return QStringLiteral("needs you: ") + headline(phase.item ? phase.item->kind : NeedsYou::Kind::unknown);
    case SendPhase::Kind::skipped:
        return QStringLiteral("skipped: ") + phase.text;
    }
    // Reached only if the kind holds none of the values above. The switch has no default, so a
    // compiler can warn when a new kind is added without its text.
    return QStringLiteral("queued");
}

// The current run, or the last one once it has ended. Before the first run there is nothing to
// describe, and the answer is a bare JSON(), which differs from a run with an empty item list.
JSON runJSON(const PostingState& posting)
{
    if (!posting.isSending() && !posting.lastRunEnd())
        return JSON();
    JSON::Array items;
    const RunStates& states = posting.runStates();
    for (const Lead& lead : posting.runQueue()) {
        // A queued lead may have no entry in the states. It is passed on as nullopt, which
        // runStateText turns into "queued".
        const auto entry = states.constFind(lead.id);
        JSON item;
        item.insert(QStringLiteral("lead_id"), lead.id);
        item.insert(QStringLiteral("title"), lead.cleanTitle());
        item.insert(QStringLiteral("state"),
            runStateText(entry == states.constEnd() ? std::nullopt : std::optional<LeadRunState>(*entry)));
        items.push_back(std::move(item));
    }
    JSON run;
    run.insert(QStringLiteral("sending"), posting.isSending());
    run.insert(QStringLiteral("items"), JSON(std::move(items)));
    return run;
}

// For each site, the posts used today against the daily limit as one text: 3 used of 10 allowed
// gives "3/10". The count comes from a Pacer built on the limits in force.
JSON todayLimits(AppModel& model)
{
    const Limits& inForce = model.prefs().limitsInForce();
    Pacer pacer(inForce);
    // The pacer only borrows the store, so it must not outlive this call. It is set before the
    // first usedToday so that every site is counted on the same footing.
    pacer.unanswered = &model.needsYouStore();
    JSON limits = JSON(JSON::Object());
    for (const Site site : allSites) {
        limits.insert(id(site),
            QString::number(pacer.usedToday(site, model.log(), model.now())) + u'/'
                + QString::number(inForce.limit(site).perDay));
    }
    return limits;
}

// Gathers the whole status in one go without suspending, so the counts, limits and run all
// describe the same moment of the model. Adding a co_await between these reads would lose that.
JSON statusJSON(AppModel& model)
{
    JSON::Array needs;
    for (const NeedsYou& item : BridgeSupport::needsYou(model)) {
        JSON need;
        need.insert(QStringLiteral("what"), headline(item.kind));
        need.insert(QStringLiteral("detail"), item.detail);
        needs.push_back(std::move(need));
    }
    // Unknown credits become JSON() further down, not 0, so a caller can tell "not known" from
    // "none left".
    const std::optional<double> credits = model.accountController().credits();
    JSON status;
    status.insert(QStringLiteral("signed_in"), model.account().apiKey().has_value());
    status.insert(QStringLiteral("account"), model.account().email().value_or(QString()));
    status.insert(QStringLiteral("paused"), model.posting().paused());
    status.insert(QStringLiteral("ready_for_review"), model.reviewQuery().readyLeads().size());
    // The queue port may be absent; the count is then 0.
    const ApprovedQueue* queue = model.services().posting.queue.get();
    status.insert(QStringLiteral("approved_not_sent"), queue ? queue->sendableApproved().size() : 0);
    status.insert(QStringLiteral("would_post_now"), model.reviewQuery().sendCount().everywhere());
    status.insert(QStringLiteral("browser"), model.prefs().browser.label());
    status.insert(QStringLiteral("test_mode"), model.prefs().testMode);
    status.insert(QStringLiteral("today_limits"), todayLimits(model));
    status.insert(QStringLiteral("needs_you"), JSON(std::move(needs)));
    status.insert(QStringLiteral("run"), runJSON(model.posting()));
    status.insert(QStringLiteral("credits"), credits ? JSON(*credits) : JSON());
    return status;
}

// The first leads of the list in their given order, at most `limit` of them. A limit above the
// list's size is harmless, and an empty list gives an empty array.
JSON leadArray(const QList<Lead>& leads, qsizetype limit)
{
    JSON::Array array;
    for (qsizetype i = 0; i < leads.size() && i < limit; ++i)
        array.push_back(DesktopBridgeImpl::leadJSON(leads.at(i)));
    return JSON(std::move(array));
}

// The record whose screenshot answers `proof`: the lead's own, else the latest posted one.
std::optional<SendRecord> proofRecord(const SendLog& log, const std::optional<QString>& leadID)
{
    if (leadID)
        if (std::optional<SendRecord> own = log.proof(*leadID))
            return own;
    std::optional<SendRecord> latest;
    for (const SendRecord& record : log.records()) {
        // Both conditions matter: a posted record may have no screenshot, and a record with a
        // screenshot may have ended in another outcome.
        if (!record.proofPath || record.outcome != SendRecord::Outcome::posted)
            continue;
        // The log's order is not relied on; the times are compared. Of two records with the same
        // time, the first one met stays.
        if (!latest || record.at > latest->at)
            latest = record;
    }
    return latest;
}

// An answer without a screenshot.
DesktopBridge::Proof proofText(const QString& text)
{
    DesktopBridge::Proof proof;
    proof.text = text;
    return proof;
}

// A lead the call may ask about: loaded now, or in the send log from before.
bool knownLead(AppModel& model, const QString& leadID)
{
    if (model.reviewQuery().lead(leadID))
        return true;
    // The model may no longer hold a lead that was answered earlier, but its record still names
    // it, so its screenshot can still be asked for.
    const QList<SendRecord> records = model.log().records();
    return std::ranges::any_of(records, [&](const SendRecord& record) { return record.leadID == leadID; });
}

// Starts from the "no proof" answer and fills it only once the file has been opened. A missing
// record, a record without a path and a file that has since gone or cannot be read therefore all
// give the same text and no image.
DesktopBridge::Proof proofOf(const std::optional<SendRecord>& record)
{
    DesktopBridge::Proof proof = proofText(AssistantTexts::noProof());
    if (!record || !record->proofPath)
        return proof;
    QFile file(*record->proofPath);
    if (!file.open(QIODevice::ReadOnly))
        return proof;
    proof.png = file.readAll();
    // Three lines of text: site and title, then when and from which browser it was posted, then
    // the thread's address. A record without a browser name reads "from browser".
    proof.text = label(record->site) + QStringLiteral(" · ") + record->title + QStringLiteral("\nPosted ")
        + QLocale().toString(record->at.toLocalTime(), QLocale::ShortFormat) + QStringLiteral(" from ")
        + record->browser.value_or(QStringLiteral("browser"))
        + (record->testMode ? AssistantTexts::testModeProof() : QString()) + QStringLiteral("\nThread: ")
        + record->threadURL;
    return proof;
}

// Builds the three-part answer of askUserToApprove. `refused` is set only for an unknown lead,
// where no dialog was shown; a closed application or the dialog's own answer leaves it false.
DesktopBridge::Approval approvalOf(bool approved, QString message, bool refused = false)
{
    DesktopBridge::Approval approval;
    approval.approved = approved;
    approval.message = std::move(message);
    approval.refused = refused;
    return approval;
}

JSON pausedJSON(bool paused)
{
    JSON answer;
    answer.insert(QStringLiteral("paused"), paused);
    return answer;
}

} // namespace

// The QPointer turns null by itself when the model is destroyed. The checks of m_model in the
// operations below rest on this.
DesktopBridgeImpl::DesktopBridgeImpl(AppModel& model)
    : m_model(&model)
{
}

// Absent texts become empty strings, while an absent risk, date or posting route becomes JSON(),
// so it cannot be mistaken for a value. An absent fit reads as 0, the same as a real 0.
JSON DesktopBridgeImpl::leadJSON(const Lead& lead)
{
    const std::optional<Site> site = lead.site();
    const std::optional<qint64> risk = lead.risk();
    const std::optional<QDateTime> found = lead.createdDate();
    JSON record;
    record.insert(QStringLiteral("lead_id"), lead.id);
    record.insert(QStringLiteral("product_id"), lead.product_id.value_or(QString()));
    // A recognised site gives its id; otherwise the source text stored with the lead is passed on,
    // so leads from other sources still show where they came from.
    record.insert(QStringLiteral("site"), site ? id(*site) : lead.source.value_or(QString()));
    record.insert(QStringLiteral("title"), lead.cleanTitle());
    record.insert(QStringLiteral("thread"), lead.url.value_or(QString()));
    record.insert(QStringLiteral("reply"), lead.reply_draft.value_or(QString()));
    record.insert(QStringLiteral("fit"), lead.fit.value_or(0));
    record.insert(QStringLiteral("risk"), risk ? JSON(*risk) : JSON());
    record.insert(QStringLiteral("status"), lead.status.value_or(QString()));
    record.insert(QStringLiteral("found_at"), found ? JSON(BridgeSupport::iso(*found)) : JSON());
    record.insert(QStringLiteral("posted_via"), lead.posted_via ? JSON(*lead.posted_via) : JSON());
    return record;
}

QCoro::Task<JSON> DesktopBridgeImpl::status()
{
    if (!m_model)
        co_return BridgeSupport::closedStatus();
    co_return statusJSON(*m_model);
}

QCoro::Task<JSON> DesktopBridgeImpl::listReady()
{
    if (!m_model)
        co_return JSON(JSON::Array());
    // Cut at 50, while "ready_for_review" in the status counts the same leads in full: with 80
    // ready, the status says 80 and this list holds 50.
    co_return leadArray(m_model->reviewQuery().readyLeads(), 50);
}

QCoro::Task<JSON> DesktopBridgeImpl::listApproved()
{
    if (!m_model)
        co_return JSON(JSON::Array());
    const QList<Lead> approved
        = ReviewQueue::approved(m_model->reviewQuery().allLeads(), std::nullopt, m_model->approvals());
    // The list's own size as the limit means nothing is cut here, unlike in listReady.
    co_return leadArray(approved, approved.size());
}

// Checks the lead, waits for its turn, then shows the dialog. The model may go away during either
// wait, so it is checked again after the first and not touched after the second.
QCoro::Task<DesktopBridge::Approval> DesktopBridgeImpl::askUserToApprove(QString leadID)
{
    if (!m_model)
        co_return approvalOf(false, AssistantTexts::appClosed());
    // Tested before queueing, so a wrong id is refused at once and does not wait behind an open
    // dialog.
    if (!m_model->reviewQuery().lead(leadID))
        co_return approvalOf(false, AssistantTexts::noLead(), true);
    // The dialogs queue up; each looks at the lead afresh when its turn comes, so a lead the
    // first dialog approved answers "Already approved." to the second.
    co_await m_dialogs.enter(QString());
    // Holds the turn until the coroutine ends, by any return or by an exception. It has to stay in
    // scope across the dialog's co_await, or the next request could open a second dialog. The key
    // must be the one passed to enter.
    const LeadWriteQueue::Turn turn(m_dialogs, QString());
    if (!m_model)
        co_return approvalOf(false, AssistantTexts::appClosed());
    const ApprovalAnswer answer = co_await m_model->reviewController().confirmApproval(leadID);
    co_return approvalOf(answer.approved, answer.message);
}

// Passes `max` on unchanged, present or not. Nothing is awaited, so the answer is what the port
// returns at once; progress can be followed in the "run" part of the status.
QCoro::Task<JSON> DesktopBridgeImpl::sendApproved(std::optional<qint64> max)
{
    if (!m_model)
        co_return JSON(AssistantTexts::appClosed());
    SendControl* send = m_model->services().posting.send.get();
    if (!send)
        co_return JSON(AssistantTexts::noPosting());
    co_return JSON(send->sendApproved(max, QStringLiteral("claude"), std::nullopt));
}

QCoro::Task<DesktopBridge::Proof> DesktopBridgeImpl::proof(std::optional<QString> leadID)
{
    if (!m_model)
        co_return proofText(AssistantTexts::appClosed());
    // Another reply's screenshot would pass for this one's.
    if (leadID && !knownLead(*m_model, *leadID))
        co_return proofText(AssistantTexts::noLead());
    co_return proofOf(proofRecord(m_model->log(), leadID));
}

QCoro::Task<JSON> DesktopBridgeImpl::pause(bool paused)
{
    if (m_model)
        if (SendControl* send = m_model->services().posting.send.get())
            send->setPaused(paused);
    co_return pausedJSON(paused);
}

} // namespace corvane
