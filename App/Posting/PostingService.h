#pragma once

#include "Model/Ports/PostingPort.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingParts.h"

#include <QObject>
#include <memory>

namespace corvane {

class AutoPost;
class BrowserProfile;
class ClaudeSetup;
class Permissions;
class PostingEngine;
class PostingNotices;
class PostingQueries;
class PostingRecovery;
class PostingSend;
class RunRecords;
struct AppServices;

// Posting orchestration: the one door through which approved replies are posted, and everything
// around a run. A front over the objects that do the work, each owning its state: the send
// (PostingSend), the queries of what may go (PostingQueries), the records a run needs
// (RunRecords), the engine and its browser driver (PostingEngine), the recovery of a run cut
// short (PostingRecovery), automatic posting (AutoPost), the site notices, and the set-up of
// Claude, the browser access and the posting browser. The model, the screens and Claude's bridge
// call it through the posting port; nobody else touches the engine.
//
// It sees no more of the model than its PostingInputs, and never steers the screens: what the
// user should see (a question that holds a send, a run started or ended, a toast) it reports on
// the model's PostingEvents.
//
// Lives on the main thread. It is made before the model (which holds it as its posting port)
// and joined to it with `attach` once the model exists; the objects are made then.
class PostingService : public QObject, public PostingPort {
    Q_OBJECT
public:
    PostingService(const AppServices& services, PostingParts parts, QObject* parent = nullptr);
    ~PostingService() override;

    // Joins the service to the model whose posting port it is: what it works on (the model's
    // PostingInputs). Once, right after the model is made.
    void attach(PostingInputs inputs);

    // The objects behind the port, for what reaches past it.
    PostingSend& send() { return *m_send; }
    const PostingQueries& queries() const { return *m_queries; }
    PostingEngine& engine() { return *m_engine; }
    PostingRecovery& recovery() { return *m_recovery; }
    PostingNotices& notices() { return *m_notices; }

    // ---- The posting port ----
    void stopLeftovers() override;
    QCoro::Task<void> endLeftoverDriver() override;
    QCoro::Task<void> recoverInterruptedRun() override;
    void refreshed() override;
    QCoro::Task<void> runRealTestIfAsked() override;
    void scheduleAutoPost(double seconds) override;
    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override;
    void stopSending() override;
    void setPaused(bool paused) override;
    void setAutoPost(bool on) override;
    std::optional<HeldSend> heldSend() const override;
    void agreePostingTerms() override;
    void declinePostingTerms() override;
    void browserChosenThenSend() override;
    void cancelBrowserQuestion() override;
    Status postingStatus() const override;
    std::optional<QString> runSkipSummary() const override;
    std::optional<QString> paceNote(Site site) const override;
    QList<NeedsYou> needsYou() const override;
    QList<Lead> sendableApproved() const override;
    QList<Lead> postableNow() const override;
    DayCount countToday(Site site) const override;
    QList<Lead> sendTries(const std::optional<QString>& product) const override;
    std::optional<QDateTime> triesChangeAt() const override;
    std::optional<SendRefusal> sendRefusal() const override;
    std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const override;
    std::optional<QString> waitReason(const std::optional<QString>& product) const override;
    void dismissNotice(const SiteNotice& notice) override;
    void continueAfterInterruption() override;
    void markPostedAfterInterruption(const NeedsYou& item) override;
    void postAgainAfterInterruption(const NeedsYou& item) override;
    std::optional<QString> replyText(const NeedsYou& item) const override;
    void copyReplyAndOpen(const NeedsYou& item) override;
    void askClaude(const NeedsYou& item) override;
    void allowBrowserAccess() override;
    void setUpClaude() override;
    void signInToClaude() override;
    bool claudeInstalled() const override;
    QCoro::Task<void> recheckClaudeSignIn() override;
    DriverClient& ensureDriver() override;
    QCoro::Task<void> resetDriver() override;
    void stopModelRunner() override;
    QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) override;
    QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout) override;
    bool showsBrowserAccess() const override;
    bool browserAccessAllowed() const override;
    bool hasClaudeLongCode() const override;
    QCoro::Task<bool> saveClaudeLongCode(QString code) override;
    QCoro::Task<bool> removeClaudeLongCode() override;
    BackupBrain backupBrain() const override;
    QCoro::Task<std::optional<QString>> downloadBackupBrain() override;
    void removeBackupBrain() override;
    QCoro::Task<void> checkSignIns() override;
    QCoro::Task<void> openToSignIn(QString url) override;

private:
    PostingContext m_context;
    std::unique_ptr<PostingQueries> m_queries;
    std::unique_ptr<RunRecords> m_records;
    std::unique_ptr<PostingNotices> m_notices;
    std::unique_ptr<PostingEngine> m_engine;
    std::unique_ptr<AutoPost> m_autoPost;
    std::unique_ptr<PostingRecovery> m_recovery;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<ClaudeSetup> m_claudeSetup;
    std::unique_ptr<BrowserProfile> m_browserProfile;
    std::unique_ptr<PostingSend> m_send;
};

} // namespace corvane
