// Automatic posting: the one timer, its checks when it fires, which leads it tries once, the
// switch, and the summary of a run's skips.
#include "Core/NeedsYouStore.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "PostingRig.h"
#include "Sender/Sender.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// A model with one approved Reddit lead, everything set up, automatic posting on.
struct AutoRig : PostingRig {
    // Automatic posting is switched on last and through updatePrefs(), not through setAutoPost(),
    // which would arm a timer of its own. Each test thus decides when to arm.
    AutoRig()
    {
        make();
        seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        ready();
        model().updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
    }
    // Moves time on and lets a run that started finish.
    void pass(std::chrono::milliseconds time)
    {
        sleeper->advance(time);
        // A failed QVERIFY leaves only pass(), so the calling test goes on to its own checks.
        QVERIFY(waitForRunEnd());
    }
};

} // namespace

// The TestHome is made before the first test and lives as long as the test object, so every rig is
// built and torn down within it.
class TestAutoPost : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The first arming is due at 3 s. The second, made at 1 s for 8 s, is due at 9 s. Moving on by
    // 7 s reaches 8 s, well past the first due time, and nothing has been sent; one more second
    // fires the run.
    void theLatestArmingAloneFires()
    {
        AutoRig rig;
        rig.ports().autoPosting->scheduleAutoPost(3);
        rig.pass(1s);
        rig.ports().autoPosting->scheduleAutoPost(8);
        rig.pass(7s);
        QVERIFY(rig.claudePosts.isEmpty());
        rig.pass(1s);
        QCOMPARE(rig.claudePosts.size(), 1);
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(1, 1)));
        // A lead counts as tried even when it was posted, not only after a failure.
        QCOMPARE(rig.state().autoTried(), QSet<QString>{ QStringLiteral("a") });
    }

    void nothingFiresWhenAConditionFails_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("switched off while waiting") << "off";
        QTest::newRow("paused") << "paused";
        QTest::newRow("a run is going") << "sending";
        QTest::newRow("browser not chosen") << "browser";
        QTest::newRow("Claude not set up") << "claudeSetup";
        QTest::newRow("no access") << "macAccess";
        QTest::newRow("already tried") << "tried";
    }
    // The timer is armed while all is well and the condition is broken afterwards, so it is the
    // check at firing time that must hold the run back. Each row spoils one thing only. The two
    // set-up rows share the last branch, where an open item in the needs-you store is enough to
    // stop the run.
    void nothingFiresWhenAConditionFails()
    {
        QFETCH(QString, condition);
        AutoRig rig;
        rig.ports().autoPosting->scheduleAutoPost(3);
        if (condition == u"off")
            rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = false; });
        else if (condition == u"paused")
            rig.state().setPaused(true);
        else if (condition == u"sending")
            rig.state().setIsSending(true);
        else if (condition == u"browser")
            rig->updatePrefs([](Prefs& prefs) { prefs.browserChosen = false; });
        else if (condition == u"tried")
            rig.state().setAutoTried({ QStringLiteral("a") });
        else
            rig->needsYouStore().add(
                NeedsYou(condition == u"macAccess" ? NeedsYou::Kind::macAccess : NeedsYou::Kind::claudeSetup,
                    std::nullopt, std::nullopt, std::nullopt, QStringLiteral("detail"), rig.clock->now()));
        // pass() won't do here: in the "sending" row isSending stays true, and waiting for the
        // run's end would use up its 20 s and fail.
        rig.sleeper->advance(3s);
        // Gives a run that started by mistake time to reach the brain, or the empty list below
        // would prove nothing.
        QTest::qWait(50);
        QVERIFY(rig.claudePosts.isEmpty());
        QCOMPARE(rig.state().lastRunEnd(), std::nullopt);
        // Nothing arms it again by itself.
        QVERIFY(!rig.sleeper->waitingFor(3s));
    }

    // Here the switch is already off when arming is asked for, so no wait may begin at all, unlike
    // the row above that switches off during the wait.
    void switchedOffArmsNothing()
    {
        AutoRig rig;
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = false; });
        rig.ports().autoPosting->scheduleAutoPost(3);
        QVERIFY(!rig.sleeper->waitingFor(3s));
    }

    void aLeadIsTriedOnceUntilSomethingNewHappens()
    {
        AutoRig rig;
        rig.claudeAnswer = [](const ClaudePost&) { return ClaudePostResult::couldNot(QStringLiteral("A captcha")); };
        rig.ports().autoPosting->scheduleAutoPost(3);
        rig.pass(3s);
        QCOMPARE(rig.claudePosts.size(), 1);
        QCOMPARE(rig.posting().send().sender()->deps.startedBy, QStringLiteral("auto"));

        // The lead is still approved and the timer is armed again, but the lead is in the tried
        // set, so the count stays at 1.
        rig.ports().autoPosting->scheduleAutoPost(3);
        rig.pass(3s);
        QCOMPARE(rig.claudePosts.size(), 1);

        // Resuming forgets what was tried and arms again in 2 s.
        rig.claudeAnswer = [](const ClaudePost&) { return ClaudePostResult::posted(); };
        // The test never paused anything: the call itself clears the tried set and arms the timer,
        // whatever the state was before.
        rig.ports().send->setPaused(false);
        rig.pass(2s);
        QCOMPARE(rig.claudePosts.size(), 2);
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(1, 1)));
    }

    // Starts from the switch off with its note showing, so that turning it on has both to change.
    void theSwitchIsSavedAndArmsASecondLater()
    {
        AutoRig rig;
        rig->updatePrefs([](Prefs& prefs) {
            prefs.autoPost = false;
            prefs.autoPostOffNote = true;
        });
        rig.ports().autoPosting->setAutoPost(true);
        QVERIFY(rig->prefs().autoPost);
        QVERIFY(rig->prefs().autoPostChosen);
        QVERIFY(!rig->prefs().autoPostOffNote);
        QVERIFY(rig.sleeper->waitingFor(1s));
        rig.pass(1s);
        QCOMPARE(rig.claudePosts.size(), 1);

        rig.ports().autoPosting->setAutoPost(false);
        QVERIFY(!rig->prefs().autoPost);
        // Still true after switching off: it records that the switch has been used, not its
        // position.
        QVERIFY(rig->prefs().autoPostChosen);
    }

    // The number counts the skipped leads, the reason shown is the first in sorted order, and the
    // rest are counted as distinct reasons. With b, a, c, a that makes 4 leads, "a" shown and 2
    // others. "Locked" occurs twice in the row before and still yields to "Already posted", so
    // frequency plays no part.
    void runSkipSummary_data()
    {
        QTest::addColumn<SkipReasons>("skips");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::newRow("none") << SkipReasons{} << std::optional<QString>();
        QTest::newRow("one") << SkipReasons{ { "a", "Already posted" } }
                             << std::optional(QStringLiteral("1 not posted: Already posted"));
        QTest::newRow("two reasons") << SkipReasons{ { "a", "Locked" }, { "b", "Already posted" },
            { "c", "Locked" } } << std::optional(QStringLiteral("3 not posted: Already posted (and 1 other reason)"));
        QTest::newRow("three reasons") << SkipReasons{ { "a", "b" }, { "b", "a" }, { "c", "c" }, { "d", "a" } }
                                       << std::optional(QStringLiteral("4 not posted: a (and 2 other reasons)"));
        // "B" (U+0042) sorts before "a" (U+0061), so the order heeds case and no locale.
        QTest::newRow("by code point") << SkipReasons{ { "a", "a" }, { "b", "B" } }
                                       << std::optional(QStringLiteral("2 not posted: B (and 1 other reason)"));
    }
    // The skips are written straight into the state, so no lead, sign-in or run is needed and the
    // plain rig will do.
    void runSkipSummary()
    {
        QFETCH(SkipReasons, skips);
        QFETCH(std::optional<QString>, summary);
        PostingRig rig;
        rig.make();
        rig.state().setLastRunSkips(skips);
        QCOMPARE(rig.ports().status->runSkipSummary(), summary);
    }
};

// Runs the tests on a QCoreApplication, without a display. The .moc include below is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAutoPost)
#include "tst_autopost.moc"
