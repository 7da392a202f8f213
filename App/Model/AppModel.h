#pragma once

#include "Model/LeadWriteQueue.h"
#include "Model/ModelCore.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace corvane {

class CancellationToken;
class FindController;
class FounderController;
class SettingsController;

// The application's model: the shared core (stores, preferences, state, environment) and the
// operations that a screen, a menu or Claude asks for. Its operations are coroutines on the main
// thread.
class AppModel : public ModelCore {
    Q_OBJECT
public:
    explicit AppModel(AppServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // The review state; the private `review` below is an operation of the same name.
    using ModelCore::review;

    // ---- Start-up ----
    void startUp();
    void startMCP();
    void pruneProofs();
    void applyOpenAtLogin();
    // Why "Open at login" cannot take effect for this copy, if it cannot: only an installed copy
    // without a profile registers itself.
    enum class LoginItemBlock { none, notInstalled, profile };
    LoginItemBlock openAtLoginBlock() const;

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

    // ---- Finding people and products ----
    FindController& findController() { return *m_findController; }

    // ---- Founder messages, the tutorial dock and updates ----
    FounderController& founderController() { return *m_founderController; }

    // ---- Settings, the tool JSON and the Claude panel ----
    SettingsController& settingsController() { return *m_settingsController; }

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
    QCoro::Task<bool> setStatus(Lead lead, QString status, std::optional<QString> postedVia);
    void copyAndOpen(const Lead& lead);
    // Claude asks to approve a reply; only the user's click in the dialog approves it.
    QCoro::Task<ApprovalAnswer> confirmApproval(QString leadID);
    // updateLead in this lead's turn of the write queue: every write of a lead's status goes this
    // way, so the web service hears them in the order they were made.
    QCoro::Task<Lead> updateLeadInTurn(std::shared_ptr<APIClient> client, QString id, std::optional<QString> status,
        std::optional<QString> replyDraft, std::optional<QString> postedVia);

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

    // Refresh
    QCoro::Task<void> refreshPass(quint64 generation);
    QCoro::Task<void> loadProduct(std::shared_ptr<APIClient> client, QString productID, quint64 generation);
    QCoro::Task<void> syncReviewStatuses(quint64 generation);
    void refreshInBackground();

    // Review
    QCoro::Task<bool> review(Lead lead, QString status, std::optional<QString> toast, bool undoable);
    QCoro::Task<bool> writeReview(Lead lead, QString status, std::optional<QString> oldStatus, quint64 generation);
    void setLocalStatus(const QString& leadID, const std::optional<QString>& status);
    QString approveToast(const Lead& lead) const;
    // A change whose answer was cut off: says that its outcome is unknown and refreshes.
    bool sayIfOutcomeUnknown(std::exception_ptr failure);
    bool serverMode() const;
    QCoro::Task<void> markCopiedInBackground(QString leadID);
    QCoro::Task<void> confirmEmailAndSearch();

    LeadWriteQueue* m_writes;
    FindController* m_findController;
    FounderController* m_founderController;
    SettingsController* m_settingsController;
    bool m_started = false;
    quint64 m_signInAttempt = 0;
    // Ends the current attempt's wait between polls at once when it is called off.
    std::shared_ptr<CancellationToken> m_signInStop;
};

} // namespace corvane
