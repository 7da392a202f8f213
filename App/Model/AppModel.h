#pragma once

#include "Model/ModelCore.h"

#include <QObject>

namespace corvane {

class AccountController;
class FindController;
class FounderController;
class PostingEvents;
class ReviewController;
class ReviewNavigation;
class ReviewQuery;
class ReviewSync;
class SettingsController;
class StartupController;
struct PostingInputs;

// The application's model: the shared core (stores, preferences, state, environment) and one
// controller per concern, each with its own operations. A screen, a menu or Claude's tools call
// the controller of what they show; the controllers' operations are coroutines on the main
// thread.
class AppModel : public ModelCore {
    Q_OBJECT
public:
    explicit AppModel(AppServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- Concern controllers ----
    // Sign-in, sign-out, the environment switch, blockers and credits.
    AccountController& accountController() { return *m_accountController; }
    const AccountController& accountController() const { return *m_accountController; }
    // The launch, its chores, and the steps of quitting.
    StartupController& startupController() { return *m_startupController; }
    const StartupController& startupController() const { return *m_startupController; }
    // The one review query of the account's leads and its change signal.
    ReviewQuery& reviewQuery() { return *m_reviewQuery; }
    // The account's leads as the service has them: refresh, the writes and their sync.
    ReviewSync& reviewSync() { return *m_reviewSync; }
    // The actions on one lead and their undo.
    ReviewController& reviewController() { return *m_reviewController; }
    const ReviewController& reviewController() const { return *m_reviewController; }
    // The review list's focus and the rules of its actions.
    ReviewNavigation& reviewNavigation() { return *m_reviewNavigation; }
    // Finding people, adding products, a product's voice, places and web pages.
    FindController& findController() { return *m_findController; }
    const FindController& findController() const { return *m_findController; }
    // The founder's messages, the tutorial dock and updates.
    FounderController& founderController() { return *m_founderController; }
    const FounderController& founderController() const { return *m_founderController; }
    // Settings and the tool JSON, the Claude panel's messages, where the user is in the window.
    SettingsController& settingsController() { return *m_settingsController; }
    const SettingsController& settingsController() const { return *m_settingsController; }

    // What posting orchestration works on: this model's stores and state, its port into the
    // model, and the events object whose reports the model turns into navigation and toasts.
    PostingInputs postingInputs();

private:
    QCoro::Task<void> confirmEmailAndSearch();

    ReviewQuery* m_reviewQuery;
    ReviewSync* m_reviewSync;
    ReviewController* m_reviewController;
    ReviewNavigation* m_reviewNavigation;
    FindController* m_findController;
    FounderController* m_founderController;
    SettingsController* m_settingsController;
    AccountController* m_accountController;
    StartupController* m_startupController;
    PostingEvents* m_postingEvents = nullptr;
};

} // namespace corvane
