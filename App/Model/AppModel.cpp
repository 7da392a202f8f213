#include "Model/AppModel.h"

#include "Model/FindController.h"
#include "Model/FounderController.h"
#include "Model/SettingsController.h"

namespace corvane {

AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_writes(new LeadWriteQueue(this))
{
    m_findController = new FindController(*this,
        FindController::ReviewCalls{ [this](const QString& id) { return product(id); }, [this] { updateBadge(); },
            [this] { return refresh(); } },
        this);
    m_founderController = new FounderController(*this, this);
    m_settingsController = new SettingsController(
        *this, [this] { startMCP(); }, this);
}

AppModel::~AppModel()
{
    endRequests();
}

} // namespace corvane
