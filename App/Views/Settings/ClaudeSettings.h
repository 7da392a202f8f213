#pragma once

#include <QPushButton>
#include <QWidget>

namespace corvane {

struct ScreenParts;
struct AppServices;
class NoticeState;
class PostingState;
class PreferencesState;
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
    explicit ClaudeSettings(const ScreenParts& parts, QWidget* parent = nullptr);

    SwitchToggle* helpSwitch() const { return m_switch; }
    SettingsRow* openRow() const { return m_openRow; }
    QPushButton* openButton() const { return m_open; }
    // The error line under the group; hidden while there is none.
    TextLabel* errorLine() const { return m_error; }

private:
    void follow();
    bool claudeInstalled() const;

    PreferencesState& m_preferences;
    PostingState& m_posting;
    NoticeState& m_notices;
    const AppServices& m_services;
    SettingsController& m_settingsController;
    SwitchToggle* m_switch;
    SettingsRow* m_openRow;
    QPushButton* m_open;
    TextLabel* m_error;
};

} // namespace corvane
