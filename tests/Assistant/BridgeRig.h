#pragma once

#include "Assistant/DesktopBridgeImpl.h"
#include "ModelRig.h"
#include "PostingRelay.h"

#include <QJsonObject>

namespace corvane::test {

// Posting orchestration as the bridge reaches it: the "needs you" items are the model's open
// ones; the send and the pause go on to the rig's FakePosting; every other call is noted. Made
// before the rig's model, which it reads once it is made.
class ActionsFake : public PostingRelay {
public:
    explicit ActionsFake(ModelRig& rig)
        : PostingRelay(rig.posting)
        , m_rig(rig)
    {
    }
    QStringList calls;

    void stopSending() override { calls.append(QStringLiteral("stopSending")); }
    std::optional<QString> runSkipSummary() const override { return std::nullopt; }
    std::optional<QString> paceNote(Site) const override { return std::nullopt; }
    QList<NeedsYou> needsYou() const override;
    QList<Lead> sendTries(const std::optional<QString>&) const override { return {}; }
    QCoro::Task<void> checkSignIns() override;
    QCoro::Task<void> openToSignIn(QString url) override;
    void dismissNotice(const SiteNotice&) override { }
    void continueAfterInterruption() override { }
    void markPostedAfterInterruption(const NeedsYou&) override { }
    void postAgainAfterInterruption(const NeedsYou&) override { }
    std::optional<QString> replyText(const NeedsYou&) const override { return std::nullopt; }
    void copyReplyAndOpen(const NeedsYou&) override { }
    void askClaude(const NeedsYou&) override { }
    void allowBrowserAccess() override { }
    void setUpClaude() override { }
    void signInToClaude() override { }
    void agreePostingTerms() override { }
    void declinePostingTerms() override { }
    void browserChosenThenSend() override { }
    void cancelBrowserQuestion() override { }
    bool showsBrowserAccess() const override { return false; }
    bool browserAccessAllowed() const override { return true; }
    bool hasClaudeLongCode() const override { return false; }
    QCoro::Task<bool> saveClaudeLongCode(QString) override { co_return false; }
    QCoro::Task<bool> removeClaudeLongCode() override { co_return true; }
    State state() const override { return {}; }
    QCoro::Task<std::optional<QString>> download() override { co_return std::nullopt; }
    void remove() override { }

private:
    AppModel& model() const { return m_rig.model(); }

    ModelRig& m_rig;
};

// A dialog that stays open until the test answers it, so a test sees what happens meanwhile.
class HeldPrompter : public Prompter {
public:
    // The questions shown and not yet answered, in order.
    int open() const { return int(m_waiting.size()); }
    // Answers the oldest open question with the button's index.
    void answer(int button);

protected:
    QCoro::Task<int> present(PromptQuestion question) override;

private:
    struct Waiting;
    QList<std::shared_ptr<Waiting>> m_waiting;
};

// A signed-in model over one product, "p1" (Tiny CRM), with the leads the test gives, the fake
// posting actions, and the bridge.
class BridgeRig : public ModelRig {
public:
    explicit BridgeRig(const QList<QJsonObject>& leads = {}, std::shared_ptr<Prompter> prompter = nullptr);

    DesktopBridge::ActionResult call(const QString& tool, const QByteArray& arguments = "{}");
    // A lead of p1 found `minutes` after the rig's base time.
    static QJsonObject lead(const QString& id, qint64 fit = 3, const QString& source = QStringLiteral("reddit"),
        const QString& status = QStringLiteral("new"));

    std::shared_ptr<ActionsFake> actions;
    std::unique_ptr<DesktopBridgeImpl> bridge;
};

// The JSON text of a value, for comparisons that show the whole value when they fail.
QByteArray text(const JSON& value);

} // namespace corvane::test
