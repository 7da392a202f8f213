#pragma once

#include "Model/ModelCore.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace corvane {

class AccountController;
class PostingEvents;
class ReviewController;
class StartupController;
struct PostingInputs;

// The application's model: the shared core (stores, preferences, state, environment) and the
// operations that a screen, a menu or Claude asks for. Its operations are coroutines on the main
// thread.
class AppModel : public ModelCore {
    Q_OBJECT
public:
    explicit AppModel(AppServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- Concern controllers ----
    AccountController& accountController() { return *m_accountController; }
    StartupController& startupController() { return *m_startupController; }
    const AccountController& accountController() const { return *m_accountController; }
    const StartupController& startupController() const { return *m_startupController; }
    ReviewController& reviewController() { return *m_reviewController; }
    const ReviewController& reviewController() const { return *m_reviewController; }

    // ---- Updates ----
    QCoro::Task<void> checkForUpdate();
    void installUpdate();
    // The update's log: "corvane-update.log" in the scratch folder.
    QString updateLogPath() const;

    // ---- Founder messages and tutorial dock ----
    QCoro::Task<void> checkFounderMessages(bool force);
    void showNextFounderMessage();
    void closeFounderMessage();
    QCoro::Task<void> replyFounderMessage(QString text);
    void openTutorialDock();
    void closeTutorialDock();
    FounderMessage previewFounderMessage() const;

    // ---- Finding people and adding products ----
    void openFind(std::optional<QString> product);
    QCoro::Task<std::optional<qint64>> findPeople(QString productID, std::optional<QStringList> places, qint64 max);
    QCoro::Task<bool> addProductAndFind(QString link);

    // ---- A product's voice and places ----
    // Each throws UnknownProductError for an id that is not one of the account's products, so
    // only known ids reach the web service; else what the web-service client throws.
    QCoro::Task<std::optional<Voice>> voice(QString productID);
    QCoro::Task<std::optional<Voice>> updateVoice(QString productID, Voice voice);
    QCoro::Task<SourcesInfo> sources(QString productID);

    // ---- Tool JSON ----
    JSON onboardingJSON() const;
    void finishOnboarding();
    JSON settingsJSON() const;
    // The settings as they stand afterwards, or an error text; the flag marks an error.
    QCoro::Task<std::pair<JSON, bool>> applySettings(JSON args);

    // ---- Claude panel ----
    void sendToClaude(const QString& text);
    void postFromClaude(const QString& text);
    QList<ClaudeMessage> takeUnreadForClaude();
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
    std::optional<QUrl> productWebURL(const QString& productID, ProductSection section) const;
    void openProductSection(const QString& productID, ProductSection section);
    void applyAppearance();

    // What posting orchestration works on: this model's stores and state, its port into the
    // model, and the events object whose reports the model turns into navigation and toasts.
    PostingInputs postingInputs();

private:
    QCoro::Task<void> confirmEmailAndSearch();
    void applyLocalSettings(const JSON& args);

    // Founder messages
    enum class FounderCall { seen, dismiss };
    QCoro::Task<void> founderCall(QString id, FounderCall call);

    // Update
    QCoro::Task<void> runUpdate(QString version);
    void updateFinished(bool ok, const QString& errorText);

    ReviewController* m_reviewController;
    PostingEvents* m_postingEvents = nullptr;
    AccountController* m_accountController;
    StartupController* m_startupController;
    QSet<QString> m_founderShown;
    QDateTime m_founderLastCheck;
};

} // namespace corvane
