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
    Q_PROPERTY(corvane::Screen screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(corvane::SettingsTab settingsTab READ settingsTab WRITE setSettingsTab NOTIFY settingsTabChanged)
    Q_PROPERTY(
        std::optional<QString> settingsFocus READ settingsFocus WRITE setSettingsFocus NOTIFY settingsFocusChanged)
    Q_PROPERTY(bool showKeys READ showKeys WRITE setShowKeys NOTIFY showKeysChanged)
    Q_PROPERTY(bool showClaudePanel READ showClaudePanel WRITE setShowClaudePanel NOTIFY showClaudePanelChanged)
    Q_PROPERTY(bool showTutorial READ showTutorial WRITE setShowTutorial NOTIFY showTutorialChanged)
    Q_PROPERTY(bool tutorialCard READ tutorialCard WRITE setTutorialCard NOTIFY tutorialCardChanged)
    Q_PROPERTY(bool showTutorialDock READ showTutorialDock WRITE setShowTutorialDock NOTIFY showTutorialDockChanged)
    Q_PROPERTY(bool tutorialAvailable READ tutorialAvailable WRITE setTutorialAvailable NOTIFY tutorialAvailableChanged)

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
    CORVANE_STATE(bool, tutorialAvailable, setTutorialAvailable, false)

Q_SIGNALS:
    void screenChanged();
    void settingsTabChanged();
    void settingsFocusChanged();
    void showKeysChanged();
    void showClaudePanelChanged();
    void showTutorialChanged();
    void tutorialCardChanged();
    void showTutorialDockChanged();
    void tutorialAvailableChanged();
};

} // namespace corvane
