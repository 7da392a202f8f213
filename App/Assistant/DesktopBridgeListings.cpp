// The read-only listings of leads, sent replies and products: what the user sees in the review
// list, the sent list and the product list. Each is one uninterrupted step over the live model.
#include "Assistant/AssistantTexts.h"
#include "Assistant/BridgeSupport.h"
#include "Assistant/DesktopBridgeImpl.h"
#include "Core/SendLog.h"
#include "Model/AppModel.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"

#include <QTimeZone>
#include <algorithm>

namespace corvane {

using namespace BridgeSupport;

namespace {

// Used when the arguments hold no integer for "limit" or "days".
constexpr qint64 defaultLimit = 50;
constexpr qint64 defaultDays = 30;
// Far past any record: more days than this list the same, and the cut keeps the time in range.
constexpr qint64 mostDays = 1'000'000;

// "posted" is this tool's word for the stored status "sent", so it is translated before comparing.
// A lead without a status matches none.
bool hasStatus(const Lead& lead, const QString& wanted)
{
    const QString status = wanted == u"posted" ? rawValue(LeadStatus::sent) : wanted;
    return lead.status && *lead.status == status;
}

// The lead's words that a query looks through.
QString searchable(const Lead& lead)
{
    // The parts are joined by spaces, so a query can match across two of them: the title "Need
    // help" and the quote "with invoices" are found by "help with". Absent parts are left out.
    QStringList parts;
    for (const std::optional<QString>* part : { &lead.title, &lead.quote, &lead.reply_draft, &lead.author })
        if (*part)
            parts.append(**part);
    return parts.join(u' ');
}

// The statuses list_leads filters by besides the leads' own.
bool listsStatus(const QString& status)
{
    // "open", "all" and "posted" are words of the tool itself. Any other word has to be a raw lead
    // status, and that includes "skipped" and "approved", which leadsJSON treats specially. A new
    // special word must be admitted here too.
    return status == u"open" || status == u"all" || status == u"posted" || leadStatusFromRawValue(status);
}

// Why list_leads cannot list with these filters: a product the account does not have, a status
// or a day it does not know. Left out, each would widen the list to what was not asked for.
std::optional<QString> leadsRefusal(AppModel& model, const JSON& arguments)
{
    if (const std::optional<QString> product = arguments[u"product_id"].string())
        if (!model.reviewQuery().product(*product))
            return AssistantTexts::noProduct();
    if (const std::optional<QString> status = arguments[u"status"].string(); status && !listsStatus(*status))
        return AssistantTexts::listStatusValues();
    if (const std::optional<QString> day = arguments[u"day"].string(); day && !ReviewQueue::dayFromRawValue(*day))
        return AssistantTexts::dayValues();
    return std::nullopt;
}

// Narrows its own copy of all leads filter by filter, so a lead must pass every filter given, then
// sorts and cuts. Call it only after leadsRefusal has found nothing, because the day is used below
// without another check.
JSON leadsJSON(AppModel& model, const JSON& arguments)
{
    const ApprovalStore& approvals = model.approvals();
    const QSet<QString> skips = model.review().localSkips();
    QList<Lead> leads = model.reviewQuery().allLeads();

    // A lead without a product id equals no given id and is removed as well.
    if (const std::optional<QString> product = arguments[u"product_id"].string())
        leads.removeIf([&](const Lead& lead) { return lead.product_id != *product; });
    // The site may be given as the lead's stored source or as its source key; a lead goes only
    // when neither matches.
    if (const std::optional<QString> site = arguments[u"site"].string())
        leads.removeIf([&](const Lead& lead) { return lead.source != *site && ReviewQueue::sourceKey(lead) != *site; });
    if (const std::optional<QString> day = arguments[u"day"].string()) {
        // Dereferenced without a test: leadsRefusal has already turned away days that do not
        // parse.
        const ReviewQueue::Day wanted = *ReviewQueue::dayFromRawValue(*day);
        // Read once, so all leads are measured against the same moment even if midnight passes
        // during the loop. The system's time zone decides where a day begins.
        const QDateTime now = model.now();
        leads.removeIf(
            [&](const Lead& lead) { return !ReviewQueue::matches(lead, wanted, now, QTimeZone::systemTimeZone()); });
    }
    // Without a status the list shows open leads: those still to review and those already
    // approved.
    const QString status = arguments[u"status"].string().value_or(QStringLiteral("open"));
    leads.removeIf([&](const Lead& lead) {
        if (status == u"open")
            return !ReviewQueue::isToReview(lead, approvals, skips) && !approvals.isApproved(lead);
        if (status == u"skipped")
            return !ReviewQueue::isSkipped(lead, skips);
        // Approval is read from the approval store, not from the lead's status, just as skipping
        // also takes the local skips into account.
        if (status == u"approved")
            return !approvals.isApproved(lead);
        if (status == u"all")
            return false;
        return !hasStatus(lead, status);
    });
    // A lead without a fit counts as 0, so a min_fit of 1 already removes it.
    if (const std::optional<qint64> minFit = arguments[u"min_fit"].integer())
        leads.removeIf([&](const Lead& lead) { return lead.fit.value_or(0) < *minFit; });
    if (const std::optional<QString> query = arguments[u"query"].string(); query && !query->isEmpty())
        leads.removeIf([&](const Lead& lead) { return !searchable(lead).contains(*query, Qt::CaseInsensitive); });

    // Best fit first, then newest first; the stable sort keeps the model's order for full ties.
    // Fits 80, 90, 80 created at 5, 1, 9 come out as 90, then 80 from 9, then 80 from 5.
    std::stable_sort(leads.begin(), leads.end(), [](const Lead& a, const Lead& b) {
        if (a.fit.value_or(0) != b.fit.value_or(0))
            return a.fit.value_or(0) > b.fit.value_or(0);
        return a.created_at.value_or(0) > b.created_at.value_or(0);
    });
    const qint64 limit = arguments[u"limit"].integer().value_or(defaultLimit);

    JSON::Array items;
    for (const Lead& lead : leads) {
        // Cutting after the sort keeps the best leads rather than the first loaded. A limit of 0
        // or less gives an empty list.
        if (qint64(items.size()) >= limit)
            break;
        JSON item = DesktopBridgeImpl::leadJSON(lead);
        item.insert(QStringLiteral("approved"), approvals.isApproved(lead));
        items.push_back(std::move(item));
    }
    return JSON(std::move(items));
}

// Built from the send log, not from the leads, so a reply stays listed after its lead is no longer
// loaded. The lead only adds the replies, visits and signups, which are 0 without it.
JSON sentJSON(AppModel& model, const JSON& arguments)
{
    // The cut comes before the multiplication: 1,000,000 days are 86,400,000,000 seconds, which a
    // qint64 holds easily, while an unlimited number of days could overflow.
    const qint64 days = std::min(arguments[u"days"].integer().value_or(defaultDays), mostDays);
    // A window counted back from this moment, not from midnight: 30 days are 2,592,000 seconds. A
    // record exactly at the cutoff stays in the list.
    const QDateTime cutoff = model.now().addSecs(-days * 86400);
    QList<SendRecord> records = model.log().records();
    records.removeIf(
        [&](const SendRecord& record) { return record.outcome != SendRecord::Outcome::posted || record.at < cutoff; });
    std::stable_sort(
        records.begin(), records.end(), [](const SendRecord& a, const SendRecord& b) { return a.at > b.at; });

    const QList<Lead> leads = model.reviewQuery().allLeads();
    JSON::Array items;
    for (const SendRecord& record : records) {
        // Searches the leads from the start for each record, so the work grows with records times
        // leads.
        const auto lead = std::find_if(
            leads.begin(), leads.end(), [&record](const Lead& each) { return each.id == record.leadID; });
        const bool known = lead != leads.end();
        // Falls to 0 in three cases: the lead is not loaded, it has no comment, or the comment has
        // no reply count.
        const qint64 replies = known && lead->comment ? lead->comment->replies.value_or(0) : 0;
        JSON item;
        item.insert(QStringLiteral("lead_id"), record.leadID);
        item.insert(QStringLiteral("site"), id(record.site));
        item.insert(QStringLiteral("title"), record.title);
        item.insert(QStringLiteral("posted_at"), iso(record.at));
        // A record that names no sender is reported as the user's own.
        item.insert(QStringLiteral("by"), record.by.value_or(QStringLiteral("you")));
        item.insert(QStringLiteral("thread"), record.threadURL);
        item.insert(QStringLiteral("test_mode"), record.testMode);
        item.insert(QStringLiteral("replies"), replies);
        item.insert(QStringLiteral("visits"), known ? lead->visitors.value_or(0) : 0);
        item.insert(QStringLiteral("signups"), known ? lead->signups.value_or(0) : 0);
        item.insert(QStringLiteral("has_proof"), record.proofPath.has_value());
        items.push_back(std::move(item));
    }
    return JSON(std::move(items));
}

// One row for each product, including products without leads, whose counts are all 0.
JSON productsJSON(AppModel& model)
{
    const ApprovalStore& approvals = model.approvals();
    const QSet<QString> skips = model.review().localSkips();
    const LeadsByProduct& byProduct = model.review().leads();
    JSON::Array items;
    for (const Product& product : model.review().products()) {
        const QList<Lead> leads = byProduct.value(product.id);
        qint64 toReview = 0;
        qint64 approved = 0;
        qint64 posted = 0;
        qint64 visits = 0;
        qint64 signups = 0;
        // Each count is tested on its own, so the columns need not add up to "people": a skipped
        // lead, for example, belongs to the people but may appear in none of the other counts.
        for (const Lead& lead : leads) {
            toReview += ReviewQueue::isToReview(lead, approvals, skips) ? 1 : 0;
            approved += approvals.isApproved(lead) ? 1 : 0;
            posted += lead.isSent() ? 1 : 0;
            visits += lead.visitors.value_or(0);
            signups += lead.signups.value_or(0);
        }
        JSON item;
        item.insert(QStringLiteral("product_id"), product.id);
        item.insert(QStringLiteral("name"), product.displayName());
        item.insert(QStringLiteral("domain"), product.domain.value_or(QString()));
        item.insert(QStringLiteral("people"), leads.size());
        item.insert(QStringLiteral("to_review"), toReview);
        item.insert(QStringLiteral("approved"), approved);
        item.insert(QStringLiteral("posted"), posted);
        item.insert(QStringLiteral("visits"), visits);
        item.insert(QStringLiteral("signups"), signups);
        items.push_back(std::move(item));
    }
    return JSON(std::move(items));
}

} // namespace

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::listLeads(JSON arguments)
{
    // Has to come before leadsJSON, which relies on the day having been checked here.
    if (const std::optional<QString> refusal = leadsRefusal(*m_model, arguments))
        co_return failure(*refusal);
    co_return success(leadsJSON(*m_model, arguments));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::listSent(JSON arguments)
{
    co_return success(sentJSON(*m_model, arguments));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::listProducts(JSON)
{
    co_return success(productsJSON(*m_model));
}

} // namespace corvane
