#include "Model/AppModel.h"

#include "Model/ReviewController.h"

namespace corvane {

AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_reviewController(new ReviewController(*this))
    , m_founderLastCheck(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    connect(m_reviewController, &ReviewController::signInExpired, this, &AppModel::signOut);
}

AppModel::~AppModel()
{
    endRequests();
}

} // namespace corvane
