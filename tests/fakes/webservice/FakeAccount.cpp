/*
 * Plays the web service's account API from data held in memory. The constructor fills in a default
 * user, credits and settings and registers a handler for each route; tests seed or inspect the
 * same members that the handlers read and change, so an edit on either side shows in the next
 * answer. Leads are kept in lists keyed by product id, and that map also decides which products a
 * search accepts.
 */
#include "FakeAccount.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvane::test {

namespace {

FakeAnswer jsonAnswer(const QJsonObject& object, int status = 200)
{
    return FakeAnswer::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

FakeAnswer errorAnswer(int status, const char* code, const char* message)
{
    return jsonAnswer(QJsonObject{ { QStringLiteral("error"), QString::fromLatin1(code) },
                          { QStringLiteral("message"), QString::fromLatin1(message) } },
        status);
}

QJsonArray arrayOf(const QList<QJsonObject>& objects)
{
    QJsonArray array;
    for (const QJsonObject& object : objects)
        array.append(object);
    return array;
}

// A body that is not a JSON object, malformed or empty ones included, comes back as an empty
// object, so the handlers treat it as a request that names no fields.
QJsonObject bodyOf(const FakeRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// The handlers capture this, so the account has to outlive the last request the service answers.
FakeAccount::FakeAccount(FakeWebService& service)
    : m_service(service)
{
    me = QJsonObject{ { QStringLiteral("id"), QStringLiteral("user-1") },
        { QStringLiteral("email"), QStringLiteral("sam@example.com") },
        { QStringLiteral("name"), QStringLiteral("Sam") } };
    credits = QJsonObject{ { QStringLiteral("enabled"), true }, { QStringLiteral("balance"), 40 } };
    settings
        = QJsonObject{ { QStringLiteral("sender_name"), QStringLiteral("Sam") }, { QStringLiteral("ready"), true } };

    service.handle("GET", QStringLiteral("api/me"), [this](const FakeRequest&) { return jsonAnswer(me); });
    service.handle("GET", QStringLiteral("api/desk"), [this](const FakeRequest&) {
        return jsonAnswer(
            QJsonObject{ { QStringLiteral("products"), arrayOf(products) }, { QStringLiteral("credits"), credits } });
    });
    service.handle("GET", QStringLiteral("api/products/*/leads"), [this](const FakeRequest& request) {
        // Segment 2 is the part the star matched: api/products/p1/leads gives p1. An unknown
        // product gets a 200 with an empty list here, whereas find answers 404.
        const QString productID = FakeWebService::pathSegments(request).value(2);
        return jsonAnswer(QJsonObject{ { QStringLiteral("leads"), arrayOf(leads.value(productID)) } });
    });
    service.handle("GET", QStringLiteral("api/products/*/receipts"), [](const FakeRequest&) {
        return jsonAnswer(QJsonObject{ { QStringLiteral("rows"), QJsonArray() } });
    });
    service.handle("PATCH", QStringLiteral("api/leads/*"), [this](const FakeRequest& r) { return updateLead(r); });
    service.handle("POST", QStringLiteral("api/leads/*/draft"), [this](const FakeRequest& r) { return redraft(r); });
    service.handle(
        "POST", QStringLiteral("api/products/*/leads/find"), [this](const FakeRequest& r) { return find(r); });
    service.handle("POST", QStringLiteral("api/products"), [this](const FakeRequest& r) { return addProductFrom(r); });
    service.handle("GET", QStringLiteral("api/settings"), [this](const FakeRequest&) { return jsonAnswer(settings); });
    service.handle("PATCH", QStringLiteral("api/settings"), [this](const FakeRequest& request) {
        const QJsonObject changes = bodyOf(request);
        // Merges key by key: a body with just sender_name leaves ready as it was. The answer is
        // the whole settings object, not only the changes.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            settings.insert(it.key(), it.value());
        return jsonAnswer(settings);
    });
    service.handle("GET", QStringLiteral("api/messages"), [this](const FakeRequest&) {
        return jsonAnswer(QJsonObject{ { QStringLiteral("messages"), arrayOf(messages) } });
    });
    service.handle("POST", QStringLiteral("api/messages/*/seen"), [this](const FakeRequest& request) {
        // Only the id is recorded; the message stays in the list, unlike with dismiss below.
        seen.append(FakeWebService::pathSegments(request).value(2));
        return jsonAnswer({});
    });
    service.handle("POST", QStringLiteral("api/messages/*/dismiss"), [this](const FakeRequest& request) {
        const QString id = FakeWebService::pathSegments(request).value(2);
        dismissed.append(id);
        messages.removeIf([&id](const QJsonObject& m) { return m.value(QStringLiteral("id")).toString() == id; });
        return jsonAnswer({});
    });
    service.handle("POST", QStringLiteral("api/messages/*/reply"), [this](const FakeRequest& request) {
        // Each reply is kept as message id and text, in order of arrival. A body without a reply
        // field is recorded with an empty text.
        replies.append(qMakePair(
            FakeWebService::pathSegments(request).value(2), bodyOf(request).value(QStringLiteral("reply")).toString()));
        return jsonAnswer({});
    });
}

QJsonObject FakeAccount::product(const QString& id, const QString& name)
{
    return QJsonObject{ { QStringLiteral("id"), id }, { QStringLiteral("name"), name } };
}

// Only builds the object; addLead stores it. A source other than the three below gets no url, and
// an empty draft leaves reply_draft out altogether, so a client sees a missing key rather than an
// empty string.
QJsonObject FakeAccount::lead(const QString& id, const QString& productID, const QString& source, const QString& status,
    const QString& draft, qint64 fit, double createdAt)
{
    QJsonObject lead{ { QStringLiteral("id"), id }, { QStringLiteral("product_id"), productID },
        { QStringLiteral("source"), source }, { QStringLiteral("status"), status },
        { QStringLiteral("title"), QStringLiteral("Looking for a tool like this") }, { QStringLiteral("fit"), fit },
        { QStringLiteral("created_at"), createdAt } };
    if (source == u"reddit")
        lead.insert(QStringLiteral("url"), QStringLiteral("https://www.reddit.com/r/SaaS/comments/") + id + u'/');
    else if (source == u"hn")
        lead.insert(QStringLiteral("url"), QStringLiteral("https://news.ycombinator.com/item?id=") + id);
    else if (source == u"x")
        lead.insert(QStringLiteral("url"), QStringLiteral("https://x.com/someone/status/") + id);
    if (!draft.isEmpty())
        lead.insert(QStringLiteral("reply_draft"), draft);
    return lead;
}

void FakeAccount::addProduct(const QJsonObject& product)
{
    products.append(product);
    // Indexing creates an empty list for the product. Without that entry find would answer 404 for
    // a product that has no leads yet.
    leads[product.value(QStringLiteral("id")).toString()];
}

void FakeAccount::addLead(const QJsonObject& lead)
{
    leads[lead.value(QStringLiteral("product_id")).toString()].append(lead);
}

// The pointer goes straight into the stored list so that callers can edit in place. Use it before
// anything is added to or removed from the leads, as that can move the elements.
QJsonObject* FakeAccount::storedLead(const QString& id)
{
    for (QList<QJsonObject>& list : leads)
        for (QJsonObject& lead : list)
            if (lead.value(QStringLiteral("id")).toString() == id)
                return &lead;
    return nullptr;
}

QJsonObject FakeAccount::findLead(const QString& id) const
{
    for (const QList<QJsonObject>& list : leads)
        for (const QJsonObject& lead : list)
            if (lead.value(QStringLiteral("id")).toString() == id)
                return lead;
    return {};
}

// Lets a test alter a lead behind the client's back. It skips what updateLead does: no status is
// refused and approved_at is not set. An unknown id changes nothing.
void FakeAccount::changeLead(const QString& id, const QJsonObject& fields)
{
    if (QJsonObject* lead = storedLead(id))
        for (auto it = fields.begin(); it != fields.end(); ++it)
            lead->insert(it.key(), it.value());
}

FakeAnswer FakeAccount::updateLead(const FakeRequest& request)
{
    QJsonObject* lead = storedLead(FakeWebService::pathSegments(request).value(2));
    if (!lead)
        return errorAnswer(404, "lead_not_found", "This lead no longer exists.");
    const QJsonObject changes = bodyOf(request);
    if (changes.contains(QStringLiteral("status"))) {
        const QString status = changes.value(QStringLiteral("status")).toString();
        // The refusal comes before the first write, so a PATCH carrying both a refused status and
        // a new reply_draft changes neither.
        if (refusedStatuses.contains(status))
            return errorAnswer(400, "bad_status", "");
        lead->insert(QStringLiteral("status"), status);
        if (status == u"approved")
            lead->insert(QStringLiteral("approved_at"), double(QDateTime::currentMSecsSinceEpoch()));
    }
    // Besides status, these are the only fields taken from the body; others are ignored without an
    // error.
    for (const char* key : { "reply_draft", "posted_via" })
        if (changes.contains(QLatin1String(key)))
            lead->insert(QLatin1String(key), changes.value(QLatin1String(key)));
    return jsonAnswer(QJsonObject{ { QStringLiteral("lead"), *lead } });
}

FakeAnswer FakeAccount::redraft(const FakeRequest& request)
{
    QJsonObject* lead = storedLead(FakeWebService::pathSegments(request).value(2));
    if (!lead)
        return errorAnswer(404, "lead_not_found", "This lead no longer exists.");
    // The prefix goes in front of the current draft and the result is stored, so calls pile up:
    // with prefix "New: ", "Hi" becomes "New: Hi" and then "New: New: Hi". A lead without a draft
    // ends up with the prefix alone.
    lead->insert(QStringLiteral("reply_draft"), rewritePrefix + lead->value(QStringLiteral("reply_draft")).toString());
    return jsonAnswer(QJsonObject{ { QStringLiteral("lead"), *lead } });
}

FakeAnswer FakeAccount::find(const FakeRequest& request)
{
    const QString productID = FakeWebService::pathSegments(request).value(2);
    if (!leads.contains(productID))
        return errorAnswer(404, "product_not_found", "That product isn't on your account.");
    for (int i = 0; i < findCount; ++i) {
        // The counter is shared with addProductFrom and never goes back, so generated ids do not
        // repeat. From zero with findCount 2, this makes found-1 and found-2, and the next added
        // product is added-3.
        ++m_made;
        addLead(lead(QStringLiteral("found-%1").arg(m_made), productID, QStringLiteral("reddit")));
    }
    // The list holds the product's earlier leads as well as the new ones, while found counts only
    // the new. The credits are reported as they stand; a search does not lower the balance.
    return jsonAnswer(QJsonObject{ { QStringLiteral("leads"), arrayOf(leads.value(productID)) },
        { QStringLiteral("found"), findCount }, { QStringLiteral("credits"), credits } });
}

FakeAnswer FakeAccount::addProductFrom(const FakeRequest& request)
{
    const QString url = bodyOf(request).value(QStringLiteral("url")).toString();
    // Urls are compared as exact text, so one differing by a trailing slash counts as another
    // product. A match is returned as stored, and the counter does not move.
    for (const QJsonObject& existing : std::as_const(products))
        if (existing.value(QStringLiteral("url")).toString() == url)
            return jsonAnswer(
                QJsonObject{ { QStringLiteral("product"), existing }, { QStringLiteral("existing"), true } });
    ++m_made;
    // The name is the url's host, which is empty when the url has no scheme.
    QJsonObject made = product(QStringLiteral("added-%1").arg(m_made), QUrl(url).host());
    // product sets only id and name. The url has to be in place before addProduct stores its copy,
    // because the duplicate check above looks for it there.
    made.insert(QStringLiteral("url"), url);
    addProduct(made);
    return jsonAnswer(QJsonObject{ { QStringLiteral("product"), made }, { QStringLiteral("existing"), false } });
}

} // namespace corvane::test
