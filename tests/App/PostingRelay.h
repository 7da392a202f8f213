#pragma once

#include "Model/Ports/PostingPort.h"

namespace corvane::test {

// A posting port that hands every call on to another one. The screens' fakes build on it: what
// they answer themselves they override, and the rest reaches the model's own posting port (the
// rig's FakePosting), as the screens and the model core reach one service in the application.
class PostingRelay : public PostingPort {
public:
    explicit PostingRelay(std::shared_ptr<PostingPort> to)
        : m_to(std::move(to))
    {
    }

    void stopLeftovers() override { m_to->stopLeftovers(); }
    QCoro::Task<void> endLeftoverDriver() override { return m_to->endLeftoverDriver(); }
    QCoro::Task<void> recoverInterruptedRun() override { return m_to->recoverInterruptedRun(); }
    void refreshed() override { m_to->refreshed(); }
    QCoro::Task<void> runRealTestIfAsked() override { return m_to->runRealTestIfAsked(); }
    void scheduleAutoPost(double seconds) override { m_to->scheduleAutoPost(seconds); }
    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override
    {
        return m_to->sendApproved(max, by, product);
    }
    void stopSending() override { m_to->stopSending(); }
    void setPaused(bool paused) override { m_to->setPaused(paused); }
    void setAutoPost(bool on) override { m_to->setAutoPost(on); }
    std::optional<HeldSend> heldSend() const override { return m_to->heldSend(); }
    void agreePostingTerms() override { m_to->agreePostingTerms(); }
    void declinePostingTerms() override { m_to->declinePostingTerms(); }
    void browserChosenThenSend() override { m_to->browserChosenThenSend(); }
    void cancelBrowserQuestion() override { m_to->cancelBrowserQuestion(); }
    Status postingStatus() const override { return m_to->postingStatus(); }
    std::optional<QString> runSkipSummary() const override { return m_to->runSkipSummary(); }
    std::optional<QString> paceNote(Site site) const override { return m_to->paceNote(site); }
    QList<NeedsYou> needsYou() const override { return m_to->needsYou(); }
    QList<Lead> sendableApproved() const override { return m_to->sendableApproved(); }
    QList<Lead> postableNow() const override { return m_to->postableNow(); }
    DayCount countToday(Site site) const override { return m_to->countToday(site); }
    QList<Lead> sendTries(const std::optional<QString>& product) const override { return m_to->sendTries(product); }
    std::optional<QDateTime> triesChangeAt() const override { return m_to->triesChangeAt(); }
    std::optional<SendRefusal> sendRefusal() const override { return m_to->sendRefusal(); }
    std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const override
    {
        return m_to->heldReason(lead, product);
    }
    std::optional<QString> waitReason(const std::optional<QString>& product) const override
    {
        return m_to->waitReason(product);
    }
    void dismissNotice(const SiteNotice& notice) override { m_to->dismissNotice(notice); }
    void continueAfterInterruption() override { m_to->continueAfterInterruption(); }
    void markPostedAfterInterruption(const NeedsYou& item) override { m_to->markPostedAfterInterruption(item); }
    void postAgainAfterInterruption(const NeedsYou& item) override { m_to->postAgainAfterInterruption(item); }
    std::optional<QString> replyText(const NeedsYou& item) const override { return m_to->replyText(item); }
    void copyReplyAndOpen(const NeedsYou& item) override { m_to->copyReplyAndOpen(item); }
    void askClaude(const NeedsYou& item) override { m_to->askClaude(item); }
    void allowBrowserAccess() override { m_to->allowBrowserAccess(); }
    void setUpClaude() override { m_to->setUpClaude(); }
    void signInToClaude() override { m_to->signInToClaude(); }
    bool claudeInstalled() const override { return m_to->claudeInstalled(); }
    QCoro::Task<void> recheckClaudeSignIn() override { return m_to->recheckClaudeSignIn(); }
    DriverClient& ensureDriver() override { return m_to->ensureDriver(); }
    QCoro::Task<void> resetDriver() override { return m_to->resetDriver(); }
    void stopModelRunner() override { m_to->stopModelRunner(); }
    QCoro::Task<QString> qaDriverCheck(DriverMCPLaunch launch, QString workdir) override
    {
        return m_to->qaDriverCheck(std::move(launch), std::move(workdir));
    }
    QCoro::Task<ClaudePostResult> claudePost(
        ClaudePost post, DriverMCPLaunch launch, QString workdir, int timeout) override
    {
        return m_to->claudePost(std::move(post), std::move(launch), std::move(workdir), timeout);
    }
    bool showsBrowserAccess() const override { return m_to->showsBrowserAccess(); }
    bool browserAccessAllowed() const override { return m_to->browserAccessAllowed(); }
    bool hasClaudeLongCode() const override { return m_to->hasClaudeLongCode(); }
    QCoro::Task<bool> saveClaudeLongCode(QString code) override { return m_to->saveClaudeLongCode(std::move(code)); }
    QCoro::Task<bool> removeClaudeLongCode() override { return m_to->removeClaudeLongCode(); }
    BackupBrain backupBrain() const override { return m_to->backupBrain(); }
    QCoro::Task<std::optional<QString>> downloadBackupBrain() override { return m_to->downloadBackupBrain(); }
    void removeBackupBrain() override { m_to->removeBackupBrain(); }
    QCoro::Task<void> checkSignIns() override { return m_to->checkSignIns(); }
    QCoro::Task<void> openToSignIn(QString url) override { return m_to->openToSignIn(std::move(url)); }

private:
    std::shared_ptr<PostingPort> m_to;
};

} // namespace corvane::test
