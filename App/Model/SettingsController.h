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
// switch, the Claude panel's messages, and where the user is: the screen in front, the settings
// page, the panels and overlays open, and the notes and sheets the user puts away.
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
    // The screen in front of the window, and the page the settings screen shows.
    void showScreen(Screen screen);
    void showSettingsTab(SettingsTab tab);
    // The keyboard shortcuts' overlay, the Claude panel and the setup video.
    void openKeys();
    void closeKeys();
    void toggleClaudePanel();
    void openTutorial();
    void closeTutorial();
    // "Not now" on the setup video's card: the card goes, and stays away at the next launches.
    void declineTutorialCard();
    // The setup video was opened: its card is not offered again.
    void markTutorialSeen();
    // The Claude panel came on screen: what Claude said until now counts as seen.
    void markClaudeSeen();

    // ---- What the user puts away ----
    void dismissToast();
    // The end of the last run, with the leads it posted, leaves the review screen.
    void dismissRunEnd();
    // "See in Sent" on a run's end: the Sent screen, and the run's end put away.
    void seeRunInSent();
    void dismissInterruptedNote();
    void closeHandCommand();
    // The sheets that hold a send, closed without an answer to them.
    void closeBrowserQuestion();
    void closePostingTerms();
    // The main window's place and size as it was last closed (Qt's saved geometry); empty when
    // none is kept.
    QByteArray windowGeometry() const;
    void saveWindowGeometry(const QByteArray& geometry);
    // The switch that keeps the sign-in screens up even with a key stored ("CVShowOnboarding").
    bool onboardingForced() const;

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
