#include "Core/Clock.h"
#include "Core/Pacer.h"
#include "RepliesOnDisk.h"
#include "Sender/SenderText.h"
#include "SenderRig.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace corvane;
using namespace corvane::test;

namespace {

// These two links also seed the post history and the needs-you items, so what a test puts there
// belongs to the same thread as the leads made by onSite.
const QString xThread = QStringLiteral("https://x.com/someone/status/1");
const QString hnThread = QStringLiteral("https://news.ycombinator.com/item?id=1");

// The lead comes back already approved, so it can go into a run as it is. A site other than X or
// Hacker News gets the Reddit thread. The draft text is the same for every lead made here; a test
// that needs another text or link calls rig.lead itself.
Lead onSite(SenderRig& rig, const QString& id, Site site)
{
    const QString url = site == Site::x ? xThread : site == Site::hn ? hnThread : redditThread;
    return rig.lead(id, site, QStringLiteral("Try a plain notes app."), url);
}

// A brain that answers from a list, one answer per call; the last one repeats.
BrainPost scriptedBrain(QList<ClaudePostResult> answers, int* calls)
{
    // The list is copied into the lambda, but the counter is only pointed to, so the caller's int
    // must outlive the Sender. The list must not be empty, because last() is evaluated on every
    // call, also when the index is in range. With two answers, calls 0, 1 and 2 give the first,
    // the second and the second again.
    return [answers, calls](ClaudePost) -> QCoro::Task<ClaudePostResult> {
        // The counter goes on past the end of the list, so a test can use it to check how often
        // the brain was asked, even with a single answer.
        const int n = (*calls)++;
        co_return answers.value(n, answers.last());
    };
}

} // namespace

// The run loop: pacing, pauses, stops, the network, retries and what stops a run.
class TestSenderRun : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Made once before the first test and kept in a member, so it stays alive through all the
    // tests.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // An empty list is a normal end, not a stop: zero posted of zero leads, with no event told.
    void emptyRun()
    {
        SenderRig rig;
        Sender sender(rig.deps(), rig.factory());
        QCOMPARE(await(sender.run({}, SenderRig::sameLead(), rig.recorder())), RunEnd::finished(0, 0));
        QVERIFY(rig.events.isEmpty());
        QVERIFY(!sender.isRunning());
    }

    // The second run is started from inside the first one's fetcher, a moment when the first is
    // surely under way. It must be refused at once rather than queued: the first run waits for
    // this fetcher, and the fetcher waits for the second run, so queueing would leave both waiting
    // for ever.
    void alreadySending()
    {
        SenderRig rig;
        Sender sender(rig.deps(), rig.factory());
        // Stays empty if the fetcher is never reached, so the comparison below fails then too.
        std::optional<RunEnd> second;
        QList<SendEvent> secondEvents;
        const Sender::EventHandler secondHandler = [&](const SendEvent& e) { secondEvents.append(e); };
        const auto fetch = [&](Lead lead) -> QCoro::Task<Lead> {
            QList<SendItem> items{ { lead } };
            second = co_await sender.run(items, SenderRig::sameLead(), secondHandler);
            co_return lead;
        };
        QCOMPARE(
            await(sender.run({ { rig.lead(QStringLiteral("L1")) } }, fetch, rig.recorder())), RunEnd::finished(1, 1));
        QCOMPARE(second, std::optional(RunEnd::stopped(QStringLiteral("Already sending"))));
        // The refused run tells its caller by the returned end alone; its handler hears nothing.
        QVERIFY(secondEvents.isEmpty());
    }

    // A function the application lends that throws past its contract, or a factory that hands
    // back no session, ends the run with a clear failure; the engine takes the next run.
    void brokenHelperEndsTheRun_data()
    {
        // The helper column picks which function misbehaves, and reason is the whole text the run
        // must end with. The brain's text differs in kind from the other two: the reply was
        // already handed over when it threw, so it may be on the thread.
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("approvalKept");
        QTest::newRow("brain throws")
            << "brain"
            << "Sending stopped: Claude crashed. The reply going out may or may not have posted; check the thread, "
               "then press It Posted or Post Again on its card."
            << true;
        QTest::newRow("lead fetcher throws what no error describes")
            << "fetcher"
            << "Sending stopped: something went wrong that Corvane can't describe." << true;
        QTest::newRow("factory hands back no session")
            << "factory" << SenderText::stoppedFor(NeedsYou::Kind::driver) << true;
    }
    void brokenHelperEndsTheRun()
    {
        QFETCH(QString, helper);
        QFETCH(QString, reason);
        QFETCH(bool, approvalKept);
        SenderRig rig;
        // The helpers read this flag by reference at each call. One Sender can so meet the failure
        // in its first run and working helpers in its second, without being built again.
        bool broken = true;
        SenderDeps deps = rig.deps();
        if (helper == QLatin1String("brain")) {
            deps.claudePost = [&](ClaudePost) -> QCoro::Task<ClaudePostResult> {
                if (broken)
                    throw BrowserError::refused(QStringLiteral("Claude crashed"));
                co_return ClaudePostResult::posted(std::nullopt);
            };
        }
        // The replacement factory refers to this one, and the Sender is built after both, so it is
        // destroyed before anything its helpers refer to.
        const Sender::BrowserFactory working = rig.factory();
        // In its row this answers with a null session instead of throwing. The run must turn that
        // into a needs-you item of the driver kind, with a detail that says no session came back.
        const Sender::BrowserFactory factory = [&]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            if (broken && helper == QLatin1String("factory"))
                co_return std::unique_ptr<BrowserSession>();
            co_return co_await working();
        };
        const Sender::LeadFetcher fetch = [&](Lead lead) -> QCoro::Task<Lead> {
            // An int is no std::exception and has no message to quote, so the run can only give
            // its general reason. A BrowserError from the fetcher is treated otherwise:
            // reloadAndApprovalSkips shows that it skips one lead and the run goes on.
            if (broken && helper == QLatin1String("fetcher"))
                throw 42;
            co_return lead;
        };
        Sender sender(deps, factory);
        const Lead first = rig.lead(QStringLiteral("L1"));
        QCOMPARE(await(sender.run({ { first } }, fetch, rig.recorder())), RunEnd::stopped(reason));
        QVERIFY(!sender.isRunning());
        QCOMPARE(rig.approvals->isApproved(first), approvalKept);
        // A reply the brain may have put up is held until the user says whether it went up: a
        // withdrawn approval would come back from the web service.
        const QList<NeedsYou> open = rig.needsYou->open();
        // Only the brain row may leave such an item. In the other two rows the failure came before
        // a brain had the reply, so there is nothing for the user to look up on the thread.
        const bool held = !open.isEmpty() && open[0].kind == NeedsYou::Kind::interrupted;
        QCOMPARE(held, helper == QLatin1String("brain"));
        if (held) {
            QCOMPARE(open[0].leadID, std::optional(first.id));
            QCOMPARE(open[0].detail,
                QStringLiteral("Sending stopped: Claude crashed. It isn't sent again until you press It Posted or "
                               "Post Again."));
        }
        if (helper == QLatin1String("factory")) {
            QCOMPARE(rig.events.last().phase.kind, SendPhase::Kind::needsYou);
            QCOMPARE(rig.events.last().phase.item->detail,
                QStringLiteral("Couldn't open Fake Label: no browser session came back."));
        }

        // The next run uses a new lead, since L1 may be held by the question the brain row left
        // open. A clean finish shows that the failure left no running state behind.
        broken = false;
        QCOMPARE(
            await(sender.run({ { rig.lead(QStringLiteral("L2")) } }, fetch, rig.recorder())), RunEnd::finished(1, 1));
    }

    // Two replies to one community: the second waits its turn for a later run. The message names
    // the community as the held reply's link writes it, and the time without seconds, also in a
    // locale whose short time keeps them.
    void communityHold()
    {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        // The default locale belongs to the whole process, and a failing QCOMPARE returns from the
        // test early. The guard puts the locale back on that path too, so later tests format times
        // as before.
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        SenderRig rig;
        Sender sender(rig.deps(), rig.factory());
        Lead second = rig.lead(QStringLiteral("L2"));
        second.url = QStringLiteral("https://www.reddit.com/r/Tools/comments/def/other/");
        // The link was changed after rig.lead made the lead, so it is approved again as it now
        // stands. Otherwise the approval check could be what keeps it back, and not the community.
        rig.approvals->approve(second, QStringLiteral("test"), rig.clock->now());
        const RunEnd end = await(
            sender.run({ { rig.lead(QStringLiteral("L1")) }, { second } }, SenderRig::sameLead(), rig.recorder()));
        // Two leads went in but only one is counted: a reply held for its community leaves the
        // total. Other skips stay in it, as in dailyCap with 0 of 1. The 15:00 in the text below
        // is the 3 hours added to a first post at about 12:00 on the rig's clock.
        QCOMPARE(end, RunEnd::finished(1, 1));
        const SendEvent last = rig.events.last();
        QCOMPARE(last.leadID, QStringLiteral("L2"));
        QCOMPARE(last.phase,
            SendPhase::skipped(
                QStringLiteral("Waiting its turn: one reply per r/Tools every 3 hours, so this one goes after 15:00."),
                SendPhase::Skip::held));
        QVERIFY(last.phase.text.startsWith(Community::heldPrefix));
        // The application tells a held lead from a skipped one by the type alone.
        QCOMPARE(last.phase.skip, SendPhase::Skip::held);
        // Checks both directions: no event of L1 is marked held, and L2 has no event that isn't,
        // so it was never started before being put off.
        for (const SendEvent& e : rig.events)
            QCOMPARE(e.phase.skip == SendPhase::Skip::held, e.leadID == QLatin1String("L2"));
    }

    // `asked`: how many of the day's posts are replies that may have gone up, which the user has
    // not yet said.
    void dailyCap_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << 0 << "Hacker News is at today's limit of 1 post. Queued for tomorrow.";
        QTest::newRow("two") << 2 << 0 << "Hacker News is at today's limit of 2 posts. Queued for tomorrow.";
        QTest::newRow("none") << 0 << 0 << "Hacker News is at today's limit of 0 posts. Queued for tomorrow.";
        QTest::newRow("one may be up") << 2 << 1 << "Hacker News is at today's limit of 2 posts. Queued for tomorrow.";
    }
    void dailyCap()
    {
        QFETCH(int, cap);
        QFETCH(int, asked);
        QFETCH(QString, text);
        SenderRig rig;
        // The day's count is filled from two sources that must add up to the cap. With cap 2 and
        // asked 1, i = 0 becomes an open question and i = 1 a post made 61 seconds ago. If open
        // questions weren't counted, that row would find one post of two and let the lead go.
        for (int i = 0; i < asked; ++i)
            rig.needsYou->add(NeedsYou(NeedsYou::Kind::interrupted, QStringLiteral("Q%1").arg(i), Site::hn, hnThread,
                QStringLiteral("may be up"), rig.clock->now().addSecs(-60)));
        for (int i = asked; i < cap; ++i)
            rig.posted(Site::hn, rig.clock->now().addSecs(-60 - i), hnThread);
        SenderDeps deps = rig.deps();
        // The second number is the spacing in seconds. Zero takes spacing out of play, so the cap
        // alone can keep the lead back.
        deps.limits.sites.insert(Site::hn, SiteLimit{ cap, 0, std::nullopt });
        Sender sender(deps, rig.factory());
        QCOMPARE(await(sender.run(
                     { { onSite(rig, QStringLiteral("H1"), Site::hn) } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::finished(0, 1));
        // The cap is judged before any work starts: one event, no step before it, and no browser
        // made.
        QCOMPARE(rig.events.size(), 1);
        QCOMPARE(rig.events[0].phase, SendPhase::skipped(text));
        QCOMPARE(rig.browsersMade, 0);
    }

    // All three must wait: the run waits for the one that waits least, in pauses of at most 1 s.
    void spacingWaits()
    {
        SenderRig rig;
        const QDateTime start = rig.clock->now();
        // This post is in another community than lead R, so R only has to wait for the site's
        // spacing. In the same community it would be held for hours and drop out of the
        // comparison.
        rig.posted(Site::reddit, start.addSecs(-20), QStringLiteral("https://www.reddit.com/r/other/comments/1/"));
        rig.posted(Site::x, start.addSecs(-40), xThread);
        rig.posted(Site::hn, start.addSecs(-40), hnThread);
        SenderDeps deps = rig.deps();
        // With a spacing of 60 seconds, Reddit posted 20 seconds ago and has 40 left, while X and
        // Hacker News posted 40 seconds ago and have 20 left. The tie goes to X, which comes first
        // in the list, so the first event is a wait until start plus 20.
        for (Site site : { Site::reddit, Site::x, Site::hn })
            deps.limits.sites.insert(site, SiteLimit{ 10, 60, std::nullopt });
        Sender sender(deps, rig.factory());
        await(sender.run({ { rig.lead(QStringLiteral("R")) }, { onSite(rig, QStringLiteral("X"), Site::x) },
                             { onSite(rig, QStringLiteral("H"), Site::hn) } },
            SenderRig::sameLead(), rig.recorder()));
        QCOMPARE(rig.events.first().leadID, QStringLiteral("X"));
        QCOMPARE(rig.events.first().phase, SendPhase::waiting(start.addSecs(20)));
        // The first 1.2 second pause marks the point where the wait is over and posting has begun.
        // Everything before it must be the 20 seconds of waiting, cut into 20 pauses of 1 second,
        // so that a stop or a pause is noticed soon.
        const qsizetype firstSettle = rig.sleeper->seconds().indexOf(1.2);
        QCOMPARE(rig.sleeper->seconds().mid(0, firstSettle), QList<double>(20, 1.0));
    }

    void pauseHoldsTheRun()
    {
        SenderRig rig;
        Sender sender(rig.deps(), rig.factory());
        // The pause is set before the run starts, and the start must not clear it.
        sender.pause(true);
        // A paused run looks again every half second. This hook lifts the pause when three waits
        // are recorded; nothing else here would, and the run would never end.
        rig.sleeper->onSleep = [&](std::chrono::milliseconds) {
            if (rig.sleeper->waits.size() == 3)
                sender.pause(false);
        };
        QCOMPARE(await(sender.run({ { rig.lead(QStringLiteral("L1")) } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::finished(1, 1));
        QCOMPARE(rig.sleeper->seconds().mid(0, 3), QList<double>({ 0.5, 0.5, 0.5 }));
        QVERIFY(!sender.isPaused());
    }

    // A stop ends a long spacing wait within a second and closes the session: real timers.
    void stopEndsLongWait()
    {
        SenderRig rig;
        SenderDeps deps = rig.deps();
        // The wait has to be a real one, since the test measures how fast a stop gets through. The
        // settle time is cut to a millisecond so that posting the first reply takes next to no
        // real time.
        deps.sleeper = std::make_shared<TimerSleeper>();
        deps.clock = std::make_shared<SystemClock>();
        deps.settle = 0.001;
        deps.limits.sites.insert(Site::reddit, SiteLimit{ 10, 40, std::nullopt });
        Sender sender(deps, rig.factory());
        QElapsedTimer elapsed;
        // The first reply posts, then the second, in another community, must wait 40 s.
        int posts = 0;
        // Time is measured from the first posted event, and the stop comes 200 ms later, well
        // inside the 40 second wait. The 1200 ms allowed below are those 200 plus one pause of at
        // most a second. The Sender is the timer's context object, so the timer can't fire after
        // it is gone.
        const auto onEvent = [&](const SendEvent& event) {
            rig.events.append(event);
            if (event.phase.kind == SendPhase::Kind::posted && ++posts == 1) {
                elapsed.start();
                QTimer::singleShot(200, &sender, [&] { sender.stop(QStringLiteral("Stopped by you")); });
            }
        };
        Lead first = rig.lead(QStringLiteral("R1"));
        // In the same community the second reply would be held for a later run, and there would be
        // no wait to stop.
        Lead second = rig.lead(QStringLiteral("R2"), Site::reddit, QStringLiteral("Another reply."),
            QStringLiteral("https://www.reddit.com/r/other/comments/2/"));
        QCOMPARE(await(sender.run({ { first }, { second } }, SenderRig::sameLead(), onEvent)),
            RunEnd::stopped(QStringLiteral("Stopped by you")));
        QVERIFY2(elapsed.elapsed() < 1200, qPrintable(QString::number(elapsed.elapsed())));
        // The stop itself is told by the returned end, not by an event, so the wait is still the
        // last one.
        QCOMPARE(rig.events.last().phase.kind, SendPhase::Kind::waiting);
        QCOMPARE(rig.browserCalls->last(), QStringLiteral("close"));
        QVERIFY(!sender.isRunning());
    }

    // A sleeper that fails at once, or returns at once with the clock standing still, must not
    // spin: the run holds and a stop gets in.
    void failingSleeperDoesNotSpin_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("fails") << true;
        QTest::newRow("returns with the clock standing still") << false;
    }
    void failingSleeperDoesNotSpin()
    {
        QFETCH(bool, failing);
        SenderRig rig;
        SenderDeps deps = rig.deps();
        // The two rows break the wait in opposite ways. In the first the clock runs on but each
        // sleep throws; in the second each sleep succeeds at once but no time passes.
        if (failing) {
            rig.sleeper->onSleep
                = [](std::chrono::milliseconds) { throw BrowserError::refused(QStringLiteral("sleep failed")); };
            deps.clock = std::make_shared<SystemClock>();
        } else {
            // Both places get the new sleeper: the run sleeps on the one in deps, and the count at
            // the end is read from the rig.
            rig.sleeper = std::make_shared<ManualSleeper>(); // moves no clock
            deps.sleeper = rig.sleeper;
        }
        // Taken from the clock the run will use, which differs between the rows. A post made just
        // now leaves the full 40 seconds to wait, far more than the 300 ms until the stop, so only
        // the stop can end the run.
        rig.posted(Site::x, deps.clock->now(), xThread);
        deps.limits.sites.insert(Site::x, SiteLimit{ 10, 40, std::nullopt });
        Sender sender(deps, rig.factory());
        // This timer needs the event loop. A run that looped without giving control back would
        // keep it from firing and hang the test; one that did give control back but retried at
        // once would show in the number of waits, which may be 2 at most.
        QTimer::singleShot(300, &sender, [&] { sender.stop(QStringLiteral("Stopped by you")); });
        QCOMPARE(await(sender.run(
                     { { onSite(rig, QStringLiteral("X1"), Site::x) } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::stopped(QStringLiteral("Stopped by you")));
        QVERIFY2(rig.sleeper->waits.size() <= 2, qPrintable(QString::number(rig.sleeper->waits.size())));
    }

    void offlineWaits()
    {
        SenderRig rig;
        SenderDeps deps = rig.deps();
        int asked = 0;
        // Answers no three times and yes from the fourth question on. The run asks again after
        // pauses of 2 seconds, and the message is told once, not at each question.
        deps.isOnline = [&] { return ++asked > 3; };
        Sender sender(deps, rig.factory());
        QCOMPARE(await(sender.run({ { rig.lead(QStringLiteral("L1")) } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::finished(1, 1));
        QCOMPARE(rig.events.first().phase,
            SendPhase::step(0, QStringLiteral("No internet connection. Posting continues when you're back online.")));
        QCOMPARE(rig.texts().count(rig.events.first().phase.text), 1);
        QCOMPARE(rig.sleeper->seconds().mid(0, 2), QList<double>({ 2.0, 2.0 }));
    }

    // A blocking needs-you item ends the run; approvals stay, the rest is not posted.
    void blockingNeedsYouStops()
    {
        SenderRig rig;
        // The captcha is there before anything is pressed, so the reply surely didn't go up. It
        // can keep its approval without being held as one that may be up.
        rig.setUpBrowser = [](FakeBrowser& b) {
            SenderRig::threadPage(b);
            b.page.text += QStringLiteral("\nverify you are human");
        };
        SenderDeps deps = rig.deps();
        bool siteLimit = false;
        deps.onSiteLimit = [&](Site, const QString&) { siteLimit = true; };
        Sender sender(deps, rig.factory());
        const Lead first = rig.lead(QStringLiteral("L1"));
        const Lead second = onSite(rig, QStringLiteral("X2"), Site::x);
        QStringList fetched;
        const auto fetch = [&](Lead lead) -> QCoro::Task<Lead> {
            fetched.append(lead.id);
            co_return lead;
        };
        const RunEnd end = await(sender.run({ { first }, { second } }, fetch, rig.recorder()));
        QCOMPARE(
            end, RunEnd::stopped(headline(NeedsYou::Kind::captcha) + QStringLiteral(". Your approvals are kept.")));
        // X2 wasn't even reloaded: a captcha on one site ends the run for the other sites too.
        QCOMPARE(fetched, QStringList({ "L1" }));
        QVERIFY(rig.approvals->isApproved(first));
        QVERIFY(rig.approvals->isApproved(second));
        QCOMPARE(rig.needsYou->open().size(), 1);
        QCOMPARE(rig.log->records().size(), 1);
        const SendRecord record = rig.log->records().first();
        QCOMPARE(record.outcome, SendRecord::Outcome::needsYou);
        // The log entry repeats what the item tells, as headline, colon and detail, and points to
        // the same screenshot.
        QCOMPARE(record.message,
            std::optional(
                headline(NeedsYou::Kind::captcha) + QStringLiteral(": ") + rig.events.last().phase.item->detail));
        QCOMPARE(record.proofPath, rig.events.last().phase.item->screenshotPath);
        QVERIFY(!siteLimit);
        QCOMPARE(rig.browserCalls->last(), QStringLiteral("close"));
    }

    // What shows right after the press stops the run as it would before the press, and a warning
    // is told as the site's limit, while the reply that may be up is held on disk with it: the next
    // run passes it by, whatever the approvals say.
    void whatShowsAfterThePressStopsTheRunAndHoldsTheReply_data()
    {
        // The first three rows act through the page in the browser, the last two through the
        // answer of a scripted brain. The seen column is the kind that must come out, both in the
        // end of the run and on the item kept on disk.
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("seen");
        QTest::newRow("a captcha") << "captcha" << int(NeedsYou::Kind::captcha);
        QTest::newRow("a warning") << "warning" << int(NeedsYou::Kind::warning);
        QTest::newRow("the browser fails") << "driver" << int(NeedsYou::Kind::driver);
        QTest::newRow("the backup brain meets a sign-in page") << "brain" << int(NeedsYou::Kind::login);
        QTest::newRow("Claude tells of a captcha") << "claude" << int(NeedsYou::Kind::captcha);
    }
    void whatShowsAfterThePressStopsTheRunAndHoldsTheReply()
    {
        QFETCH(QString, after);
        QFETCH(int, seen);
        // Shared between all browsers the rig sets up, in both runs. Only the very first press
        // meets trouble, so the second run can post its reply on a clean page.
        SenderRig rig;
        // The reply goes up, then the first press of the run meets what the row names.
        auto pressed = std::make_shared<bool>(false);
        rig.setUpBrowser = [after, pressed](FakeBrowser& b) {
            SenderRig::threadPage(b);
            // The handler that threadPage put in is kept and called first. The press so takes full
            // effect on the page before the trouble appears.
            b.onAction = [after, pressed, inner = b.onAction](
                             FakeBrowser& fb, const QString& call, const PageRef& r, const QString& text) {
                inner(fb, call, r, text);
                // The flag is only touched on a click, because the left side decides for other
                // calls. The first click finds false, sets it to true and goes on; later ones
                // return here.
                if (call != QLatin1String("click") || std::exchange(*pressed, true))
                    return;
                if (after == u"driver")
                    fb.failing.insert(QStringLiteral("snapshot"), QStringLiteral("The page stopped answering."));
                else
                    fb.page.text += after == u"warning" ? QStringLiteral("\nYour account has been suspended")
                                                        : QStringLiteral("\nverify you are human");
            };
        };
        SenderDeps deps = rig.deps();
        int brainCalls = 0;
        if (after == u"brain")
            deps.localPost = scriptedBrain({ ClaudePostResult::mayHavePosted(QStringLiteral("Signed out after the "
                                                                                            "press."),
                                                 NeedsYou::Kind::login),
                                               ClaudePostResult::posted() },
                &brainCalls);
        // Claude tells what it saw in its own words only.
        if (after == u"claude")
            deps.claudePost = scriptedBrain({ ClaudePostResult::mayHavePosted(QStringLiteral("A captcha came up after "
                                                                                             "I pressed Comment.")),
                                                ClaudePostResult::posted() },
                &brainCalls);
        const bool brain = after == u"brain" || after == u"claude";
        QStringList notices;
        deps.onSiteLimit = [&](Site, const QString& text) { notices.append(text); };
        Sender sender(deps, rig.factory());
        const Lead first = rig.lead(QStringLiteral("L1"));
        // Another community than L1, so that the next run can post it and isn't kept back by the
        // community's turn.
        const Lead second = rig.lead(QStringLiteral("L2"), Site::reddit, QStringLiteral("Another reply."),
            QStringLiteral("https://www.reddit.com/r/other/comments/def/notes/"));
        QStringList fetched;
        const auto fetch = [&](Lead lead) -> QCoro::Task<Lead> {
            fetched.append(lead.id);
            co_return lead;
        };
        QCOMPARE(await(sender.run({ { first }, { second } }, fetch, rig.recorder())),
            RunEnd::stopped(SenderText::stoppedFor(NeedsYou::Kind(seen))));
        QCOMPARE(fetched, QStringList{ first.id });
        // A store newly built from the file shows what a later launch would read, not what the
        // rig's own store has in memory.
        const QList<NeedsYou> onDisk = NeedsYouStore(rig.path(QStringLiteral("needs-you.json")), rig.storeWatch).open();
        QCOMPARE(onDisk.size(), 1);
        // The item is kept as a reply that may be up, and what was seen is only noted beside it.
        // The approval stays, so in the next run it is this item alone that keeps L1 from going
        // out again.
        QCOMPARE(onDisk[0].kind, NeedsYou::Kind::interrupted);
        QCOMPARE(onDisk[0].leadID, std::optional(first.id));
        QCOMPARE(onDisk[0].seen, std::optional(NeedsYou::Kind(seen)));
        QCOMPARE(notices, after == u"warning" ? QStringList{ onDisk[0].detail } : QStringList{});
        QVERIFY(rig.approvals->isApproved(first));

        rig.events.clear();
        QCOMPARE(await(sender.run({ { first }, { second } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::finished(1, 2));
        QCOMPARE(rig.events.first().leadID, first.id);
        QCOMPARE(rig.events.first().phase, SendPhase::skipped(SenderText::heldUntilChecked()));
        QCOMPARE(rig.events.last().leadID, second.id);
        QCOMPARE(rig.events.last().phase.kind, SendPhase::Kind::posted);
        // One press per run: L1 in the first, L2 in the second. With a scripted brain the browser
        // isn't used to press Post, and the brain's two calls take the place of the presses.
        QCOMPARE(rig.browserCalls->count(QStringLiteral("click post")), brain ? 0 : 2);
        QCOMPARE(brainCalls, brain ? 2 : 0);
    }

    void nonBlockingNeedsYouGoesOn()
    {
        SenderRig rig;
        rig.setUpBrowser = [](FakeBrowser& b) {
            SenderRig::threadPage(b);
            // Without refs the page has its text but nothing to act on, so neither lead can be
            // posted. Each leaves an item for the user, but of a kind that doesn't concern the
            // next lead, so the run reaches its end.
            b.page.refs.clear();
        };
        Sender sender(rig.deps(), rig.factory());
        const RunEnd end
            = await(sender.run({ { rig.lead(QStringLiteral("L1")) }, { onSite(rig, QStringLiteral("X2"), Site::x) } },
                SenderRig::sameLead(), rig.recorder()));
        QCOMPARE(end, RunEnd::finished(0, 2));
        QCOMPARE(rig.needsYou->open().size(), 2);
    }

    // A site's request to wait puts the item back in the queue, three times at most.
    void rateLimitRequeue()
    {
        SenderRig rig;
        SenderDeps deps = rig.deps();
        int calls = 0;
        // The one answer repeats, so the site never gives in. The brain is asked 4 times: the
        // first try and the three times the lead went back in the queue, each with its own notice.
        deps.claudePost = scriptedBrain(
            { ClaudePostResult::couldNot(QStringLiteral("You're doing that too much. Try again in 2 minutes.")) },
            &calls);
        QList<std::pair<Site, QString>> notices;
        deps.onSiteLimit = [&](Site site, const QString& text) { notices.append({ site, text }); };
        Sender sender(deps, rig.factory());
        const Lead lead = onSite(rig, QStringLiteral("H1"), Site::hn);
        QCOMPARE(await(sender.run({ { lead } }, SenderRig::sameLead(), rig.recorder())), RunEnd::finished(0, 1));
        QCOMPARE(calls, 4);
        const QString again = QStringLiteral(
            "Hacker News asked to wait a few minutes between comments. This one goes again when it allows.");
        // Step number 0 stands for a message outside the steps of posting, as with the lost
        // connection. It is told after each of the first three tries; the fourth ends in the skip.
        QCOMPARE(std::count_if(rig.events.begin(), rig.events.end(),
                     [](const SendEvent& e) { return e.phase.kind == SendPhase::Kind::step && e.phase.number == 0; }),
            3);
        QVERIFY(rig.texts().contains(again));
        QCOMPARE(rig.events.last().phase,
            SendPhase::skipped(QStringLiteral(
                "Hacker News kept asking to wait, so this one goes in a later run. Your approval is kept.")));
        // A poster's request to retry stays inside the engine: no event carries it.
        for (const SendEvent& e : rig.events) {
            QVERIFY(e.phase.skip != SendPhase::Skip::retry);
            QVERIFY(!e.phase.text.contains(QChar(1)));
        }
        // No record, no item and a kept approval: giving up for now leaves the lead free for a
        // later run. A skip for good does write a record, as in skipWritesRecord.
        QVERIFY(rig.log->records().isEmpty());
        QVERIFY(rig.needsYou->open().isEmpty());
        QVERIFY(rig.approvals->isApproved(lead));
        QCOMPARE(notices.size(), 4);
        // The 2 minutes in the brain's text are 120 seconds, and the spacing must have grown to at
        // least 45 seconds more than that.
        QVERIFY(rig.timers->gap(Site::hn) >= 120 + 45);
    }

    void retryWithoutWaitShowsReason()
    {
        SenderRig rig;
        SenderDeps deps = rig.deps();
        int calls = 0;
        deps.claudePost = scriptedBrain(
            { ClaudePostResult::couldNot(QStringLiteral("Tab crashed")), ClaudePostResult::posted() }, &calls);
        int open = 0;
        // Says closed the first time and open from then on. The same kind of answer from the brain
        // is a skip in skipWritesRecord; here the closed browser makes it a retry, and the lead is
        // still counted once.
        deps.browserOpen = [&] { return ++open > 1; };
        Sender sender(deps, rig.factory());
        QCOMPARE(await(sender.run(
                     { { onSite(rig, QStringLiteral("H1"), Site::hn) } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::finished(1, 1));
        QVERIFY(rig.texts().contains(
            QStringLiteral("Fake Label was closed while posting. Corvane opens it again and retries.")));
    }

    void siteLimitNotice()
    {
        SenderRig rig;
        rig.setUpBrowser = [](FakeBrowser& b) {
            SenderRig::threadPage(b);
            b.page.text += QStringLiteral("\nYour account has been suspended");
        };
        SenderDeps deps = rig.deps();
        QList<std::pair<Site, QString>> notices;
        // Starts at -1 so that a notice that never came can't pass for one that found the store
        // empty.
        int storedAtNotice = -1;
        deps.onSiteLimit = [&](Site site, const QString& text) {
            notices.append({ site, text });
            storedAtNotice = int(rig.needsYou->open().size());
        };
        Sender sender(deps, rig.factory());
        await(sender.run({ { rig.lead(QStringLiteral("L1")) } }, SenderRig::sameLead(), rig.recorder()));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].first, Site::reddit);
        QCOMPARE(notices[0].second, rig.events.last().phase.item->detail);
        // The notice goes out before the item is stored, so a handler that looks in the store
        // won't find it yet and must use the text it is given.
        QCOMPARE(storedAtNotice, 0);
        QCOMPARE(rig.events.last().phase.item->kind, NeedsYou::Kind::warning);
    }

    void reloadAndApprovalSkips()
    {
        SenderRig rig;
        Sender sender(rig.deps(), rig.factory());
        // The three leads are on three sites, so neither spacing nor a community's turn mixes into
        // the order of events.
        Lead broken = onSite(rig, QStringLiteral("A"), Site::x);
        Lead edited = onSite(rig, QStringLiteral("B"), Site::hn);
        Lead good = rig.lead(QStringLiteral("C"));
        // The lead is taken by value, so the edit of B changes only what is handed back. The
        // approval is checked against that reloaded lead, not the one passed to run, which is how
        // a text changed on the server loses its approval.
        const auto fetch = [](Lead lead) -> QCoro::Task<Lead> {
            if (lead.id == QLatin1String("A"))
                throw BrowserError::refused(QStringLiteral("offline"));
            if (lead.id == QLatin1String("B"))
                lead.reply_draft = QStringLiteral("edited after approval");
            co_return lead;
        };
        QCOMPARE(
            await(sender.run({ { broken }, { edited }, { good } }, fetch, rig.recorder())), RunEnd::finished(1, 3));
        QCOMPARE(
            rig.events[0].phase, SendPhase::skipped(QStringLiteral("Couldn't reload it from the server: offline")));
        QCOMPARE(rig.events[1].phase,
            SendPhase::skipped(QStringLiteral("Not approved (or the text changed after approval)")));
        QCOMPARE(rig.events.last().phase.kind, SendPhase::Kind::posted);
    }

    // A reply recorded here as posted, or one the user has yet to find on its thread, is never
    // handed to a brain again, whatever the web service and the approvals say.
    void aReplyThatMayBeUpIsNotTriedAgain()
    {
        SenderRig rig;
        SenderDeps deps = rig.deps();
        int calls = 0;
        deps.claudePost = scriptedBrain({ ClaudePostResult::posted() }, &calls);
        Sender sender(deps, rig.factory());
        const Lead posted = rig.lead(QStringLiteral("A"));
        const Lead held = onSite(rig, QStringLiteral("B"), Site::hn);
        const Lead good = rig.lead(QStringLiteral("C"));
        // Dated two days back, so this post doesn't use up today's limit or the community's turn,
        // and lead C on the same thread can still go out.
        rig.log->addFound(posted.id, Site::reddit, redditThread, QStringLiteral("t"), QStringLiteral("r"),
            rig.clock->now().addDays(-2), QStringLiteral("found"));
        rig.needsYou->add(NeedsYou(
            NeedsYou::Kind::interrupted, held.id, Site::hn, hnThread, QStringLiteral("may be up"), rig.clock->now()));

        QCOMPARE(await(sender.run({ { posted }, { held }, { good } }, SenderRig::sameLead(), rig.recorder())),
            RunEnd::finished(1, 3));
        // The single call is for C. Both other leads are still approved, so it is the log and the
        // open question that kept them from the brain.
        QCOMPARE(calls, 1);
        QCOMPARE(rig.events[0].phase, SendPhase::skipped(QStringLiteral("Already posted")));
        QCOMPARE(rig.events[1].phase,
            SendPhase::skipped(
                QStringLiteral("It may already be on the thread: it waits until you say whether it went up")));
        QCOMPARE(rig.events.last().leadID, good.id);
        QCOMPARE(rig.events.last().phase.kind, SendPhase::Kind::posted);
        // The question stays open until the user answers it.
        QCOMPARE(rig.needsYou->open().size(), 1);
        QCOMPARE(rig.needsYou->open()[0].leadID, std::optional(held.id));
    }

    // From the moment a brain is handed a reply, the files on disk name it (the journal's reply in
    // flight, its posted record, or the question whether it went up), also when one of them alone
    // refuses writes: a kill at any moment leaves the next launch to ask, never to post it again.
    // The run stops before the next post rather than go on with a reply named only in memory.
    void aReplyThatMayBeUpIsAlwaysNamedOnDisk_data()
    {
        QTest::addColumn<QString>("refusing"); // from the first reply's reload on
        QTest::addColumn<bool>("live"); // the brain says it posted; else that it may have
        QTest::addColumn<QStringList>("handed"); // the replies handed to the brain
        QTest::newRow("every file takes writes") << "" << false << QStringList{ "A", "B" };
        // The brain's answer is chosen to need the file that refuses: a posted reply goes to the
        // history, a doubtful one to the needs-you list. The journal is needed before either, so
        // when it refuses, no reply may be handed over at all.
        QTest::newRow("the post history refuses") << "sent-log.json" << true << QStringList{ "A" };
        QTest::newRow("the needs-you list refuses") << "needs-you.json" << false << QStringList{ "A" };
        QTest::newRow("the journal refuses") << "run-journal.json" << true << QStringList{};
    }
    void aReplyThatMayBeUpIsAlwaysNamedOnDisk()
    {
        QFETCH(QString, refusing);
        QFETCH(bool, live);
        QFETCH(QStringList, handed);
        SenderRig rig;
        SenderDeps deps = rig.deps();
        ReplyWatch watch(rig.dir.path(), refusing);
        deps.claudePost = [&](ClaudePost post) -> QCoro::Task<ClaudePostResult> {
            // Noted before the answer is given, since the reply must already be named on disk when
            // the brain gets it. The thread's link tells the two apart, as only B is on Hacker
            // News.
            watch.goesUp(post.threadURL == hnThread ? QStringLiteral("B") : QStringLiteral("A"));
            co_return live ? ClaudePostResult::posted()
                           : ClaudePostResult::mayHavePosted(QStringLiteral("Claude stopped after clicking."));
        };
        const auto fetch = [&](Lead lead) -> QCoro::Task<Lead> {
            // Refusing starts with the first reload, when the run is already under way, so setting
            // up the leads and the journal still works.
            watch.armed = true;
            co_return lead;
        };
        const Lead first = rig.lead(QStringLiteral("A"));
        const Lead second = onSite(rig, QStringLiteral("B"), Site::hn);
        // Begun by the test before the watch is armed, so this write succeeds even in the row
        // where the journal refuses.
        rig.journal->begin({ first.id, second.id }, QStringLiteral("you"));
        Sender sender(deps, rig.factory());
        const RunEnd end = await(sender.run({ { first }, { second } }, fetch, rig.recorder()));
        watch.check(QStringLiteral("after the run"));

        QCOMPARE(watch.unnamed(), QStringList());
        QCOMPARE(watch.handed(), handed);
        if (refusing.isEmpty()) {
            // Neither reply counts as posted, because the brain only said that it may have. Its
            // text names no captcha or other cause that blocks, so the run goes on from A to B.
            QCOMPARE(end, RunEnd::finished(0, 2));
        } else {
            QCOMPARE(end.kind, RunEnd::Kind::stopped);
            QVERIFY2(end.reason.startsWith(QStringLiteral("The disk is full, so Corvane couldn't keep its record")),
                qPrintable(end.reason));
        }
    }

    // A good post clears the lead's items, the whole-computer items and the sign-in item of its site only.
    void postedResolvesItems()
    {
        SenderRig rig;
        // Lead L1 posts on Reddit. That clears its own item a, the Reddit sign-in b though another
        // lead raised it, and d and e, which have no lead and no site. The X sign-in c stays, as a
        // post on Reddit proves nothing about X.
        rig.needsYou->add(NeedsYou(NeedsYou::Kind::recipeBroken, QStringLiteral("L1"), Site::reddit, {},
            QStringLiteral("a"), rig.clock->now()));
        rig.needsYou->add(NeedsYou(
            NeedsYou::Kind::login, QStringLiteral("o1"), Site::reddit, {}, QStringLiteral("b"), rig.clock->now()));
        rig.needsYou->add(
            NeedsYou(NeedsYou::Kind::login, QStringLiteral("o2"), Site::x, {}, QStringLiteral("c"), rig.clock->now()));
        rig.needsYou->add(NeedsYou(NeedsYou::Kind::claude, {}, {}, {}, QStringLiteral("d"), rig.clock->now()));
        rig.needsYou->add(NeedsYou(NeedsYou::Kind::macAccess, {}, {}, {}, QStringLiteral("e"), rig.clock->now()));
        Sender sender(rig.deps(), rig.factory());
        await(sender.run({ { rig.lead(QStringLiteral("L1")) } }, SenderRig::sameLead(), rig.recorder()));
        const QList<NeedsYou> open = rig.needsYou->open();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].detail, QStringLiteral("c"));
    }

    void skipWritesRecord()
    {
        SenderRig rig;
        SenderDeps deps = rig.deps();
        int calls = 0;
        deps.claudePost
            = scriptedBrain({ ClaudePostResult::couldNot(QStringLiteral("The thread was archived")) }, &calls);
        Sender sender(deps, rig.factory());
        // An older item of the same lead. The final skip settles the lead, so this has to go, and
        // the journal lists the lead as done just as if it had been posted.
        rig.needsYou->add(NeedsYou(
            NeedsYou::Kind::unknown, QStringLiteral("H1"), Site::hn, {}, QStringLiteral("old"), rig.clock->now()));
        await(sender.run({ { onSite(rig, QStringLiteral("H1"), Site::hn) } }, SenderRig::sameLead(), rig.recorder()));
        QCOMPARE(rig.events.last().phase, SendPhase::skipped(QStringLiteral("The thread was archived")));
        QCOMPARE(rig.log->records().size(), 1);
        QCOMPARE(rig.log->records()[0].outcome, SendRecord::Outcome::skipped);
        QCOMPARE(rig.log->records()[0].message, std::optional<QString>(QStringLiteral("The thread was archived")));
        QVERIFY(rig.needsYou->open().isEmpty());
        QCOMPARE(rig.journal->state().done, QStringList({ "H1" }));
    }
};

// QTEST_MAIN supplies main and the application object whose event loop the timers above need. The
// moc file has to be included after it because the Q_OBJECT class is defined in this source file
// and not in a header; without it the program wouldn't link.
QTEST_MAIN(TestSenderRun)
#include "tst_senderrun.moc"
