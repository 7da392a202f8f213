/*
 * Builds the model by creating one controller per concern over the shared core and wiring them
 * together. The review objects take references to one another, while finding, settings, account
 * and startup reach the other controllers through callbacks. Those callbacks capture the model and
 * look up the controller only when they run. An expired sign-in noticed by the review sync ends in
 * the account controller's sign-out.
 */
#include "Model/AppModel.h"

#include "Model/AccountController.h"
#include "Model/FindController.h"
#include "Model/FounderController.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/ReviewController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/ReviewSync.h"
#include "Model/SettingsController.h"
#include "Model/StartupController.h"

namespace corvane {

// Members are initialised in the order the header declares them, so the query must come before the
// sync, and both before the review controller that dereferences them. The callbacks may name
// controllers created later: the settings callback uses the startup controller, which is created
// last, so it must not be run from within the settings controller's constructor.
AppModel::AppModel(AppServices services, QObject* parent)
    : ModelCore(std::move(services), parent)
    , m_reviewQuery(new ReviewQuery(*this))
    , m_reviewSync(new ReviewSync(*this, *m_reviewQuery))
    , m_reviewController(new ReviewController(*this, *m_reviewQuery, *m_reviewSync))
    , m_reviewNavigation(new ReviewNavigation(*this, *m_reviewQuery, *m_reviewController))
    , m_findController(new FindController(*this,
          FindController::ReviewCalls{
              .product = [this](const QString& id) { return m_reviewQuery->product(id); },
              .putLeads = [this](const QString& productID,
                              QList<Lead> leads) { m_reviewSync->putLeads(productID, std::move(leads)); },
              .updateBadge = [this] { m_reviewSync->updateBadge(); },
              .refresh = [this] { return m_reviewSync->refresh(); },
          },
          this))
    , m_founderController(new FounderController(*this, this))
    , m_settingsController(new SettingsController(
          *this, [this] { m_startupController->startMCP(); }, this))
    , m_accountController(new AccountController(*this,
          AccountController::Calls{
              .refresh = [this] { return m_reviewSync->refresh(); },
              .openFind = [this](std::optional<QString> product) { m_findController->openFind(std::move(product)); },
              .confirmEmailAndSearch = [this] { return confirmEmailAndSearch(); },
              .forgetUndo = [this] { m_reviewController->forgetUndo(); },
          },
          this))
    , m_startupController(new StartupController(*this,
          StartupController::Calls{
              .refresh = [this] { return m_reviewSync->refresh(); },
              .checkForUpdate = [this] { return m_founderController->checkForUpdate(); },
              .checkFounderMessages = [this](bool force) { return m_founderController->checkFounderMessages(force); },
              .previewFounderMessage = [this] { return m_founderController->previewFounderMessage(); },
              .showNextFounderMessage = [this] { m_founderController->showNextFounderMessage(); },
              .makeBridge = [this] { return m_services.assistant->makeBridge(*this); },
          },
          this))
{
    // Connected in the body, once both ends exist.
    connect(m_reviewSync, &ReviewSync::signInExpired, m_accountController, &AccountController::signOut);
}

AppModel::~AppModel()
{
    // This runs before QObject's destructor deletes the children, so the controllers parented to
    // the model still exist while the requests are ended.
    endRequests();
}

} // namespace corvane
