/*
 * Hands each call of the screens' posting ports to the object in `m_to` and gives its answer back
 * unchanged. A subclass overrides the calls it answers itself, and the rest still reach the
 * target. The relay keeps no state but that pointer, so whatever a call changes is changed in the
 * target, where the model may see it too. Calls the target makes on itself don't come back through
 * the relay, so a subclass's override has no effect on them.
 */
#pragma once

#include "ModelRig.h"

namespace corvane::test {

// The ports of posting that the screens and Claude's tools call, each call handed on to another
// object that answers them. The screens' fakes build on it: what they answer themselves they
// override, and the rest reaches the rig's FakePosting, as the screens and the model reach one
// service in the application.
class PostingRelay : public ScreensPosting {
public:
    // Shares ownership, so the target lives at least as long as the relay. It must not be null,
    // since the methods use it without a check.
    explicit PostingRelay(std::shared_ptr<ScreensPosting> to)
        : m_to(std::move(to))
    {
    }

    // An absent `max` or `product` is passed on as absent, not as 0 or an empty string. With a
    // `FakePosting` behind it, a call with `max` 3 adds one entry to `sends` holding 3 and returns
    // `sendAnswer`.
    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override
    {
        return m_to->sendApproved(max, by, product);
    }
    void stopSending() override { m_to->stopSending(); }
    void setPaused(bool paused) override { m_to->setPaused(paused); }
    void agreePostingTerms() override { m_to->agreePostingTerms(); }
    void declinePostingTerms() override { m_to->declinePostingTerms(); }
    void browserChosenThenSend() override { m_to->browserChosenThenSend(); }
    void cancelBrowserQuestion() override { m_to->cancelBrowserQuestion(); }

    PostingStatus postingStatus() const override { return m_to->postingStatus(); }
    std::optional<QString> runSkipSummary() const override { return m_to->runSkipSummary(); }
    std::optional<QString> paceNote(Site site) const override { return m_to->paceNote(site); }
    QList<NeedsYou> needsYou() const override { return m_to->needsYou(); }
    QList<Lead> sendTries(const std::optional<QString>& product) const override { return m_to->sendTries(product); }
    std::optional<QDateTime> triesChangeAt() const override { return m_to->triesChangeAt(); }
    std::optional<QString> heldReason(const Lead& lead, const std::optional<QString>& product) const override
    {
        return m_to->heldReason(lead, product);
    }

    std::optional<SendRefusal> sendRefusal() const override { return m_to->sendRefusal(); }
    void continueAfterInterruption() override { m_to->continueAfterInterruption(); }
    void markPostedAfterInterruption(const NeedsYou& item) override { m_to->markPostedAfterInterruption(item); }
    void postAgainAfterInterruption(const NeedsYou& item) override { m_to->postAgainAfterInterruption(item); }
    std::optional<QString> replyText(const NeedsYou& item) const override { return m_to->replyText(item); }
    void copyReplyAndOpen(const NeedsYou& item) override { m_to->copyReplyAndOpen(item); }

    void dismissNotice(const SiteNotice& notice) override { m_to->dismissNotice(notice); }

    bool claudeInstalled() const override { return m_to->claudeInstalled(); }
    void setUpClaude() override { m_to->setUpClaude(); }
    void signInToClaude() override { m_to->signInToClaude(); }
    // Not a coroutine itself: it returns the target's own task. What must stay alive while that
    // task is pending is therefore the target, and the relay matters only as one of its owners.
    QCoro::Task<void> recheckClaudeSignIn() override { return m_to->recheckClaudeSignIn(); }
    void askClaude(const NeedsYou& item) override { m_to->askClaude(item); }
    bool hasClaudeLongCode() const override { return m_to->hasClaudeLongCode(); }
    // Taken by value and moved on, so a coroutine in the target owns the text in its frame. A
    // reference could dangle once that coroutine suspends.
    QCoro::Task<bool> saveClaudeLongCode(QString code) override { return m_to->saveClaudeLongCode(std::move(code)); }
    QCoro::Task<bool> removeClaudeLongCode() override { return m_to->removeClaudeLongCode(); }

    bool showsBrowserAccess() const override { return m_to->showsBrowserAccess(); }
    bool browserAccessAllowed() const override { return m_to->browserAccessAllowed(); }
    void allowBrowserAccess() override { m_to->allowBrowserAccess(); }

    QCoro::Task<void> checkSignIns() override { return m_to->checkSignIns(); }
    QCoro::Task<void> openToSignIn(QString url) override { return m_to->openToSignIn(std::move(url)); }

    State state() const override { return m_to->state(); }
    QCoro::Task<std::optional<QString>> download() override { return m_to->download(); }
    void remove() override { m_to->remove(); }

private:
    // Must not lead back to this relay, directly or through other relays, or a call would never
    // end.
    std::shared_ptr<ScreensPosting> m_to;
};

} // namespace corvane::test
