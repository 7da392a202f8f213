/*
 * Turns each call to the service into one HTTP request, and the answer into a typed value or a
 * thrown error. Most public methods build a path and a body and hand them to call() or
 * callIgnoringAnswer(), which judge the status and the JSON. Both rest on raw(), which sets the
 * address, headers, key and time-out and throws when no answer came. The two device sign-in calls
 * use raw() directly, because they go out without a key. A failure inside a coroutine reaches the
 * caller when it awaits the task.
 */
#include "API/APIClient.h"

#include "API/APIError.h"
#include "API/NetworkError.h"
#include "Core/Characters.h"
#include "Core/DeletedLater.h"
#include "Core/URLAppending.h"

#include <QCoroNetworkReply>
#include <memory>

namespace corvane {

namespace {

// The services's paths that name one lead, product or message: prefix, id, suffix.
QString idPath(QStringView prefix, const QString& id, QStringView suffix = {})
{
    // Only the id is encoded: "a/b" between "api/leads/" and "/draft" gives
    // "api/leads/a%2Fb/draft". The prefix and suffix go in as they are, so they must be fixed
    // text.
    return prefix.toString() + APIClient::pathSegment(id) + suffix.toString();
}

// The body of POSTs that have nothing to say, and the start of bodies filled field by field. With
// it raw() sends a content type, which it leaves out when there is no body.
JSON emptyObject()
{
    return JSON(JSON::Object());
}

} // namespace

APIClient::APIClient(QUrl base, QNetworkAccessManager* session, KeyProvider key, Timeouts timeouts)
    : m_base(std::move(base))
    , m_session(session)
    , m_key(std::move(key))
    , m_timeouts(timeouts)
{
}

bool APIClient::usesExtendedTimeout(QByteArrayView method, QStringView path)
{
    // With the default times, POST "api/products" gets 240 seconds, while GET on the same path
    // gets 60.
    return path.endsWith(u"leads/find") || (method == "POST" && path == u"api/products");
}

QString APIClient::pathSegment(const QString& id)
{
    // Percent-encoding leaves dots alone, so "." and ".." would still act as path steps, and an
    // empty id would leave two slashes in a row. They are refused because encoding cannot help.
    if (id.isEmpty() || id == u"." || id == u"..")
        throw InvalidAddressError(id);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The parameters are taken by value because the coroutine outlives the call expression, and a
// reference could dangle during the wait. A session set to manual redirects keeps that policy, so
// a 3xx comes back as an ordinary answer and fails the callers' 2xx check.
QCoro::Task<APIClient::Answer> APIClient::raw(
    QByteArray method, QString path, std::optional<JSON> body, bool auth) const
{
    const std::optional<QUrl> url = cvAppending(m_base, path);
    if (!url)
        throw InvalidAddressError(path);

    QNetworkRequest request(*url);
    request.setTransferTimeout(
        int((usesExtendedTimeout(method, path) ? m_timeouts.extended : m_timeouts.normal).count()));
    // The key never rides along to another origin, and no cookie of a shared session goes out.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        m_session->redirectPolicy() == QNetworkRequest::ManualRedirectPolicy
            ? QNetworkRequest::ManualRedirectPolicy
            : QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("user-agent", "Corvane-Mac/1.0");

    QByteArray bytes;
    if (body) {
        bytes = body->data();
        request.setRawHeader("content-type", "application/json");
    }

    if (auth) {
        // An empty provider counts as no key, since calling an empty std::function would throw an
        // error of another kind. Either way the request ends here, before anything is sent.
        const std::optional<QString> key = m_key ? m_key() : std::nullopt;
        if (!key || key->isEmpty())
            throw APIError::noKey();
        request.setRawHeader("authorization", "Bearer " + key->toUtf8());
    }

    const DeletedLater<QNetworkReply> reply(
        body ? m_session->sendCustomRequest(request, method, bytes) : m_session->sendCustomRequest(request, method));
    // No member is read after this wait, neither here nor in the methods that call raw().
    co_await reply.get();

    // Comes before the status is read: a request that got no answer ends here, while an answer
    // such as 404 goes on to the caller, which needs its bytes for the error.
    throwIfTransportFailed(*reply);
    // Without a status the answer carries 0, which lies outside 200 to 299 and so counts as a
    // failure for every caller.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return Answer{ reply->readAll(), status.isValid() ? status.toInt() : 0 };
}

// T needs a static fromJson() that takes the parsed JSON.
template <class T> QCoro::Task<T> APIClient::call(QByteArray method, QString path, std::optional<JSON> body) const
{
    // The path is copied, not moved, because the decoding error below still names it.
    const Answer answer = co_await raw(std::move(method), path, std::move(body), true);
    if (answer.status < 200 || answer.status > 299)
        throw APIErrorBody::fromAnswer(answer.bytes).toError(answer.status);
    try {
        co_return T::fromJson(parseJsonBytes(answer.bytes));
    } catch (const DecodingError& error) {
        // An unreadable desk, for example, is reported as "api/desk: " followed by the decoder's
        // own message.
        throw APIError::decoding(path + QStringLiteral(": ") + error.errorDescription());
    }
}

QCoro::Task<void> APIClient::callIgnoringAnswer(QByteArray method, QString path, JSON body) const
{
    const Answer answer = co_await raw(std::move(method), path, std::move(body), true);
    if (answer.status < 200 || answer.status > 299)
        throw APIErrorBody::fromAnswer(answer.bytes).toError(answer.status);
    try {
        // Parsed only for its failure: a 2xx answer that is not JSON, such as an HTML page, must
        // not pass as success.
        parseJsonBytes(answer.bytes);
    } catch (const DecodingError& error) {
        throw APIError::decoding(path + QStringLiteral(": ") + error.errorDescription());
    }
}

// Handles the answer as call() does, but cannot use it, because call() always asks for the key.
QCoro::Task<DeviceStart> APIClient::deviceStart(QString client)
{
    const QString path = QStringLiteral("api/device/start");
    const JSON body = JSON::object({ { QStringLiteral("client"), client } });
    const Answer answer = co_await raw(QByteArray("POST"), path, body, false);
    if (answer.status < 200 || answer.status > 299)
        throw APIErrorBody::fromAnswer(answer.bytes).toError(answer.status);
    try {
        co_return DeviceStart::fromJson(parseJsonBytes(answer.bytes));
    } catch (const DecodingError& error) {
        throw APIError::decoding(path + QStringLiteral(": ") + error.errorDescription());
    }
}

QCoro::Task<DeviceToken> APIClient::deviceToken(QString deviceCode)
{
    const JSON body = JSON::object({ { QStringLiteral("device_code"), deviceCode } });
    const Answer answer = co_await raw(QByteArray("POST"), QStringLiteral("api/device/token"), body, false);
    // Stricter than the 2xx check elsewhere: only 200 is read as a token. 403, 410 and 428 are
    // settled by the status alone, without reading the body.
    switch (answer.status) {
    case 200:
        // The decoder's own error goes out as it is: the poll loop treats it as final.
        co_return DeviceToken::fromJson(parseJsonBytes(answer.bytes));
    case 403:
        throw APIError::denied();
    case 410:
        throw APIError::expired();
    case 428:
        throw APIError::pending();
    default:
        break;
    }
    const APIErrorBody errorBody = APIErrorBody::fromAnswer(answer.bytes);
    // Pending can also be told by the body: a 400 with this error code ends as the same error as a
    // 428.
    if (errorBody.error == u"authorization_pending")
        throw APIError::pending();
    throw errorBody.toError(answer.status);
}

// Passes on the task of call() without being a coroutine itself; with a fixed path nothing here
// can throw before the task exists.
QCoro::Task<Me> APIClient::me()
{
    return call<Me>(QByteArray("GET"), QStringLiteral("api/me"));
}

QCoro::Task<Desk> APIClient::desk()
{
    return call<Desk>(QByteArray("GET"), QStringLiteral("api/desk"));
}

// A coroutine although it only passes the call on: idPath() throws for an unusable id, and this
// way the error comes out at the await, as all others do, not at the call.
QCoro::Task<LeadsResponse> APIClient::leads(QString productID)
{
    co_return co_await call<LeadsResponse>(QByteArray("GET"), idPath(u"api/products/", productID, u"/leads"));
}

QCoro::Task<Lead> APIClient::updateLead(
    QString id, std::optional<QString> status, std::optional<QString> replyDraft, std::optional<QString> postedVia)
{
    // An absent field is left out, not sent as null, while an empty text is sent: a reply draft of
    // "" alone gives {"reply_draft":""}.
    JSON body = emptyObject();
    if (status)
        body.insert(QStringLiteral("status"), *status);
    if (replyDraft)
        body.insert(QStringLiteral("reply_draft"), *replyDraft);
    if (postedVia)
        body.insert(QStringLiteral("posted_via"), *postedVia);
    const LeadEnvelope envelope = co_await call<LeadEnvelope>(QByteArray("PATCH"), idPath(u"api/leads/", id), body);
    co_return envelope.lead;
}

QCoro::Task<Lead> APIClient::redraft(QString leadID)
{
    const LeadEnvelope envelope
        = co_await call<LeadEnvelope>(QByteArray("POST"), idPath(u"api/leads/", leadID, u"/draft"), emptyObject());
    co_return envelope.lead;
}

QCoro::Task<void> APIClient::markCopied(QString leadID)
{
    co_await callIgnoringAnswer(QByteArray("POST"), idPath(u"api/leads/", leadID, u"/copied"), emptyObject());
}

QCoro::Task<Receipts> APIClient::receipts(QString productID)
{
    co_return co_await call<Receipts>(QByteArray("GET"), idPath(u"api/products/", productID, u"/receipts"));
}

QCoro::Task<AccountSettings> APIClient::settings()
{
    return call<AccountSettings>(QByteArray("GET"), QStringLiteral("api/settings"));
}

QCoro::Task<AccountSettings> APIClient::updateSettings(AccountSettings settings)
{
    // Field by field: `ready` is the service's own and never goes back.
    JSON body = emptyObject();
    // As in updateLead(), a setting without a value is not mentioned in the body.
    if (settings.sender_name)
        body.insert(QStringLiteral("sender_name"), *settings.sender_name);
    if (settings.mailing_address)
        body.insert(QStringLiteral("mailing_address"), *settings.mailing_address);
    if (settings.reddit_username)
        body.insert(QStringLiteral("reddit_username"), *settings.reddit_username);
    co_return co_await call<AccountSettings>(QByteArray("PATCH"), QStringLiteral("api/settings"), body);
}

QCoro::Task<std::optional<Voice>> APIClient::voice(QString productID)
{
    const VoiceEnvelope envelope
        = co_await call<VoiceEnvelope>(QByteArray("GET"), idPath(u"api/products/", productID, u"/voice"));
    // Nothing here means that the answer held no voice; a failed request throws instead.
    co_return envelope.voice;
}

QCoro::Task<std::optional<Voice>> APIClient::updateVoice(QString productID, Voice voice)
{
    const QString path = idPath(u"api/products/", productID, u"/voice");
    const JSON body = JSON::fromQJson(voice.toJson());
    const VoiceEnvelope envelope = co_await call<VoiceEnvelope>(QByteArray("PUT"), path, body);
    co_return envelope.voice;
}

QCoro::Task<CreditsHistory> APIClient::creditsHistory()
{
    // The query travels as part of the path, and no second request follows for more entries.
    return call<CreditsHistory>(QByteArray("GET"), QStringLiteral("api/credits/history?limit=100"));
}

QCoro::Task<SourcesInfo> APIClient::sources(QString productID)
{
    co_return co_await call<SourcesInfo>(QByteArray("GET"), idPath(u"api/products/", productID, u"/sources"));
}

QCoro::Task<FindResult> APIClient::findLeads(QString productID, std::optional<QList<QString>> sources, qint64 max)
{
    const QString path = idPath(u"api/products/", productID, u"/leads/find");
    JSON body = JSON::object({ { QStringLiteral("max"), max } });
    // The body names places or asks for "auto", never both. A max of 20 with one place "x" gives
    // {"max":20,"sources":["x"]}; no list and an empty list both give {"max":20,"auto":true}.
    if (sources && !sources->isEmpty()) {
        JSON::Array places;
        for (const QString& place : *sources)
            places.emplace_back(place);
        body.insert(QStringLiteral("sources"), JSON(std::move(places)));
    } else {
        body.insert(QStringLiteral("auto"), true);
    }
    co_return co_await call<FindResult>(QByteArray("POST"), path, body);
}

QCoro::Task<ProductEnvelope> APIClient::addProduct(QString url)
{
    const JSON body = JSON::object({ { QStringLiteral("url"), url } });
    // usesExtendedTimeout() compares this path as a whole, so any change to it, even an added
    // query, would bring back the normal time-out.
    co_return co_await call<ProductEnvelope>(QByteArray("POST"), QStringLiteral("api/products"), body);
}

QCoro::Task<EmailCheck> APIClient::emailCheck()
{
    return call<EmailCheck>(QByteArray("GET"), QStringLiteral("api/credits/verify-email"));
}

QCoro::Task<QList<FounderMessage>> APIClient::founderMessages()
{
    const FounderMessages wrapper = co_await call<FounderMessages>(QByteArray("GET"), QStringLiteral("api/messages"));
    // An answer without a list counts as no messages, not as an error.
    co_return wrapper.messages.value_or(QList<FounderMessage>());
}

QCoro::Task<void> APIClient::founderMessageSeen(QString id)
{
    co_await callIgnoringAnswer(QByteArray("POST"), idPath(u"api/messages/", id, u"/seen"), emptyObject());
}

QCoro::Task<void> APIClient::founderMessageDismiss(QString id)
{
    co_await callIgnoringAnswer(QByteArray("POST"), idPath(u"api/messages/", id, u"/dismiss"), emptyObject());
}

QCoro::Task<void> APIClient::founderMessageReply(QString id, QString reply)
{
    // A longer reply is cut without notice: of 2500 characters the last 500 are not sent.
    const JSON body = JSON::object({ { QStringLiteral("reply"), firstCharacters(reply, 2000) } });
    co_await callIgnoringAnswer(QByteArray("POST"), idPath(u"api/messages/", id, u"/reply"), body);
}

} // namespace corvane
