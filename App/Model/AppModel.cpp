#include "Model/AppModel.h"

#include "Model/AccountController.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/ReviewController.h"
#include "Model/StartupController.h"

namespace corvane {

AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_reviewController(new ReviewController(*this))
    , m_accountController(new AccountController(*this,
          AccountController::Calls{
              .refresh = [this] { return m_reviewController->refresh(); },
              .openFind = [this](std::optional<QString> product) { openFind(std::move(product)); },
              .confirmEmailAndSearch = [this] { return confirmEmailAndSearch(); },
          },
          this))
    , m_startupController(new StartupController(*this,
          StartupController::Calls{
              .refresh = [this] { return m_reviewController->refresh(); },
              .checkForUpdate = [this] { return checkForUpdate(); },
              .checkFounderMessages = [this](bool force) { return checkFounderMessages(force); },
              .previewFounderMessage = [this] { return previewFounderMessage(); },
              .showNextFounderMessage = [this] { showNextFounderMessage(); },
              .makeBridge = [this] { return m_services.assistant->makeBridge(*this); },
          },
          this))
    , m_founderLastCheck(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    connect(m_reviewController, &ReviewController::signInExpired, m_accountController, &AccountController::signOut);
}

AppModel::~AppModel()
{
    endRequests();
}

} // namespace corvane
