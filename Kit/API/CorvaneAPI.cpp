/*
 * Gives the optional operations a default that fails, and forwards the short updateLead to the
 * full one.
 */
#include "API/CorvaneAPI.h"

#include "API/APIError.h"

namespace corvane {

QCoro::Task<SourcesInfo> CorvaneAPI::sources(QString)
{
    throw APIError::noKey();
    // Never reached, but it makes the function a coroutine, so the error is stored in the task and
    // appears at co_await.
    co_return SourcesInfo{};
}

QCoro::Task<FindResult> CorvaneAPI::findLeads(QString, std::optional<QList<QString>>, qint64)
{
    throw APIError::noKey();
    co_return FindResult{};
}

QCoro::Task<ProductEnvelope> CorvaneAPI::addProduct(QString)
{
    throw APIError::noKey();
    co_return ProductEnvelope{};
}

QCoro::Task<Lead> CorvaneAPI::updateLead(QString id, std::optional<QString> status, std::optional<QString> replyDraft)
{
    co_return co_await updateLead(std::move(id), std::move(status), std::move(replyDraft), std::nullopt);
}

} // namespace corvane
