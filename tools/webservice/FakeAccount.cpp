/*
 * Plays the web service's side of one account: it keeps the account's records in memory and
 * answers the application's requests from them. The constructor fills in a small account and
 * registers the API routes; requireSignIn() adds the sign-in routes and a gate that asks for the
 * key. Handlers read and change the same members that saved() and restore() carry from one run to
 * the next. Requests that alter what is saved go through handleChange(), which tells the owner
 * afterwards. Signing in runs from a device code, through its approval with the account's
 * password, to the key.
 */
#include "FakeAccount.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

namespace corvane::test {

namespace {

FakeAnswer jsonAnswer(const QJsonObject& object, int status = 200)
{
    return FakeAnswer::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// The shape shared by the API's refusals: a short code for programs and a sentence for people.
// Both are read as Latin-1, so keep them to plain characters.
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

// A body that is missing, broken or not an object gives an empty object. Handlers then see absent
// fields and don't need a separate parsing error.
QJsonObject bodyOf(const FakeRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Answered for a product whose voice was never set. It isn't stored, so such a product stays out
// of the saved voices.
QJsonObject defaultVoice()
{
    return QJsonObject{ { QStringLiteral("voice"), QStringLiteral("we") },
        { QStringLiteral("tone"), QStringLiteral("friendly") },
        { QStringLiteral("dos"), QJsonArray{ QStringLiteral("be brief") } } };
}

// A value for one name of a form or query ("code=AB-CD&client=mac").
QString formValue(const QString& form, const QString& name)
{
    // Splits before decoding, so an encoded "&" (%26) stays inside its value. The first pair with
    // the name wins, and a missing name gives an empty string. A plus is left alone, so a caller
    // with a posted form must turn pluses into spaces first.
    for (const QString& pair : form.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0 && pair.left(equals) == name)
            return QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
    }
    return {};
}

// The title is escaped here but the body goes in as markup, so the caller must escape any outside
// text it puts there.
QString page(const QString& title, const QString& body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped()
        + QStringLiteral("</title><style>body{font:15px sans-serif;max-width:26em;margin:3em auto;padding:0 1em}"
                         "input{display:block;width:100%;margin:.3em 0 .8em;padding:.4em;font:inherit}"
                         "button{padding:.5em 1.2em;font:inherit}.bad{color:#b00}</style></head><body><h1>")
        + title.toHtmlEscaped() + QStringLiteral("</h1>") + body + QStringLiteral("</body></html>");
}

// The page that approves a device code: the account's e-mail and password, and the code.
FakeAnswer approvalPage(const QString& code, const QString& problem)
{
    // The form comes back with the code filled in and the e-mail and password blank, so after a
    // mistake only those two have to be typed again.
    QString body = QStringLiteral("<p>Approve this device to sign Corvane in.</p>");
    if (!problem.isEmpty())
        body += QStringLiteral("<p class=\"bad\">") + problem.toHtmlEscaped() + QStringLiteral("</p>");
    body += QStringLiteral("<form method=\"post\" action=\"/device/approve\"><label>Code<input name=\"code\" "
                           "value=\"")
        + code.toHtmlEscaped()
        + QStringLiteral("\"></label><label>Email<input name=\"email\" type=\"email\" autocomplete=\"username\">"
                         "</label><label>Password<input name=\"password\" type=\"password\" "
                         "autocomplete=\"current-password\"></label><button type=\"submit\">Approve</button></form>");
    // The status follows from the problem text: none means a first visit with 200, and any
    // problem, a wrong code included, means 401.
    return FakeAnswer::text(page(QStringLiteral("Sign in to Corvane"), body).toUtf8(), problem.isEmpty() ? 200 : 401,
        "text/html; charset=utf-8");
}

// The 32 letters and digits leave out I, O, 0 and 1, which are easy to mix up when typed from a
// screen. They are all upper case; approveByForm() relies on that when it raises the typed code.
QString randomCode(int length)
{
    static const QString letters = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < length; ++i)
        code.append(letters.at(QRandomGenerator::global()->bounded(int(letters.size()))));
    return code;
}

} // namespace

// The handlers hold `this` and read the members when a request comes, so a change shows in the
// next answer without registering anything again. The account must therefore stay alive for as
// long as the service may call them, and the service for as long as the account uses it.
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
    // Segment 2 is the part the star stands for: in "api/products/p1/leads" it is p1. An unknown
    // product gets an empty list here, not an error.
    service.handle("GET", QStringLiteral("api/products/*/leads"), [this](const FakeRequest& request) {
        const QString productID = FakeWebService::pathSegments(request).value(2);
        return jsonAnswer(QJsonObject{ { QStringLiteral("leads"), arrayOf(leads.value(productID)) } });
    });
    // A product without a receipts record is answered with an empty "rows" list, so the answer has
    // its usual shape.
    service.handle("GET", QStringLiteral("api/products/*/receipts"), [this](const FakeRequest& request) {
        const QString productID = FakeWebService::pathSegments(request).value(2);
        return jsonAnswer(receipts.value(productID, QJsonObject{ { QStringLiteral("rows"), QJsonArray() } }));
    });
    service.handle("GET", QStringLiteral("api/products/*/voice"), [this](const FakeRequest& request) {
        const QString productID = FakeWebService::pathSegments(request).value(2);
        return jsonAnswer(QJsonObject{ { QStringLiteral("voice"), voices.value(productID, defaultVoice()) } });
    });
    // Replaces the product's whole voice record with the body; fields left out of it are gone. The
    // check asks `leads` whether the product exists, which works because addProduct() makes an
    // entry there even for a product without leads.
    handleChange("PUT", QStringLiteral("api/products/*/voice"), [this](const FakeRequest& request) {
        const QString productID = FakeWebService::pathSegments(request).value(2);
        if (!leads.contains(productID))
            return errorAnswer(404, "product_not_found", "That product isn't on your account.");
        voices.insert(productID, bodyOf(request));
        return jsonAnswer(QJsonObject{ { QStringLiteral("voice"), voices.value(productID) } });
    });
    handleChange("PATCH", QStringLiteral("api/leads/*"), [this](const FakeRequest& r) { return updateLead(r); });
    handleChange("POST", QStringLiteral("api/leads/*/draft"), [this](const FakeRequest& r) { return redraft(r); });
    handleChange("POST", QStringLiteral("api/products/*/leads/find"), [this](const FakeRequest& r) { return find(r); });
    handleChange("POST", QStringLiteral("api/products"), [this](const FakeRequest& r) { return addProductFrom(r); });
    // The places to search and the balance beside them come from this account, so every screen
    // that shows the balance shows the same one.
    service.handle("GET", QStringLiteral("api/products/*/sources"), [this](const FakeRequest&) {
        // The places and choices are fixed; the cost follows findCost, with 1 standing in when
        // that isn't above zero, and the credits are the live ones that find() charges.
        return jsonAnswer(QJsonObject{ { QStringLiteral("available"),
                                           QJsonArray{ QJsonObject{ { QStringLiteral("id"), QStringLiteral("reddit") },
                                                           { QStringLiteral("name"), QStringLiteral("Reddit") } },
                                               QJsonObject{ { QStringLiteral("id"), QStringLiteral("hn") },
                                                   { QStringLiteral("label"), QStringLiteral("HN") } } } },
            { QStringLiteral("auto"),
                QJsonObject{ { QStringLiteral("pick"), QJsonArray{ QStringLiteral("reddit") } } } },
            { QStringLiteral("max_choices"), QJsonArray{ 10, 25 } },
            { QStringLiteral("cost"), findCost > 0 ? findCost : 1 }, { QStringLiteral("credits"), credits } });
    });
    // The balance is the live one, while the single row is a fixed sample that doesn't grow with
    // the charges.
    service.handle("GET", QStringLiteral("api/credits/history"), [this](const FakeRequest&) {
        return jsonAnswer(QJsonObject{ { QStringLiteral("balance"), credits.value(QStringLiteral("balance")) },
            { QStringLiteral("rows"),
                QJsonArray{ QJsonObject{
                    { QStringLiteral("delta"), -1 }, { QStringLiteral("what"), QStringLiteral("lead") } } } } });
    });
    service.handle("GET", QStringLiteral("api/settings"), [this](const FakeRequest&) { return jsonAnswer(settings); });
    // Merges field by field: names in the body replace or add settings, and the others stay. The
    // answer is the whole merged record.
    handleChange("PATCH", QStringLiteral("api/settings"), [this](const FakeRequest& request) {
        const QJsonObject changes = bodyOf(request);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            settings.insert(it.key(), it.value());
        return jsonAnswer(settings);
    });
    service.handle("GET", QStringLiteral("api/messages"), [this](const FakeRequest&) {
        return jsonAnswer(QJsonObject{ { QStringLiteral("messages"), arrayOf(messages) } });
    });
    // Registered directly and not through handleChange(), because `seen` isn't part of saved().
    // The same goes for the replies below; dismissing does go through it, since it shortens the
    // saved messages.
    service.handle("POST", QStringLiteral("api/messages/*/seen"), [this](const FakeRequest& request) {
        seen.append(FakeWebService::pathSegments(request).value(2));
        return jsonAnswer({});
    });
    handleChange("POST", QStringLiteral("api/messages/*/dismiss"), [this](const FakeRequest& request) {
        const QString id = FakeWebService::pathSegments(request).value(2);
        dismissed.append(id);
        // An id that matches no message removes nothing and is still answered as done, so
        // dismissing twice does no harm.
        messages.removeIf([&id](const QJsonObject& m) { return m.value(QStringLiteral("id")).toString() == id; });
        return jsonAnswer({});
    });
    service.handle("POST", QStringLiteral("api/messages/*/reply"), [this](const FakeRequest& request) {
        replies.append(qMakePair(
            FakeWebService::pathSegments(request).value(2), bodyOf(request).value(QStringLiteral("reply")).toString()));
        return jsonAnswer({});
    });
}

// Wraps a handler so that `changed` runs after it, when saved() already includes the new state. It
// runs after a refused request too. `changed` is looked up at the time of the request, so it may
// be set after the constructor has registered the routes.
void FakeAccount::handleChange(const QByteArray& method, const QString& pattern, FakeWebService::Handler handler)
{
    m_service.handle(method, pattern, [this, handler = std::move(handler)](const FakeRequest& request) {
        FakeAnswer answer = handler(request);
        if (changed)
            changed();
        return answer;
    });
}

// The counterpart of restore(): a key added here has to be read there. Sign-in state and the lists
// of seen, dismissed and replied messages are left out, so they don't survive a restart this way.
QJsonObject FakeAccount::saved() const
{
    QJsonObject byProduct;
    for (auto it = leads.cbegin(); it != leads.cend(); ++it)
        byProduct.insert(it.key(), arrayOf(it.value()));
    QJsonObject voiceRecords;
    for (auto it = voices.cbegin(); it != voices.cend(); ++it)
        voiceRecords.insert(it.key(), it.value());
    QJsonObject receiptRecords;
    for (auto it = receipts.cbegin(); it != receipts.cend(); ++it)
        receiptRecords.insert(it.key(), it.value());
    return QJsonObject{ { QStringLiteral("me"), me }, { QStringLiteral("products"), arrayOf(products) },
        { QStringLiteral("leads"), byProduct }, { QStringLiteral("credits"), credits },
        { QStringLiteral("settings"), settings }, { QStringLiteral("messages"), arrayOf(messages) },
        { QStringLiteral("voices"), voiceRecords }, { QStringLiteral("receipts"), receiptRecords },
        { QStringLiteral("made"), m_made } };
}

// Checks and collects first and assigns afterwards, so a false return leaves the account as it
// was.
bool FakeAccount::restore(const QJsonObject& saved)
{
    // Appends the array's items to `out` and stops at the first that isn't an object. `out` may be
    // half filled by then, which is harmless because the caller drops it.
    const auto objects = [](const QJsonValue& value, QList<QJsonObject>* out) {
        if (!value.isArray())
            return false;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isObject())
                return false;
            out->append(item.toObject());
        }
        return true;
    };
    QList<QJsonObject> keptProducts;
    QList<QJsonObject> keptMessages;
    QMap<QString, QList<QJsonObject>> keptLeads;
    const QJsonObject byProduct = saved.value(QStringLiteral("leads")).toObject();
    for (auto it = byProduct.begin(); it != byProduct.end(); ++it)
        if (!objects(it.value(), &keptLeads[it.key()]))
            return false;
    // The loop above sees a missing "leads" as empty and lets it pass, so this check is what
    // refuses it. Inside voices and receipts the single values aren't checked; one that isn't an
    // object becomes an empty record.
    for (const char* key : { "me", "credits", "settings", "leads", "voices", "receipts" })
        if (!saved.value(QLatin1String(key)).isObject())
            return false;
    if (!objects(saved.value(QStringLiteral("products")), &keptProducts)
        || !objects(saved.value(QStringLiteral("messages")), &keptMessages))
        return false;

    me = saved.value(QStringLiteral("me")).toObject();
    credits = saved.value(QStringLiteral("credits")).toObject();
    settings = saved.value(QStringLiteral("settings")).toObject();
    messages = keptMessages;
    // The saved leads go in before the products are added. addProduct() then keeps a list that is
    // already there and makes an empty one for a product without leads.
    products.clear();
    leads = keptLeads;
    for (const QJsonObject& product : std::as_const(keptProducts))
        addProduct(product);
    voices.clear();
    receipts.clear();
    const QJsonObject voiceRecords = saved.value(QStringLiteral("voices")).toObject();
    for (auto it = voiceRecords.begin(); it != voiceRecords.end(); ++it)
        voices.insert(it.key(), it.value().toObject());
    const QJsonObject receiptRecords = saved.value(QStringLiteral("receipts")).toObject();
    for (auto it = receiptRecords.begin(); it != receiptRecords.end(); ++it)
        receipts.insert(it.key(), it.value().toObject());
    // Carrying the counter on keeps new ids apart from the saved ones: after "found-7" the next
    // number is 8. A record without it counts from 0.
    m_made = saved.value(QStringLiteral("made")).toInt();
    return true;
}

QJsonObject FakeAccount::product(const QString& id, const QString& name)
{
    return QJsonObject{ { QStringLiteral("id"), id }, { QStringLiteral("name"), name } };
}

// Makes a record without storing it; addLead() does that. The draft is left out when empty, so a
// lead without one has no such field at all.
QJsonObject FakeAccount::lead(const QString& id, const QString& productID, const QString& source, const QString& status,
    const QString& draft, qint64 fit, double createdAt)
{
    QJsonObject lead{ { QStringLiteral("id"), id }, { QStringLiteral("product_id"), productID },
        { QStringLiteral("source"), source }, { QStringLiteral("status"), status },
        { QStringLiteral("title"), QStringLiteral("Looking for a tool like this") }, { QStringLiteral("fit"), fit },
        { QStringLiteral("created_at"), createdAt } };
    // The address is built from the source and the id. Any other source gets no "url", and
    // isCopy() then has no address to compare.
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
    // The bare [] is there for its effect: it creates an empty list when the product has none and
    // leaves an existing one alone. Without it the voice and find requests would answer 404 for a
    // product that has no leads yet.
    leads[product.value(QStringLiteral("id")).toString()];
}

void FakeAccount::addLead(const QJsonObject& lead)
{
    // The lead is filed under its own "product_id", so that field decides which product lists it.
    leads[lead.value(QStringLiteral("product_id")).toString()].append(lead);
}

// The pointer leads into the stored lists, so writing through it changes the account. Use it at
// once: adding or removing leads may move the records and leave it dangling.
QJsonObject* FakeAccount::storedLead(const QString& id)
{
    for (QList<QJsonObject>& list : leads)
        for (QJsonObject& lead : list)
            if (lead.value(QStringLiteral("id")).toString() == id)
                return &lead;
    return nullptr;
}

// Gives a copy, so changing the result doesn't touch the account; an unknown id gives an empty
// object.
QJsonObject FakeAccount::findLead(const QString& id) const
{
    for (const QList<QJsonObject>& list : leads)
        for (const QJsonObject& lead : list)
            if (lead.value(QStringLiteral("id")).toString() == id)
                return lead;
    return {};
}

// Changes a lead from code and not from a request: the fields are merged in, an unknown id is
// ignored, and `changed` isn't called.
void FakeAccount::changeLead(const QString& id, const QJsonObject& fields)
{
    if (QJsonObject* lead = storedLead(id))
        for (auto it = fields.begin(); it != fields.end(); ++it)
            lead->insert(it.key(), it.value());
}

// Takes over a few known fields of the body and ignores the rest, so a request can't change a
// lead's id or product.
FakeAnswer FakeAccount::updateLead(const FakeRequest& request)
{
    QJsonObject* lead = storedLead(FakeWebService::pathSegments(request).value(2));
    if (!lead)
        return errorAnswer(404, "lead_not_found", "This lead no longer exists.");
    const QJsonObject changes = bodyOf(request);
    if (changes.contains(QStringLiteral("status"))) {
        const QString status = changes.value(QStringLiteral("status")).toString();
        // Returns before anything is stored, so a draft sent along with a refused status isn't
        // kept either.
        if (refusedStatuses.contains(status))
            return errorAnswer(400, "bad_status", "");
        lead->insert(QStringLiteral("status"), status);
        // Milliseconds since the epoch, set by the service and not taken from the request.
        // Approving again moves the time forward.
        if (status == u"approved")
            lead->insert(QStringLiteral("approved_at"), double(QDateTime::currentMSecsSinceEpoch()));
    }
    // Copied only when present, so leaving a field out keeps its old value, while sending an empty
    // draft clears it.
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
    // The prefix goes in front of the current draft, so it piles up: with the prefix "New: ", "hi"
    // becomes "New: hi" and then "New: New: hi". A lead without a draft gets the prefix alone.
    lead->insert(QStringLiteral("reply_draft"), rewritePrefix + lead->value(QStringLiteral("reply_draft")).toString());
    return jsonAnswer(QJsonObject{ { QStringLiteral("lead"), *lead } });
}

// A lead counts as known when its id or its address is already there, or when author and title
// both match. It looks through the leads of all products, so the same person isn't found again for
// another one.
bool FakeAccount::isCopy(const QJsonObject& made) const
{
    // An empty or missing value never matches; otherwise two leads without an address would pass
    // for copies of each other.
    const auto same = [&made](const QJsonObject& lead, const char* key) {
        const QString value = made.value(QLatin1String(key)).toString();
        return !value.isEmpty() && lead.value(QLatin1String(key)).toString() == value;
    };
    for (const QList<QJsonObject>& list : leads)
        for (const QJsonObject& lead : list)
            if (same(lead, "id") || same(lead, "url") || (same(lead, "author") && same(lead, "title")))
                return true;
    return false;
}

// Makes up to findCount new leads, charges for those it really added and answers with the
// product's whole list, old leads included.
FakeAnswer FakeAccount::find(const FakeRequest& request)
{
    const QString productID = FakeWebService::pathSegments(request).value(2);
    if (!leads.contains(productID))
        return errorAnswer(404, "product_not_found", "That product isn't on your account.");
    QJsonObject record = product(productID, QString());
    for (const QJsonObject& known : std::as_const(products))
        if (known.value(QStringLiteral("id")).toString() == productID)
            record = known;
    // Found people are new to the account; a maker that runs out of them finds fewer.
    int found = 0;
    // The second bound ends the search when the maker keeps returning known people: with a
    // findCount of 3 it gives up after 300 tries. A findCount of 0 makes no try at all.
    for (int tries = 0; found < findCount && tries < 100 * findCount; ++tries) {
        // Counts tries and not finds, so after a rejected copy the maker gets a new number and can
        // return somebody else.
        ++m_made;
        const QJsonObject made = makeFound
            ? makeFound(record, m_made)
            : lead(QStringLiteral("found-%1").arg(m_made), productID, QStringLiteral("reddit"));
        if (isCopy(made))
            continue;
        addLead(made);
        ++found;
    }
    // Charged per lead added: at a cost of 2, three new leads take 6, and a balance of 40 becomes
    // 34. A search that finds nobody leaves the credits untouched.
    const double charged = findCost * found;
    if (charged > 0) {
        credits.insert(QStringLiteral("balance"), credits.value(QStringLiteral("balance")).toDouble() - charged);
    }
    // Built after the charge, so the credits in the answer are already the new balance. The leads
    // are stored by now too, whatever delay the answer gets.
    FakeAnswer answer = jsonAnswer(
        QJsonObject{ { QStringLiteral("leads"), arrayOf(leads.value(productID)) }, { QStringLiteral("found"), found },
            { QStringLiteral("charged"), charged }, { QStringLiteral("credits"), credits } });
    // The search takes a while on the service, as a real one does.
    answer.delayed(findDelayMs);
    return answer;
}

// Adds the sign-in on top of the routes from the constructor. The application starts with a device
// code and asks for the token until the code is approved. Approval comes either from a signed-in
// session or from the form page with the password, and both end in the same set of approved codes.
void FakeAccount::requireSignIn(const QString& password, const QString& key)
{
    m_password = password;
    m_key = key;
    m_service.handle("POST", QStringLiteral("api/device/start"), [this](const FakeRequest&) { return deviceStart(); });
    m_service.handle(
        "POST", QStringLiteral("api/device/token"), [this](const FakeRequest& r) { return deviceToken(r); });
    m_service.handle("POST", QStringLiteral("auth/login"), [this](const FakeRequest& r) { return login(r); });
    m_service.handle("POST", QStringLiteral("auth/signup"), [](const FakeRequest&) {
        return errorAnswer(403, "signup_closed", "This service has one account. Sign in with it instead.");
    });
    m_service.handle("POST", QStringLiteral("device"), [this](const FakeRequest& r) { return approveDevice(r); });
    // The pages a browser meets: Google's sign-in hands over to the approval page, which signs in
    // with the account's password and approves the code in one step.
    m_service.handle("GET", QStringLiteral("auth/google"), [](const FakeRequest& request) {
        // Goes on to "next" when that begins with a slash, and to the plain approval page when it
        // is missing or anything else.
        const QString next = formValue(request.query, QStringLiteral("next"));
        return FakeAnswer::text("", 302).withHeader("Location", next.startsWith(u'/') ? next.toUtf8() : "/device");
    });
    m_service.handle("GET", QStringLiteral("device"), [](const FakeRequest& request) {
        return approvalPage(formValue(request.query, QStringLiteral("code")), QString());
    });
    m_service.handle(
        "POST", QStringLiteral("device/approve"), [this](const FakeRequest& r) { return approveByForm(r); });
    m_service.handle("GET", QStringLiteral("device/done"), [](const FakeRequest&) {
        return FakeAnswer::text(page(QStringLiteral("Signed in"),
                                    QStringLiteral("<p>This device is approved. Go back to Corvane: it signs in by "
                                                   "itself in a moment.</p>"))
                                    .toUtf8(),
            200, "text/html; charset=utf-8");
    });
    // An empty result lets the request through to its handler; an answer stops it. The pages
    // outside api/ and the device requests have to stay open, because they are used before the
    // application has a key. The header must match as a whole: "Bearer", one space and the key.
    m_service.setGate([this](const FakeRequest& request) -> std::optional<FakeAnswer> {
        const bool open = !request.path.startsWith(u"api/") || request.path == u"api/config"
            || request.path.startsWith(u"api/device/");
        if (open || request.header("authorization") == "Bearer " + m_key.toUtf8())
            return std::nullopt;
        return errorAnswer(401, "unauthorized", "Sign in again.");
    });
}

FakeAnswer FakeAccount::deviceStart()
{
    // Two codes for two parties: the application keeps the long one and asks with it, and the
    // person sees the short one, such as "AB2D-EF3G". The map leads from the long to the short, so
    // approving has to search it by value.
    const QString deviceCode = QStringLiteral("dev-") + randomCode(16);
    const QString userCode = randomCode(4) + u'-' + randomCode(4);
    m_deviceCodes.insert(deviceCode, userCode);
    // The paths are simply appended, so this needs a base address that ends in a slash.
    const QString base = m_service.base().toString();
    return jsonAnswer(
        QJsonObject{ { QStringLiteral("device_code"), deviceCode }, { QStringLiteral("user_code"), userCode },
            { QStringLiteral("verification_uri"), base + QStringLiteral("device") },
            { QStringLiteral("verification_uri_complete"), base + QStringLiteral("device?code=") + userCode },
            { QStringLiteral("interval"), 2 }, { QStringLiteral("expires_in"), 600 } });
}

// The e-mail is compared without regard to case or surrounding spaces, the password exactly. One
// message covers both mistakes, so it doesn't tell which of them was wrong.
FakeAnswer FakeAccount::login(const FakeRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    if (email.compare(me.value(QStringLiteral("email")).toString(), Qt::CaseInsensitive) != 0
        || body.value(QStringLiteral("password")).toString() != m_password)
        return errorAnswer(401, "invalid_credentials", "That email and password don't match.");
    // Remembered here and sent as a cookie; approveDevice() accepts the session only if it finds
    // it in this set.
    const QString session = randomCode(24);
    m_sessions.insert(session);
    return jsonAnswer(QJsonObject{ { QStringLiteral("ok"), true } })
        .withHeader("Set-Cookie", "cv_session=" + session.toUtf8() + "; Path=/; HttpOnly");
}

// The approval for a client that has signed in through login(): the session comes from the cookie,
// the code from the query.
FakeAnswer FakeAccount::approveDevice(const FakeRequest& request)
{
    QString session;
    // One header holds all the cookies, as in "a=1; cv_session=XYZ", so the parts are trimmed
    // before the name is compared. The 11 is the length of "cv_session=".
    for (const QString& part : QString::fromUtf8(request.header("cookie")).split(u';')) {
        const QString trimmed = part.trimmed();
        if (trimmed.startsWith(u"cv_session="))
            session = trimmed.mid(11);
    }
    // Without the cookie the session is empty, which login() never hands out, so the request is
    // refused here.
    if (!m_sessions.contains(session))
        return errorAnswer(401, "not_signed_in", "Sign in first.");
    const QString userCode = formValue(request.query, QStringLiteral("code"));
    for (auto it = m_deviceCodes.begin(); it != m_deviceCodes.end(); ++it) {
        if (it.value() == userCode) {
            // The approval is stored under the device code, the one deviceToken() is asked about.
            // The 303 makes a browser fetch the next page with GET and not post again.
            m_approved.insert(it.key());
            return FakeAnswer::text("", 303).withHeader("Location", "/device/done");
        }
    }
    return errorAnswer(404, "unknown_code", "That code isn't waiting for approval.");
}

// Signs in and approves in one step, without a session. A failure shows the form again with its
// reason, where approveDevice() answers in JSON.
FakeAnswer FakeAccount::approveByForm(const FakeRequest& request)
{
    // Pluses become spaces before formValue() decodes the percent signs, so a password with a real
    // plus, sent as %2B, still matches.
    const QString form = QString::fromUtf8(request.body).replace(u'+', u' ');
    // Forgives how the code was typed: " ab2d-ef3g" is read as "AB2D-EF3G". The dash has to be
    // there, since it is part of the stored code.
    const QString code = formValue(form, QStringLiteral("code")).trimmed().toUpper();
    const QString email = formValue(form, QStringLiteral("email")).trimmed();
    // Checked before the code, so the form says whether a code is waiting only to someone who
    // knows the password.
    if (email.compare(me.value(QStringLiteral("email")).toString(), Qt::CaseInsensitive) != 0
        || formValue(form, QStringLiteral("password")) != m_password)
        return approvalPage(code, QStringLiteral("That email and password don't match."));
    for (auto it = m_deviceCodes.begin(); it != m_deviceCodes.end(); ++it) {
        if (it.value() == code) {
            m_approved.insert(it.key());
            return FakeAnswer::text("", 303).withHeader("Location", "/device/done");
        }
    }
    return approvalPage(code, QStringLiteral("That code isn't waiting for approval."));
}

// The request the application repeats while it waits. 410 means the code is unknown or already
// used, 428 that nobody has approved it yet, and success hands over the key.
FakeAnswer FakeAccount::deviceToken(const FakeRequest& request)
{
    const QString deviceCode = bodyOf(request).value(QStringLiteral("device_code")).toString();
    if (!m_deviceCodes.contains(deviceCode))
        return errorAnswer(410, "expired_token", "The sign-in code expired.");
    if (!m_approved.contains(deviceCode))
        return errorAnswer(428, "authorization_pending", "Waiting for approval.");
    // A code works once: after this the same request gets 410. Both records go together, so no
    // approval is left behind for a code that no longer exists.
    m_deviceCodes.remove(deviceCode);
    m_approved.remove(deviceCode);
    return jsonAnswer(QJsonObject{
        { QStringLiteral("api_key"), m_key }, { QStringLiteral("email"), me.value(QStringLiteral("email")) } });
}

// Adding the same address twice gives back the first product with "existing" set, so a repeated
// request makes no duplicate. Addresses are compared as plain text, so one with a slash at the end
// counts as another.
FakeAnswer FakeAccount::addProductFrom(const FakeRequest& request)
{
    const QString url = bodyOf(request).value(QStringLiteral("url")).toString();
    for (const QJsonObject& existing : std::as_const(products))
        if (existing.value(QStringLiteral("url")).toString() == url)
            return jsonAnswer(
                QJsonObject{ { QStringLiteral("product"), existing }, { QStringLiteral("existing"), true } });
    // The counter is shared with find(), so after "found-7" the next product is "added-8". The
    // product's name is the host part of its address.
    ++m_made;
    QJsonObject made = product(QStringLiteral("added-%1").arg(m_made), QUrl(url).host());
    made.insert(QStringLiteral("url"), url);
    addProduct(made);
    return jsonAnswer(QJsonObject{ { QStringLiteral("product"), made }, { QStringLiteral("existing"), false } });
}

} // namespace corvane::test
