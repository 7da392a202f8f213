// Review actions and undo: approve, skip, move back, undo, edit, rewrite, set a status, copy.
#include "API/APIError.h"
#include "API/NetworkError.h"
#include "Browser/RichPaste.h"
#include "Core/DetachedTask.h"
#include "Model/Fetch.h"
#include "Model/LeadWriteQueue.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/AutoPosting.h"
#include "Model/Ports/Desktop.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewController.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/ReviewSync.h"
#include "Review/ApprovalStore.h"

#include <algorithm>

namespace corvane {

namespace {

JSON::Object siteProperty(const Lead& lead)
{
    return JSON::Object{ { QStringLiteral("site"), lead.source.value_or(QString()) } };
}

JSON::Object approvedProperties(const Lead& lead, const QString& via)
{
    return JSON::Object{ { QStringLiteral("site"), lead.source.value_or(QString()) }, { QStringLiteral("via"), via } };
}

ReviewUndo undoEntry(const Lead& lead, std::optional<QString> status, std::optional<Approval> approval, QString what)
{
    return ReviewUndo{ lead.id, std::move(status), std::move(approval), std::move(what) };
}

} // namespace

void ReviewController::setLocalStatus(const QString& leadID, const std::optional<QString>& status)
{
    std::optional<Lead> found = m_query.lead(leadID);
    if (!found)
        return;
    found->status = status;
    if (found->isServerApproved()) {
        if (!found->approved_at)
            found->approved_at = double(m_core.now().toMSecsSinceEpoch());
    } else if (found->hasStatus(LeadStatus::drafted) || found->hasStatus(LeadStatus::new_)) {
        found->approved_at.reset();
    }
    m_sync.replace(*found);
}

QCoro::Task<bool> ReviewController::review(Lead lead, LeadStatus status, std::optional<QString> toast, bool undoable)
{
    if (serverMode()) {
        setLocalStatus(lead.id, rawValue(status));
    } else {
        if (status == LeadStatus::skipped) {
            QSet<QString> skips = m_core.review().localSkips();
            skips.insert(lead.id);
            m_core.review().setLocalSkips(skips);
        }
        m_core.review().bumpApprovalsVersion();
        m_sync.updateBadge();
    }
    if (toast)
        m_core.say(*toast, false, undoable);
    return writeReview(lead, status, lead.status, m_core.sameAccount());
}

QCoro::Task<bool> ReviewController::writeReview(
    Lead lead, LeadStatus status, std::optional<QString> oldStatus, StillCurrent still)
{
    // Nothing goes out while decisions are kept here: a decision that takes back an approval is
    // owed to the service, which still has the lead as it was.
    const std::optional<LeadStatus> decided = status == LeadStatus::approved ? std::nullopt : std::optional(status);
    if (!serverMode()) {
        m_sync.oweIfStillApprovedThere(lead, decided);
        co_return true;
    }
    const std::optional<Approval> approvedHere
        = status == LeadStatus::approved ? m_core.approvals().approval(lead.id) : std::nullopt;
    std::optional<Lead> updated;
    std::exception_ptr failure;
    try {
        updated = co_await m_sync.updateLeadInTurn(m_core.api(), lead.id, rawValue(status), std::nullopt, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // The account this was written for is no longer the one shown.
    if (!still)
        co_return false;

    if (updated) {
        if (status == LeadStatus::approved) {
            const std::optional<Approval> mine = m_core.approvals().approval(lead.id);
            // The service's "approved" approves nothing here by itself. Either the user took the
            // approval back or replaced it while this write was on its way (a skip, a move back, an
            // undo, an edit), and that later action's own write follows this one; or an undo put
            // back a status the user had not approved here.
            if (!mine) {
                if (!approvedHere) {
                    m_sync.replace(*updated);
                    m_sync.oweIfStillApprovedThere(*updated, std::nullopt);
                }
                co_return true;
            }
            if (approvedHere && mine->textHash != approvedHere->textHash)
                co_return true;
            // Only the text the user approved is approved: a draft that changed on the service
            // in the meantime is put back to review, here and there.
            const QString approvedHash = mine->textHash;
            if (sha256(updated->reply_draft.value_or(QString())) != approvedHash) {
                m_core.approvals().revoke(lead.id);
                updated->status = rawValue(LeadStatus::drafted);
                updated->approved_at.reset();
                m_sync.replace(*updated);
                m_core.say(ModelTexts::approvalWithdrawn(), true, false);
                try {
                    co_await m_sync.updateLeadInTurn(
                        m_core.api(), lead.id, rawValue(LeadStatus::drafted), std::nullopt, std::nullopt);
                } catch (...) {
                    qWarning("Review: could not put lead %s back to review on the service after its draft changed "
                             "(%s); the service still shows it approved",
                        qUtf8Printable(lead.id), qUtf8Printable(describe(std::current_exception())));
                    m_sync.oweDecision(lead.id, LeadStatus::drafted);
                }
                co_return false;
            }
            m_core.approvals().approve(*updated, mine->via, m_core.now());
        }
        m_sync.replace(*updated);
        co_return true;
    }
    if (APIError::isBadStatus(failure)) {
        // The service does not take review statuses: decisions are kept here from now on.
        m_core.approvals().setServerIsTruth(false);
        if (status == LeadStatus::skipped) {
            QSet<QString> skips = m_core.review().localSkips();
            skips.insert(lead.id);
            m_core.review().setLocalSkips(skips);
        }
        setLocalStatus(lead.id, oldStatus);
        m_sync.oweIfStillApprovedThere(lead, decided);
        co_return true;
    }
    setLocalStatus(lead.id, oldStatus);
    if (status == LeadStatus::approved)
        m_core.approvals().revoke(lead.id);
    // A decision that takes back an approval the service still holds is the user's whatever the
    // service heard: it stands here and is owed to the service.
    if (m_sync.oweIfStillApprovedThere(lead, decided) && decided) {
        m_core.say(ModelTexts::keptUntilSaved(describe(failure)), true, false);
        co_return true;
    }
    m_sync.showOwedDecision(lead.id);
    sayFailed(ModelTexts::couldNotSaveOnCorvane(), failure);
    co_return false;
}

QString ReviewController::approveToast(const Lead& lead) const
{
    const std::optional<Site> site = siteFromSource(lead.source, lead.url);
    const ApprovedQueue* queue = m_core.services().posting.queue.get();
    if (!m_query.postsTo(site))
        return site == Site::x ? ModelTexts::notOnX() : ModelTexts::copyItYourself();
    const qint64 perDay = m_core.prefs().limitsInForce().limit(*site).perDay;
    if (const std::optional<DayCount> count = queue ? std::optional(queue->countToday(*site)) : std::nullopt;
        count && count->used >= perDay) {
        // Replies that may be up, or posts that could not be counted, hold the cap without being posts.
        if (!count->allPosted())
            return QStringLiteral("Approved. ") + label(*site)
                + QStringLiteral(" is at today's limit, so this one is queued for tomorrow.");
        return QStringLiteral("Approved. ") + label(*site) + QStringLiteral(" already had its ")
            + QString::number(perDay) + QStringLiteral(" posts today, so this one is queued for tomorrow.");
    }
    if (m_core.prefs().autoPost && !m_core.posting().paused())
        return ModelTexts::postsInAMoment();
    // Of every product: the number the tray's Send and Send All Approved take.
    const qsizetype ready = queue ? queue->sendableApproved().size() : 0;
    return QStringLiteral("Approved. ") + QString::number(ready) + QStringLiteral(" ready to send.");
}

QCoro::Task<bool> ReviewController::approve(Lead lead, QString via)
{
    m_core.track(QStringLiteral("reply_approved"), approvedProperties(lead, via));
    m_undoStack.append(undoEntry(lead, lead.isServerApproved() ? rawValue(LeadStatus::drafted) : lead.status,
        m_core.approvals().approval(lead.id), QStringLiteral("Approved")));
    m_core.approvals().approve(lead, via, m_core.now());
    QSet<QString> tried = m_core.posting().autoTried();
    tried.remove(lead.id);
    m_core.posting().setAutoTried(tried);

    QCoro::Task<bool> write = review(lead, LeadStatus::approved, std::nullopt, false);
    m_core.say(approveToast(lead), false, via != u"dialog");
    if (AutoPosting* autoPosting = m_core.services().posting.autoPosting.get();
        autoPosting && m_query.postsTo(siteFromSource(lead.source, lead.url)))
        autoPosting->scheduleAutoPost(8.0);
    const bool stands = co_await std::move(write);
    co_return stands;
}

QCoro::Task<bool> ReviewController::skip(Lead lead)
{
    if (refusedAsPosted(lead))
        co_return false;
    m_core.track(QStringLiteral("reply_skipped"), siteProperty(lead));
    m_undoStack.append(undoEntry(lead, lead.status, m_core.approvals().approval(lead.id), QStringLiteral("Skipped")));
    m_core.approvals().revoke(lead.id);
    const bool stands = co_await review(lead, LeadStatus::skipped, ModelTexts::skipped(), true);
    co_return stands;
}

QCoro::Task<bool> ReviewController::moveBack(Lead lead)
{
    if (refusedAsPosted(lead))
        co_return false;
    m_undoStack.append(
        undoEntry(lead, lead.status, m_core.approvals().approval(lead.id), QStringLiteral("Moved back")));
    m_core.approvals().revoke(lead.id);
    QSet<QString> skips = m_core.review().localSkips();
    skips.remove(lead.id);
    m_core.review().setLocalSkips(skips);
    const bool stands = co_await review(lead, LeadStatus::drafted, ModelTexts::movedBack(), true);
    co_return stands;
}

void ReviewController::undo()
{
    if (m_undoStack.isEmpty()) {
        m_core.say(ModelTexts::nothingToUndo());
        return;
    }
    const ReviewUndo entry = m_undoStack.takeLast();
    const std::optional<Lead> target = m_query.lead(entry.leadID);
    if (!target) {
        m_core.say(ModelTexts::nothingToUndo());
        return;
    }
    // The step is used up: a reply posted since stays posted, on the service too.
    if (refusedAsPosted(*target))
        return;
    // Only a review decision is put back; any other status returns the lead to review.
    const std::optional<LeadStatus> undone = entry.status ? leadStatusFromRawValue(*entry.status) : std::nullopt;
    constexpr LeadStatus restorable[]{ LeadStatus::new_, LeadStatus::drafted, LeadStatus::approved,
        LeadStatus::skipped };
    const LeadStatus status
        = undone && std::ranges::find(restorable, *undone) != std::end(restorable) ? *undone : LeadStatus::drafted;
    if (entry.approval)
        m_core.approvals().restore(*entry.approval);
    else
        m_core.approvals().revoke(entry.leadID);
    if (status != LeadStatus::skipped) {
        QSet<QString> skips = m_core.review().localSkips();
        skips.remove(entry.leadID);
        m_core.review().setLocalSkips(skips);
    }
    m_core.review().setFocusLeadID(entry.leadID);
    runDetached(review(*target, status, QStringLiteral("Undone: ") + entry.what.toLower() + u'.', false),
        "Undoing a review step");
    m_core.track(QStringLiteral("review_undo"));
}

QCoro::Task<bool> ReviewController::saveEdit(Lead lead, QString text, bool approveAfter)
{
    if (refusedAsPosted(lead))
        co_return false;
    const StillCurrent still = m_core.sameAccount();
    const bool wasApproved = lead.isServerApproved();
    const std::optional<QString> status
        = wasApproved && serverMode() ? std::optional<QString>(rawValue(LeadStatus::drafted)) : std::nullopt;
    // A changed text always needs approving again, and the words the user set out to change are
    // not approved any more even when the change does not reach the service.
    if (m_core.approvals().approval(lead.id)) {
        m_core.approvals().revoke(lead.id);
        m_core.review().bumpApprovalsVersion();
        m_sync.updateBadge();
    }
    std::optional<Lead> updated;
    std::exception_ptr failure;
    try {
        updated = co_await m_sync.updateLeadInTurn(m_core.api(), lead.id, status, text, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!still)
        co_return false;
    if (!updated) {
        // Words that take back an approval the service still holds stay, here and on disk, until
        // the service has them.
        if (m_sync.oweIfStillApprovedThere(lead, std::nullopt, text)) {
            m_core.say(ModelTexts::keptUntilSaved(describe(failure), approveAfter), true, false);
            co_return true;
        }
        sayFailed(ModelTexts::couldNotSave(), failure);
        co_return false;
    }
    // An approval given while the text was on its way was of the old words.
    m_core.approvals().revoke(lead.id);
    // Kept approved there (no status goes out while decisions are kept here), the new words are
    // not the user's to post.
    m_sync.oweIfStillApprovedThere(*updated, std::nullopt);
    m_core.track(QStringLiteral("reply_edited"), siteProperty(lead));
    if (!updated->product_id)
        updated->product_id = lead.product_id;
    m_sync.replace(*updated);
    if (approveAfter)
        co_await approve(*updated, QStringLiteral("app"));
    else
        m_core.say(wasApproved ? ModelTexts::savedApproveAgain() : ModelTexts::saved());
    co_return true;
}

QCoro::Task<bool> ReviewController::rewrite(Lead lead)
{
    if (refusedAsPosted(lead))
        co_return false;
    const StillCurrent still = m_core.sameAccount();
    const std::shared_ptr<APIClient> client = m_core.api();
    std::optional<Lead> redrafted;
    std::exception_ptr failure;
    co_await m_sync.writes().enter(lead.id);
    {
        const LeadWriteQueue::Turn turn(m_sync.writes(), lead.id);
        try {
            redrafted = co_await client->redraft(lead.id);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!still)
        co_return false;
    if (!redrafted) {
        sayFailed(ModelTexts::couldNotRewrite(), failure);
        co_return false;
    }
    m_core.approvals().revoke(lead.id);
    if (lead.isServerApproved() && serverMode()) {
        try {
            co_await m_sync.updateLeadInTurn(
                client, lead.id, rawValue(LeadStatus::drafted), std::nullopt, std::nullopt);
        } catch (...) {
            qWarning("Review: could not put rewritten lead %s back to review on the service (%s); the service "
                     "still shows it approved",
                qUtf8Printable(lead.id), qUtf8Printable(describe(std::current_exception())));
            m_sync.oweDecision(lead.id, LeadStatus::drafted);
        }
        if (!still)
            co_return false;
    }
    if (redrafted->isServerApproved() && serverMode())
        redrafted->status = rawValue(LeadStatus::drafted);
    m_sync.replace(*redrafted);
    m_core.say(ModelTexts::rewritten());
    co_return true;
}

QCoro::Task<bool> ReviewController::setStatus(Lead lead, LeadStatus status, std::optional<QString> postedVia)
{
    // The run settles the status of the reply it is posting; one written meanwhile would race it.
    if (m_query.posted(lead) == ReviewQuery::Posted::beingPosted) {
        m_core.say(ModelTexts::beingPosted());
        co_return false;
    }
    const StillCurrent still = m_core.sameAccount();
    std::optional<Lead> updated;
    std::exception_ptr failure;
    try {
        updated = co_await m_sync.updateLeadInTurn(m_core.api(), lead.id, rawValue(status), std::nullopt, postedVia);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!still)
        co_return false;
    if (!updated) {
        sayFailed(ModelTexts::couldNotUpdate(), failure);
        co_return false;
    }
    if (status != LeadStatus::approved)
        m_core.approvals().revoke(lead.id);
    m_sync.replace(*updated);
    co_return true;
}

void ReviewController::copyAndOpen(const Lead& lead)
{
    const QUrl thread = lead.url ? QUrl(*lead.url, QUrl::StrictMode) : QUrl();
    const bool parses = thread.isValid() && !thread.isEmpty();
    const std::optional<QString> host
        = parses && !thread.host().isEmpty() ? std::optional(thread.host()) : std::nullopt;
    if (m_core.services().clipboard)
        RichPaste::put(lead.reply_draft.value_or(QString()), !RichPaste::plainOnly(host), m_core.services().clipboard);
    if (parses && m_core.services().desktop)
        m_core.services().desktop->openUrl(thread);
    runDetached(markCopiedInBackground(lead.id), "Marking a reply copied");
    m_core.say(ModelTexts::replyCopied());
}

QCoro::Task<void> ReviewController::markCopiedInBackground(QString leadID)
{
    try {
        co_await m_core.api()->markCopied(leadID);
    } catch (...) {
        // The reply is on the clipboard and the thread is open whatever the service heard.
        qWarning("Review: could not mark lead %s as copied on the service (%s)", qUtf8Printable(leadID),
            qUtf8Printable(describe(std::current_exception())));
    }
}

} // namespace corvane
