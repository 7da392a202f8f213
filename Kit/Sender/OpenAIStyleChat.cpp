/*
 * Sends one question to a chat-completions server and returns the text of the first choice. ask()
 * builds the address and headers, body() assembles the JSON with the optional picture and the
 * answer schema, and a shared network manager posts it. Failures are told apart: no HTTP response
 * becomes ChatTransportError, while a status other than 200 or a reply without text content
 * becomes the refusal from didNotAnswer(). No conversation is kept, so each question must carry
 * its full context.
 */
#include "Sender/OpenAIStyleChat.h"

#include "Browser/BrowserError.h"
#include "Core/DeletedLater.h"
#include "Core/JSON.h"
#include "Core/URLAppending.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <memory>

namespace corvane {

namespace {

constexpr int timeoutMs = 90'000;

QNetworkAccessManager& session()
{
    // One manager for the main thread, like the app's shared URL session.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    // Never deleted, so its destructor can't run at shutdown after the application object is gone.
    return *manager;
}

BrowserError didNotAnswer(const QByteArray& body)
{
    // Only the first 200 bytes are quoted, so a long error page doesn't fill the message.
    return BrowserError::refused(
        QStringLiteral("The backup brain didn't answer (") + QString::fromUtf8(body.left(200)) + QStringLiteral(")."));
}

// Objects are built member by member: GCC 12 misreads deeply nested initialiser lists of
// variants as uninitialised.
JSON member(JSON object, const QString& key, JSON value)
{
    object.insert(key, std::move(value));
    return object;
}

JSON typed(const char* type)
{
    return member(JSON::Object{}, QStringLiteral("type"), type);
}

JSON answerSchema(int choices)
{
    JSON::Array elements;
    // Three choices give the enum 0, 1, 2. Zero choices still give 0, since an empty enum could
    // never be satisfied; LocalBrain::post() then turns that 0 down because its menu is empty.
    for (int i = 0; i < std::max(choices, 1); ++i)
        elements.emplace_back(static_cast<double>(i));
    // Must stay in step with the branches in LocalBrain::post(), which ignores a name it doesn't
    // know.
    JSON::Array actions{ "click", "paste_reply", "scroll", "done", "stuck" };
    JSON properties;
    properties.insert(
        QStringLiteral("action"), member(typed("string"), QStringLiteral("enum"), JSON(std::move(actions))));
    properties.insert(
        QStringLiteral("element"), member(typed("integer"), QStringLiteral("enum"), JSON(std::move(elements))));
    properties.insert(QStringLiteral("reason"), member(typed("string"), QStringLiteral("maxLength"), 80));
    JSON schema = typed("object");
    // element is required even for scroll, done and stuck, where the caller makes no use of it
    // beyond its log.
    schema.insert(QStringLiteral("required"), JSON(JSON::Array{ "action", "element", "reason" }));
    schema.insert(QStringLiteral("properties"), std::move(properties));
    return schema;
}

} // namespace

OpenAIStyleChat::OpenAIStyleChat(QUrl base, QString model, std::optional<QString> apiKey)
    : base(std::move(base))
    , model(std::move(model))
    , apiKey(std::move(apiKey))
{
}

QByteArray OpenAIStyleChat::body(const QString& model, const QString& system, const QString& user,
    const std::optional<QByteArray>& jpeg, int choices)
{
    JSON::Array parts{ member(typed("text"), QStringLiteral("text"), user) };
    // The picture travels inside the JSON as a base64 data URL, so it needs no upload of its own.
    if (jpeg) {
        const QString dataURL = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg->toBase64());
        parts.push_back(member(
            typed("image_url"), QStringLiteral("image_url"), member(JSON::Object{}, QStringLiteral("url"), dataURL)));
    }
    JSON format = typed("json_schema");
    format.insert(QStringLiteral("json_schema"),
        member(
            member(JSON::Object{}, QStringLiteral("name"), "move"), QStringLiteral("schema"), answerSchema(choices)));
    JSON::Array messages{ member(member(JSON::Object{}, QStringLiteral("role"), "system"), QStringLiteral("content"),
                              system),
        member(member(JSON::Object{}, QStringLiteral("role"), "user"), QStringLiteral("content"),
            JSON(std::move(parts))) };
    JSON request;
    request.insert(QStringLiteral("model"), model);
    request.insert(QStringLiteral("temperature"), 0);
    // An answer cut off by this limit loses its closing brace and can't be parsed, so the schema's
    // cap of 80 characters on reason helps it fit.
    request.insert(QStringLiteral("max_tokens"), 90);
    // Thinking text would draw on the same small token budget and could leave no room for the
    // answer.
    request.insert(
        QStringLiteral("chat_template_kwargs"), member(JSON::Object{}, QStringLiteral("enable_thinking"), false));
    request.insert(QStringLiteral("response_format"), std::move(format));
    request.insert(QStringLiteral("messages"), JSON(std::move(messages)));
    return request.data();
}

QCoro::Task<QString> OpenAIStyleChat::ask(QString system, QString user, std::optional<QByteArray> jpeg, int choices)
{
    const std::optional<QUrl> address = cvAppending(base, QStringLiteral("v1/chat/completions"));
    if (!address)
        throw ChatTransportError(QStringLiteral("The backup brain's address isn't valid."));
    QNetworkRequest request(*address);
    // Qt applies this to time in which no bytes move, not to the whole exchange, so it mainly
    // bounds how long the model may take to answer.
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (apiKey)
        request.setRawHeader("Authorization", "Bearer " + apiKey->toUtf8());

    const QByteArray payload = body(model, system, user, jpeg, choices);
    const DeletedLater<QNetworkReply> reply(co_await session().post(request, payload));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray answer = reply->readAll();
    // Checked before the number, because toInt() on an invalid variant gives 0 and a refused
    // connection would then look like a server's answer.
    if (!status.isValid())
        throw ChatTransportError(reply->errorString());
    if (status.toInt() != 200)
        throw didNotAnswer(answer);

    const JSON json = JSON::parse(answer);
    // Follows choices[0].message.content with a null test at each level, so a missing level ends
    // in didNotAnswer() below.
    const JSON* first = json[u"choices"].element(0);
    const JSON* message = first ? first->member(u"message") : nullptr;
    const JSON* content = message ? message->member(u"content") : nullptr;
    if (!content || content->kind() != JSON::Kind::String || (message && message->kind() != JSON::Kind::Object))
        throw didNotAnswer(answer);
    co_return *content->string();
}

} // namespace corvane
