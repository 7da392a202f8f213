// A run from its start to its end: the engine's events as run states, the panel and analytics,
// the keep-awake guard and the journal around it, the closing toast, refresh and auto-post; pause
// and stop from outside.
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "PostingRig.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// One approved lead sent with the own profile as the posting browser.
void sendOnTheOwnProfile(PostingRig& rig)
{
    // The shared start for the two tests of the own profile. The browser choice is set before the
    // send, because the run it starts should already post from that profile. The send's answer is
    // dropped here: callers wait for the run's end and judge it by what is left behind.
    rig.make();
    rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
    rig.ready();
    rig->updatePrefs([](Prefs& prefs) { prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane")); });
    rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
}

} // namespace

// Each test builds its own PostingRig and scripts Claude through claudeAnswer, which is called
// while a lead is in flight. That makes it the place to look at mid-run state, or to stop and
// pause from inside a run. The results are read after waitForRunEnd.
class TestRuns : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the home exists before any rig is made,
    // and it stays until the test object goes.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The state during the run is copied from inside Claude's answer and compared after the end,
    // since by then the journal is inactive again and the keep-awake hold is released.
    void aRunFromStartToEnd()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        // With auto-post on, the end of the run has something to arm, which the 3 s wait at the
        // bottom checks.
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        // Both copies are declared outside the answer because it fills them by reference while the
        // run is going.
        RunState during;
        QStringList inhibitorDuring;
        rig.claudeAnswer = [&](const ClaudePost& post) {
            during = rig->journal().state();
            inhibitorDuring = rig.inhibitor->calls;
            // A progress report is a step of the lead.
            post.onProgress(QStringLiteral("Pasting the reply"));
            return ClaudePostResult::posted(QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/c1/"));
        };
        // Starting on another screen gives the later check for the review screen its meaning:
        // without this, a send that never navigated might pass.
        rig->navigation().setScreen(Screen::sent);
        // The send answers at once with the number of replies it started on and the browser's
        // name. The posting itself goes on afterwards, so nothing about its result can be checked
        // before the wait.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Started sending 1 approved reply from Chromium."));
        QVERIFY(rig.waitForRunEnd());

        QVERIFY(during.active);
        QCOMPARE(during.by, QStringLiteral("you"));
        QCOMPARE(during.leadIDs, QStringList{ QStringLiteral("a") });
        QCOMPARE(during.inFlight->leadID, QStringLiteral("a"));
        // Comparing the whole list shows that at posting time there had been one hold and no
        // release yet.
        QCOMPARE(inhibitorDuring, QStringList{ QStringLiteral("hold Corvane is posting your approved replies") });
        QCOMPARE(rig.inhibitor->calls.last(), QStringLiteral("release"));
        QVERIFY(!rig->journal().state().active);
        QCOMPARE(rig->navigation().screen(), Screen::review);

        QCOMPARE(rig.state().runStates().value(QStringLiteral("a")).phase.kind, SendPhase::Kind::posted);
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(1, 1)));
        // Each show is recorded as site, title, step and browser, joined by bars. The exact list
        // pins the order for one lead: the opening step, the progress report from the answer
        // above, the outcome, then the panel hidden.
        QCOMPARE(rig.panel->calls,
            (QStringList{
                QStringLiteral("show Reddit|Looking for a tool like this|Claude is posting it in Chromium|Chromium"),
                QStringLiteral("show Reddit|Looking for a tool like this|Pasting the reply|Chromium"),
                QStringLiteral("show Reddit|Looking for a tool like this|posted|Chromium"), QStringLiteral("hide") }));
        QCOMPARE(rig->notices().toast(),
            std::optional(
                QStringLiteral("Posted 1 of 1. See them in Sent, each with a screenshot of the posted reply.")));
        QVERIFY(!rig->notices().toastIsError());
        QCOMPARE(rig->log().records().size(), 1);
        // Analytics events may arrive after the run has ended, so both are waited for before the
        // list is read. This also guarantees that the search below finds a send_started to
        // dereference.
        QVERIFY(rig.waitForEvent(QStringLiteral("send_started")));
        QVERIFY(rig.waitForEvent(QStringLiteral("reply_posted")));
        const auto events = rig.events();
        const auto startedEvent = *std::find_if(
            events.begin(), events.end(), [](const auto& event) { return event.first == u"send_started"; });
        QCOMPARE(startedEvent.second[u"count"], JSON(qint64(1)));
        QCOMPARE(startedEvent.second[u"by"], JSON(QStringLiteral("you")));
        // Refreshed at the end, and auto-posting armed 3 s later.
        QVERIFY(!rig.requests("GET", QStringLiteral("api/products/p1/leads")).isEmpty());
        QVERIFY(rig.sleeper->waitingFor(3s));
        // The run used the everyday browser: the driver stays up for the next run.
        QVERIFY(rig.posting().engine().driver());
    }

    // Three approved leads end in three ways: a is posted, b is held for later and h is skipped
    // with a reason. Skips count in the run's total and holds do not.
    void theRunsSkipsAndHoldsAreSummed()
    {
        PostingRig rig;
        rig.make();
        // Two Reddit leads in one community: the second waits its turn. The HN lead is gone from
        // the server by the time the engine reloads it.
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("reddit") },
            { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        // All three are marked as tried beforehand, so that the check after the run can show which
        // marks it takes away.
        rig.state().setAutoTried({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("h") });
        // Removed after the leads were seeded and the rig made ready, so the run still starts with
        // h and finds it missing at the reload.
        rig.account->leads[QStringLiteral("p1")].removeIf(
            [](const QJsonObject& lead) { return lead.value(QStringLiteral("id")).toString() == u"h"; });
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        // The held lead b must not appear here: waiting for its turn is not a skip.
        QCOMPARE(rig.state().lastRunSkips(),
            (SkipReasons{ { QStringLiteral("h"),
                QStringLiteral("Couldn't reload it from the server: This lead no longer exists.") } }));
        // The mark of b is gone, so auto-posting may pick it up again later, while the posted and
        // the skipped lead keep theirs.
        QCOMPARE(rig.state().autoTried(), (QSet<QString>{ QStringLiteral("a"), QStringLiteral("h") }));
        // One posted of two: a and h count, b does not. Counting the hold as well would give 1 of
        // 3.
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(1, 2)));
        QCOMPARE(rig->notices().toast(),
            std::optional(
                QStringLiteral("Posted 1 of 2. 1 not posted: Couldn't reload it from the server: This lead no longer "
                               "exists.")));
        // The same reason as in the toast, but without the posted count in front.
        QCOMPARE(rig.ports().status->runSkipSummary(),
            std::optional(QStringLiteral("1 not posted: Couldn't reload it from "
                                         "the server: This lead no longer exists.")));
    }

    // The first lead meets a captcha, which ends the whole run instead of moving on to the second.
    void aBlockingItemStopsTheRunAndIsReported()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        // Both tried already, so the closing refresh arms nothing either.
        rig.state().setAutoTried({ QStringLiteral("a"), QStringLiteral("h") });
        rig.claudeAnswer = [](const ClaudePost&) { return ClaudePostResult::couldNot(QStringLiteral("A captcha")); };
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        // One request for two approved leads: h was never handed to Claude.
        QCOMPARE(rig.claudePosts.size(), 1);
        QCOMPARE(rig.state().lastRunEnd()->kind, RunEnd::Kind::stopped);
        QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("Sending stopped. ")));
        QVERIFY(rig.waitForEvent(QStringLiteral("send_needs_you")));
        QVERIFY(!rig.sleeper->waitingFor(3s));
        QCOMPARE(rig.panel->calls.last(), QStringLiteral("hide"));
    }

    // A failure text that fits no known case still ends the run, and is also sent to the server as
    // an error of type Sender.unknown.
    void anUnknownFailureIsAlsoAnErrorReport()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.claudeAnswer
            = [](const ClaudePost&) { return ClaudePostResult::couldNot(QStringLiteral("Something odd happened")); };
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        // The report can reach the server after the run's end, so the count is polled. Reaching
        // exactly one also makes the first() below valid.
        QTRY_COMPARE(rig.requests("POST", QStringLiteral("api/err")).size(), 1);
        const JSON report = JSON::parse(rig.requests("POST", QStringLiteral("api/err")).first().body);
        QCOMPARE(report[u"type"], JSON(QStringLiteral("Sender.unknown")));
        QCOMPARE(report[u"url"], JSON(QStringLiteral("corvane-mac://sender")));
    }

    void aMissingClaudeHoldsTheSendForItsSetUp()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        rig.claudeAnswer = [](const ClaudePost&) { return ClaudePostResult::claudeMissing(); };
        // A count, a sender and a product are all given, unlike in the other tests, so that losing
        // any of them in the held send would show.
        rig.ports().send->sendApproved(1, QStringLiteral("claude"), QStringLiteral("p1"));
        QVERIFY(rig.waitForRunEnd());
        // The held send carries the same three values that were passed in, so it can be repeated
        // as it was asked for.
        QCOMPARE(rig.state().pendingClaudeSend(),
            std::optional(HeldSend{ 1, QStringLiteral("claude"), QStringLiteral("p1") }));
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("Set up Claude to start posting. Your approved replies are waiting. Open "
                                         "Corvane and press Set Up Claude.")));
    }

    // The stop comes while the first lead is in flight. That lead still finishes as posted, but
    // the second is not started, and the app is left ready for another send rather than paused.
    void stoppingEndsTheRunWithoutReArming()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        rig.state().setAutoTried({ QStringLiteral("a"), QStringLiteral("h") });
        // Before any run, a stop reaches nothing.
        rig.ports().send->stopSending();
        rig.claudeAnswer = [&](const ClaudePost&) {
            rig.ports().send->stopSending();
            return ClaudePostResult::posted();
        };
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 1);
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::stopped(QStringLiteral("Stopped by you"))));
        // The toast puts its own opening before the reason kept in the run's end.
        QCOMPARE(rig->notices().toast(), std::optional(QStringLiteral("Sending stopped. Stopped by you")));
        QVERIFY(!rig.state().paused());
        QVERIFY(!rig.sleeper->waitingFor(3s));
        // Not paused: the next send is accepted.
        QVERIFY(
            rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt).startsWith(u"Started"));
        // The second run uses the rig and the answer above, so it has to end before they go out of
        // scope.
        QVERIFY(rig.waitForRunEnd());
    }

    // A pause ends the run as a stop does, but it outlasts the run: sends are refused until the
    // resume, which also clears the tried marks and arms auto-posting.
    void pausingEndsTheRunAndResumingReArms()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        // The notices hold one toast at a time, so the pause's toast is replaced by the closing
        // one. Collecting them as they change keeps both, in order. The signal can also come with
        // no toast set, hence the check.
        QStringList toasts;
        connect(&rig->notices(), &NoticeState::toastChanged, &rig.model(), [&] {
            if (rig->notices().toast())
                toasts.append(*rig->notices().toast());
        });
        rig.claudeAnswer = [&](const ClaudePost&) {
            rig.ports().send->setPaused(true);
            return ClaudePostResult::posted();
        };
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::stopped(QStringLiteral("Paused everything"))));
        QCOMPARE(toasts,
            (QStringList{
                QStringLiteral("Everything is paused."), QStringLiteral("Sending stopped. Paused everything") }));
        QVERIFY(rig.state().paused());
        QVERIFY(!rig.sleeper->waitingFor(3s));
        // Refused with a text and without starting a run, so there is no end to wait for here.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Sending is paused. Resume first."));

        // A mark is put in place so that the empty set after resuming proves the resume cleared
        // it.
        rig.state().setAutoTried({ QStringLiteral("h") });
        rig.ports().send->setPaused(false);
        QCOMPARE(rig->notices().toast(), std::optional(QStringLiteral("Resumed.")));
        QVERIFY(rig.state().autoTried().isEmpty());
        // Resuming arms auto-posting after 2 s, not the 3 s used after a finished run, so the two
        // waits can be told apart.
        QVERIFY(rig.sleeper->waitingFor(2s));
        // The pause is kept in the posting state and in the engine's sender, and resuming has to
        // lift both.
        QVERIFY(!rig.posting().send().sender()->isPaused());
    }

    // The counterpart of the first test, where the driver stays up: after a run on the own profile
    // it is gone, even though that run posted nothing.
    void theOwnProfileDropsTheDriverAfterTheRun()
    {
        PostingRig rig;
        // The own window cannot be opened by the fake driver: the brain says so and nothing posts.
        sendOnTheOwnProfile(rig);
        QVERIFY(rig.waitForRunEnd());
        QVERIFY(rig.claudePosts.isEmpty());
        QVERIFY(!rig.posting().engine().driver());
        // Checked first because the next line reads the first open item.
        QVERIFY(!rig->needsYouStore().open().isEmpty());
        QCOMPARE(rig->needsYouStore().open().first().detail,
            QStringLiteral("Corvane couldn't open its own browser window, so nothing was posted. Try Send again. If it "
                           "keeps happening, press Open Posting Settings and choose your everyday browser under Post "
                           "from."));
    }

    // A browser on a profile of the same name in another folder (another copy's driver, a test
    // of its own) is not the own profile: the run neither waits for it to close nor takes its
    // windows.
    void aSameNamedProfileElsewhereIsNotTheOwnOne()
    {
        QProcess elsewhere;
        // The exec -a option starts sleep under a made-up name, so a process listing shows what
        // looks like a browser on a profile folder called Corvane, under another parent folder.
        // The 60 s limit how long it can linger.
        elsewhere.start(QStringLiteral("bash"),
            { "-c", QStringLiteral("exec -a 'browser --user-data-dir=/elsewhere/BrowserProfiles/Corvane' sleep 60") });
        QVERIFY(elsewhere.waitForStarted());
        // The exec replaces bash in the same process, so the id of the started bash is also that
        // of the lookalike.
        const QString pid = QString::number(elsewhere.processId());
        PostingRig rig;
        sendOnTheOwnProfile(rig);
        QVERIFY(rig.waitForRunEnd());
        // Ended before the checks below, so a failing one does not leave it running.
        elsewhere.kill();
        elsewhere.waitForFinished();
        // Matches a pid field with or without spaces round the colon. The closing word boundary
        // keeps a longer number out: for process 123, "pid": 123 matches and "pid": 1234 does not.
        const QRegularExpression asksOfIt(QStringLiteral("\"pid\"\\s*:\\s*%1\\b").arg(pid));
        // Goes through what the driver was sent. A line naming the lookalike's process fails the
        // test and is printed as the message.
        for (const QByteArray& line : rig.driver->lines())
            QVERIFY2(!asksOfIt.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        QVERIFY(rig.claudePosts.isEmpty());
        // The run ends as on the own profile alone, with the window that couldn't be opened as the
        // single item; the lookalike adds none.
        QCOMPARE(rig->needsYouStore().open().size(), 1);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRuns)
#include "tst_runs.moc"
