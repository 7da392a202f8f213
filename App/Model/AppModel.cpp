#include "Model/AppModel.h"

#include "Model/AccountController.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/StartupController.h"

namespace corvane {

AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_writes(new LeadWriteQueue(this))
    , m_accountController(new AccountController(*this,
          AccountController::Calls{
              .refresh = [this] { return refresh(); },
              .openFind = [this](std::optional<QString> product) { openFind(std::move(product)); },
              .confirmEmailAndSearch = [this] { return confirmEmailAndSearch(); },
          },
          this))
    , m_startupController(new StartupController(*this,
          StartupController::Calls{
              .refresh = [this] { return refresh(); },
              .checkForUpdate = [this] { return checkForUpdate(); },
              .checkFounderMessages = [this](bool force) { return checkFounderMessages(force); },
              .previewFounderMessage = [this] { return previewFounderMessage(); },
              .showNextFounderMessage = [this] { showNextFounderMessage(); },
              .makeBridge = [this] { return m_services.assistant->makeBridge(*this); },
          },
          this))
    , m_founderLastCheck(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

AppModel::~AppModel()
{
    endRequests();
}

} // namespace corvane
