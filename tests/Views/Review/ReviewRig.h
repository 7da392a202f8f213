#pragma once

#include "Core/Cancellation.h"
#include "ModelRig.h"
#include "PostingRelay.h"

#include <QJsonObject>
#include <QMap>
#include <functional>
#include <memory>

namespace corvane {
class ReviewScreen;
class Theme;
} // namespace corvane

namespace corvane::test {

// Posting orchestration as the review screen sees it: every call is noted, answers come from
// fields the test sets, and the "needs you" items are the model's open items, one per lead, as
// orchestration lists them. Made before the rig's model, which it reads once it is made.
class FakePostingActions : public PostingRelay {
public:
    struct Send {
        std::optional<qint64> max;
        QString by;
        std::optional<QString> product;
    };

    explicit FakePostingActions(ModelRig& rig)
        : PostingRelay(rig.posting)
        , m_rig(rig)
    {
    }

    QList<Send> sends;
    QStringList calls;
    QString sendAnswer = QStringLiteral("Nothing approved to send.");
    // Runs inside sendApproved, before it answers: a run that starts, a question that comes up.
    std::function<void()> onSend;
    std::optional<QString> skipSummary;
    QMap<Site, QString> paces;
    QList<Lead> sendable;
    QList<SiteNotice> dismissed;

    QString sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product) override;
    void stopSending() override { calls.append(QStringLiteral("stopSending")); }
    std::optional<QString> runSkipSummary() const override { return skipSummary; }
    std::optional<QString> paceNote(Site site) const override;
    QList<NeedsYou> needsYou() const override;
    // What Send would post: the leads the test set in `sendable`, else the model's approved
    // leads that this computer posts, as orchestration counts them while nothing holds them back.
    QList<Lead> sendTries(const std::optional<QString>& product) const override;
    void dismissNotice(const SiteNotice& notice) override;
    void continueAfterInterruption() override { calls.append(QStringLiteral("continueAfterInterruption")); }
    void markPostedAfterInterruption(const NeedsYou& item) override;
    void postAgainAfterInterruption(const NeedsYou& item) override;
    std::optional<QString> replyText(const NeedsYou& item) const override;
    void copyReplyAndOpen(const NeedsYou& item) override;
    void askClaude(const NeedsYou& item) override;
    void allowBrowserAccess() override { calls.append(QStringLiteral("allowBrowserAccess")); }
    void setUpClaude() override { calls.append(QStringLiteral("setUpClaude")); }
    void signInToClaude() override { calls.append(QStringLiteral("signInToClaude")); }
    // The questions in front of the first send close their sheets as orchestration does and note
    // the answer; the held send is the test's to set.
    std::optional<HeldSend> held;
    std::optional<HeldSend> heldSend() const { return held; }
    void agreePostingTerms() override;
    void declinePostingTerms() override;
    void browserChosenThenSend() override;
    void cancelBrowserQuestion() override;

    // The settings screen's part: answers from these fields; the long code goes to the model's
    // keychain under its real account, through the same write the application uses.
    bool showsPermissions = true;
    bool accessAllowed = true;
    State brain;
    std::optional<QString> downloadProblem;
    // A sign-in check waits here until the test cancels it; none: it ends at once.
    std::shared_ptr<CancellationToken> checkHold;
    // The same for a download.
    std::shared_ptr<CancellationToken> downloadHold;
    QStringList signInPages;
    bool showsBrowserAccess() const override { return showsPermissions; }
    bool browserAccessAllowed() const override { return accessAllowed; }
    bool hasClaudeLongCode() const override;
    QCoro::Task<bool> saveClaudeLongCode(QString code) override;
    QCoro::Task<bool> removeClaudeLongCode() override;
    State state() const override { return brain; }
    QCoro::Task<std::optional<QString>> download() override;
    void remove() override;
    QCoro::Task<void> checkSignIns() override;
    QCoro::Task<void> openToSignIn(QString url) override;

private:
    AppModel& model() const { return m_rig.model(); }

    ModelRig& m_rig;
};

// One product, "Tiny CRM", with the leads the test gives, in a signed-in model whose first
// refresh is done, and the review screen over it as a window of 1100 by 720.
class ReviewRig : public ModelRig {
public:
    // `prepare` changes the services (or the fakes) before the model is made.
    explicit ReviewRig(
        const QList<QJsonObject>& leads, bool refresh = true, const std::function<void(ReviewRig&)>& prepare = {});
    // The same, on a support folder that a launch before left holding these files (by their
    // paths inside it).
    ReviewRig(const QList<QJsonObject>& leads, const QMap<QString, QByteArray>& supportFiles);
    // An account seeded by the test itself, with no product made for it.
    explicit ReviewRig(const std::function<void(FakeAccount&)>& seed, bool refresh = true,
        const QMap<QString, QByteArray>& supportFiles = {}, const std::function<void(ReviewRig&)>& prepare = {});
    ~ReviewRig();

    // A lead of "Tiny CRM" with a title, fit and found time that set its place in the list.
    static QJsonObject lead(const QString& id, const QString& source, qint64 fit = 3,
        const QString& draft = QStringLiteral("Happy to help: we built a tool for exactly this."),
        const QString& status = QStringLiteral("new"));

    ReviewScreen& screen() { return *m_screen; }
    // Lets queued redraws and the model's requests run.
    void settle();
    Lead get(const QString& id);
    // Ids of the lead rows of the list, top to bottom.
    QStringList listIDs();
    // The lead shown in the detail pane, or empty.
    QString shownID();
    // Presses a key in the screen's window.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::shared_ptr<FakePostingActions> actions;

private:
    std::unique_ptr<ReviewScreen> m_screen;
};

// The one theme of the test program, made on first use.
Theme& theme();

} // namespace corvane::test
