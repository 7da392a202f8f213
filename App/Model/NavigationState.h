#pragma once

#include "Model/ModelTypes.h"
#include "Model/StateField.h"

#include <QObject>
#include <optional>

namespace corvane {

// Where the user is: the main window's screen, the settings page, and which sheets and panels
// are open.
class NavigationState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    CORVANE_STATE(Screen, screen, setScreen, Screen::review)
    CORVANE_STATE(SettingsTab, settingsTab, setSettingsTab, SettingsTab::account)
    CORVANE_STATE(std::optional<QString>, settingsFocus, setSettingsFocus, std::nullopt)
    CORVANE_STATE(bool, showKeys, setShowKeys, false)
    CORVANE_STATE(bool, showClaudePanel, setShowClaudePanel, false)
    CORVANE_STATE(bool, showTutorial, setShowTutorial, false)
    CORVANE_STATE(bool, tutorialCard, setTutorialCard, false)
    CORVANE_STATE(bool, showTutorialDock, setShowTutorialDock, false)
    // The dock folded to its header, and the user having watched the setup video or declined its
    // card: both kept across launches, in the settings.
    CORVANE_STATE(bool, tutorialDockCollapsed, setTutorialDockCollapsed, false)
    CORVANE_STATE(bool, tutorialCardDone, setTutorialCardDone, false)
    CORVANE_STATE(bool, tutorialAvailable, setTutorialAvailable, false)
};

} // namespace corvane
