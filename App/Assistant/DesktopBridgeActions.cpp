// The dispatch of the action tools, and the tools that act on one lead or on the posting run.
#include "Assistant/AssistantTexts.h"
#include "Assistant/BridgeSupport.h"
#include "Assistant/DesktopBridgeImpl.h"
#include "Core/NeedsYouStore.h"
#include "Model/AppModel.h"
#include "Model/ModelStores.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/ReviewController.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSync.h"
#include "Sender/ReplyLength.h"

#include <algorithm>
#include <array>

namespace corvane {

using namespace BridgeSupport;

namespace {

// The stored status a tool's status stands for; none for a status the tool does not set.
std::optional<LeadStatus> storedStatus(const QString& given)
{
    // LeadStatus::sent is reached through the word "posted" alone: the list below leaves it out,
    // so its own raw value is refused like any other status missing there.
    if (given == u"posted")
        return LeadStatus::sent;
    const std::optional<LeadStatus> status = leadStatusFromRawValue(given);
    constexpr LeadStatus same[]{ LeadStatus::replied, LeadStatus::converted, LeadStatus::optedOut,
        LeadStatus::drafted };
    // A raw value that parses is still refused unless listed, so "skipped" gives none here;
    // skipping has its own tool.
    if (status && std::ranges::find(same, *status) != std::end(same))
        return status;
    return std::nullopt;
}

// Why a lead's reply can no longer be taken back or changed, when it cannot.
std::optional<QString> postedRefusal(ReviewQuery::Posted posted)
{
    // Without a default case, the compiler can warn when a new Posted value has no answer here.
    // The return after the switch covers a value outside the enumeration.
    switch (posted) {
    case ReviewQuery::Posted::no:
        return std::nullopt;
    case ReviewQuery::Posted::posted:
        return AssistantTexts::alreadyPosted();
    case ReviewQuery::Posted::beingPosted:
        return AssistantTexts::beingPosted();
    case ReviewQuery::Posted::mayBeUp:
        return AssistantTexts::mayBeUp();
    case ReviewQuery::Posted::heldUntilChecked:
        return AssistantTexts::heldUntilChecked();
    }
    return std::nullopt;
}

// Callers pass the stored raw value, so the answer to a set_status of "posted" carries the raw
// value of LeadStatus::sent, not the word that was given.
JSON leadStatus(const QString& leadID, const QString& status)
{
    return ok(QStringLiteral("lead_id"), leadID, QStringLiteral("status"), status);
}

JSON needsYouJSON(const QList<NeedsYou>& items)
{
    JSON::Array array;
    for (const NeedsYou& item : items) {
        JSON entry;
        entry.insert(QStringLiteral("id"), item.id);
        entry.insert(QStringLiteral("what"), headline(item.kind));
        entry.insert(QStringLiteral("advice"), item.whatToDo());
        entry.insert(QStringLiteral("detail"), item.detail);
        // An item tied to no lead gets an empty string, so the member is present in every entry.
        entry.insert(QStringLiteral("lead_id"), item.leadID.value_or(QString()));
        entry.insert(QStringLiteral("at"), iso(item.at));
        array.push_back(std::move(entry));
    }
    return JSON(std::move(array));
}

// Why no lead answers the call: `missing` when "lead_id" was not given, else that it names none.
QString leadRefusal(const JSON& arguments, const QString& missing)
{
    // Callers use this once leadOf has found nothing, which by itself doesn't say whether the id
    // was absent or unknown.
    return arguments[u"lead_id"].string() ? AssistantTexts::noLead() : missing;
}

// Why the text cannot become the lead's reply: blank, or longer than its site takes.
std::optional<QString> replyRefusal(const Lead& lead, const QString& text)
{
    // Trimming serves the test only; the text is saved with its outer spaces as given.
    if (text.trimmed().isEmpty())
        return AssistantTexts::blankReply();
    const std::optional<Site> site = lead.site();
    // With no known site there is no limit to measure against, so the length goes unchecked.
    if (!site)
        return std::nullopt;
    if (const std::optional<QString> tooLong = draftTooLongFor(*site, text))
        return AssistantTexts::replyTooLong(*tooLong);
    return std::nullopt;
}

// Only a plain web address of the thread is ever opened.
std::optional<QUrl> threadLink(const Lead& lead)
{
    if (!lead.url)
        return std::nullopt;
    const QUrl url(*lead.url, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    return url;
}

} // namespace

// Returns a member pointer that perform calls on itself, or null for an unknown name. The match is
// exact and case-sensitive. A new tool needs its row here and the array size raised with it, as a
// row beyond the stated size does not compile.
DesktopBridgeImpl::Tool DesktopBridgeImpl::toolNamed(const QString& name)
{
    // In the order the names are compared; the first exact match wins.
    static const std::array<std::pair<const char16_t*, Tool>, 27> tools{ {
        { u"list_leads", &DesktopBridgeImpl::listLeads },
        { u"list_sent", &DesktopBridgeImpl::listSent },
        { u"list_products", &DesktopBridgeImpl::listProducts },
        { u"skip", &DesktopBridgeImpl::skip },
        { u"unapprove", &DesktopBridgeImpl::unapprove },
        { u"edit_reply", &DesktopBridgeImpl::editReply },
        { u"rewrite_reply", &DesktopBridgeImpl::rewriteReply },
        { u"set_status", &DesktopBridgeImpl::setStatus },
        { u"open_thread", &DesktopBridgeImpl::openThread },
        { u"stop_sending", &DesktopBridgeImpl::stopSending },
        { u"list_needs_you", &DesktopBridgeImpl::listNeedsYou },
        { u"dismiss_needs_you", &DesktopBridgeImpl::dismissNeedsYou },
        { u"refresh", &DesktopBridgeImpl::refresh },
        { u"list_places", &DesktopBridgeImpl::listPlaces },
        { u"find_people", &DesktopBridgeImpl::findPeople },
        { u"add_product", &DesktopBridgeImpl::addProduct },
        { u"check_sign_ins", &DesktopBridgeImpl::checkSignIns },
        { u"get_settings", &DesktopBridgeImpl::getSettings },
        { u"update_settings", &DesktopBridgeImpl::updateSettings },
        { u"onboarding_status", &DesktopBridgeImpl::onboardingStatus },
        { u"start_sign_in", &DesktopBridgeImpl::startSignIn },
        { u"open_site_sign_in", &DesktopBridgeImpl::openSiteSignIn },
        { u"finish_onboarding", &DesktopBridgeImpl::finishOnboarding },
        { u"post_message", &DesktopBridgeImpl::postMessage },
        { u"get_messages", &DesktopBridgeImpl::getMessages },
        { u"get_voice", &DesktopBridgeImpl::getVoice },
        { u"update_voice", &DesktopBridgeImpl::updateVoice },
    } };
    for (const auto& [toolName, tool] : tools)
        if (name == QStringView(toolName))
            return tool;
    return nullptr;
}

// The single entry to the tools in this table. Name and arguments are taken by value because a
// coroutine may outlive its caller's variables. The model is checked here before dispatch, and
// tools such as stopSending and refresh rely on that by using m_model straight away; after a wait
// of their own they must check it again before touching it.
QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::perform(QString name, JSON arguments)
{
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    const Tool tool = toolNamed(name);
    if (!tool)
        co_return failure(AssistantTexts::unknownTool());
    ActionResult result = co_await (this->*tool)(std::move(arguments));
    co_return result;
}

// Looks the lead up afresh on each call and returns a copy, which stays usable across a wait even
// if the model's own lead changes. No id, an unknown id and a closed model all give none.
std::optional<Lead> DesktopBridgeImpl::leadOf(const JSON& arguments) const
{
    const std::optional<QString> id = arguments[u"lead_id"].string();
    if (!id || !m_model)
        return std::nullopt;
    return m_model->reviewQuery().lead(*id);
}

// Hands the id back only when the model holds a product by that id, so a caller with a value can
// use it without another lookup.
std::optional<QString> DesktopBridgeImpl::productOf(const JSON& arguments) const
{
    const std::optional<QString> id = arguments[u"product_id"].string();
    if (!id || !m_model || !m_model->reviewQuery().product(*id))
        return std::nullopt;
    return id;
}

// The shared body of skip and unapprove, which differ only in the controller call and the status
// reported. The posted check comes first because a reply that is up, or may be, can't be
// withdrawn. After the wait only the local lead copy is used, so the model may be gone by then.
QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::review(JSON arguments, bool skipping)
{
    const std::optional<Lead> lead = leadOf(arguments);
    if (!lead)
        co_return failure(AssistantTexts::noLead());
    if (const std::optional<QString> refused = postedRefusal(m_model->reviewQuery().posted(*lead)))
        co_return failure(*refused);
    // One awaited call per branch: a task chosen by ?: does not live through the wait here.
    bool stands = false;
    if (skipping)
        stands = co_await m_model->reviewController().skip(*lead);
    else
        stands = co_await m_model->reviewController().moveBack(*lead);
    if (!stands)
        co_return failure(AssistantTexts::couldNotSaveOnCorvane());
    co_return success(leadStatus(lead->id, rawValue(skipping ? LeadStatus::skipped : LeadStatus::drafted)));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::skip(JSON arguments)
{
    // Not a coroutine itself: it passes on review's task, whose by-value parameter takes over the
    // arguments.
    return review(std::move(arguments), true);
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::unapprove(JSON arguments)
{
    return review(std::move(arguments), false);
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::editReply(JSON arguments)
{
    const std::optional<Lead> lead = leadOf(arguments);
    const std::optional<QString> text = arguments[u"text"].string();
    // Missing or empty text is answered as a missing argument, before the lead is looked at; text
    // of spaces passes here and gets the blank answer from replyRefusal.
    if (!text || text->isEmpty())
        co_return failure(AssistantTexts::editRequired());
    if (!lead)
        co_return failure(leadRefusal(arguments, AssistantTexts::editRequired()));
    if (const std::optional<QString> refused = postedRefusal(m_model->reviewQuery().posted(*lead)))
        co_return failure(*refused);
    // Checked before saving, so a refused text leaves the stored draft as it was.
    if (const std::optional<QString> refusal = replyRefusal(*lead, *text))
        co_return failure(*refusal);
    const bool saved = co_await m_model->reviewController().saveEdit(*lead, *text, false);
    if (!saved)
        co_return failure(AssistantTexts::couldNotSave());
    co_return success(ok(QStringLiteral("note"), AssistantTexts::editSaved()));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::rewriteReply(JSON arguments)
{
    const std::optional<Lead> lead = leadOf(arguments);
    if (!lead)
        co_return failure(AssistantTexts::noLead());
    if (const std::optional<QString> refused = postedRefusal(m_model->reviewQuery().posted(*lead)))
        co_return failure(*refused);
    const bool rewritten = co_await m_model->reviewController().rewrite(*lead);
    // The model may have closed during the rewrite. This comes before the result is looked at, so
    // a closed app is reported as such and not as a failed rewrite, and leadOf below has a model
    // to ask.
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    if (!rewritten)
        co_return failure(AssistantTexts::couldNotRewrite());
    // The lead as it is now: it may have changed or gone while the rewrite ran.
    const std::optional<Lead> now = leadOf(arguments);
    // A lead that vanished meanwhile, or has no draft, still counts as success, with an empty
    // reply.
    const QString reply = now ? now->reply_draft.value_or(QString()) : QString();
    co_return success(ok(QStringLiteral("reply"), reply));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::setStatus(JSON arguments)
{
    const std::optional<Lead> lead = leadOf(arguments);
    const std::optional<QString> given = arguments[u"status"].string();
    if (!given)
        co_return failure(AssistantTexts::statusRequired());
    if (!lead)
        co_return failure(leadRefusal(arguments, AssistantTexts::statusRequired()));
    const std::optional<LeadStatus> status = storedStatus(*given);
    if (!status)
        co_return failure(AssistantTexts::statusValues());
    // Back to review takes the reply back; while the run posts it, no status is written at all.
    const ReviewQuery::Posted posted = m_model->reviewQuery().posted(*lead);
    // A lead already posted can still become "converted", since neither condition holds, but
    // "drafted" is refused for it. During posting even "converted" is refused. For the other
    // Posted states, only the move back to review is blocked.
    if (*status == LeadStatus::drafted || posted == ReviewQuery::Posted::beingPosted)
        if (const std::optional<QString> refused = postedRefusal(posted))
            co_return failure(*refused);
    bool stands = false;
    if (*status == LeadStatus::drafted) {
        // Takes the same path as unapprove, instead of writing the status directly.
        stands = co_await m_model->reviewController().moveBack(*lead);
    } else {
        // Only "posted" records how the reply went up: "manual", as the status was set by hand and
        // not by the posting run. The other statuses pass none.
        const std::optional<QString> postedVia
            = *status == LeadStatus::sent ? std::optional<QString>(QStringLiteral("manual")) : std::nullopt;
        stands = co_await m_model->reviewController().setStatus(*lead, *status, postedVia);
    }
    if (!stands)
        co_return failure(AssistantTexts::couldNotSetStatus());
    co_return success(leadStatus(lead->id, rawValue(*status)));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::openThread(JSON arguments)
{
    const std::optional<Lead> lead = leadOf(arguments);
    if (!lead)
        co_return failure(leadRefusal(arguments, AssistantTexts::noThreadLink()));
    // A lead whose address is missing or refused gets the same answer as a call without a lead id.
    const std::optional<QUrl> link = threadLink(*lead);
    if (!link)
        co_return failure(AssistantTexts::noThreadLink());
    Desktop::open(m_model->services().desktop.get(), *link);
    co_return success(ok(QStringLiteral("opened"), link->toString()));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::stopSending(JSON)
{
    // With no send control there is nothing to stop, and the answer is still ok, so the call can
    // be repeated freely.
    if (SendControl* send = m_model->services().posting.send.get())
        send->stopSending();
    co_return success(ok());
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::listNeedsYou(JSON)
{
    // With no open items the answer is an empty array, not a failure.
    co_return success(needsYouJSON(BridgeSupport::needsYou(*m_model)));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::dismissNeedsYou(JSON arguments)
{
    const std::optional<QString> id = arguments[u"id"].string();
    if (!id)
        co_return failure(AssistantTexts::idRequired());
    // Searches the items as they stand now, so an id from an earlier listing that has since been
    // settled ends in the no-such-item answer.
    for (const NeedsYou& item : BridgeSupport::needsYou(*m_model)) {
        if (item.id != *id)
            continue;
        // False means the item is one only the user may settle; it then stays open and the answer
        // points to its card.
        if (!m_model->reviewController().resolveNeedsYou(item))
            co_return failure(AssistantTexts::userAnswersOnCard());
        co_return success(ok());
    }
    co_return failure(AssistantTexts::noNeedsYouItem());
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::refresh(JSON)
{
    co_await m_model->reviewSync().refresh();
    // The wait may outlast the model, which the count below reads.
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    // Counts every lead the model holds after the refresh, not just the new ones.
    co_return success(ok(QStringLiteral("leads"), m_model->reviewQuery().allLeads().size()));
}

} // namespace corvane
