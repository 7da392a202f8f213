/*
 * Drives a Sender through whole posts against the fakes of a SenderRig: a scripted browser page, a
 * web service that keeps its requests, a settable clock and a sleeper that lists its pauses. A
 * test builds a rig, bends the page or the dependencies, then awaits run or post and compares the
 * returned phase with what the rig collected. The bending has to come before that await, because
 * setUpBrowser is applied when the browser is made. The browser's call list, the requests, the log
 * and the approvals are shared by a rig's steps, so later counts in a test include the earlier
 * ones.
 */
#include "Browser/PageGuard.h"
#include "Core/Clock.h"
#include "Core/JSON.h"
#include "SenderRig.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>

using namespace corvane;
using namespace corvane::test;

namespace {

// Lists the files below a folder as sorted relative paths, since the iterator promises no order.
// Subfolders are walked too, so a stray file deeper down still shows up. A folder that doesn't
// exist gives an empty list, which lets closedThread ask about a proof folder that may not have
// been made.
QStringList files(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The path is taken relative to the starting folder, so a file b.png in its subfolder a is
        // listed as a/b.png wherever the temporary folder lies.
        names.append(QDir(dir).relativeFilePath(it.filePath()));
    }
    names.sort();
    return names;
}

} // namespace

// Posting one reply through a browser session: the checks, every stop and the record.
class TestSender : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Made once before the first test and owned by the test object, so one home serves all the
    // tests in the class.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // A practice run end to end: events in order, proof on disk, the record, the server mark, and
    // the reply never going out a second time.
    void practicePost()
    {
        SenderRig rig;
        // The argument true asks for a practice run, which shows up as testMode in the record.
        // Plain deps() gives a real one, as postedVia checks.
        SenderDeps deps = rig.deps(true);
        int brainCalls = 0;
        // This brain would report success if asked, so the outcome alone couldn't tell whether it
        // was used. The counter can.
        deps.claudePost = [&](ClaudePost) -> QCoro::Task<ClaudePostResult> {
            ++brainCalls;
            co_return ClaudePostResult::posted();
        };
        Sender sender(deps, rig.factory());
        const Lead lead = rig.lead(QStringLiteral("L1"));
        // The run gets its items, a way to load the newest state of a lead, and a recorder that
        // fills rig.events.
        const RunEnd end = await(sender.run({ { lead } }, SenderRig::sameLead(), rig.recorder()));

        // The first number counts the posts made and the second the items in the run: here 1 of 1,
        // and in the second run below 0 of 1.
        QCOMPARE(end, RunEnd::finished(1, 1));
        QCOMPARE(brainCalls, 0); // practice mode always works the browser itself
        QCOMPARE(rig.texts().mid(0, 6),
            QStringList({ "Opening Fake Label", "Opening the thread", "Finding the reply box",
                "Pasting your approved reply", "Posting", "Checking it's live and saving proof" }));
        // Six events share five step numbers: opening the browser and opening the thread are both
        // step 1, and proof is step 5. The seventh event is the outcome and is checked on its own.
        const QList<int> numbers{ 1, 1, 2, 3, 4, 5 };
        for (int i = 0; i < 6; ++i)
            QCOMPARE(rig.events[i].phase.number, numbers[i]);
        QCOMPARE(rig.events.size(), 7);
        QCOMPARE(rig.events.last().phase.kind, SendPhase::Kind::posted);
        // Practice opens a page on this computer first. The last call being close shows that the
        // run shuts its browser session itself.
        QVERIFY(rig.browserCalls->first().startsWith(QStringLiteral("open http://127.0.0.1:8799/")));
        QCOMPARE(rig.browserCalls->last(), QStringLiteral("close"));

        // A failed QCOMPARE leaves the test, so the check for posted above also guards this
        // dereference of the optional record.
        const SendRecord record = *rig.events.last().phase.record;
        QCOMPARE(rig.log->records(), QList<SendRecord>({ record }));
        QCOMPARE(record.outcome, SendRecord::Outcome::posted);
        QVERIFY(record.testMode);
        QCOMPARE(record.by, std::optional<QString>(QStringLiteral("you")));
        QCOMPARE(record.browser, std::optional<QString>(QStringLiteral("Fake Label")));
        QCOMPARE(record.text, QStringLiteral("Try a plain notes app."));
        QVERIFY(!record.message);
        // The file name carries local time, so the expected hour depends on the machine's time
        // zone. If the rig's clock reads 14:00:00 locally, 120000 is swapped for 140000 and the
        // name starts with 20260304-140000. It has to be compared before the clock is moved on
        // below.
        QCOMPARE(QFileInfo(*record.proofPath).fileName(),
            QStringLiteral("20260304-120000-L1-proof.png")
                .replace(QStringLiteral("120000"), rig.clock->now().toLocalTime().toString(QStringLiteral("HHmmss"))));
        // An image that is missing or can't be decoded loads as a null QImage of width 0, so a
        // width of 40 proves that a readable picture was written.
        QCOMPARE(QImage(*record.proofPath).width(), 40);

        const auto patches = rig.web.requestsTo(QStringLiteral("api/leads/*"));
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].method, QByteArray("PATCH"));
        QCOMPARE(patches[0].path, QStringLiteral("api/leads/L1"));
        // The bodies are compared as parsed JSON, so a change in spacing doesn't break the test.
        QCOMPARE(JSON::parse(patches[0].body), JSON::parse("{\"status\":\"sent\",\"posted_via\":\"mac\"}"));

        QCOMPARE(rig.journal->state().done, QStringList({ "L1" }));
        QVERIFY(!rig.journal->state().inFlight);

        // The server now shows the lead sent: the same item in a new run is not posted again.
        Lead sent = lead;
        // The item in the second run still holds the old lead. The sent status reaches the Sender
        // through the reload, which is why a run has to look at the reloaded lead before it posts.
        sent.status = QStringLiteral("sent");
        rig.events.clear();
        rig.clock->advance(std::chrono::hours(4)); // past the community's hold
        const auto reload = [sent](Lead) -> QCoro::Task<Lead> { co_return sent; };
        QCOMPARE(await(sender.run({ { lead } }, reload, rig.recorder())), RunEnd::finished(0, 1));
        QCOMPARE(rig.texts(), QStringList({ "Already posted" }));
        // The rig keeps requests across runs, so a size still at 1 means the second run sent no
        // mark of its own.
        QCOMPARE(rig.web.requestsTo(QStringLiteral("api/leads/*")).size(), 1);
    }

    // The server is told claude or mac, chosen from startedBy and not from what pressed the
    // button. The practice run adds a fourth case: you is sent as mac.
    void postedVia_data()
    {
        QTest::addColumn<QString>("startedBy");
        QTest::addColumn<QString>("via");
        QTest::newRow("claude") << "claude"
                                << "claude";
        QTest::newRow("auto") << "auto"
                              << "mac";
        QTest::newRow("qa") << "qa"
                            << "mac";
    }
    void postedVia()
    {
        QFETCH(QString, startedBy);
        QFETCH(QString, via);
        SenderRig rig;
        SenderDeps deps = rig.deps();
        deps.startedBy = startedBy;
        Sender sender(deps, rig.factory());
        const SendPhase phase = await(sender.post(rig.lead(QStringLiteral("L1")), Site::reddit, rig.recorder()));
        QCOMPARE(phase.kind, SendPhase::Kind::posted);
        // The record keeps the finer value. A run started by auto is stored locally as auto while
        // the server hears mac.
        QCOMPARE(phase.record->by, std::optional(startedBy));
        QVERIFY(!phase.record->testMode);
        QCOMPARE(JSON::parse(rig.web.requestsTo(QStringLiteral("api/leads/*")).first().body)[u"posted_via"], JSON(via));
    }

    // Stops before the press keep the approval, send nothing to the server and leave a
    // needs-you screenshot.
    void stopsBeforePress_data()
    {
        // The variant number picks the case in the switch of stopsBeforePress, so a new row needs
        // a matching case there. Rows with kind -1 compare detail with the skip text, the others
        // with the detail of the needs-you item.
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("kind"); // -1: skipped
        QTest::addColumn<QString>("detail");
        QTest::newRow("text did not land")
            << 0 << int(NeedsYou::Kind::recipeBroken) << "The text didn't land in the reply box.";
        QTest::newRow("button missing") << 1 << int(NeedsYou::Kind::recipeBroken)
                                        << "Couldn't find an enabled Comment button on Reddit.";
        QTest::newRow("button disabled") << 2 << int(NeedsYou::Kind::recipeBroken)
                                         << "Couldn't find an enabled Comment button on Reddit.";
        QTest::newRow("approval withdrawn after paste") << 3 << -1 << "Approval was withdrawn while sending";
        QTest::newRow("no reply box") << 4 << int(NeedsYou::Kind::recipeBroken)
                                      << "No reply box on " + redditThread + ".";
        // The detail is left blank here because the test builds it from PageGuard's own words.
        QTest::newRow("captcha before posting") << 5 << int(NeedsYou::Kind::captcha) << "";
        QTest::newRow("open fails") << 6 << int(NeedsYou::Kind::driver) << "The tab went away.";
    }
    void stopsBeforePress()
    {
        QFETCH(int, variant);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        SenderRig rig;
        const Lead lead = rig.lead(QStringLiteral("L1"));
        // The Sender makes its browser during post, so this function is stored now and called
        // then. It captures the rig and the variant by reference, which works because both outlive
        // the await.
        rig.setUpBrowser = [&](FakeBrowser& b) {
            SenderRig::threadPage(b);
            switch (variant) {
            case 0:
                // The handler plays the page's answer to typing and clicking. Without it the paste
                // changes nothing, and the reading after it finds no text in the box.
                b.onAction = nullptr;
                break;
            case 1:
                // The Comment button is the last ref that threadPage adds. This case and the next
                // rely on that order to hit the button and leave the reply box alone.
                b.page.refs.removeLast();
                break;
            case 2:
                b.page.refs.last().disabled = true;
                break;
            case 3: {
                // The old handler is copied first, since the assignment below replaces it, and
                // captured by value, since this local is gone when the handler runs. It runs
                // before the revoke, so the text has landed and the withdrawn approval is the one
                // thing left to stop the press.
                auto inner = b.onAction;
                b.onAction = [&, inner](FakeBrowser& fb, const QString& call, const PageRef& r, const QString& text) {
                    inner(fb, call, r, text);
                    rig.approvals->revoke(QStringLiteral("L1"));
                };
                break;
            }
            case 4:
                // With no refs at all and no words about closed comments, the Sender can't tell
                // why the box is gone. It asks the user, where closedThread skips the lead.
                b.page.refs.clear();
                break;
            case 5:
                b.page.text += QStringLiteral("\nPlease verify you are human");
                break;
            case 6:
                // The key names the browser call that fails and the value is its error text, which
                // comes back as the detail of the driver item.
                b.failing.insert(QStringLiteral("open"), QStringLiteral("The tab went away."));
                break;
            }
        };
        // The same words are put on a page of its own to get the guard's reason. The test then
        // pins where and when the captcha was seen and doesn't copy the guard's wording. The added
        // text has to stay the same as in case 5.
        if (variant == 5) {
            FakeBrowser probe;
            SenderRig::threadPage(probe);
            probe.page.text += QStringLiteral("\nPlease verify you are human");
            detail = "Seen on " + redditThread + " before posting" + PageGuard::why(probe.page) + ".";
        }
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase = await(sender.post(lead, Site::reddit, rig.recorder()));

        // The Comment button carries the ref post, so this call is the press itself. Looking for
        // any click would also catch openers, which are clicked before anything is sent.
        QVERIFY(!rig.browserCalls->contains(QStringLiteral("click post")));
        QVERIFY(rig.web.requestsTo(QStringLiteral("api/leads/*")).isEmpty());
        if (kind < 0) {
            QCOMPARE(phase, SendPhase::skipped(detail));
            rig.approvals->approve(lead, QStringLiteral("test"), rig.clock->now()); // put back for the check below
        } else {
            QCOMPARE(phase.kind, SendPhase::Kind::needsYou);
            QCOMPARE(int(phase.item->kind), kind);
            QCOMPARE(phase.item->detail, detail);
            QCOMPARE(phase.item->leadID, std::optional<QString>(QStringLiteral("L1")));
            QCOMPARE(phase.item->url, lead.url);
            QVERIFY(phase.item->screenshotPath);
            QVERIFY(phase.item->screenshotPath->endsWith(QStringLiteral("-L1-needs-you.png")));
            QVERIFY(QFile::exists(*phase.item->screenshotPath));
            QVERIFY(rig.approvals->isApproved(lead));
        }
        // The settle is 1.2 seconds. The first load waits 1.2, no box is found, the thread is
        // opened again and waits 2 × 1.2 = 2.4. The whole list is compared, so a third try or an
        // extra pause fails here.
        if (variant == 4) // no box: reloaded once, twice the settle
            QCOMPARE(rig.sleeper->seconds(), QList<double>({ 1.2, 2.4 }));
    }

    // A thread with no box that says comments are locked is a final skip, not a question for the
    // user. The server is scripted to refuse the mark, which shows that the local result doesn't
    // hang on it: the lead is still skipped and its approval still withdrawn.
    void closedThread()
    {
        SenderRig rig;
        rig.web.script("PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json("{\"error\":\"down\"}", 500));
        const Lead lead = rig.lead(QStringLiteral("L1"));
        rig.setUpBrowser = [](FakeBrowser& b) {
            SenderRig::threadPage(b);
            b.page.refs.clear();
            b.page.text = QStringLiteral("Comments are locked");
        };
        Sender sender(rig.deps(), rig.factory());
        QCOMPARE(await(sender.post(lead, Site::reddit, rig.recorder())),
            SendPhase::skipped(QStringLiteral("Replies are closed on this post, so Corvane moved it to Skipped.")));
        const auto patches = rig.web.requestsTo(QStringLiteral("api/leads/*"));
        // The refused PATCH is sent once and not tried again within the same post.
        QCOMPARE(patches.size(), 1);
        QCOMPARE(JSON::parse(patches[0].body), JSON::parse("{\"status\":\"skipped\"}"));
        // Unlike the stops before the press, this one takes the approval away, so the lead can't
        // be picked up again as approved. It leaves no screenshot either, as the user has nothing
        // to settle.
        QVERIFY(!rig.approvals->isApproved(lead));
        QVERIFY(files(rig.proofDir()).isEmpty());
    }

    // After the press the reply may be live: every way out holds the lead with the question whether
    // it went up, which keeps it out of every send (a withdrawn approval would come back from the
    // web service), and tells what the page showed or what failed.
    void afterPress_data()
    {
        QTest::addColumn<int>("variant");
        // The item's kind is interrupted in every row. What was noticed after the press travels
        // apart in seen, so a captcha here isn't handled like one that came before the press.
        QTest::addColumn<int>("seen"); // -1: nothing was seen
        QTest::addColumn<QString>("detail");
        // Counts the page readings from the click on. Eight is where the Sender gives up on a page
        // that never confirms; a captcha or an error ends the wait sooner.
        QTest::addColumn<int>("readings");
        // Each expected detail ends with this sentence. Its leading space joins it to the text
        // before.
        const QString held = QStringLiteral(" It isn't sent again until you press It Posted or Post Again.");
        const QString unconfirmed = QStringLiteral("Pressed Comment but couldn't confirm the reply is live.") + held;
        const QString mayHave = QStringLiteral("That was right after pressing Comment: it may or may not have posted; "
                                               "check the thread.");
        QTest::newRow("captcha on the 3rd reading")
            << 0 << int(NeedsYou::Kind::captcha)
            << "A captcha appeared (seen right after pressing Comment). It may or may not have posted; check the "
               "thread."
                + held
            << 3;
        QTest::newRow("never confirmed") << 1 << -1 << unconfirmed << 8;
        QTest::newRow("box still holds the reply") << 2 << -1 << unconfirmed << 8;
        QTest::newRow("page reading fails")
            << 3 << int(NeedsYou::Kind::driver) << "The page stopped answering. " + mayHave + held << 1;
        // The press counts from before the click: a click that fails midway may still have posted.
        QTest::newRow("the click itself fails")
            << 4 << int(NeedsYou::Kind::driver) << "The click went astray. " + mayHave + held << 0;
    }
    void afterPress()
    {
        QFETCH(int, variant);
        QFETCH(int, seen);
        QFETCH(QString, detail);
        QFETCH(int, readings);
        SenderRig rig;
        const Lead lead = rig.lead(QStringLiteral("L1"));
        rig.setUpBrowser = [&](FakeBrowser& b) {
            SenderRig::threadPage(b);
            // The click has to fail by itself, so it is set up here and not in the handler. The
            // switch below has no case for this variant.
            if (variant == 4)
                b.failing.insert(QStringLiteral("click"), QStringLiteral("The click went astray."));
            auto inner = b.onAction;
            // Everything is captured by value because the handler runs after this function has
            // returned. Calls other than click go to the page's normal handler so that the paste
            // succeeds. The click isn't passed on, which keeps the page from showing a successful
            // post.
            b.onAction = [=](FakeBrowser& fb, const QString& call, const PageRef& r, const QString& text) {
                if (call != QLatin1String("click")) {
                    inner(fb, call, r, text);
                    return;
                }
                switch (variant) {
                // The queued pages are handed out one per reading. The first two are unchanged
                // copies, so the wait goes on, and the third has the captcha text and stops it:
                // three readings, as the row expects.
                case 0: { // two readings that still show the reply in its box, then a captcha
                    PageSnapshot captcha = fb.page;
                    captcha.text += QStringLiteral("\nverify you are human");
                    fb.upcoming = { fb.page, fb.page, captcha };
                    break;
                }
                case 1:
                    break; // nothing happens on the page
                // The draft is added to the page text while the box ref stays as it was typed.
                // Finding the reply's words on the page is therefore no proof; the box must have
                // let go of them too.
                case 2:
                    fb.page.text += QStringLiteral("\n") + text + lead.reply_draft.value();
                    break; // shown, but the box still holds it
                case 3:
                    fb.failing.insert(QStringLiteral("snapshot"), QStringLiteral("The page stopped answering."));
                    break;
                }
            };
        };
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase = await(sender.post(lead, Site::reddit, rig.recorder()));
        QCOMPARE(phase.kind, SendPhase::Kind::needsYou);
        // Both values are compared because they answer different questions: kind says the lead is
        // held, and seen says why the wait ended. A -1 in the row becomes an empty optional.
        QCOMPARE(phase.item->kind, NeedsYou::Kind::interrupted);
        QCOMPARE(phase.item->seen, seen < 0 ? std::nullopt : std::optional(NeedsYou::Kind(seen)));
        QCOMPARE(phase.item->detail, detail);
        QCOMPARE(phase.item->leadID, std::optional(lead.id));
        QVERIFY(phase.item->screenshotPath);
        // Nobody knows yet whether the reply is live, so nothing is settled: the approval stays,
        // no record is written and the server isn't told.
        QVERIFY(rig.approvals->isApproved(lead));
        QVERIFY(rig.log->records().isEmpty());
        QVERIFY(rig.web.requestsTo(QStringLiteral("api/leads/*")).isEmpty());
        // Readings from before the press, for finding the box and checking the paste, mustn't be
        // counted. The row expecting 0 also needs the failed click to be in the call list: with an
        // index of -1, mid would return the whole list, earlier readings included.
        const qsizetype afterClick = rig.browserCalls->indexOf(QStringLiteral("click post"));
        QCOMPARE(rig.browserCalls->mid(afterClick).count(QStringLiteral("snapshot")), readings);
    }

    // A reply box that shows only once its opener is clicked: clicked and read again, and after
    // the one reload the same once more.
    void replyBoxBehindOpener_data()
    {
        // The thread is opened at most twice, so 3 stands for an opener that never works.
        QTest::addColumn<int>("revealingOpen"); // the opening of the thread after which the opener works
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<double>>("pauses");
        const QString open = QStringLiteral("open ") + redditThread;
        // The pauses are the settle of 1.2 after opening and a shorter 0.6 after the click. The
        // click needs its own reading, because the box isn't on the page that was read before it.
        QTest::newRow("the opener reveals the box")
            << 1 << QStringList{ open, "snapshot", "click opener", "snapshot", "type box" }
            << QList<double>{ 1.2, 0.6 };
        // The second round waits the doubled settle of 2.4, but the pause after the click stays
        // 0.6. The opener is clicked once per load, not over and over.
        QTest::newRow("the opener works after the reload")
            << 2
            << QStringList{ open, "snapshot", "click opener", "snapshot", open, "snapshot", "click opener", "snapshot",
                   "type box" }
            << QList<double>{ 1.2, 0.6, 2.4, 0.6 };
        // Where the other rows type, this one takes a screenshot, because the post ends as a
        // needs-you item.
        QTest::newRow("the opener never reveals it") << 3
                                                     << QStringList{ open, "snapshot", "click opener", "snapshot", open,
                                                            "snapshot", "click opener", "snapshot", "screenshot" }
                                                     << QList<double>{ 1.2, 0.6, 2.4, 0.6 };
    }
    void replyBoxBehindOpener()
    {
        QFETCH(int, revealingOpen);
        QFETCH(QStringList, calls);
        QFETCH(QList<double>, pauses);
        SenderRig rig;
        rig.setUpBrowser = [revealingOpen](FakeBrowser& b) {
            SenderRig::threadPage(b);
            // The full refs are saved before the page is cut down to the opener, so that the
            // handler can bring back the box and the Comment button together.
            const QList<PageRef> withBox = b.page.refs;
            b.page.refs = { ref(QStringLiteral("opener"), QStringLiteral("button"), QStringLiteral("Add a comment")) };
            const auto inner = b.onAction;
            b.onAction = [=](FakeBrowser& fb, const QString& call, const PageRef& r, const QString& text) {
                if (r.ref != QLatin1String("opener")) {
                    inner(fb, call, r, text);
                    return;
                }
                // The current load is already in the call list when the opener is clicked. With
                // revealingOpen at 2, the click after the first load counts 1 and does nothing,
                // and the click after the reload counts 2 and shows the box.
                const auto opens = std::count_if(fb.calls.cbegin(), fb.calls.cend(),
                    [](const QString& c) { return c.startsWith(QLatin1String("open ")); });
                if (opens >= revealingOpen)
                    fb.page.refs = withBox;
            };
        };
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase = await(sender.post(rig.lead(QStringLiteral("L1")), Site::reddit, rig.recorder()));
        // Just the leading calls and pauses are compared, since a successful post goes on to
        // press, confirm and save proof.
        QCOMPARE(rig.browserCalls->mid(0, calls.size()), calls);
        QCOMPARE(rig.sleeper->seconds().mid(0, pauses.size()), pauses);
        if (revealingOpen < 3) {
            QCOMPARE(phase.kind, SendPhase::Kind::posted);
        } else {
            QCOMPARE(phase.kind, SendPhase::Kind::needsYou);
            QCOMPARE(phase.item->kind, NeedsYou::Kind::recipeBroken);
        }
    }

    // A confirmed post whose proof screenshot fails is still a post: marked, recorded, no proof.
    void proofFailsAfterConfirmation()
    {
        SenderRig rig;
        const Lead lead = rig.lead(QStringLiteral("L1"));
        // The failing call is the one that saves the proof, which comes after the reply was
        // confirmed. Treating it as a failed post would invite sending the same reply twice.
        rig.setUpBrowser = [](FakeBrowser& b) {
            SenderRig::threadPage(b);
            b.failing.insert(QStringLiteral("screenshot"), QStringLiteral("No pixels."));
        };
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase = await(sender.post(lead, Site::reddit, rig.recorder()));
        QCOMPARE(phase.kind, SendPhase::Kind::posted);
        QVERIFY(!phase.record->proofPath);
        QCOMPARE(rig.log->records().size(), 1);
        QCOMPARE(rig.web.requestsTo(QStringLiteral("api/leads/*")).size(), 1);
    }

    // A refused mark can't undo a reply that is live, so the phase stays posted and the trouble
    // becomes a message. The same message has to be in the log, where it outlasts the run.
    void serverMarkFails()
    {
        SenderRig rig;
        rig.web.script("PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json("{\"error\":\"down\"}", 500));
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase = await(sender.post(rig.lead(QStringLiteral("L1")), Site::reddit, rig.recorder()));
        QCOMPARE(phase.kind, SendPhase::Kind::posted);
        QVERIFY(phase.record->message.value_or(QString()).startsWith(
            QStringLiteral("Posted, but marking it on the server failed: ")));
        QCOMPARE(rig.log->records().first().message, phase.record->message);
    }

    // Checks made before any browser step send nothing and open nothing.
    void preChecks_data()
    {
        QTest::addColumn<int>("site");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        const QString xThread = QStringLiteral("https://x.com/someone/status/1");
        // One character past the limit, so a check that was off by one would let it through.
        QTest::newRow("X over 280") << int(Site::x) << QString(281, 'a') << xThread << int(NeedsYou::Kind::tooLong)
                                    << "This reply is 281 characters; X allows 280.";
        // Each piece is 20 + 40 + 1 = 61 characters. Five of them make 305, which is then cut to
        // 300.
        QString links;
        while (links.size() < 300)
            links += QStringLiteral("https://example.com/") + QString(40, 'p') + QLatin1Char(' ');
        links = links.left(300);
        // Guards the row itself: the text must pass by xLength and fail by plain size, or the row
        // wouldn't show that both are checked.
        QVERIFY(xLength(links) <= 280);
        QTest::newRow("X links fit, characters do not")
            << int(Site::x) << links << xThread << int(NeedsYou::Kind::tooLong)
            << "This reply is 300 characters; X allows 280.";
        QTest::newRow("LinkedIn over 1250")
            << int(Site::linkedin) << QString(1251, 'a') << "https://www.linkedin.com/feed/update/1"
            << int(NeedsYou::Kind::tooLong) << "This reply is 1251 characters; LinkedIn allows 1250.";
        // The empty address becomes a lead without a link, and the message then says none.
        QTest::newRow("no link") << int(Site::reddit) << "hi"
                                 << "" << int(NeedsYou::Kind::notAllowed) << "The thread link isn't on Reddit: none";
        // The site is right and the scheme alone is wrong, so matching the host isn't enough.
        QTest::newRow("plain http") << int(Site::reddit) << "hi"
                                    << "http://www.reddit.com/r/a/comments/1/" << int(NeedsYou::Kind::notAllowed)
                                    << "The thread link isn't on Reddit: http://www.reddit.com/r/a/comments/1/";
    }
    void preChecks()
    {
        QFETCH(int, site);
        QFETCH(QString, draft);
        QFETCH(QString, url);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        SenderRig rig;
        const Lead lead
            = rig.lead(QStringLiteral("L1"), Site(site), draft, url.isEmpty() ? std::nullopt : std::optional(url));
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase = await(sender.post(lead, Site(site), rig.recorder()));
        QCOMPARE(phase.kind, SendPhase::Kind::needsYou);
        QCOMPARE(int(phase.item->kind), kind);
        QCOMPARE(phase.item->detail, detail);
        QVERIFY(!phase.item->screenshotPath);
        // The factory wasn't even asked for a browser, which is also why the item above has no
        // screenshot.
        QCOMPARE(rig.browsersMade, 0);
        QVERIFY(rig.events.isEmpty());
        QVERIFY(rig.web.requests().isEmpty());
    }

    // The limit includes its last value: 1250 passes and 1251 is refused in preChecks. How the
    // post ends isn't pinned, just that it isn't refused for length and that a browser was made,
    // which happens after the checks.
    void exactLengthPasses()
    {
        SenderRig rig;
        Sender sender(rig.deps(), rig.factory());
        const Lead lead = rig.lead(QStringLiteral("L1"), Site::linkedin, QString(1250, 'a'),
            QStringLiteral("https://www.linkedin.com/feed/update/1"));
        const SendPhase phase = await(sender.post(lead, Site::linkedin, rig.recorder()));
        QVERIFY(phase.kind != SendPhase::Kind::needsYou || phase.item->kind != NeedsYou::Kind::tooLong);
        QCOMPARE(rig.browsersMade, 1);
    }

    // The session is made once per run; a factory that fails is tried again next time.
    void sessionLifetime()
    {
        SenderRig rig;
        rig.factoryFails = true;
        Sender sender(rig.deps(), rig.factory());
        const SendPhase failed = await(sender.post(rig.lead(QStringLiteral("L1")), Site::reddit, rig.recorder()));
        QCOMPARE(failed.kind, SendPhase::Kind::needsYou);
        QCOMPARE(failed.item->kind, NeedsYou::Kind::driver);
        QCOMPARE(failed.item->detail, QStringLiteral("Couldn't start the browser."));
        QVERIFY(!failed.item->screenshotPath);

        rig.factoryFails = false;
        rig.events.clear();
        await(sender.post(rig.lead(QStringLiteral("L2")), Site::reddit, rig.recorder()));
        await(sender.post(rig.lead(QStringLiteral("L3")), Site::reddit, rig.recorder()));
        // The factory counts its failed try as well: one failure and one browser shared by L2 and
        // L3 make 2. A new session per lead would give 3.
        QCOMPARE(rig.browsersMade, 2);
        // The events were cleared after the failure, so these counts cover L2 and L3: one start of
        // the browser and two openings of a thread.
        QCOMPARE(rig.texts().count(QStringLiteral("Opening Fake Label")), 1);
        QCOMPARE(rig.texts().count(QStringLiteral("Opening the thread")), 2);
    }

    void defaults()
    {
        SenderRig rig;
        // Built without the rig's deps(), which sets its own clock and sleeper, so that the
        // constructor's defaults show.
        const SenderDeps deps(rig.api, rig.approvals, rig.log, rig.needsYou, rig.proofDir(), URLPolicy(), Limits(),
            QStringLiteral("Chromium"));
        QCOMPARE(deps.startedBy, QStringLiteral("you"));
        QCOMPARE(deps.settle, 1.2);
        // The casts tell the real sleeper and clock from the fakes. A default that pointed to
        // something else would give a null pointer here.
        QVERIFY(dynamic_cast<TimerSleeper*>(deps.sleeper.get()));
        QVERIFY(dynamic_cast<const SystemClock*>(deps.clock.get()));
        QVERIFY(!deps.claudePost && !deps.localPost && !deps.journal && !deps.isOnline && !deps.browserOpen
            && !deps.onSiteLimit && !deps.timers);
        const ClaudePost request(
            Site::x, QStringLiteral("u"), QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("p"));
        QVERIFY(!request.checkOnly && !request.windowPid && !request.windowID && !request.onProgress);
        Lead edited = rig.lead(QStringLiteral("L1"));
        // The item keeps its own copy of the lead, so the later edit doesn't reach it. Two items
        // with the same id but different drafts must differ, or a changed text could pass for the
        // one in hand.
        const SendItem item{ edited };
        edited.reply_draft = QStringLiteral("changed");
        QVERIFY(!(item == SendItem{ edited }));
    }

    // Ids come from the server: they never shape a path outside the proof folder.
    void unsafeLeadIDs()
    {
        SenderRig rig;
        // An empty page is the shortest way to a needs-you screenshot, whose file name is built
        // from the id.
        rig.setUpBrowser = [](FakeBrowser& b) {
            SenderRig::threadPage(b);
            b.page.refs.clear();
        };
        Sender sender(rig.deps(), rig.factory());
        const SendPhase phase
            = await(sender.post(rig.lead(QStringLiteral("../../x/..")), Site::reddit, rig.recorder()));
        QVERIFY(phase.item->screenshotPath);
        QCOMPARE(QFileInfo(*phase.item->screenshotPath).absolutePath(), QDir(rig.proofDir()).absolutePath());
        // Each dot and slash becomes an underscore: the six characters before the x give six, the
        // three after it give three. Nothing is left that could climb out of the folder.
        QVERIFY(phase.item->screenshotPath->endsWith(QStringLiteral("-______x___-needs-you.png")));
        // The search covers the rig's whole folder, so a second picture written elsewhere in it
        // would be counted.
        QCOMPARE(files(rig.dir.path()).filter(QStringLiteral(".png")).size(), 1);
        // An empty id still gives a usable name, and a long one is cut to 64 characters, which
        // keeps file names within bounds.
        QCOMPARE(safeFileID(QString()), QStringLiteral("lead"));
        QCOMPARE(safeFileID(QString(100, 'a')).size(), 64);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it. Without
// that include the test slots have no meta-object code to link to.
QTEST_MAIN(TestSender)
#include "tst_sender.moc"
