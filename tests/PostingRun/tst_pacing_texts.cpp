// Which approved replies may go, and the texts about caps, spacing and the posting status.
#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Core/SiteTimers.h"
#include "Core/TimeOfDay.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "PostingRig.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Keeps the order of the leads, so comparing with a list checks the order as well.
QStringList ids(const QList<Lead>& leads)
{
    QStringList out;
    for (const Lead& lead : leads)
        out.append(lead.id);
    return out;
}

// The site is Reddit in every row, even for a lead from Hacker News or a row with no lead. The
// tests that use it tell rows apart by kind and lead.
NeedsYou item(NeedsYou::Kind kind, std::optional<QString> leadID, const QDateTime& at)
{
    return NeedsYou(kind, std::move(leadID), Site::reddit, std::nullopt, QStringLiteral("detail"), at);
}

// Replaces the site's whole limit, so a call without a spacing sets it to 0. Other sites keep
// theirs.
void capAt(PostingRig& rig, Site site, qint64 perDay, double spacing = 0)
{
    rig->updatePrefs([=](Prefs& prefs) {
        prefs.limits.sites.insert(site, SiteLimit{ perDay, spacing, std::nullopt });
    });
}

// Logs posts with the ids old0, old1 and so on, one second apart going back from a minute before
// the rig's time. A clock set within the first minute after midnight would put them on the day
// before. theLimitLineSaysWhatMakesTheCount relies on the id old0.
void postedToday(PostingRig& rig, Site site, int count)
{
    for (int i = 0; i < count; ++i)
        rig->log().addFound(QStringLiteral("old%1").arg(i), site, QStringLiteral("https://example.com/%1").arg(i),
            QStringLiteral("t"), QStringLiteral("r"), rig.clock->now().addSecs(-60 - i), QStringLiteral("m"));
}

} // namespace

// Tests set up a rig with leads, caps, past posts and open questions, then ask the queue which
// replies may go and the queries and status what they say about it. Most texts are compared word
// for word, so a change of wording in the app has to be made here too.
class TestPacingTexts : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Each lead meets a different rule: a has an interrupted row, l is on a site switched off, x1
    // is on X, and b has only a captcha row. Outside practice mode b alone is left.
    void sendableLeavesOutInterruptedXAndSwitchedOffSites()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") },
            { QStringLiteral("x1"), QStringLiteral("x") }, { QStringLiteral("l"), QStringLiteral("linkedin") } });
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) { prefs.enabledSites.removeAll(Site::linkedin); });
        const QDateTime now = rig.clock->now();
        // An interrupted reply may already be up, so sending it again could post it twice. The
        // captcha row on b does not hold that reply back.
        rig->needsYouStore().add(item(NeedsYou::Kind::interrupted, QStringLiteral("a"), now));
        rig->needsYouStore().add(item(NeedsYou::Kind::captcha, QStringLiteral("b"), now));
        QCOMPARE(ids(rig.ports().queue->sendableApproved()), QStringList{ QStringLiteral("b") });
        QCOMPARE(ids(rig.ports().queue->postableNow()), QStringList{ QStringLiteral("b") });
        // Leads left out for other reasons are not counted as held by a daily cap.
        QVERIFY(rig.posting().queries().heldByLimit().isEmpty());
        // Practice mode lets the X reply in. The interrupted one and the one on the switched-off
        // site stay out.
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        QCOMPARE(
            ids(rig.ports().queue->sendableApproved()), (QStringList{ QStringLiteral("b"), QStringLiteral("x1") }));
    }

    void needsYouShowsTheFirstRowOfEachLiveLead()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        QDateTime at = rig.clock->now();
        NeedsYouStore& store = rig->needsYouStore();
        store.add(item(NeedsYou::Kind::captcha, QStringLiteral("a"), at));
        // This row and the next belong to no lead, so they must outlast whatever happens to a and
        // b.
        store.add(item(NeedsYou::Kind::driver, std::nullopt, at.addSecs(1)));
        store.add(item(NeedsYou::Kind::claudeSetup, std::nullopt, at.addSecs(2)));
        store.add(item(NeedsYou::Kind::login, QStringLiteral("b"), at.addSecs(3)));
        QList<NeedsYou::Kind> kinds;
        for (const NeedsYou& row : rig.ports().status->needsYou())
            kinds.append(row.kind);
        // Both leads are still waiting, so none of the four rows is hidden.
        QCOMPARE(kinds.size(), 4);
        // Once a lead is skipped (here or on the server), its rows go.
        rig->review().setLocalSkips({ QStringLiteral("a") });
        rig.account->changeLead(
            QStringLiteral("b"), QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") } });
        // The change to b was made on the fake account, as if elsewhere, and is learned by this
        // refresh. Without waiting for it the login row could still be listed.
        await(rig->reviewSync().refresh());
        kinds.clear();
        for (const NeedsYou& row : rig.ports().status->needsYou())
            kinds.append(row.kind);
        // The setup row comes first although it was added after the driver row.
        QCOMPARE(kinds, (QList{ NeedsYou::Kind::claudeSetup, NeedsYou::Kind::driver }));
    }

    // Gap and spacing are in seconds. A note is due only when the learned gap is longer than the
    // spacing the user set, so equal values give none. 1290 seconds are 21.5 minutes, told as 22.
    void paceNote_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::newRow("equal") << 900.0 << 900.0 << std::optional<QString>();
        QTest::newRow("half rounds up") << 1290.0 << 900.0 << std::optional(QStringLiteral("about 22 minutes"));
        QTest::newRow("shorter") << 0.0 << 300.0 << std::optional<QString>();
    }
    void paceNote()
    {
        QFETCH(double, gap);
        QFETCH(double, spacing);
        QFETCH(std::optional<QString>, note);
        PostingRig rig;
        rig.make();
        capAt(rig, Site::reddit, 5, spacing);
        // As the gap ends up 45 seconds above the last argument, 1290 is reached by passing 1245.
        // A gap of 0 is what the timers report when nothing was learned, so no call is made.
        if (gap > 0)
            rig->siteTimers().slowedDown(Site::reddit, 0, gap - 45);
        // Checks the set-up first: if the 45 seconds ever change, the test fails here and not with
        // a puzzling note below.
        QCOMPARE(rig->siteTimers().gap(Site::reddit), gap);
        QCOMPARE(rig.ports().status->paceNote(Site::reddit), note);
    }

    // The wording depends on how many days the queue needs at the cap. Up to one cap's worth goes
    // tomorrow, up to two are split between tomorrow and the day after (5 at 3 a day: 3, then 2),
    // and beyond that the days are rounded up, so 7 at 3 a day take 3 days.
    void queuedWhen_data()
    {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << qint64(3) << qint64(1) << "1 more is queued and goes out tomorrow.";
        QTest::newRow("within a day") << qint64(3) << qint64(2) << "2 more are queued and go out tomorrow.";
        QTest::newRow("two days") << qint64(3) << qint64(5) << "5 more are queued: 3 go out tomorrow, 2 the day after.";
        QTest::newRow("more days") << qint64(3) << qint64(7)
                                   << "7 more are queued: 3 go out each day over the next 3 days.";
        // Taken as it stands, a cap of 0 would leave no day for them to go. With 1 a day, two
        // replies take two days.
        QTest::newRow("cap 0 counts as 1")
            << qint64(0) << qint64(2) << "2 more are queued: 1 go out tomorrow, 1 the day after.";
    }
    void queuedWhen()
    {
        QFETCH(qint64, cap);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        PostingRig rig;
        rig.make();
        // No leads are seeded: the text is made from the cap and the count passed in.
        capAt(rig, Site::hn, cap);
        QCOMPARE(rig.posting().queries().queuedWhen(Site::hn, count), text);
    }

    // Both sites are filled exactly to their caps, 3 of 3 and 1 of 1, so every approved lead is
    // held: two on Reddit and one on Hacker News. The same counts then have to show in the long
    // line, the short status and the queue.
    void heldLeadsMakeTheLimitLineAndTheStatus()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("reddit") },
            { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        capAt(rig, Site::reddit, 3);
        capAt(rig, Site::hn, 1);
        postedToday(rig, Site::reddit, 3);
        postedToday(rig, Site::hn, 1);
        QCOMPARE(rig.posting().queries().usedToday(Site::reddit), 3);
        QCOMPARE(rig.posting().queries().heldByLimit(),
            (QList<PostingQueries::Held>{ { Site::reddit, 2 }, { Site::hn, 1 } }));
        // Each held site adds its own sentences, while the closing one comes once, after the last
        // site.
        QCOMPARE(rig.posting().queries().limitLine(rig.posting().queries().heldByLimit()),
            QStringLiteral(
                "Reddit: 3 posted today, your daily max. 2 more are queued and go out tomorrow. Hacker News: "
                "1 posted today, your daily max. 1 more is queued and goes out tomorrow. Nothing to do."));
        // The closing sentence brings its own leading space, so an empty list gives that sentence
        // with the space still in front.
        QCOMPARE(rig.posting().queries().limitLine({}), QStringLiteral(" Nothing to do."));
        // The short form names the same sites in the same order. The flag stays true, as reaching
        // a cap asks nothing of the user.
        QCOMPARE(rig.ports().status->postingStatus(),
            (PostingStatus{ QStringLiteral("Reddit: 3 today (max) · 2 queued · Hacker News: 1 today (max) · 1 "
                                           "queued"),
                true }));
        QVERIFY(rig.ports().queue->postableNow().isEmpty());
    }

    // A site's count is its posts and the replies still in question whether they went up; the
    // limit line calls only the posts posted.
    void theLimitLineSaysWhatMakesTheCount_data()
    {
        // In every row posts and open questions together reach the cap, so the one seeded lead is
        // held: 0 + 1 of 1, 1 + 2 of 3, and 1 of 1.
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("posted");
        QTest::addColumn<QStringList>("inQuestion"); // leads of open questions; "old0" is posted
        QTest::addColumn<QString>("count");
        QTest::newRow("one in question") << 1 << 0 << QStringList{ "q1" }
                                         << "1 that may already be up makes your daily max (it counts until you say "
                                            "whether it went up). ";
        QTest::newRow("posts and two in question")
            << 3 << 1 << QStringList{ "q1", "q2" }
            << "1 posted today and 2 that may already be up make your daily max (they count until you say whether "
               "they went up). ";
        // The question is about old0, which the log already has as posted. It must count once, and
        // as posted, so the text does not mention a reply that may be up.
        QTest::newRow("a question about a reply counted as posted")
            << 1 << 1 << QStringList{ "old0" } << "1 posted today, your daily max. ";
    }
    void theLimitLineSaysWhatMakesTheCount()
    {
        QFETCH(int, cap);
        QFETCH(int, posted);
        QFETCH(QStringList, inQuestion);
        QFETCH(QString, count);
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        capAt(rig, Site::reddit, cap);
        postedToday(rig, Site::reddit, posted);
        // Interrupted rows are what leaves a reply in question. q1 and q2 are not among the seeded
        // leads, so the count has to come from the rows and not from the queue.
        for (const QString& lead : inQuestion)
            rig->needsYouStore().add(item(NeedsYou::Kind::interrupted, lead, rig.clock->now()));
        QCOMPARE(rig.posting().queries().heldByLimit(), (QList<PostingQueries::Held>{ { Site::reddit, 1 } }));
        // The end is the same for all rows, as one lead is held each time. Only the part about the
        // count differs.
        QCOMPARE(rig.posting().queries().limitLine(rig.posting().queries().heldByLimit()),
            QStringLiteral("Reddit: ") + count
                + QStringLiteral("1 more is queued and goes out tomorrow. Nothing to do."));
    }

    void practiceModeCountsUnderItsOwnCaps()
    {
        // Practice runs post under practice mode's own caps (Reddit: 5 a day), so what is
        // counted, held and said follows them, not the user's.
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("r"), QStringLiteral("reddit") }, { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        // Five posts are well under the user's 20 but fill practice mode's 5, so the same log
        // gives opposite answers before and after the switch.
        capAt(rig, Site::reddit, 20);
        postedToday(rig, Site::reddit, 5);
        QVERIFY(rig.posting().queries().heldByLimit().isEmpty());
        QCOMPARE(ids(rig.ports().status->sendTries(std::nullopt)),
            (QStringList{ QStringLiteral("h"), QStringLiteral("r") }));

        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        // Only the Reddit reply is held by a limit. The Hacker News one cannot go either, but for
        // another reason, so it is not in this list.
        QCOMPARE(rig.posting().queries().heldByLimit(), (QList<PostingQueries::Held>{ { Site::reddit, 1 } }));
        QVERIFY(rig.ports().status->sendTries(std::nullopt).isEmpty());
        const std::optional<Lead> reddit = rig->reviewQuery().lead(QStringLiteral("r"));
        // Ends the test if the lead was not found, so the optional is not read while empty below.
        QVERIFY(reddit);
        QCOMPARE(rig.ports().status->heldReason(*reddit, std::nullopt),
            QStringLiteral("Reddit is at today's limit, so it goes tomorrow"));
        // The practice pages have no Hacker News threads: such a reply never goes in practice
        // mode, whatever the day's cap.
        const std::optional<Lead> hn = rig->reviewQuery().lead(QStringLiteral("h"));
        QVERIFY(hn);
        QCOMPARE(rig.ports().status->heldReason(*hn, std::nullopt),
            QStringLiteral("the practice pages have no Hacker News threads, so it can't go in practice mode"));
    }

    // The rules are tried from the weakest to the strongest. From the running send onwards each
    // state is left in place when the next is added, so every check shows that the new rule wins
    // over those before it: sending, then a row that needs the user, then no browser chosen, then
    // paused.
    void postingStatusTakesTheFirstRuleThatApplies()
    {
        PostingRig rig;
        rig.make();
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) {
            prefs.autoPost = true;
            prefs.useClaude = true;
        });
        // Nothing has been posted yet, so the text has no part about a last post.
        QCOMPARE(
            rig.ports().status->postingStatus(), (PostingStatus{ QStringLiteral("Auto-posting on · Claude"), true }));

        rig->log().addFound(QStringLiteral("old"), Site::reddit, QStringLiteral("https://example.com/1"),
            QStringLiteral("t"), QStringLiteral("r"), rig.clock->now(), QStringLiteral("m"));
        rig->updatePrefs([](Prefs& prefs) {
            prefs.autoPost = false;
            prefs.useClaude = false;
        });
        // The expected time is made with the app's own timeOfDay, so the check does not depend on
        // how the time is written.
        QCOMPARE(rig.ports().status->postingStatus().text,
            QStringLiteral("Posting on · the backup brain · last post ") + timeOfDay(rig.clock->now()));

        // With this entry in the keychain the status says Claude is kept signed in. The first
        // check, made before it was stored, names Claude alone.
        rig.keychain->set(QStringLiteral("long-code"), QStringLiteral("claude-long-code"));
        rig->updatePrefs([](Prefs& prefs) { prefs.useClaude = true; });
        QVERIFY(rig.ports().status->postingStatus().text.startsWith(
            QStringLiteral("Posting on · Claude (kept signed in) · ")));
        // Practice runs use no brain at all: the status does not name one the user never set up.
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        QVERIFY(
            rig.ports().status->postingStatus().text.startsWith(QStringLiteral("Posting on · the practice pages · ")));
        // Practice mode has to be off again, so that the checks below name a real browser and not
        // the practice pages.
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = false; });

        // Where the run posts, named as a sentence names it: the browser's own name, or the window
        // the browser question called Corvane's own.
        rig.state().setIsSending(true);
        QCOMPARE(
            rig.ports().status->postingStatus(), (PostingStatus{ QStringLiteral("Posting now from Chromium"), true }));
        // A copy of the rig's own choice, put back after the check of the Corvane window. The
        // profile's name, Work, does not show in the status.
        const BrowserChoice everyday = rig->prefs().browser;
        rig->updatePrefs([](Prefs& prefs) { prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Work")); });
        QCOMPARE(rig.ports().status->postingStatus(),
            (PostingStatus{ QStringLiteral("Posting now from the Corvane window"), true }));
        rig->updatePrefs([&](Prefs& prefs) { prefs.browser = everyday; });
        // The run still counts as sending, yet the open row is what the status shows. The flag
        // turns false here and stays so for the states that follow, in which posting waits for the
        // user.
        rig->needsYouStore().add(item(NeedsYou::Kind::claudeSetup, std::nullopt, rig.clock->now()));
        QCOMPARE(rig.ports().status->postingStatus(),
            (PostingStatus{ QStringLiteral("Needs you: ") + headline(NeedsYou::Kind::claudeSetup), false }));
        // The setup row is still open, but without a chosen browser the status asks for that
        // first.
        rig->updatePrefs([](Prefs& prefs) { prefs.browserChosen = false; });
        QCOMPARE(rig.ports().status->postingStatus(),
            (PostingStatus{ QStringLiteral("Posting not set up: press Send once to pick your browser"), false }));
        // Paused hides all the rest: the missing browser, the open row and the running send are
        // still there.
        rig.state().setPaused(true);
        QCOMPARE(rig.ports().status->postingStatus(), (PostingStatus{ QStringLiteral("Posting paused"), false }));
    }
};

// Runs with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestPacingTexts)
#include "tst_pacing_texts.moc"
