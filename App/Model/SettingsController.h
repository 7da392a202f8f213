#pragma once

#include "Core/JSON.h"
#include "Model/ModelTypes.h"
#include "Model/Ports/ClaudeMessage.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

namespace corvane {

class ModelCore;

// Settings and onboarding as the screens and Claude's tools see them, the local MCP server's
// switch, the Claude panel's messages, and where the settings screen opens.
class SettingsController : public QObject {
    Q_OBJECT
public:
    // `startMCP` starts the local MCP server as the launch does.
    SettingsController(ModelCore& core, std::function<void()> startMCP, QObject* parent = nullptr);

    // ---- Tool JSON ----
    JSON onboardingJSON() const;
    void finishOnboarding();
    JSON settingsJSON() const;
    // The settings as they stand afterwards, or an error text; the flag marks an error. What it
    // cannot read is left out, and a step that fails keeps the steps before it.
    QCoro::Task<std::pair<JSON, bool>> applySettings(JSON args);

    // ---- Claude panel ----
    void sendToClaude(const QString& text);
    void postFromClaude(const QString& text);
    QList<ClaudeMessage> takeUnreadForClaude();
    // The conversation with Claude as the panel shows it, oldest first.
    QList<ClaudeMessage> claudeMessages() const;
    int unreadFromClaude() const;
    // Starts Claude Code in a terminal in the Claude workspace; false when it is not found.
    bool openClaudeCode(const std::optional<QString>& prompt);

    // ---- Settings ----
    // Stores the choice, then starts the local MCP server, or stops and drops the running one.
    void setMcpEnabled(bool on);
    // Puts the command line that registers the local MCP server with Claude Code on the
    // clipboard, marked as a secret. Its token is the one the server checks; a token made here
    // that the Secret Service did not keep is reported.
    QCoro::Task<void> copyClaudeCodeCommand();

    // ---- Navigation and appearance ----
    void openSettings(std::optional<SettingsTab> tab, std::optional<QString> focus);
    void applyAppearance();

    // ---- Store notice ----
    // The user has read the notice of files not saved or kept aside.
    void dismissStoreNotice();

private:
    // The settings kept in prefs, each in turn; the error that stops at its step, or none.
    std::optional<QString> applyLocalSettings(const JSON& args);

    ModelCore& m_core;
    std::function<void()> m_startMCP;
};

} // namespace corvane
