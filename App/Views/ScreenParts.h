#pragma once

namespace corvane {

struct AppServices;
class AccountController;
class AccountState;
class AppModel;
class FindController;
class FindState;
class FounderController;
class NavigationState;
class NoticeState;
class PostingState;
class PreferencesState;
class ReviewController;
class ReviewNavigation;
class ReviewQuery;
class ReviewState;
class ReviewSync;
class RunStatus;
class SendControl;
class SettingsController;
class StartupController;

// What the screens show and change, handed down as one: the states they follow, what they reach
// outside the model, posting's send control and run status, and the controllers of their actions.
// A screen keeps the bundle and takes from it what it uses, so a screen that comes to need one
// more part changes no one who makes it.
struct ScreenParts {
    AccountState& account;
    ReviewState& review;
    FindState& finding;
    PostingState& posting;
    NavigationState& navigation;
    PreferencesState& preferences;
    NoticeState& notices;
    const AppServices& services;
    SendControl* send;
    const RunStatus* status;
    AccountController& accountController;
    const ReviewQuery& reviewQuery;
    ReviewSync& reviewSync;
    ReviewNavigation& reviewNavigation;
    ReviewController& reviewController;
    FindController& findController;
    FounderController& founderController;
    SettingsController& settingsController;
    StartupController& startupController;

    // The parts as the model holds them; the window, the shell and the test rigs all make them here.
    static ScreenParts of(AppModel& model);
};

} // namespace corvane
