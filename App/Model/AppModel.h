#pragma once

#include "Model/ModelCore.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace corvane {

class CancellationToken;
class ReviewController;

// The application's model: the shared core (stores, preferences, state, environment) and the
// operations that a screen, a menu or Claude asks for. Its operations are coroutines on the main
// thread.
class AppModel : public ModelCore {
    Q_OBJECT
public:
    explicit AppModel(AppServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- Concern controllers ----
    ReviewController& reviewController() { return *m_reviewController; }
    const ReviewController& reviewController() const { return *m_reviewController; }

    // ---- Start-up ----
    void startUp();
    void startMCP();
    void pruneProofs();
    void applyOpenAtLogin();
    // Why "Open at login" cannot take effect for this copy, if it cannot: only an installed copy
    // without a profile registers itself.
    enum class LoginItemBlock { none, notInstalled, profile };
    LoginItemBlock openAtLoginBlock() const;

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

    // ---- Sign-in ----
    QCoro::Task<void> signInWithPassword(QString email, QString password, bool create, bool agree);
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> startSignIn();
    // Calls off a sign-in that waits for the browser: the attempt ends without an error, and
    // whatever the browser or the service still sends for it is not taken.
    void cancelSignIn();
    void signOut();
    void setTestMode(bool on);

    // ---- Blockers and credits ----
    std::optional<double> credits() const;
    std::optional<Blocker> blocker() const;
    void resolveBlocker();
    void resendConfirmEmail();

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

private:
    // Start-up
    QCoro::Task<void> runInBackground();
    QCoro::Task<void> launchSequence();
    void sendLaunchEvents();
    QCoro::Task<void> probeTutorial();
    QCoro::Task<void> runDriverCheck(QString resultPath);
    QCoro::Task<void> runWindowCheck(QString resultPath, QString threadURL);
    QString posterFolder() const;

    // Sign-in
    QCoro::Task<void> finishSignIn(DeviceToken token);
    QCoro::Task<void> keepKey(QString key, QString account);
    // Each sign-in is an attempt with a number; the returned one is the new attempt's.
    quint64 beginSignIn(const QString& method);
    void endSignIn(quint64 attempt);
    QCoro::Task<void> pollGoogle(DeviceStart start, quint64 attempt, std::shared_ptr<CancellationToken> stop);
    QCoro::Task<void> pollDevice(DeviceStart start, quint64 attempt, std::shared_ptr<CancellationToken> stop);
    void cancelWebAuth();
    void clearAccountData();
    QCoro::Task<void> afterSwitch();

    // Blockers and settings
    QCoro::Task<void> confirmEmailAndSearch();
    void applyLocalSettings(const JSON& args);

    // Founder messages
    enum class FounderCall { seen, dismiss };
    QCoro::Task<void> founderCall(QString id, FounderCall call);

    // Update
    QCoro::Task<void> runUpdate(QString version);
    void updateFinished(bool ok, const QString& errorText);

    ReviewController* m_reviewController;
    bool m_started = false;
    quint64 m_signInAttempt = 0;
    // Ends the current attempt's wait between polls at once when it is called off.
    std::shared_ptr<CancellationToken> m_signInStop;
    QSet<QString> m_founderShown;
    QDateTime m_founderLastCheck;
};

} // namespace corvane
