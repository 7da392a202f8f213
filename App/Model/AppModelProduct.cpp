// A product's voice and the places a search can look in.
#include "Model/AppModel.h"
#include "Model/ProductPages.h"
#include "Model/ReviewController.h"

namespace corvane {

namespace {

// Thrown inside the coroutine, so the caller gets it where it awaits the answer.
void requireKnown(const AppModel& model, const QString& productID)
{
    if (!model.reviewController().product(productID))
        throw UnknownProductError();
}

} // namespace

QCoro::Task<std::optional<Voice>> AppModel::voice(QString productID)
{
    requireKnown(*this, productID);
    co_return co_await api()->voice(productID);
}

QCoro::Task<std::optional<Voice>> AppModel::updateVoice(QString productID, Voice voice)
{
    requireKnown(*this, productID);
    co_return co_await api()->updateVoice(productID, std::move(voice));
}

QCoro::Task<SourcesInfo> AppModel::sources(QString productID)
{
    requireKnown(*this, productID);
    co_return co_await api()->sources(productID);
}

} // namespace corvane
