// The send's checks in their order, the questions that hold a send (posting terms, browser) and
// their answers, and what the engine is given.
#include "Core/NeedsYouStore.h"
#include "Core/Settings.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "PostingRig.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The text for a run of exactly one reply. It is compared whole, so both the count and the
// singular "reply" matter: a run of two answers "2 approved replies" instead.
const QString started = QStringLiteral("Started sending 1 approved reply from Chromium.");

// Returns the kinds in the store's own order, one entry per open item. Comparing the whole list
// therefore checks two things at once: which question was raised, and that it was raised once. A
// duplicate would give a list of two and fail.
QList<NeedsYou::Kind> openKinds(PostingRig& rig)
{
    QList<NeedsYou::Kind> kinds;
    for (const NeedsYou& item : rig.model().needsYouStore().open())
        kinds.append(item.kind);
    return kinds;
}

} // namespace

// Each test that sends builds its own PostingRig, and the order of its calls matters. Fields in
// `parts` are changed before make(), which builds the model from them; seed() then adds approved
// replies, and ready() puts in place what a send needs. A test removes one of those needs
// afterwards to reach the check it is about. sendApproved() answers at once while the run goes on,
// so a test that starts a run calls waitForRunEnd() before it looks at what was posted.
class TestSend : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // QtTest calls this once before the first test, so all the tests share one home, which lasts
    // as long as the test object.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void pausedWinsOverSendingAndAlreadySendingCountsTheRun()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        // Sending and paused are both true for the first call, so the answer shows which check
        // comes first. Without ready(), neither answer may depend on the terms, the browser or a
        // brain.
        rig.state().setIsSending(true);
        // The same lead is queued twice, although only one was seeded: the "2 in this run" below
        // is the length of the queue, not a count of different replies or of what is approved.
        rig.state().setRunQueue(
            { *rig->reviewQuery().lead(QStringLiteral("a")), *rig->reviewQuery().lead(QStringLiteral("a")) });
        rig.state().setPaused(true);
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Sending is paused. Resume first."));
        rig.state().setPaused(false);
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Already sending (2 in this run)."));
    }

    void nothingApprovedClearsTheCapFlag()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.state().setSendHeldByLimit(true);
        // The third argument limits the send to one product. The seeded reply is approved but
        // belongs to "p1", so for "other" nothing is left to send. The cap flag set above must not
        // survive this, since no cap is what stopped the send.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), QStringLiteral("other")),
            QStringLiteral("Nothing approved to send."));
        QVERIFY(!rig.state().sendHeldByLimit());
        // The refusal is only returned here. browserChosenThenSend() is what shows the same
        // sentence as an error toast, as the browser question's test checks.
        QCOMPARE(rig->notices().toast(), std::nullopt);
    }

    void everyLeadAtItsCapIsHeldWithTheCapLine()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        // The first number of a SiteLimit is the posts allowed per day: one on Reddit, two on
        // Hacker News.
        rig->updatePrefs([](Prefs& prefs) {
            prefs.limits.sites.insert(Site::reddit, SiteLimit{ 1, 0, std::nullopt });
            prefs.limits.sites.insert(Site::hn, SiteLimit{ 2, 0, std::nullopt });
        });
        // This record, a minute old, uses up Reddit's single post of the day. Of the two approved
        // replies the first send can then take only "b", which is why it starts one and not two.
        rig->log().addFound(QStringLiteral("old"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/a/comments/1/"), QStringLiteral("t"), QStringLiteral("r"),
            rig.clock->now().addSecs(-60), QStringLiteral("m"));
        const QString line = rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), QStringLiteral("p1"));
        QCOMPARE(line, started);
        QVERIFY(rig.waitForRunEnd());

        // Now Reddit has its one post of the day, and its lead waits for tomorrow.
        const QString held = rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        // After the run Hacker News stands at 1 of 2 with no reply left, so the line names Reddit
        // alone, whose "a" is the "1 more". Being held by a cap is an answer and not a failure:
        // the toast repeats the line without the error mark, and the flag is set for the state to
        // show.
        QCOMPARE(held,
            QStringLiteral("Reddit: 1 posted today, your daily max. 1 more is queued and goes out tomorrow. Nothing to "
                           "do."));
        QCOMPARE(rig->notices().toast(), std::optional(held));
        QVERIFY(!rig->notices().toastIsError());
        QVERIFY(rig.state().sendHeldByLimit());
        QVERIFY(!rig.state().isSending());
    }

    void maxTakesTheFirstReadyLeadsInOrder()
    {
        PostingRig rig;
        rig.make();
        // Five different sites, so no two replies share a daily cap or a community's wait, and
        // only the maximum passed to the send can shorten the run.
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") },
            { QStringLiteral("c"), QStringLiteral("linkedin") }, { QStringLiteral("d"), QStringLiteral("youtube") },
            { QStringLiteral("e"), QStringLiteral("instagram") } });
        rig.ready();
        // The order is taken from the queue before the send, because a run changes what is still
        // sendable.
        const QStringList order = [&] {
            QStringList ids;
            for (const Lead& lead : rig.ports().queue->sendableApproved())
                ids.append(lead.id);
            return ids;
        }();
        QCOMPARE(rig.ports().send->sendApproved(2, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Started sending 2 approved replies from Chromium."));
        QStringList queued;
        // Read before waitForRunEnd() lets the run go on, while the queue still holds what the
        // send took. Comparing ids in order fails if the right number of replies were taken from
        // the wrong place.
        for (const Lead& lead : rig.state().runQueue())
            queued.append(lead.id);
        QCOMPARE(queued, order.first(2));
        QVERIFY(rig.waitForRunEnd());
    }

    void termsAreAskedExceptOfAutoAndInPracticeMode()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.settings->remove(QStringLiteral("CVPostingTerms"));

        // An automatic send has nobody waiting for its answer, so it must not open the question or
        // leave itself held. Otherwise a later agreement would replay a send the user did not ask
        // for.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("auto"), std::nullopt),
            QStringLiteral("Waiting for the posting terms to be agreed."));
        QVERIFY(!rig.state().showPostingTerms());
        QCOMPARE(rig.posting().send().heldSend(), std::nullopt);

        // Starts away from Review, so that the move there, checked below, is a real change.
        rig->navigation().setScreen(Screen::sent);
        QCOMPARE(rig.ports().send->sendApproved(3, QStringLiteral("claude"), QStringLiteral("p1")),
            QStringLiteral("Corvane is asking the user to agree to the posting terms first (once). Sending starts "
                           "when they agree."));
        QVERIFY(rig.state().showPostingTerms());
        // All three arguments are kept as given, since the replay has nothing else to go by: the
        // maximum, who asked and the product.
        QCOMPARE(rig.posting().send().heldSend(),
            std::optional(HeldSend{ 3, QStringLiteral("claude"), QStringLiteral("p1") }));
        QCOMPARE(rig->navigation().screen(), Screen::review);
        // Exactly one, which also shows that the automatic send above left the window where it
        // was.
        QCOMPARE(rig.desktop->broughtToFront, 1);

        // Agreeing writes both keys and replays the held send with its own values.
        rig.ports().send->agreePostingTerms();
        QCOMPARE(rig.settings->string(QStringLiteral("CVPostingTerms")), std::optional(QStringLiteral("2026-12-06")));
        // The time is kept as seconds with a fraction: 1500 ms would be stored as 1.5. Dividing by
        // 1000 as a whole number would lose the half second.
        QCOMPARE(rig.settings->number(QStringLiteral("CVPostingTermsAt")),
            std::optional(rig.clock->now().toMSecsSinceEpoch() / 1000.0));
        QVERIFY(!rig.state().showPostingTerms());
        QCOMPARE(rig.posting().send().heldSend(), std::nullopt);
        QVERIFY(rig.state().isSending());
        QVERIFY(rig.waitForEvent(QStringLiteral("posting_terms_agreed")));
        QVERIFY(rig.waitForRunEnd());
        // The held maximum was 3, but only one reply was approved, so one post is made. The
        // maximum is an upper bound.
        QCOMPARE(rig.claudePosts.size(), 1);

        // In practice mode the terms are not asked, but the browser question still is (once the
        // reply's community may have another).
        rig.clock->advance(std::chrono::hours(3));
        // Practice mode reads the key of its own environment, so one must be stored there before a
        // practice send can get as far as the questions.
        rig.storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
        rig.settings->remove(QStringLiteral("CVPostingTerms"));
        rig->updatePrefs([](Prefs& prefs) {
            prefs.testMode = true;
            prefs.browserChosen = false;
        });
        // The first run posted "a", so it has to be approved again before a send finds anything.
        // Without this the answer would be that nothing is approved, and neither question would be
        // reached.
        rig.approve(QStringLiteral("a"));
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Corvane is asking the user which browser to post from (asked once). Sending starts when "
                           "they press Continue and send."));
        QVERIFY(rig.state().showBrowserQuestion());
        QVERIFY(!rig.state().showPostingTerms());
    }

    void agreeingWithoutAHeldSendArmsAutoPostAndShowsTheFounderMessageLater()
    {
        PostingRig rig;
        rig.make();
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        rig.state().setShowPostingTerms(true);
        rig.ports().send->agreePostingTerms();
        QVERIFY(!rig.state().isSending());
        // With no held send, agreeing starts no run and only leaves two delayed steps with the
        // rig's sleeper. They are recognised by their length alone, so a changed delay must be
        // changed here too. The sleeper isn't advanced, so neither step is carried out in this
        // test.
        QVERIFY(rig.sleeper->waitingFor(600ms));
        QVERIFY(rig.sleeper->waitingFor(3s));
    }

    void decliningDropsTheHeldSend()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.settings->remove(QStringLiteral("CVPostingTerms"));
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        rig.ports().send->declinePostingTerms();
        QVERIFY(!rig.state().showPostingTerms());
        QCOMPARE(rig.posting().send().heldSend(), std::nullopt);
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral(
                "Nothing will post until you agree. You can still copy replies and post them yourself.")));
        // A later agreement has nothing to replay.
        rig.ports().send->agreePostingTerms();
        // "a" is still approved and the terms are now agreed, so a held send that had outlived the
        // refusal would start a run here.
        QVERIFY(!rig.state().isSending());
    }

    void theBrowserQuestionReplaysOrSendsAsYou()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) { prefs.browserChosen = false; });

        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("claude"), std::nullopt);
        QVERIFY(rig.state().showBrowserQuestion());
        // Cancelling drops the held send but must leave browserChosen false: that flag is what
        // makes the next send ask again.
        rig.ports().send->cancelBrowserQuestion();
        QVERIFY(!rig.state().showBrowserQuestion());
        QCOMPARE(rig.posting().send().heldSend(), std::nullopt);
        QVERIFY(!rig->prefs().browserChosen);
        // Put off: the next send asks again.
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("claude"), std::nullopt);
        QVERIFY(rig.state().showBrowserQuestion());

        rig.ports().send->browserChosenThenSend();
        QVERIFY(rig->prefs().browserChosen);
        QVERIFY(!rig.state().showBrowserQuestion());
        QVERIFY(rig.state().isSending());
        // The journal names who asked for the run. "claude" shows that the held send was replayed,
        // since an answer with nothing held sends as "you".
        QCOMPARE(rig->journal().state().by, QStringLiteral("claude"));
        QVERIFY(rig.waitForEvent(QStringLiteral("browser_chosen")));
        // The run must end before the next call. Only then is "a" posted, nothing approved is
        // left, and the answer is a refusal instead of "Already sending".
        QVERIFY(rig.waitForRunEnd());

        // Nothing held: the answer sends as "you", and a refusal is toasted as an error.
        rig.ports().send->browserChosenThenSend();
        QCOMPARE(rig->notices().toast(), std::optional(QStringLiteral("Nothing approved to send.")));
        QVERIFY(rig->notices().toastIsError());
    }

    void noBrainHoldsTheSendWithOneSetupItem()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.settings->remove(QStringLiteral("CVBrain"));
        const QString missing = QStringLiteral("Claude isn't on this computer yet, so nothing can be posted. Press Set "
                                               "Up Claude in Review: Corvane installs it, you sign in to Claude, and "
                                               "the approved replies go out by themselves.");
        rig->navigation().setScreen(Screen::sent);
        // An automatic send is held without moving the user off the screen they are on, so the
        // toast is how they learn of it. The same send by "you" further down goes to Review, where
        // the setup item is.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("auto"), std::nullopt), missing);
        QCOMPARE(openKinds(rig), QList{ NeedsYou::Kind::claudeSetup });
        QCOMPARE(rig.state().pendingClaudeSend(), std::optional(HeldSend{ std::nullopt, QStringLiteral("auto"), {} }));
        QCOMPARE(rig->navigation().screen(), Screen::sent);
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("Set up Claude to start posting. Your approved replies are waiting. Open "
                                         "Corvane and press Set Up Claude.")));
        QVERIFY(rig.waitForEvent(QStringLiteral("claude_missing")));

        // Again while the item is open: held again, nothing added, told or counted.
        rig->notices().setToast(std::nullopt);
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt), missing);
        QCOMPARE(openKinds(rig), QList{ NeedsYou::Kind::claudeSetup });
        QCOMPARE(rig->notices().toast(), std::nullopt);
        // There is one place for a send waiting on setup, and the later send replaces the earlier:
        // "auto" becomes "you".
        QCOMPARE(rig.state().pendingClaudeSend()->by, QStringLiteral("you"));
        QCOMPARE(rig->navigation().screen(), Screen::review);
        // Events arrive some time after the call that causes them. A missing event can't be waited
        // for, so a second one gets 100 ms to turn up before the count is taken.
        QTest::qWait(100);
        QCOMPARE(rig.eventNames().count(QStringLiteral("claude_missing")), 1);
    }

    void missingAccessHoldsTheSendWithOneAccessItem()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        // The brain is left in place, so the send gets past that check and is stopped by access
        // alone.
        rig.settings->setValue(QStringLiteral("CVPretendNoMacAccess"), true);
        const QString text = rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QCOMPARE(text,
            QStringLiteral("Your computer hasn't let Corvane click in your browser yet. Press Allow Access in Review, "
                           "and sending starts once it's allowed."));
        QCOMPARE(openKinds(rig), QList{ NeedsYou::Kind::macAccess });
        QCOMPARE(rig.state().pendingClaudeSend()->by, QStringLiteral("you"));
        QCOMPARE(rig->notices().toast(), std::nullopt);
        QVERIFY(rig.waitForEvent(QStringLiteral("mac_access_missing")));
        // Practice mode skips the brain and access checks.
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        // Access is still refused at this point, so with the brain gone too, a send that starts
        // must have skipped both checks.
        rig.settings->remove(QStringLiteral("CVBrain"));
        // Only the beginning is compared, because practice mode adds its own words to the end of
        // the sentence.
        QVERIFY(
            rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt).startsWith(u"Started"));
        QVERIFY(rig.waitForRunEnd());
    }

    void aMissingDriverIsANeedsYouItemAndNothingStarts()
    {
        PostingRig rig;
        rig.parts.applicationDir = rig.dir.filePath(QStringLiteral("nowhere"));
        // Emptying the search path keeps a driver installed on the test computer from being found
        // in place of the missing one. The old value is put back before the first QCOMPARE,
        // because a failed comparison returns from the test at once and would leave the later
        // tests without a usable path.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        const QString text = rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        qputenv("PATH", path);
        const QString why = QStringLiteral("The browser driver isn't available at ")
            + rig.dir.filePath(QStringLiteral("nowhere/Driver/cua-driver")) + u'.';
        QCOMPARE(text, QStringLiteral("Couldn't start the browser helper: ") + why);
        QCOMPARE(openKinds(rig), QList{ NeedsYou::Kind::driver });
        QCOMPARE(rig->needsYouStore().open().first().detail, why);
        QVERIFY(!rig.state().isSending());
        // The driver is needed before a run is recorded: a refusal leaves no active journal, which
        // a later launch could take for a run cut short, and the inhibitor isn't called.
        QVERIFY(!rig->journal().state().active);
        QVERIFY(rig.inhibitor->calls.isEmpty());
    }

    void theEngineGetsPracticeModeWithoutBrainsOrLearnedGaps()
    {
        PostingRig rig;
        rig.make();
        rig.ready();
        // Both brains are switched on, so their absence from the practice sender can only come
        // from practice mode.
        rig.settings->setValue(QStringLiteral("CVBrain"), QStringLiteral("both"));
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        const std::shared_ptr<Sender> practice = rig.posting().engine().makeSender(QStringLiteral("qa"));
        QVERIFY(!practice->deps.claudePost);
        QVERIFY(!practice->deps.localPost);
        QVERIFY(!practice->deps.timers);
        QCOMPARE(practice->deps.limits, Limits::test());
        QVERIFY(practice->deps.policy.testMode);
        QCOMPARE(practice->deps.policy.testBase, QUrl(QStringLiteral("http://127.0.0.1:8799")));
        QCOMPARE(practice->deps.startedBy, QStringLiteral("qa"));
        QVERIFY(practice->deps.browserOpen);

        rig->updatePrefs([](Prefs& prefs) {
            prefs.testMode = false;
            prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
        });
        // makeSender() reads the preferences when it is called, so a second sender follows the
        // changes just made. With Corvane's own profile chosen there is no browserOpen check,
        // unlike with the browser the practice sender had.
        const std::shared_ptr<Sender> live = rig.posting().engine().makeSender(QStringLiteral("you"));
        QVERIFY(live->deps.claudePost);
        // The brain switch names the backup brain: it is given even though it is not downloaded.
        QVERIFY(live->deps.localPost);
        QVERIFY(live->deps.timers);
        QVERIFY(!live->deps.browserOpen);
        QCOMPARE(live->deps.limits, rig->prefs().limits);
        QCOMPARE(&rig.ports().driver->ensureDriver(), rig.posting().engine().driver().get());
        // Being given a backup brain doesn't mean it can post: with Corvane's own profile chosen,
        // the call itself answers "unavailable" and gives the user the way out.
        QCOMPARE(await(live->deps.localPost(ClaudePost(Site::reddit, QString(), QString(), QString(), QString()))),
            ClaudePostResult::unavailable(
                QStringLiteral("The backup brain posts from your own browser. Pick it in Settings › Posting.")));

        // Any other value of the switch counts as a brain but gives none.
        rig.settings->setValue(QStringLiteral("CVBrain"), QStringLiteral("neither"));
        QVERIFY(rig.posting().engine().canPost());
        const std::shared_ptr<Sender> none = rig.posting().engine().makeSender(QStringLiteral("you"));
        QVERIFY(!none->deps.claudePost && !none->deps.localPost);
        // The preference for the local brain is not enough by itself: with the switch removed
        // nothing can post, and the sender gets no backup brain.
        rig.settings->remove(QStringLiteral("CVBrain"));
        rig->updatePrefs([](Prefs& prefs) { prefs.useLocalBrain = true; });
        QVERIFY(!rig.posting().engine().canPost());
        QVERIFY(!rig.posting().engine().makeSender(QStringLiteral("you"))->deps.localPost);

        // One driver client until it is reset.
        DriverClient* first = &rig.ports().driver->ensureDriver();
        QCOMPARE(&rig.ports().driver->ensureDriver(), first);
        rig.ports().driver->resetDriver();
        QVERIFY(!rig.posting().engine().driver());
        // A second reset, with no client left, must work as well, and the next request then makes
        // a new one.
        rig.ports().driver->resetDriver();
        QVERIFY(&rig.ports().driver->ensureDriver() != nullptr);
    }

    // An address is taken only if it names this computer, has a port and has no path. Anything
    // else gives the built-in one, so a mistyped setting can't send practice posts to a real site.
    // A lone slash at the end is no path and is dropped; an empty value counts as none.
    void thePracticePagesAreOnThisComputer_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("base");
        const QString builtIn = QStringLiteral("http://127.0.0.1:8799");
        QTest::newRow("unset") << "" << builtIn;
        QTest::newRow("loopback") << "http://127.0.0.1:9123"
                                  << "http://127.0.0.1:9123";
        QTest::newRow("localhost with a slash") << "http://localhost:9123/"
                                                << "http://localhost:9123";
        QTest::newRow("another computer") << "http://10.0.0.5:9123" << builtIn;
        QTest::newRow("a real site") << "https://www.reddit.com:443" << builtIn;
        QTest::newRow("no port") << "http://127.0.0.1" << builtIn;
        QTest::newRow("a path") << "http://127.0.0.1:9123/r/a" << builtIn;
    }
    void thePracticePagesAreOnThisComputer()
    {
        QFETCH(QString, named);
        QFETCH(QString, base);
        qputenv("CORVANE_PRACTICE_URL", named.toUtf8());
        const QUrl found = PostingParts::practiceBaseFromEnvironment();
        // Removed before the comparison, since a failure returns at once and would leave the
        // variable set for the rows and tests that follow.
        qunsetenv("CORVANE_PRACTICE_URL");
        QCOMPARE(found, QUrl(base));
    }

    void theBrowserOpenCheckLooksAtThisUsersPrograms()
    {
        PostingRig rig;
        // Cleared before make(), so the engine is built without a check handed in by the rig and
        // looks at the running programs itself.
        rig.parts.browserRunning = nullptr;
        rig.make();
        rig.ready();
        rig->updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Brave Browser")); });
        // The second pair of brackets runs the check, where the tests above only ask whether there
        // is one. It expects the named browser not to be running for this user.
        QVERIFY(!rig.posting().engine().makeSender(QStringLiteral("you"))->deps.browserOpen());
    }
};

// The guiless main gives the tests an event loop, which the waits need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestSend)
#include "tst_send.moc"
