// The tools for products, setup and the conversation with the user. Web-service calls take the
// model's client of the moment and name only products the account has.
#include "Assistant/AssistantTexts.h"
#include "Assistant/BridgeSupport.h"
#include "Assistant/DesktopBridgeImpl.h"
#include "Core/DetachedTask.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/AppModel.h"
#include "Model/Fetch.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/SiteSignIns.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"

namespace corvane {

using namespace BridgeSupport;

namespace {

// A product id that was given but names no product of the account is refused like a missing one,
// with its own text.
DesktopBridge::ActionResult productRefusal(const JSON& arguments)
{
    return failure(arguments[u"product_id"].string() ? AssistantTexts::noProduct() : AssistantTexts::productRequired());
}

// Turns the service's answer into the tool's. Its optional parts are nested, so each level is
// tested before the next is read.
JSON placesJSON(const SourcesInfo& info)
{
    JSON::Array places;
    for (const Place& place : info.available) {
        JSON entry;
        entry.insert(QStringLiteral("id"), place.id);
        entry.insert(QStringLiteral("name"), place.title());
        places.push_back(std::move(entry));
    }
    JSON::Array pick;
    // Without an automatic choice, "auto_pick" is an empty list rather than missing.
    if (info.auto_ && info.auto_->pick)
        for (const QString& id : *info.auto_->pick)
            pick.emplace_back(id);
    // Stays JSON() unless both the credits and their balance are present, so an unknown balance
    // does not read as 0.
    JSON balance;
    if (info.credits && info.credits->balance)
        balance = JSON(*info.credits->balance);
    JSON answer;
    answer.insert(QStringLiteral("places"), JSON(std::move(places)));
    answer.insert(QStringLiteral("auto_pick"), JSON(std::move(pick)));
    answer.insert(QStringLiteral("auto_reason"), info.auto_ ? info.auto_->reason.value_or(QString()) : QString());
    answer.insert(QStringLiteral("credits_per_person"), info.cost ? JSON(*info.cost) : JSON());
    answer.insert(QStringLiteral("balance"), std::move(balance));
    return answer;
}

// The texts of an array argument; none when it is not an array or one of its elements is no text.
std::optional<QStringList> texts(const JSON& value)
{
    if (!value.arrayValue())
        return std::nullopt;
    QStringList list;
    // One wrong element rejects the whole list: ["a", 5] gives none, not ["a"]. An empty array
    // gives an empty list, which is not the same as none; findPeople treats the two differently.
    for (const JSON& element : value.elements()) {
        const std::optional<QString> text = element.string();
        if (!text)
            return std::nullopt;
        list.append(*text);
    }
    return list;
}

// The account's products with just id and name, the form addProduct answers with. The counts for
// each product come from productsJSON in the listings.
JSON productList(const QList<Product>& products)
{
    JSON::Array list;
    for (const Product& product : products) {
        JSON entry;
        entry.insert(QStringLiteral("product_id"), product.id);
        entry.insert(QStringLiteral("name"), product.displayName());
        list.push_back(std::move(entry));
    }
    return ok(QStringLiteral("products"), JSON(std::move(list)));
}

JSON signInsJSON(const QMap<QString, QString>& signedIn)
{
    // Started as an object on purpose, so that an empty map still answers with an object and not
    // with a bare JSON().
    JSON answer = JSON(JSON::Object());
    for (auto it = signedIn.begin(); it != signedIn.end(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

JSON messagesJSON(const QList<ClaudeMessage>& messages)
{
    JSON::Array list;
    for (const ClaudeMessage& message : messages) {
        JSON entry;
        entry.insert(QStringLiteral("text"), message.text);
        entry.insert(QStringLiteral("at"), iso(message.at));
        list.push_back(std::move(entry));
    }
    return JSON(std::move(list));
}

// The voice as the web service names its members, absent ones left out.
JSON voiceJSON(const std::optional<Voice>& voice)
{
    return voice ? JSON::fromQJson(voice->toJson()) : JSON();
}

// The members the arguments give replace the stored ones; lists only when given as lists.
Voice changedVoice(Voice voice, const JSON& arguments)
{
    // Each pair ties an argument's name to the member it replaces. Giving only "tone" changes the
    // tone and leaves the rest as stored; an empty text counts as given and replaces the old one.
    // The entries of one brace list need a common type, which is why the lists have their own
    // loop.
    for (const auto& [key, member] : { std::pair{ u"tone", &Voice::tone }, std::pair{ u"story", &Voice::story },
             std::pair{ u"voice", &Voice::voice } }) {
        if (const std::optional<QString> text = arguments[key].string())
            voice.*member = *text;
    }
    for (const auto& [key, member] : { std::pair{ u"dos", &Voice::dos }, std::pair{ u"donts", &Voice::donts },
             std::pair{ u"phrases", &Voice::phrases } }) {
        const JSON& value = arguments[key];
        // Skipping here keeps the stored list when the argument is absent or no array. An empty
        // array does get through and empties the list.
        if (!value.arrayValue())
            continue;
        QList<QString> list;
        // Elements that are no text are left out rather than rejecting the list, unlike in
        // texts(): ["short", 3] stores ["short"].
        for (const JSON& element : value.elements())
            if (const std::optional<QString> text = element.string())
                list.append(*text);
        voice.*member = list;
    }
    return voice;
}

// The flag that comes with the settings decides the kind of result. When it is set, the same JSON
// still goes back, so the caller does not lose what applySettings had to say.
DesktopBridge::ActionResult settingsResult(const std::pair<JSON, bool>& applied)
{
    return applied.second ? DesktopBridge::ActionResult{ applied.first, true } : success(applied.first);
}

} // namespace

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::listPlaces(JSON arguments)
{
    const std::optional<QString> product = productOf(arguments);
    if (!product)
        co_return productRefusal(arguments);
    // The shared pointer lives in the coroutine, so the client stays alive through the request
    // even if the model takes another one or goes away meanwhile.
    const std::shared_ptr<APIClient> client = m_model->api();
    std::optional<SourcesInfo> info;
    std::exception_ptr error;
    // The exception is kept and turned into text after the block. Nothing below uses the model, so
    // it needs no new check after the wait.
    try {
        info = co_await client->sources(*product);
    } catch (...) {
        error = std::current_exception();
    }
    if (!info)
        co_return failure(describe(error));
    co_return success(placesJSON(*info));
}

// Checks every argument before the search starts, because a search spends credits. An absent
// product id is answered first, then a wrong `max`, then an unknown product, then unusable places.
QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::findPeople(JSON arguments)
{
    if (!arguments[u"product_id"].string())
        co_return failure(AssistantTexts::productRequired());
    const qint64 max = arguments[u"max"].integer().value_or(5);
    // Other numbers are refused, not rounded: 7 gives the text that names the allowed values. Left
    // out, `max` is 5.
    if (max != 5 && max != 10 && max != 15)
        co_return failure(AssistantTexts::maxValues());
    const std::optional<QString> product = productOf(arguments);
    if (!product)
        co_return productRefusal(arguments);
    // Places read as left out would search wherever Auto picks, spending credits elsewhere.
    std::optional<QStringList> places;
    // Asks for the member itself, because only this tells "not given" from "given but malformed".
    // The first lets the search choose the places, the second is refused.
    if (const JSON* given = arguments.member(u"places")) {
        places = texts(*given);
        if (!places)
            co_return failure(AssistantTexts::placesValues());
        // An empty list names no place and is handled as if "places" had been left out.
        if (places->isEmpty())
            places.reset();
    }
    const std::optional<qint64> found = co_await m_model->findController().findPeople(*product, places, max);
    // Tested before the model, since the number alone is enough for the answer. A search that ran
    // and found nobody is a success with 0, not a failure.
    if (found)
        co_return success(ok(QStringLiteral("found"), *found, QStringLiteral("note"), AssistantTexts::foundNote()));
    // The reason for a failure is read from the model, which may have gone during the search.
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    co_return failure(m_model->finding().findError().value_or(AssistantTexts::searchFailed()));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::addProduct(JSON arguments)
{
    const std::optional<QString> url = arguments[u"url"].string();
    // Trimming serves only this test; the address is handed on as it was given.
    if (!url || url->trimmed().isEmpty())
        co_return failure(AssistantTexts::urlRequired());
    const bool added = co_await m_model->findController().addProductAndFind(*url);
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    if (!added)
        co_return failure(m_model->finding().addProductError().value_or(AssistantTexts::couldNotAdd()));
    // Read after the addition, so the answer lists all products of the account, not only the new
    // one.
    co_return success(productList(m_model->review().products()));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::checkSignIns(JSON)
{
    // Without the port no check runs, and the answer is the sign-in state the preferences already
    // hold.
    if (SiteSignIns* signIns = m_model->services().posting.signIns.get())
        co_await signIns->checkSignIns();
    // The check may have taken long enough for the model to go, and the result is read from the
    // model's preferences.
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    co_return success(signInsJSON(m_model->prefs().signedIn));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::getSettings(JSON)
{
    co_return success(m_model->settingsController().settingsJSON());
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::updateSettings(JSON arguments)
{
    // The arguments are moved into the call and must not be read afterwards. What follows the wait
    // uses only the returned pair, so the model is not needed again.
    const std::pair<JSON, bool> applied = co_await m_model->settingsController().applySettings(std::move(arguments));
    co_return settingsResult(applied);
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::onboardingStatus(JSON)
{
    co_return success(m_model->settingsController().onboardingJSON());
}

// Starts a sign-in but does not wait for its end; the answer is a note on what happens next. The
// method is checked first, so a wrong one is refused even when the user is already signed in.
QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::startSignIn(JSON arguments)
{
    const QString method = arguments[u"method"].string().value_or(QStringLiteral("google"));
    if (method != u"google" && method != u"email")
        co_return failure(AssistantTexts::methodValues());
    if (m_model->account().apiKey())
        co_return success(ok(QStringLiteral("note"), AssistantTexts::alreadySignedIn()));
    const bool google = method == u"google";
    if (Desktop* desktop = m_model->services().desktop.get())
        desktop->bringToFront();
    if (google) {
        // Not waited for: the user takes their time in the browser; Claude checks back.
        runDetached(m_model->accountController().signInWithGoogle(), "The Google sign-in");
        co_return success(ok(QStringLiteral("note"), AssistantTexts::googleSignInNote()));
    }
    // The email way runs no sign-in here: the window shows the user a message, and the tool's
    // answer carries the matching note.
    m_model->say(AssistantTexts::typeEmailToast());
    co_return success(ok(QStringLiteral("note"), AssistantTexts::emailSignInNote()));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::openSiteSignIn(JSON arguments)
{
    const std::optional<QString> given = arguments[u"site"].string();
    // A missing site and an unknown one both end as nullopt and get the same answer, the text with
    // the allowed values.
    const std::optional<Site> site = given ? siteFromRawValue(*given) : std::nullopt;
    if (!site)
        co_return failure(AssistantTexts::siteValues());
    if (SiteSignIns* signIns = m_model->services().posting.signIns.get())
        co_await signIns->openToSignIn(signInURL(*site));
    co_return success(ok(QStringLiteral("note"), AssistantTexts::openedSignIn(label(*site))));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::finishOnboarding(JSON)
{
    // Onboarding cannot be finished without an API key, so the settings are left untouched until
    // there is one.
    if (!m_model->account().apiKey())
        co_return failure(AssistantTexts::signInFirst());
    m_model->settingsController().finishOnboarding();
    co_return success(ok());
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::postMessage(JSON arguments)
{
    const std::optional<QString> text = arguments[u"text"].string();
    // A text of nothing but spaces is refused like a missing one. Any other text is posted as
    // given, with its outer spaces.
    if (!text || text->trimmed().isEmpty())
        co_return failure(AssistantTexts::textRequired());
    m_model->settingsController().postFromClaude(*text);
    co_return success(ok());
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::getMessages(JSON)
{
    co_return success(messagesJSON(m_model->settingsController().takeUnreadForClaude()));
}

QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::getVoice(JSON arguments)
{
    const std::optional<QString> product = productOf(arguments);
    if (!product)
        co_return productRefusal(arguments);
    const std::shared_ptr<APIClient> client = m_model->api();
    std::optional<Voice> voice;
    std::exception_ptr error;
    try {
        voice = co_await client->voice(*product);
    } catch (...) {
        error = std::current_exception();
    }
    // Tests the exception and not the voice, unlike listPlaces: an empty voice without an error is
    // a valid answer and becomes JSON().
    if (error)
        co_return failure(describe(error));
    co_return success(voiceJSON(voice));
}

// Reads the stored voice, lays the given members over it and writes the whole back. The members
// that were not given survive only because of the first read.
QCoro::Task<DesktopBridge::ActionResult> DesktopBridgeImpl::updateVoice(JSON arguments)
{
    const std::optional<QString> product = productOf(arguments);
    if (!product)
        co_return productRefusal(arguments);
    // Checked before the first request, so a wrong value costs no web call. Only "i" and "we"
    // pass; leaving it out is fine.
    if (const std::optional<QString> voice = arguments[u"voice"].string(); voice && *voice != u"i" && *voice != u"we")
        co_return failure(AssistantTexts::voiceValues());
    std::shared_ptr<APIClient> client = m_model->api();
    std::optional<Voice> stored;
    std::exception_ptr error;
    try {
        stored = co_await client->voice(*product);
    } catch (...) {
        error = std::current_exception();
    }
    // Stops before the write. Going on without the stored voice would replace it with an almost
    // empty one.
    if (error)
        co_return failure(describe(error));
    // The model may have gone while the voice was being read, and the next steps ask it for the
    // client.
    if (!m_model)
        co_return failure(AssistantTexts::appClosed());
    // A product without a stored voice starts from an empty one.
    const Voice voice = changedVoice(stored.value_or(Voice()), arguments);
    // Fetched again because the model may have changed its client during the first request. The
    // assignment also lets go of the earlier one.
    client = m_model->api();
    try {
        co_await client->updateVoice(*product, voice);
    } catch (...) {
        // The variable can be used again: a failure of the read has already returned above, so
        // anything in it now comes from the write.
        error = std::current_exception();
    }
    if (error)
        co_return failure(describe(error));
    co_return success(ok());
}

} // namespace corvane
