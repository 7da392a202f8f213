/*
 * Puts the real review screen on a model fed by a fake account and answers its posting calls from
 * memory, so a test can drive the widgets and then read back what they asked for. The shorter
 * constructors hand over to the last one, which prepares the account, support files and fake
 * actions before the model is made, and builds the screen on that model at the end. The fake reads
 * and changes the same model, so its answers follow whatever the test or the screen has done.
 * Input and list helpers settle the event queue first, so they work on a screen that has caught
 * up.
 */
#include "ReviewRig.h"

#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/SecretWrite.h"
#include "Review/ReviewQueue.h"
#include "Views/ReviewScreen/LeadListView.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewListModel.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace corvane::test {

// The call is recorded before the hook runs, so `onSend` can already see it in `sends`. The answer
// is read after the hook, which may therefore still change it.
QString FakePostingActions::sendApproved(std::optional<qint64> max, const QString& by, std::optional<QString> product)
{
    sends.append(Send{ max, by, product });
    if (onSend)
        onSend();
    return sendAnswer;
}

std::optional<QString> FakePostingActions::paceNote(Site site) const
{
    // The check keeps "no note" apart from an empty one: `value()` on a missing site would give an
    // empty string inside a filled optional.
    if (!paces.contains(site))
        return std::nullopt;
    return paces.value(site);
}

QList<Lead> FakePostingActions::sendTries(const std::optional<QString>& product) const
{
    const ReviewQuery& review = model().reviewQuery();
    // An empty `sendable` means "use the model", so it cannot stand for nothing to send. The
    // filter below applies to the test's own leads too: with leads of p1 and p2 set and p1 asked
    // for, only those of p1 remain.
    QList<Lead> tries
        = sendable.isEmpty() ? ReviewQueue::approved(review.allLeads(), product, model().approvals()) : sendable;
    tries.removeIf([&](const Lead& lead) {
        return (product && lead.product_id != product) || !review.postsTo(siteFromSource(lead.source, lead.url));
    });
    return tries;
}

QList<NeedsYou> FakePostingActions::needsYou() const
{
    QList<NeedsYou> items;
    QSet<QString> leads;
    for (const NeedsYou& item : model().needsYouStore().open()) {
        // Items without a lead are all kept, and so is the first item whose lead the model does
        // not know. For a known lead, sent or skipped drops the item; otherwise the first open
        // item wins. Items A and B on one lead and C on none give A and C.
        if (item.leadID) {
            const std::optional<Lead> lead = model().reviewQuery().lead(*item.leadID);
            if (lead && (lead->isSent() || ReviewQueue::isSkipped(*lead, model().review().localSkips())))
                continue;
            if (leads.contains(*item.leadID))
                continue;
            leads.insert(*item.leadID);
        }
        items.append(item);
    }
    return items;
}

void FakePostingActions::dismissNotice(const SiteNotice& notice)
{
    dismissed.append(notice);
    // The list is changed as a copy and set back whole, so the change goes through the posting
    // state's setter. Matching is by id, so the notice passed in need not be equal in its other
    // fields.
    QList<SiteNotice> notices = model().posting().siteNotices();
    notices.removeIf([&](const SiteNotice& other) { return other.id() == notice.id(); });
    model().posting().setSiteNotices(notices);
}

void FakePostingActions::markPostedAfterInterruption(const NeedsYou& item)
{
    calls.append(QStringLiteral("markPostedAfterInterruption ") + item.id);
}

void FakePostingActions::postAgainAfterInterruption(const NeedsYou& item)
{
    calls.append(QStringLiteral("postAgainAfterInterruption ") + item.id);
}

// An item without a lead, an unknown lead and a missing or empty draft all give no value, so a
// caller that gets a text has one that is not empty.
std::optional<QString> FakePostingActions::replyText(const NeedsYou& item) const
{
    if (!item.leadID)
        return std::nullopt;
    const std::optional<Lead> lead = model().reviewQuery().lead(*item.leadID);
    if (!lead || lead->reply_draft.value_or(QString()).isEmpty())
        return std::nullopt;
    return lead->reply_draft;
}

// Agreeing and declining leave the model in the same state, and neither starts a send. A test
// tells them apart by the entry in `calls`.
void FakePostingActions::agreePostingTerms()
{
    calls.append(QStringLiteral("agreePostingTerms"));
    model().posting().setShowPostingTerms(false);
    held.reset();
}

void FakePostingActions::declinePostingTerms()
{
    calls.append(QStringLiteral("declinePostingTerms"));
    model().posting().setShowPostingTerms(false);
    held.reset();
}

void FakePostingActions::browserChosenThenSend()
{
    calls.append(QStringLiteral("browserChosenThenSend"));
    // This preference is what sets the answer apart from cancelling, which leaves it as it was. No
    // send starts from here.
    model().updatePrefs([](Prefs& prefs) { prefs.browserChosen = true; });
    model().posting().setShowBrowserQuestion(false);
    held.reset();
}

void FakePostingActions::cancelBrowserQuestion()
{
    calls.append(QStringLiteral("cancelBrowserQuestion"));
    model().posting().setShowBrowserQuestion(false);
    held.reset();
}

void FakePostingActions::copyReplyAndOpen(const NeedsYou& item)
{
    calls.append(QStringLiteral("copyReplyAndOpen ") + item.id);
}

void FakePostingActions::askClaude(const NeedsYou& item)
{
    calls.append(QStringLiteral("askClaude ") + item.id);
}

bool FakePostingActions::hasClaudeLongCode() const
{
    return model().services().keychain->get(QStringLiteral("claude-long-code")).has_value();
}

QCoro::Task<bool> FakePostingActions::saveClaudeLongCode(QString code)
{
    calls.append(QStringLiteral("saveClaudeLongCode"));
    // A shared pointer of its own keeps the keychain alive while the coroutine is suspended in the
    // write.
    const std::shared_ptr<Keychain> keychain = model().services().keychain;
    const bool stored = co_await storeSecret(keychain, code, QStringLiteral("claude-long-code"));
    // A failed write is followed by clearing the entry, since a code from an earlier save could
    // otherwise still be found by `hasClaudeLongCode`.
    if (!stored)
        keychain->set(std::nullopt, QStringLiteral("claude-long-code"));
    co_return stored;
}

QCoro::Task<bool> FakePostingActions::removeClaudeLongCode()
{
    calls.append(QStringLiteral("removeClaudeLongCode"));
    // Removal is a write of no value under the same account name, so its success is reported in
    // the same way as a save.
    co_return co_await storeSecret(model().services().keychain, std::nullopt, QStringLiteral("claude-long-code"));
}

QCoro::Task<std::optional<QString>> FakePostingActions::download()
{
    calls.append(QStringLiteral("downloadBackupBrain"));
    // Set before the wait, so a test holding the download can look at the screen in its
    // downloading state. `downloadProblem` is read after the wait and can still be set during it.
    brain.downloading = true;
    // A token cancelled beforehand is passed over, because waiting for a signal that has already
    // gone out would not end.
    if (downloadHold && !downloadHold->isCancelled())
        co_await qCoro(downloadHold.get(), &CancellationToken::cancelled);
    brain.downloading = false;
    brain.installed = !downloadProblem;
    // A copy: returning the member itself would move it out.
    const std::optional<QString> problem = downloadProblem;
    co_return problem;
}

void FakePostingActions::remove()
{
    calls.append(QStringLiteral("removeBackupBrain"));
    brain.installed = false;
    brain.sizeOnDisk = 0;
}

QCoro::Task<void> FakePostingActions::checkSignIns()
{
    calls.append(QStringLiteral("checkSignIns"));
    if (checkHold && !checkHold->isCancelled())
        co_await qCoro(checkHold.get(), &CancellationToken::cancelled);
}

QCoro::Task<void> FakePostingActions::openToSignIn(QString url)
{
    calls.append(QStringLiteral("openToSignIn ") + url);
    signInPages.append(url);
    co_return;
}

Theme& theme()
{
    // Owned by the application object, so it goes with it and not during static destruction
    // afterwards. The first call therefore needs a QApplication to exist.
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

QJsonObject ReviewRig::lead(
    const QString& id, const QString& source, qint64 fit, const QString& draft, const QString& status)
{
    // The product id must be the one `seedWith` adds. Note the argument order: status comes before
    // draft and fit here, but last in this function.
    QJsonObject lead = FakeAccount::lead(id, QStringLiteral("p1"), source, status, draft, fit);
    lead.insert(QStringLiteral("title"), QStringLiteral("Thread ") + id);
    return lead;
}

namespace {

std::function<void(FakeAccount&)> seedWith(const QList<QJsonObject>& leads)
{
    // The list is captured by reference, so the function must run while the caller's list lives.
    // The constructors do so, running it before they return.
    return [&leads](FakeAccount& account) {
        account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        for (const QJsonObject& lead : leads)
            account.addLead(lead);
    };
}

} // namespace

ReviewRig::ReviewRig(const QList<QJsonObject>& leads, bool refresh, const std::function<void(ReviewRig&)>& prepare)
    : ReviewRig(seedWith(leads), refresh, {}, prepare)
{
}

ReviewRig::ReviewRig(const QList<QJsonObject>& leads, const QMap<QString, QByteArray>& supportFiles)
    : ReviewRig(seedWith(leads), true, supportFiles)
{
}

ReviewRig::ReviewRig(const std::function<void(FakeAccount&)>& seed, bool refresh,
    const QMap<QString, QByteArray>& supportFiles, const std::function<void(ReviewRig&)>& prepare)
{
    theme();
    seed(*account);
    const QDir support(AppModel::supportFolder(services.dataRoot, services.profile));
    for (auto file = supportFiles.cbegin(); file != supportFiles.cend(); ++file) {
        // Keys may name subfolders: "a/b.json" needs "a" made first. Each file is closed at the
        // end of its round, so its contents are on disk before the model is made.
        QDir().mkpath(QFileInfo(support.filePath(file.key())).absolutePath());
        QFile written(support.filePath(file.key()));
        if (written.open(QIODevice::WriteOnly))
            written.write(file.value());
    }
    actions = std::make_shared<FakePostingActions>(*this);
    joinPosting(actions);
    // The fake actions are already joined here, but `screen()` has nothing to return yet. The
    // support files are written too, so changing the data root or profile now would not move them.
    if (prepare)
        prepare(*this);
    make();
    if (refresh)
        signInAndRefresh();
    // Drops the requests of signing in and refreshing, so a test counts only what comes after.
    web->clearRequests();
    AppModel& m = model();
    m_screen = std::make_unique<ReviewScreen>(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(),
        m.notices(), m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(), m.reviewController(),
        m.findController(), m.settingsController());
    m_screen->resize(1100, 720);
    m_screen->show();
    m_screen->activateWindow();
    (void)QTest::qWaitForWindowActive(m_screen.get());
    settle();
}

ReviewRig::~ReviewRig()
{
    // The screen holds on to parts of the model, so it goes first. Objects it left to
    // `deleteLater` are then deleted while the model, owned by the base class, is still there.
    m_screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ReviewRig::settle()
{
    ModelRig::settle();
    // Handling one event can post others, hence several passes. Deferred deletions are asked for
    // by type, because a plain `sendPostedEvents` outside an event loop leaves them waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

Lead ReviewRig::get(const QString& id)
{
    // The id must be one the model holds. Nothing is settled here, so the copy shows the lead as
    // the model has it right now.
    return *model().reviewQuery().lead(id);
}

QStringList ReviewRig::listIDs()
{
    settle();
    return m_screen->listModel()->leadIDs();
}

QString ReviewRig::shownID()
{
    settle();
    return m_screen->detail() ? m_screen->detail()->lead().id : QString();
}

void ReviewRig::key(int key, Qt::KeyboardModifiers modifiers)
{
    settle();
    // Keys go where a real keyboard would send them: with the reply editor focused, a letter
    // reaches the editor first. The screen itself takes them when focus is nowhere or in another
    // window.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != m_screen.get())
        target = m_screen.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
    settle();
}

} // namespace corvane::test
