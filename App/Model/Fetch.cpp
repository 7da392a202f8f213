/*
 * Makes a single GET as a coroutine and reduces the reply to a status and a body, and separately
 * turns a thrown error into text. The two halves share no state.
 */
#include "Model/Fetch.h"

#include "Core/DeletedLater.h"
#include "Core/Error.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace corvane {

QCoro::Task<std::optional<FetchAnswer>> fetch(QNetworkAccessManager* network, QUrl url,
    std::chrono::milliseconds timeout, QNetworkRequest::CacheLoadControl cache)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cache);
    // Manual keeps Qt from sending stored cookies or storing received ones.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("user-agent", "Corvane-Mac/1.0");
    const DeletedLater<QNetworkReply> reply(network->get(request));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 sets a Qt error but carries a status, so it counts as an answer. Only an error without
    // a status gives nullopt.
    if (!status.isValid() && reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    FetchAnswer answer;
    answer.status = status.isValid() ? status.toInt() : 0;
    answer.body = reply->readAll();
    co_return answer;
}

QString describe(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->errorDescription();
    return QString::fromUtf8(error.what());
}

QString describe(std::exception_ptr error)
{
    // Rethrowing is how the type inside the pointer is found, so the pointer must hold an
    // exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return describe(thrown);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace corvane
