#include "Model/AppModel.h"

namespace corvane {

AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_writes(new LeadWriteQueue(this))
    , m_founderLastCheck(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

AppModel::~AppModel()
{
    endRequests();
}

} // namespace corvane
