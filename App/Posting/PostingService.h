#pragma once

#include "API/APIClient.h"
#include "Browser/BrowserChoice.h"
#include "Browser/URLPolicy.h"
#include "Core/Cancellation.h"
#include "Core/NeedsYou.h"
#include "Core/SiteNotice.h"
#include "Model/Ports/PostingPort.h"
#include "Model/PostingState.h"
#include "Posting/ClaudeDriver.h"
#include "Posting/PostingContext.h"
#include "Sender/RunEnd.h"
#include "Sender/RunState.h"
#include "Sender/SendPhase.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class BrowserProfile;
class ClaudeSetup;
class Clock;
class Desktop;
class Inhibitor;
class Keychain;
class LocalModel;
class NetworkWatch;
class Notifier;
class Permissions;
class PostingPanel;
class Sender;
class StartableBrowserSession;
class Settings;
class Sleeper;
class Telemetry;
struct AppServices;

// Posting orchestration: the one door through which approved replies are posted, and everything
// around a run. It checks whether a run may start (asking the user what is missing and holding
// the send meanwhile), builds the posting engine with the stores it is lent, turns the engine's
// events into run states, the floating panel and analytics, and tidies up after the run. It also
// owns the browser-driver client, the brains, automatic posting, the site notices, the recovery
// of a run cut short and the quality-check hook. The model, the screens and Claude's bridge call
// it; nobody else touches the engine.
//
// It sees no more of the model than its PostingInputs, and never steers the screens: what the
// user should see (a question that holds a send, a run started or ended, a toast) it reports on
// the model's PostingEvents.
//
// Lives on the main thread. It is made before the model (which holds it as its posting port)
// and joined to it with `attach` once the model exists.
class PostingService : public QObject, public PostingPort {
    Q_OBJECT
public:
    using ClaudeRun = std::function<QCoro::Task<ClaudePostResult>(
        ClaudePost post, DriverMCPLaunch cua, QString workdir, std::chrono::milliseconds timeout)>;
    using BrowserRunning = std::function<bool(const QString& app)>;

    // What the composition root hands in besides the application's services. Every part may be
    // left out.
    struct Parts {
        // The floating panel shown while a run goes on; none: no panel.
        std::shared_ptr<PostingPanel> panel;
        // Whether the computer is online; none: always online.
        std::shared_ptr<NetworkWatch> network;
        // The backup brain's model and runner; none: the backup brain is never installed.
        std::shared_ptr<LocalModel> localModel;
        // The folder of the application's own program: the browser driver is looked for beside it.
        QString applicationDir;
        // Where practice mode's threads are served.
        QUrl practiceBase = practiceBaseFromEnvironment();
        // One Claude Code run; none: the real `claude` program.
        ClaudeRun claudeRun;
        // Whether the everyday browser of that name runs; none: this user's processes are looked at.
        BrowserRunning browserRunning;
    };

    // http://127.0.0.1:8799, unless CORVANE_PRACTICE_URL names another address on this computer
    // (scheme, host and port only), as the demo and the tests do.
    static QUrl practiceBaseFromEnvironment();

    PostingService(const AppServices& services, Parts parts, QObject* parent = nullptr);
    ~PostingService() override;

    // Joins the service to the model whose posting port it is: what it works on (the model's
    // PostingInputs). Once, right after the model is made.
    void attach(PostingInputs inputs);

    // ---- The send ----
    // Checks whether a run may start and starts it; the one-line status. Never throws.
    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override;
    std::optional<HeldSend> heldSend() const override { return m_pendingSend; }

    // ---- Posting terms and browser question ----
    void agreePostingTerms() override;
    void declinePostingTerms() override;
    void browserChosenThenSend() override;
    void cancelBrowserQuestion() override;

    // ---- Pause and stop ----
    void setPaused(bool paused) override;
    void stopSending() override;

    // ---- Pacing and status ----
    QList<NeedsYou> needsYou() const override;
    QList<Lead> sendableApproved() const override;
    qint64 usedToday(Site site) const;
    DayCount countToday(Site site) const override;
    std::optional<QString> paceNote(Site site) const override;
    QList<Lead> postableNow() const override;
    QList<Lead> sendTries(const std::optional<QString>& product) const override;
    std::optional<QDateTime> triesChangeAt() const override;
    std::optional<SendRefusal> sendRefusal() const override;
    std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const override;
    std::optional<QString> waitReason(const std::optional<QString>& product) const override;
    // One sendable approved lead as a run started now would take it: posted, or held and why.
    struct Planned {
        Lead lead;
        std::optional<QString> held;
        // Held only until its community's turn: automatic posting tries it again then.
        bool waitsItsTurn = false;
    };
    // The sendable approved leads (of one product, or of all), in run order, each with what a run
    // started now would do with it.
    QList<Planned> plan(const std::optional<QString>& product) const;
    struct Held {
        Site site;
        qint64 count = 0;
        bool operator==(const Held&) const = default;
    };
    QList<Held> heldByLimit() const;
    QString limitLine(const QList<Held>& held) const;
    QString queuedWhen(Site site, qint64 count) const;
    Status postingStatus() const override;

    // ---- Engine and brains ----
    // A ready engine for one run started by `by`; throws what `ensureDriver` throws.
    std::shared_ptr<Sender> makeSender(const QString& by);
    DriverClient& ensureDriver() override;
    QCoro::Task<void> resetDriver() override;
    void stopModelRunner() override;
    bool canPost() const;
    // The engine of the latest run, kept until the next one starts.
    const std::shared_ptr<Sender>& sender() const { return m_sender; }
    const std::shared_ptr<DriverClient>& driver() const { return m_driver; }

    // ---- Site notices ----
    void siteLimited(Site site, const QString& message);
    void dismissNotice(const SiteNotice& notice) override;

    // ---- Interrupted run ----
    QCoro::Task<void> recoverInterruptedRun() override;
    void refreshed() override;
    // Whether the reply of the cut-off post is on its thread: true, false, or none when unknown.
    QCoro::Task<std::optional<bool>> checkInterruptedPost(RunState::InFlight inFlight);
    void continueAfterInterruption() override;
    void markPostedAfterInterruption(const NeedsYou& item) override;
    void postAgainAfterInterruption(const NeedsYou& item) override;
    std::optional<QString> replyText(const NeedsYou& item) const override;
    void copyReplyAndOpen(const NeedsYou& item) override;

    // ---- Automatic posting ----
    void scheduleAutoPost(double seconds) override;
    void setAutoPost(bool on) override;
    std::optional<QString> runSkipSummary() const override;
    // Why the last run posted nothing: its skips, its leads held by the community rule and those
    // that need the user, summed up as the skips are. None when it knows of none.
    std::optional<QString> whyNothingPosted() const;

    // ---- Quality checks ----
    QCoro::Task<void> runRealTestIfAsked() override;
    QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) override;
    QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout) override;

    // ---- Other posting tools ----
    void stopLeftovers() override;
    QCoro::Task<void> endLeftoverDriver() override;
    bool claudeInstalled() const override;
    QCoro::Task<void> recheckClaudeSignIn() override;
    void askClaude(const NeedsYou& item) override;
    void allowBrowserAccess() override;
    void setUpClaude() override;
    void signInToClaude() override;

    // ---- What the settings screen shows and changes ----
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

    // What a Claude Code run reads from around it, for the prefs of this moment.
    ClaudeDriver::Context claudeContext() const;

private:
    // Stops the driver and drops it without waiting for its programs to end.
    void dropDriver();
    PostingState& state() const;
    void setPendingSend(std::optional<HeldSend> held);
    void addSetupItem(NeedsYou::Kind kind, const QString& detail, const QString& event, const QString& by,
        const QString& toastTitle, const QString& toastBody);
    bool hasOpenRow(NeedsYou::Kind kind) const;
    // Why an approved lead is kept out of every run: it is posted, or may be, until the user says.
    std::optional<QString> keptOut(const Lead& lead) const;
    // Why no run may start: the post history, the journal or the needs-you list cannot be
    // written now.
    std::optional<QString> cannotRecordRun();
    // The post history and the needs-you list hold on disk all that the last run left in them.
    bool runRecorded() const;
    // Why Send refuses once the cut-off run is settled: the practice mode is unknown, or the
    // records of a run cannot be kept.
    std::optional<SendRefusal> runRefusal() const;
    // Why no run may start while the practice mode is unknown: real threads could get practice
    // replies.
    std::optional<SendRefusal> practiceRefusal() const;
    // Why the records of a run cannot be kept, as far as is known without writing them: one of
    // them failed to be written, or the disk has no room for them.
    std::optional<SendRefusal> recordRefusal() const;
    // While the records of a run cannot be kept, looks again every few seconds, writes them once
    // the disk has room, and tells the screens when that changes what Send would do.
    QCoro::Task<void> followRecords();
    // Which thread addresses a run opens, in the mode now in force.
    URLPolicy urlPolicy() const;
    void bumpLog();
    // Takes the interrupted-run note down once the item it asks about is settled or replaced.
    void noteFollowsItem();
    // Runs `then` after `wait` on the sleeper, unless the service or its model is gone by then.
    QCoro::Task<void> later(std::chrono::milliseconds wait, std::function<void()> then);
    // Says the send's status when no run started: a daily-cap hold as information, else an error.
    void sayUnlessSending(const QString& text);

    // The run
    QCoro::Task<void> run(
        std::shared_ptr<Sender> sender, QList<Lead> items, std::shared_ptr<APIClient> client, HeldSend held);
    void applyEvent(const QList<Lead>& items, const SendEvent& event);
    QCoro::Task<void> endRun(RunEnd end, HeldSend held);

    // Engine parts
    std::unique_ptr<StartableBrowserSession> makeSession(DriverClient& driver, const BrowserChoice& choice) const;
    QString posterFolder() const;
    std::optional<QString> brainOverride() const;
    bool browserRunning(const QString& app) const;

    // Automatic posting
    QCoro::Task<void> autoPostAfter(std::chrono::milliseconds wait, std::shared_ptr<CancellationToken> token);

    // Recovery
    // Settles the run the journal holds from an earlier launch; whom the rest goes out as, when
    // it goes on.
    QCoro::Task<std::optional<QString>> settleInterruptedRun();
    QCoro::Task<void> markSentQuietly(QString leadID);
    // Puts one hold for each approved reply that may have gone up in place of the hold that names
    // none (a damaged Needs you list), once every reply of the account has loaded.
    void askAboutLostHolds();
    QCoro::Task<void> markPostedLater(NeedsYou item);
    // Why the approved lead is not in the run Post Again started (or in none), when something
    // holds it back.
    std::optional<QString> whyLeftOut(const QString& leadID) const;

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Sleeper> m_sleeper;
    Parts m_parts;
    PostingContext m_context;

    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<ClaudeSetup> m_claudeSetup;
    std::unique_ptr<BrowserProfile> m_browserProfile;
    std::shared_ptr<DriverClient> m_driver;
    std::shared_ptr<Sender> m_sender;
    std::optional<HeldSend> m_pendingSend;
    std::shared_ptr<CancellationToken> m_autoPost;
    // A run an earlier launch left in the journal has not been settled yet: nothing may start a
    // run (and so overwrite the journal) before it is.
    bool m_recoveryPending = false;
    // The auto-post timer fired while that was so.
    bool m_autoPostHeld = false;
    // The run this launch found cut short, when its journal could be read: the replies it never
    // reached had no hold when it began, and the one it was posting is settled by the recovery.
    std::optional<RunState> m_cutOffRun;
    // The last run ended while the post history or the needs-you list held what its file lacked:
    // the journal keeps the run until both are saved.
    bool m_journalEndOwed = false;
    // The recovery held the cut-off reply back while the needs-you list could not be written: the
    // journal keeps naming the run until the list holds the hold, so that one of the two files
    // always does.
    bool m_journalTakeOwed = false;
    // `followRecords` is under way.
    bool m_followingRecords = false;
    // What the screens were last told about keeping the records of a run.
    std::optional<SendRefusal> m_toldRecordRefusal;
    // The needs-you item the interrupted-run note asks the user to settle: the note goes with it.
    std::optional<QString> m_noteItem;
};

} // namespace corvane
