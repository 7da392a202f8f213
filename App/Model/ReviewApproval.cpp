// Approval asked by Claude: only the user's click in the dialog approves a reply.
#include "Core/DetachedTask.h"
#include "Model/ModelCore.h"
#include "Model/ModelTexts.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/Prompter.h"
#include "Model/Prefs.h"
#include "Model/ReviewController.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"

namespace corvane {

namespace {

// "web" → "Web", "product hunt" → "Product Hunt".
QString capitalisedWords(const QString& text)
{
    // Empty parts from the split are kept, so a double space survives the join. The rest of a word
    // is lowered too: "LinkedIn" would come out as "Linkedin", so siteName looks up names with
    // inner capitals first.
    QStringList words = text.split(u' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

// Tries the label of a recognised site, then the fixed names, then the source with its words
// capitalised. A lead with neither a recognised site nor a source gets an empty name.
QString siteName(const Lead& lead)
{
    if (const std::optional<Site> site = siteFromSource(lead.source, lead.url))
        return label(*site);
    if (!lead.source)
        return QString();
    static const QMap<QString, QString> names{ { QStringLiteral("linkedin"), QStringLiteral("LinkedIn") },
        { QStringLiteral("hn"), QStringLiteral("Hacker News") },
        { QStringLiteral("youtube"), QStringLiteral("YouTube") } };
    // The lookup is exact and case-sensitive: "hn" gives "Hacker News", while "HN" falls through
    // to capitalisedWords and gives "Hn".
    return names.value(*lead.source, capitalisedWords(*lead.source));
}

PromptQuestion approvalQuestion(const Lead& lead, const QString& browser)
{
    const QString name = siteName(lead);
    // A recognised site promises posting from the browser; otherwise the text says that approving
    // leaves the posting to the user. The test is the same siteFromSource call that siteName
    // starts with, so the name and the promise agree.
    const QString where = siteFromSource(lead.source, lead.url) ? QStringLiteral("It will be posted from ") + browser
            + QStringLiteral(" the next time you (or Claude) send approved replies.")
                                                                : name
            + QStringLiteral(
                " isn't posted automatically. Approving marks it ready for you to copy and post yourself.");
    PromptQuestion question;
    question.message = ModelTexts::claudeAsksApproval();
    question.informative = name + QStringLiteral(" · ") + lead.cleanTitle() + QStringLiteral("\n\n“")
        + lead.reply_draft.value_or(QString()) + QStringLiteral("”\n\n") + where;
    // The order is a contract with confirmApproval, which takes index 0 as the approval. A button
    // put before "Approve" would turn its click into the approval.
    question.buttons = QStringList{ QStringLiteral("Approve"), QStringLiteral("Not now") };
    question.style = PromptQuestion::Style::informational;
    return question;
}

ApprovalAnswer answer(bool approved, QString message)
{
    return ApprovalAnswer{ approved, std::move(message) };
}

} // namespace

QCoro::Task<ApprovalAnswer> ReviewController::confirmApproval(QString leadID)
{
    // Taken before the dialog opens, so that the test after the wait can tell whether the answer
    // still counts.
    const StillCurrent still = m_core.stillHere();
    // A copy of the lead as it stands before the question. It supplies the text shown in the
    // dialog and is what the later state is compared with.
    const std::optional<Lead> found = m_query.lead(leadID);
    if (!found)
        co_return answer(false, ModelTexts::noSuchLead());
    if (!found->hasDraft() || found->isSent())
        co_return answer(false, ModelTexts::nothingToApprove());
    // Posted as far as this computer knows, or going up right now: said as it is.
    if (const std::optional<QString> why = whyPosted(*found))
        co_return answer(false, *why);
    // Answers true without a dialog, so asking twice for the same approved reply doesn't interrupt
    // the user again.
    if (m_core.approvals().isApproved(*found))
        co_return answer(true, ModelTexts::alreadyApproved());
    if (m_core.services().desktop)
        m_core.services().desktop->bringToFront();
    // Starts at a value that is no button, so without a prompter nothing is asked and the answer
    // is "not approved".
    int pressed = -1;
    if (m_core.services().prompter)
        pressed = co_await m_core.services().prompter->ask(
            approvalQuestion(*found, ModelTexts::browserInSentence(m_core.prefs().browser)));
    // Comes before the model is read again. An outdated question counts as a refusal even when
    // Approve was pressed.
    if (!still)
        co_return answer(false, ModelTexts::userDidNotApprove());
    if (pressed != 0)
        co_return answer(false, ModelTexts::userDidNotApprove());
    // The dialog holds nothing else up: while it was open the lead may have been skipped, posted,
    // edited or approved by other means. The click approves only the text the user read, on a lead
    // still waiting for review.
    const std::optional<Lead> current = m_query.lead(leadID);
    // From here the checks use the lead as it is now, and their order picks the message: gone,
    // posted, edited, approved, then out of review.
    if (!current)
        co_return answer(false, ModelTexts::goneWhileAsking());
    if (m_query.alreadyPosted(*current))
        co_return answer(false, ModelTexts::postedWhileAsking());
    // Tested before the approval: a reply that was edited and approved elsewhere while the dialog
    // was open still answers false, because the approved text isn't the one the user read here.
    if (current->reply_draft != found->reply_draft)
        co_return answer(false, ModelTexts::editedWhileAsking());
    if (m_core.approvals().isApproved(*current))
        co_return answer(true, ModelTexts::alreadyApproved());
    if (!ReviewQueue::isToReview(*current, m_core.approvals(), m_core.review().localSkips())) {
        // A skip has its own message; any other way out of review is told with the lead's current
        // status, or an empty string when it has none.
        if (ReviewQueue::isSkipped(*current, m_core.review().localSkips()))
            co_return answer(false, ModelTexts::skippedWhileAsking());
        co_return answer(false, ModelTexts::leftReviewWhileAsking(current->status.value_or(QString())));
    }
    // The write isn't awaited, so the true answer means that the user approved, not that the web
    // service took the change. It passes the fresh copy, not the one read before the dialog.
    runDetached(approve(*current, QStringLiteral("dialog")), "Approving a reply Claude asked about");
    co_return answer(true, ModelTexts::userApproved());
}

} // namespace corvane
