#include "Model/AppModel.h"

#include "Model/FindController.h"

namespace corvane {

AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_writes(new LeadWriteQueue(this))
    , m_founderLastCheck(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    m_findController = new FindController(*this,
        FindController::ReviewCalls{ [this](const QString& id) { return product(id); }, [this] { updateBadge(); },
            [this] { return refresh(); } },
        this);
}

AppModel::~AppModel()
{
    endRequests();
}

} // namespace corvane
