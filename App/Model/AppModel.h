#pragma once

#include "API/APIClient.h"
#include "Core/FileBox.h"
#include "Core/JSON.h"
#include "Model/AccountState.h"
#include "Model/AppServices.h"
#include "Model/FindState.h"
#include "Model/LeadWriteQueue.h"
#include "Model/ModelTypes.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewState.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace corvane {

class ApprovalStore;
class CancellationToken;
class LocalMCPServer;
class NeedsYouStore;
class PostingActions;
class RunJournal;
class SendLog;
class SiteTimers;
class StoreNotices;
struct StoreEvent;

// The application's one central model: it owns the support folder and its stores, the user's
// preferences, the signed-in account and everything loaded for it, and carries out every
// operation that a screen, a menu or Claude asks for. Its state lives in small observable
// objects by concern; its operations are coroutines on the main thread.
//
// Answers that arrive after a sign-out or a switch of server environment belong to an account
// no longer shown: every operation notes the generation it started in and drops what comes back
// once the generation has moved on.
class AppModel : public QObject {
    Q_OBJECT
public:
    explicit AppModel(AppServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- State ----
    AccountState& account() { return *m_account; }
    ReviewState& review() { return *m_review; }
    FindState& finding() { return *m_finding; }
    PostingState& posting() { return *m_posting; }
    NoticeState& notices() { return *m_notices; }
    PreferencesState& preferences() { return *m_preferences; }
    NavigationState& navigation() { return *m_navigation; }
    const AccountState& account() const { return *m_account; }
    const ReviewState& review() const { return *m_review; }
    const FindState& finding() const { return *m_finding; }
    const PostingState& posting() const { return *m_posting; }
    const NoticeState& notices() const { return *m_notices; }
    const PreferencesState& preferences() const { return *m_preferences; }
    const NavigationState& navigation() const { return *m_navigation; }

    const Prefs& prefs() const { return m_preferences->prefs(); }
    // Every write saves the whole file and tells the observers, even when nothing changed.
    void setPrefs(const Prefs& prefs) { m_preferences->setPrefs(prefs); }
    void updatePrefs(const std::function<void(Prefs&)>& change) { m_preferences->updatePrefs(change); }

    const AppServices& services() const { return m_services; }

    // ---- Long-lived objects ----
    const QString& supportDir() const { return m_supportDir; }
    ApprovalStore& approvals() { return *m_approvals; }
    const ApprovalStore& approvals() const { return *m_approvals; }
    SendLog& log() { return *m_log; }
    SiteTimers& siteTimers() { return *m_siteTimers; }
    RunJournal& journal() { return *m_journal; }
    NeedsYouStore& needsYouStore() { return *m_needsYouStore; }
    FileBox<QList<ClaudeMessage>>& claudeBox() { return *m_claudeBox; }
    // The running local MCP server, or none.
    const std::shared_ptr<LocalMCPServer>& mcpServer() const { return m_mcpServer; }
    void setMcpServer(std::shared_ptr<LocalMCPServer> server);

    // The keychain accounts the model reads at launch: the keys, and the MCP token the launch
    // serves with. The keychain answers from memory, so the entry loads them first.
    static QStringList keychainAccounts();
    // Takes the environment's key from the keychain again. A model made while the keychain was
    // still reading starts signed out; once the read is done, this brings in the stored key.
    void readStoredKey();
    // The support folder for a data folder and a profile: "Corvane" or "Corvane-Profile-<name>".
    static QString supportFolder(const QString& dataRoot, const std::optional<QString>& profile);

    // ---- Environment (construction) ----
    // The override when set; else staging in test mode, else production. Worked out at each use.
    ServerEnv serverEnv() const;
    QUrl baseURL() const { return m_services.servers.base(serverEnv()); }
    // "api-key-" + the environment: the keychain account of the API key.
    QString keyAccount() const;
    // The user-default key of the signed-in address for the environment in force.
    QString emailKey() const;
    // A new client on every call, bound to the environment and key account of this moment; the
    // key itself is read at every request.
    std::shared_ptr<APIClient> api() const;
    QString appVersion() const; // "0" when the build states none
    QString launchVersion() const; // "dev" when the build states none
    quint64 generation() const { return m_generation; }
    QDateTime now() const { return m_services.clock->now(); }

    // ---- Server configuration ----
    QCoro::Task<void> loadServerConfig();

    // ---- Start-up ----
    void startUp();
    void startMCP();
    void pruneProofs();
    void applyOpenAtLogin();
    // Why "Open at login" cannot take effect for this copy, if it cannot: only an installed copy
    // without a profile registers itself.
    enum class LoginItemBlock { none, notInstalled, profile };
    LoginItemBlock openAtLoginBlock() const;

    // ---- Toasts and analytics ----
    void say(const QString& text, bool error = false, bool undo = false);
    // The user has read the notice of files not saved or kept aside.
    void dismissStoreNotice();
    void track(const QString& event, const JSON::Object& properties = {});
    QCoro::Task<void> configureTelemetry(std::optional<QString> posthogKey);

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

    // ---- Refresh ----
    QCoro::Task<void> refresh();
    void updateBadge();
    // Puts the lead in place of the stored one with its id; never adds or moves a lead.
    void replace(const Lead& lead, bool quiet = false);

    // ---- Review queries ----
    QList<Lead> allLeads() const;
    std::optional<Product> product(const std::optional<QString>& id) const;
    bool postsTo(std::optional<Site> site) const;
    QList<Lead> sentLeads() const;
    ReviewQueue::Filter reviewFilter() const;
    QList<Lead> reviewList() const;
    QList<ReviewQueue::SourceCount> sourceChips() const;
    QList<Lead> reviewSendable() const;
    int reviewWaitingAll() const;
    // The leads waiting for review over all products and sources, best first.
    QList<Lead> readyLeads() const;
    int reviewWaitingElsewhere() const;
    std::optional<Lead> lead(const QString& id) const;

    // ---- Review actions ----
    // Each changes the model at once and returns the write to the web service: true when the
    // change stands, false when it was put back.
    QCoro::Task<bool> approve(Lead lead, QString via);
    QCoro::Task<bool> skip(Lead lead);
    QCoro::Task<bool> moveBack(Lead lead);
    void undo();
    QCoro::Task<bool> saveEdit(Lead lead, QString text, bool approveAfter);
    // Both answer whether the web service took the change.
    QCoro::Task<bool> rewrite(Lead lead);
    QCoro::Task<bool> setStatus(Lead lead, LeadStatus status, std::optional<QString> postedVia);
    void copyAndOpen(const Lead& lead);
    // Claude asks to approve a reply; only the user's click in the dialog approves it.
    QCoro::Task<ApprovalAnswer> confirmApproval(QString leadID);
    // updateLead in this lead's turn of the write queue: every write of a lead's status goes this
    // way, so the web service hears them in the order they were made.
    QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id, std::optional<QString> status,
        std::optional<QString> replyDraft, std::optional<QString> postedVia);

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
    // The keychain account of the local MCP server's token.
    static QString mcpTokenAccount();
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

    // The posting terms of this version were agreed.
    bool postingTermsAgreed() const;

    // ---- What the screens call of posting and the desktop ----
    // Posting orchestration's operations, or null while the model runs without them.
    PostingActions* postingActions() const { return m_postingActions.get(); }
    void setPostingActions(std::shared_ptr<PostingActions> actions);
    // Resolves the "needs you" item (and every other open item of its lead) and tells the screens.
    void resolveNeedsYou(const QString& itemID);
    // Opens a web address in the default browser; other schemes are not opened.
    void openLink(const QUrl& url);

Q_SIGNALS:
    void mcpServerChanged();

private:
    void storeReported(const StoreEvent& event);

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
    void storeEmail(const std::optional<QString>& email);
    std::optional<QString> storedEmail() const;

    // Refresh
    QCoro::Task<void> refreshPass(quint64 generation);
    QCoro::Task<void> loadProduct(std::shared_ptr<APIClient> client, QString productID, quint64 generation);
    QCoro::Task<void> syncReviewStatuses(quint64 generation);
    void refreshInBackground();

    // Review
    QCoro::Task<bool> review(Lead lead, LeadStatus status, std::optional<QString> toast, bool undoable);
    QCoro::Task<bool> writeReview(Lead lead, LeadStatus status, std::optional<QString> oldStatus, quint64 generation);
    void setLocalStatus(const QString& leadID, const std::optional<QString>& status);
    QString approveToast(const Lead& lead) const;
    // A change whose answer was cut off: says that its outcome is unknown and refreshes.
    bool sayIfOutcomeUnknown(std::exception_ptr failure);
    bool serverMode() const;
    QCoro::Task<void> markCopiedInBackground(QString leadID);
    QCoro::Task<void> confirmEmailAndSearch();
    void applyLocalSettings(const JSON& args);

    // Founder messages
    enum class FounderCall { seen, dismiss };
    QCoro::Task<void> founderCall(QString id, FounderCall call);

    // Update
    QCoro::Task<void> runUpdate(QString version);
    void updateFinished(bool ok, const QString& errorText);

    void delayed(std::chrono::milliseconds wait, std::function<void()> then);
    QCoro::Task<void> afterSleep(std::chrono::milliseconds wait, std::function<void()> then);

    AppServices m_services;
    QString m_supportDir;
    std::unique_ptr<FileBox<QJsonValue>> m_prefsBox;
    std::unique_ptr<ApprovalStore> m_approvals;
    std::unique_ptr<SendLog> m_log;
    std::unique_ptr<SiteTimers> m_siteTimers;
    std::unique_ptr<RunJournal> m_journal;
    std::unique_ptr<NeedsYouStore> m_needsYouStore;
    std::unique_ptr<FileBox<QList<ClaudeMessage>>> m_claudeBox;
    std::unique_ptr<StoreNotices> m_storeNotices;

    AccountState* m_account;
    ReviewState* m_review;
    FindState* m_finding;
    PostingState* m_posting;
    NoticeState* m_notices;
    PreferencesState* m_preferences;
    NavigationState* m_navigation;

    LeadWriteQueue* m_writes;
    std::shared_ptr<LocalMCPServer> m_mcpServer;
    std::shared_ptr<PostingActions> m_postingActions;
    bool m_started = false;
    quint64 m_generation = 0;
    quint64 m_signInAttempt = 0;
    // Ends the current attempt's wait between polls at once when it is called off.
    std::shared_ptr<CancellationToken> m_signInStop;
    QSet<QString> m_founderShown;
    QDateTime m_founderLastCheck;
};

} // namespace corvane
