#pragma once

#include <QPushButton>
#include <QWidget>

namespace corvane {

class ModelCore;
class SettingsController;
class SettingsRow;
class SwitchToggle;
class TextLabel;

// The Claude page: the switch that runs or stops the local MCP server Claude works through, when
// Claude last used it, opening Claude Code in its prepared workspace, and the error of the last
// failed start of the server.
class ClaudeSettings : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeSettings(ModelCore& model, SettingsController& settingsController, QWidget* parent = nullptr);

    SwitchToggle* helpSwitch() const { return m_switch; }
    SettingsRow* openRow() const { return m_openRow; }
    QPushButton* openButton() const { return m_open; }
    // The error line under the group; hidden while there is none.
    TextLabel* errorLine() const { return m_error; }

private:
    void follow();
    bool claudeInstalled() const;

    ModelCore& m_model;
    SettingsController& m_settingsController;
    SwitchToggle* m_switch;
    SettingsRow* m_openRow;
    QPushButton* m_open;
    TextLabel* m_error;
};

} // namespace corvane
