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

    // The setting that is set once the user has watched the setup video or declined its card.
    static QString tutorialCardDoneKey() { return QStringLiteral("CVTutorialCardDone"); }

    CORVANE_STATE(Screen, screen, setScreen, Screen::review)
    CORVANE_STATE(SettingsTab, settingsTab, setSettingsTab, SettingsTab::account)
    CORVANE_STATE(std::optional<QString>, settingsFocus, setSettingsFocus, std::nullopt)
    CORVANE_STATE(bool, showKeys, setShowKeys, false)
    CORVANE_STATE(bool, showClaudePanel, setShowClaudePanel, false)
    CORVANE_STATE(bool, showTutorial, setShowTutorial, false)
    CORVANE_STATE(bool, tutorialCard, setTutorialCard, false)
    CORVANE_STATE(bool, showTutorialDock, setShowTutorialDock, false)
    CORVANE_STATE(bool, tutorialAvailable, setTutorialAvailable, false)
};

} // namespace corvane
