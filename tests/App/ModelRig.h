#pragma once

#include "Core/Cancellation.h"
#include "FakeAccount.h"
#include "FakeWebService.h"
#include "Model/AppModel.h"
#include "Model/Ports/ApprovedQueue.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/Ports/AutoPosting.h"
#include "Model/Ports/BackupBrain.h"
#include "Model/Ports/BrowserAccess.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/InterruptedRun.h"
#include "Model/Ports/LoginItem.h"
#include "Model/Ports/OnboardingPort.h"
#include "Model/Ports/PostingDriver.h"
#include "Model/Ports/Prompter.h"
#include "Model/Ports/RunRecovery.h"
#include "Model/Ports/RunStatus.h"
#include "Model/Ports/SendControl.h"
#include "Model/Ports/SiteNotices.h"
#include "Model/Ports/SiteSignIns.h"
#include "Model/ReviewController.h"
#include "Model/ReviewNavigation.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewSync.h"
#include "SteppedSleeper.h"
#include "TestSupport.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

namespace corvane::test {

// The desktop as a list of what the model asked of it.
class RecordingDesktop : public Desktop {
public:
    QList<QUrl> opened;
    int broughtToFront = 0;
    QList<int> badges;
    QList<Appearance> appearances;
    QList<QPair<QString, QStringList>> started;
    bool startSucceeds = true;
    int quits = 0;

    void openUrl(const QUrl& url) override { opened.append(url); }
    // Whether a browser takes what is opened.
    bool browserOpens = true;
    QCoro::Task<bool> openUrlChecked(const QUrl& url) override
    {
        openUrl(url);
        co_return browserOpens&& opens(url);
    }
    void bringToFront() override { ++broughtToFront; }
    void setBadge(int count) override { badges.append(count); }
    void setAppearance(Appearance appearance) override { appearances.append(appearance); }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append(qMakePair(program, arguments));
        return startSucceeds;
    }
    void quit() override { ++quits; }
};

// A dialog nobody answers unless the test queued an answer: it counts as closed.
class TestPrompter : public Prompter {
protected:
    QCoro::Task<int> present(PromptQuestion) override { co_return -1; }
};

// The ports of posting that the screens and Claude's tools call, in one object, as the tests'
// fakes answer them.
class ScreensPosting : public SendControl,
                       public RunStatus,
                       public InterruptedRun,
                       public SiteNotices,
                       public ClaudeAccess,
                       public BrowserAccess,
                       public SiteSignIns,
                       public BackupBrain { };

// Posting orchestration as the model sees it, every port of it, answering from fields the test
// sets and noting every call in `calls`. It answers the ports the screens and Claude's tools call
// too when a rig joins it (ModelRig::joinPosting), as the application joins its one service: the
// calls both make land here.
class FakePosting : public ScreensPosting,
                    public PostingDriver,
                    public RunRecovery,
                    public AutoPosting,
                    public ApprovedQueue {
public:
    bool installed = false;
    // Whether the Posting page shows its two permission rows, as the built-in driver has them.
    bool showsAccess = false;
    QList<Lead> sendable;
    QList<Lead> postable;
    QMap<Site, qint64> used;
    QList<double> autoPostArmed;
    QList<bool> autoPostSet;
    QStringList calls;
    struct SendCall {
        std::optional<qint64> max;
        QString by;
        std::optional<QString> product;
    };
    QList<SendCall> sends;
    QString sendAnswer = QStringLiteral("Sending 1 reply.");
    QList<bool> pauses;
    PostingStatus status{ QStringLiteral("Posting on · Claude"), true };
    // A driver that never finishes stopping, until the test cancels `driverReleased`.
    bool driverResetHangs = false;
    CancellationToken driverReleased;
    QString driverCheckAnswer = QStringLiteral("OK driver check");
    DriverClient* driver = nullptr;
    ClaudePostResult postResult = ClaudePostResult::couldNot(QStringLiteral("not on the thread"));

    void stopLeftovers() override { calls.append(QStringLiteral("stopLeftovers")); }
    QCoro::Task<void> endLeftoverDriver() override
    {
        calls.append(QStringLiteral("endLeftoverDriver"));
        co_return;
    }
    bool claudeInstalled() const override { return installed; }
    QList<Lead> sendableApproved() const override { return sendable; }
    QList<Lead> postableNow() const override { return postable; }
    // What Send would post: the sendable leads of the product, none held back.
    QList<Lead> sendTries(const std::optional<QString>& product) const override
    {
        QList<Lead> tries = sendable;
        if (product)
            tries.removeIf([&](const Lead& lead) { return lead.product_id != product; });
        return tries;
    }
    std::optional<QDateTime> triesChangeAt() const override { return std::nullopt; }
    std::optional<SendRefusal> sendRefusal() const override { return std::nullopt; }
    std::optional<QString> heldReason(const Lead&, const std::optional<QString>&) const override
    {
        return std::nullopt;
    }
    DayCount countToday(Site site) const override
    {
        DayCount count;
        count.posted = count.used = used.value(site);
        return count;
    }
    void scheduleAutoPost(double seconds) override { autoPostArmed.append(seconds); }
    void setAutoPost(bool on) override { autoPostSet.append(on); }
    DriverClient& ensureDriver() override;
    QCoro::Task<void> resetDriver() override
    {
        calls.append(QStringLiteral("resetDriver"));
        if (driverResetHangs && !driverReleased.isCancelled())
            co_await qCoro(&driverReleased, &CancellationToken::cancelled);
    }
    void stopModelRunner() override { calls.append(QStringLiteral("stopModelRunner")); }
    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override
    {
        sends.append(SendCall{ max, by, product });
        return sendAnswer;
    }
    void setPaused(bool paused) override { pauses.append(paused); }
    PostingStatus postingStatus() const override { return status; }
    QCoro::Task<void> recheckClaudeSignIn() override
    {
        calls.append(QStringLiteral("recheckClaudeSignIn"));
        co_return;
    }
    QCoro::Task<void> recoverInterruptedRun() override
    {
        calls.append(QStringLiteral("recoverInterruptedRun"));
        co_return;
    }
    void refreshed() override { }
    QCoro::Task<void> runRealTestIfAsked() override
    {
        calls.append(QStringLiteral("runRealTestIfAsked"));
        co_return;
    }
    QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch, QString) override { co_return driverCheckAnswer; }
    QCoro::Task<ClaudePostResult> claudePost(ClaudePost, DriverMCPLaunch, QString, int) override
    {
        co_return postResult;
    }

    // The rest of the screens' door: nothing to show, every call noted.
    void stopSending() override { calls.append(QStringLiteral("stopSending")); }
    std::optional<QString> runSkipSummary() const override { return std::nullopt; }
    std::optional<QString> paceNote(Site) const override { return std::nullopt; }
    QList<NeedsYou> needsYou() const override { return {}; }
    void dismissNotice(const SiteNotice&) override { calls.append(QStringLiteral("dismissNotice")); }
    void continueAfterInterruption() override { calls.append(QStringLiteral("continueAfterInterruption")); }
    void markPostedAfterInterruption(const NeedsYou&) override { calls.append(QStringLiteral("markPosted")); }
    void postAgainAfterInterruption(const NeedsYou&) override { calls.append(QStringLiteral("postAgain")); }
    std::optional<QString> replyText(const NeedsYou&) const override { return std::nullopt; }
    void copyReplyAndOpen(const NeedsYou&) override { calls.append(QStringLiteral("copyReplyAndOpen")); }
    void askClaude(const NeedsYou&) override { calls.append(QStringLiteral("askClaude")); }
    void allowBrowserAccess() override { calls.append(QStringLiteral("allowBrowserAccess")); }
    void setUpClaude() override { calls.append(QStringLiteral("setUpClaude")); }
    void signInToClaude() override { calls.append(QStringLiteral("signInToClaude")); }
    void agreePostingTerms() override { calls.append(QStringLiteral("agreePostingTerms")); }
    void declinePostingTerms() override { calls.append(QStringLiteral("declinePostingTerms")); }
    void browserChosenThenSend() override { calls.append(QStringLiteral("browserChosenThenSend")); }
    void cancelBrowserQuestion() override { calls.append(QStringLiteral("cancelBrowserQuestion")); }
    bool showsBrowserAccess() const override { return showsAccess; }
    bool browserAccessAllowed() const override { return true; }
    bool hasClaudeLongCode() const override { return false; }
    QCoro::Task<bool> saveClaudeLongCode(QString) override { co_return false; }
    QCoro::Task<bool> removeClaudeLongCode() override { co_return true; }
    // The backup brain.
    State state() const override { return {}; }
    QCoro::Task<std::optional<QString>> download() override { co_return std::nullopt; }
    void remove() override { calls.append(QStringLiteral("removeBackupBrain")); }
    QCoro::Task<void> checkSignIns() override
    {
        calls.append(QStringLiteral("checkSignIns"));
        co_return;
    }
    QCoro::Task<void> openToSignIn(QString) override
    {
        calls.append(QStringLiteral("openToSignIn"));
        co_return;
    }
};

// A bridge that answers nothing useful: enough for the server to start.
class IdleBridge : public DesktopBridge {
public:
    QCoro::Task<JSON> status() override { co_return JSON(); }
    QCoro::Task<JSON> listReady() override { co_return JSON(); }
    QCoro::Task<JSON> listApproved() override { co_return JSON(); }
    QCoro::Task<Approval> askUserToApprove(QString) override { co_return Approval(); }
    QCoro::Task<JSON> sendApproved(std::optional<qint64>) override { co_return JSON(); }
    QCoro::Task<Proof> proof(std::optional<QString>) override { co_return Proof(); }
    QCoro::Task<JSON> pause(bool) override { co_return JSON(); }
    QCoro::Task<ActionResult> perform(QString, JSON) override { co_return ActionResult(); }
};

class FakeAssistant : public AssistantPort {
public:
    QList<QPair<quint16, QString>> prepared;
    void prepareWorkspace(quint16 port, const QString& token) override { prepared.append(qMakePair(port, token)); }
    std::shared_ptr<DesktopBridge> makeBridge(AppModel&) override { return std::make_shared<IdleBridge>(); }
    // Whether Claude Code counts as installed, whether a terminal opens, and the prompts it was
    // opened with.
    bool claudeInstalled = true;
    bool opens = true;
    QList<std::optional<QString>> opened;
    bool openClaudeCode(const std::optional<QString>& prompt) override
    {
        if (!claudeInstalled)
            return false;
        opened.append(prompt);
        return opens;
    }
};

class FakeTutorial : public TutorialPort {
public:
    bool available = true;
    bool done = false;
    int lessonsDone = 0;
    QCoro::Task<bool> isAvailable() override { co_return available; }
    bool allDone() const override { return done; }
    int doneCount() const override { return lessonsDone; }
};

class FakeWebAuth : public WebAuthSession {
public:
    bool opens = true;
    bool open = false;
    bool userCancelled = false;
    bool refused = false;
    QList<QUrl> started;
    int cancels = 0;
    QCoro::Task<bool> start(QUrl url) override
    {
        started.append(url);
        userCancelled = refused = false;
        open = opens;
        co_return opens;
    }
    bool isOpen() const override { return open; }
    void cancel() override
    {
        ++cancels;
        open = false;
    }
    bool cancelledByUser() const override { return userCancelled; }
    bool denied() const override { return refused; }
};

class RecordingLoginItem : public LoginItem {
public:
    bool installedCopy = true;
    bool enabled = false;
    bool refuse = false;
    QList<bool> changes;
    bool applies() const override { return installedCopy; }
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override
    {
        changes.append(on);
        if (refuse)
            throw LoginItemError(QStringLiteral("refused"));
        enabled = on;
    }
};

// One model on a fake web service over loopback, with a private support folder and settings
// file, a keychain that keeps secrets in memory, and time that moves only when the test moves
// it. Change `services` (or the fakes) before `make()`.
class ModelRig {
public:
    ModelRig();
    ~ModelRig();

    // Waits until no request of the model is open any more (false after a few seconds).
    bool settle();
    // Builds the model and waits until its first load of the server configuration is in.
    AppModel& make();
    AppModel& model() { return *m_model; }
    AppModel* operator->() { return m_model.get(); }
    // Destroys the model (its requests end with it) and builds a new one on the same folders,
    // as a relaunch would.
    AppModel& relaunch();
    // Destroys the model as the application's quit does; its requests end with it.
    void quit() { m_model.reset(); }
    // Joins posting for the screens and Claude's tools as the application does: their ports all
    // answered by `screens` (the fake itself, or a fake of the test's own over it). Before make():
    // until then they have none, as a model joined to no posting. The ports the model calls itself
    // stay the fake's.
    void joinPosting(const std::shared_ptr<ScreensPosting>& screens);

    // A stored key for the environment, as a previous sign-in leaves it.
    void storeKey(const QString& key = QStringLiteral("key-1"), const QString& env = QStringLiteral("production"));
    // The account's products and leads loaded into the model by one refresh.
    void signInAndRefresh();

    // Analytics events received by the fake, in order: (event, properties).
    QList<QPair<QString, JSON>> events() const;
    QStringList eventNames() const;
    // Waits until an event of that name has arrived; false after a few seconds.
    bool waitForEvent(const QString& name, int count = 1) const;
    // Requests of a method and pattern received so far.
    QList<FakeRequest> requests(const QByteArray& method, const QString& pattern) const;

    QTemporaryDir dir;
    std::unique_ptr<FakeWebService> web;
    std::unique_ptr<FakeAccount> account;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<SteppedSleeper> sleeper;
    std::shared_ptr<QNetworkAccessManager> network;
    std::shared_ptr<Keychain> keychain;
    // The watch of this rig's stores, its settings included: another rig's are not in it.
    std::shared_ptr<StoreWatch> storeWatch;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<Telemetry> telemetry;
    std::shared_ptr<RecordingDesktop> desktop;
    std::shared_ptr<TestPrompter> prompter;
    std::shared_ptr<FakePosting> posting;
    std::shared_ptr<FakeAssistant> assistant;
    std::shared_ptr<FakeTutorial> tutorial;
    std::shared_ptr<FakeWebAuth> webAuth;
    std::shared_ptr<RecordingLoginItem> loginItem;
    AppServices services;

private:
    std::unique_ptr<AppModel> m_model;
};

} // namespace corvane::test
