#pragma once

#include "Core/JSON.h"
#include "Model/AppServices.h"
#include "Model/StillCurrent.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AccountState;
class ApprovalStore;
class FindState;
class LocalMCPServer;
class NavigationState;
class NeedsYouStore;
class NoticeState;
class PostingState;
class PreferencesState;
class ReviewState;
class RunJournal;
class SendLog;
class SiteTimers;
class StoreNotices;
struct ClaudeMessage;
struct Prefs;
struct StoreEvent;
template <class T> class FileBox;

// What every part of the model shares: the support folder and its stores, the user's
// preferences, the observable state by concern, the server environment and its clients, the
// account generation, toasts and analytics. The concern controllers work on this; none of them
// needs another's operations to reach it.
//
// Answers that arrive after a sign-out or a switch of server environment belong to an account
// no longer shown: an operation takes `sameAccount()` before it waits and drops what comes back
// once that has turned false.
class ModelCore : public QObject {
    Q_OBJECT
public:
    explicit ModelCore(AppServices services, QObject* parent = nullptr);
    ~ModelCore() override;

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

    const Prefs& prefs() const;
    // Every write saves the whole file and tells the observers, even when nothing changed.
    void setPrefs(const Prefs& prefs);
    void updatePrefs(const std::function<void(Prefs&)>& change);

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
    // The keychain account of the local MCP server's token.
    static QString mcpTokenAccount();
    // Takes the environment's key from the keychain again. A model made while the keychain was
    // still reading starts signed out; once the read is done, this brings in the stored key.
    void readStoredKey();
    // The support folder for a data folder and a profile: "Corvane" or "Corvane-Profile-<name>".
    static QString supportFolder(const QString& dataRoot, const std::optional<QString>& profile);
    // The scratch folder the application hands the model: the user's own $TMPDIR; without one,
    // not the shared /tmp, where another user could place a file or link under the update log's
    // fixed name first, but the user's runtime folder, which only the user can enter.
    static QString privateTempDir();
    // Removes the new files that writes of the stores in `supportDir` left when a kill cut them
    // off before their rename. Only for the copy that holds the one-copy lock: the writes of a
    // copy that runs look the same.
    static void removeLeftoverWrites(const QString& supportDir);

    // ---- Environment ----
    // The override when set; else staging in test mode, else production. Worked out at each use.
    ServerEnv serverEnv() const;
    QUrl baseURL() const { return m_services.servers.base(serverEnv()); }
    // "api-key-" + the environment: the keychain account of the API key.
    QString keyAccount() const;
    // The user-default key of the signed-in address for the environment in force.
    QString emailKey() const;
    std::optional<QString> storedEmail() const;
    void storeEmail(const std::optional<QString>& email);
    // A new client on every call, bound to the environment and key account of this moment; the
    // key itself is read at every request.
    std::shared_ptr<APIClient> api() const;
    QString appVersion() const; // "0" when the build states none
    QString launchVersion() const; // "dev" when the build states none
    QDateTime now() const { return m_services.clock->now(); }

    // ---- The account generation ----
    quint64 generation() const { return m_generation; }
    // A sign-out or a switch of environment: every answer still on its way is dropped.
    void advanceGeneration() { ++m_generation; }
    // True after a wait while this model lives and the account is the one of the moment it
    // was taken.
    StillCurrent sameAccount() const { return StillCurrent(this, &m_generation); }
    // True after a wait while this model lives, whatever the account.
    StillCurrent stillHere() const { return StillCurrent(this); }

    // ---- Server configuration ----
    QCoro::Task<void> loadServerConfig();
    QCoro::Task<void> configureTelemetry(std::optional<QString> posthogKey);

    // ---- Toasts and analytics ----
    void say(const QString& text, bool error = false, bool undo = false);
    // The user has read the notice of files not saved or kept aside.
    void dismissStoreNotice();
    // Whether the practice-mode setting is unread: set when it could not be read, cleared once
    // the user chooses the mode. Kept in the settings until then, and told in the store notice.
    void setTestModeUnread(bool unread);
    void track(const QString& event, const JSON::Object& properties = {});

    // Runs `then` after `wait` unless the model is gone by then; a cancelled wait counts as done.
    void delayed(std::chrono::milliseconds wait, std::function<void()> then);

    // The posting terms of this version were agreed.
    bool postingTermsAgreed() const;

    // ---- What the controllers and Claude's tools call of the "needs you" items and the desktop ----
    // Resolves the "needs you" item (and every other open item of its lead) and tells the screens;
    // not a question whether a reply went up, which only the user's answer on its card settles.
    void resolveNeedsYou(const QString& itemID);
    // Opens a web address in the default browser; other schemes are not opened.
    void openLink(const QUrl& url);

protected:
    // The model's requests end with it: an aborted reply resumes its operation now, while the
    // state it writes to still exists. The holder of the operations calls it first in its own
    // destructor.
    void endRequests();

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

    std::shared_ptr<LocalMCPServer> m_mcpServer;
    quint64 m_generation = 0;

private:
    void storeReported(const StoreEvent& event);
    QCoro::Task<void> afterSleep(std::chrono::milliseconds wait, std::function<void()> then);
};

} // namespace corvane
