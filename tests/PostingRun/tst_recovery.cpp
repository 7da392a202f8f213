// Recovery of a run cut short: the look at the reply that was being posted, what it leads to,
// the note and the notification, the resumed send; and the buttons of an interrupted reply.
#include "Core/FileWrite.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Model/AccountController.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/StartupController.h"
#include "PostingRig.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"
#include "Views/ReviewScreen/NeedsYouCard.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewNote.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Theme/Theme.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QMimeData>
#include <QTest>
#include <cerrno>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The notes compared in full below start with this sentence; what follows it depends on the look
// and on how many replies are left.
const QString opening
    = QStringLiteral("Posting was interrupted (Corvane closed, or the computer slept, restarted or lost power). ");

// A model whose journal says a run by `by` over these leads was cut off, with `inFlight` (when
// given) being posted at that moment.
struct CutRig : PostingRig {
    // Seeds the leads as approved and only then begins the journal, so a test starts with a run
    // that is active and has finished nothing. Calls to finished() or flying() then move it to the
    // moment of the cut.
    explicit CutRig(const QString& by = QStringLiteral("you"),
        const QList<QPair<QString, QString>>& leads
        = { { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } })
    {
        services.clipboard = QGuiApplication::clipboard();
        make();
        seed(leads);
        ready();
        // With this off, the look at a reply in flight gives no answer, as
        // theLookNeedsClaudeAnEverydayBrowserAndLiveMode shows.
        model().updatePrefs([](Prefs& prefs) { prefs.useClaude = true; });
        QStringList ids;
        for (const auto& entry : leads)
            ids.append(entry.first);
        model().journal().begin(ids, by);
    }
    // Marks one reply as being posted when the run was cut off. The entry is built from the lead
    // itself, so the lead must be seeded with an address, a draft and a source that maps to a
    // site: the optionals are read unchecked. Without this call the journal has no reply in flight
    // and the recovery has nothing to look for.
    void flying(const QString& id)
    {
        const Lead lead = *model().reviewQuery().lead(id);
        model().journal().posting({ id, *siteFromSource(lead.source, lead.url), *lead.url, lead.cleanTitle(),
            *lead.reply_draft, clock->now() });
    }
    void recover()
    {
        // Two waits: the recovery may start a run for the rest, and that run can still be going
        // when the recovery itself is done.
        await(ports().recovery->recoverInterruptedRun());
        QVERIFY(waitForRunEnd());
    }
    // Gives the texts of the replies, such as "Reply to a", in the order they were handed to
    // Claude. Looks at a thread (checkOnly) are left out, so a reply that was only looked for does
    // not count as sent.
    QStringList sentIDs() const
    {
        QStringList ids;
        for (const ClaudePost& post : claudePosts)
            if (!post.checkOnly)
                ids.append(post.text);
        return ids;
    }
};

// The properties of the last event of that name.
JSON lastEvent(PostingRig& rig, const QString& name)
{
    // Stays an empty JSON when no such event came; with several, the later one replaces the
    // earlier.
    JSON found;
    for (const auto& event : rig.events())
        if (event.first == name)
            found = event.second;
    return found;
}

// Filters a copy of the open rows, so the store itself keeps the other kinds.
QList<NeedsYou> openOf(PostingRig& rig, NeedsYou::Kind kind)
{
    QList<NeedsYou> rows = rig->needsYouStore().open();
    rows.removeIf([kind](const NeedsYou& row) { return row.kind != kind; });
    return rows;
}

} // namespace

// Most tests bring the journal to the state a cut would leave, run the recovery, either directly
// through recover() or through a relaunch and startUp(), and then compare what the user is told
// (note, notification, Needs you) with what went out (claudePosts, PATCH requests, the post
// history). claudeAnswer plays the thread: its reply to a checkOnly post decides whether the reply
// in flight counts as up, not up or unknown.
class TestRecovery : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }
    // The fault is global and its function refers to a local of the test that set it. It is taken
    // off after each test and each data row, also when a check failed midway.
    void cleanup() { setFileWriteFault(nullptr); }

    void anIdleJournalMeansNothingHappened()
    {
        PostingRig rig;
        rig.make();
        // Requests made while the model was built must not count against the recovery.
        rig.web->clearRequests();
        await(rig.ports().recovery->recoverInterruptedRun());
        QCOMPARE(rig.state().interruptedNote(), std::nullopt);
        QVERIFY(rig.notifier->posted.isEmpty());
        QVERIFY(rig.requests("GET", QStringLiteral("api/desk")).isEmpty());
    }

    // A run by the user or by Claude goes on as "resume"; one by automatic posting keeps "auto".
    void withoutAReplyInFlightTheRestGoesOn_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("resumedBy");
        QTest::newRow("by you") << "you"
                                << "resume";
        QTest::newRow("by claude") << "claude"
                                   << "resume";
        QTest::newRow("by auto") << "auto"
                                 << "auto";
    }
    void withoutAReplyInFlightTheRestGoesOn()
    {
        QFETCH(QString, by);
        QFETCH(QString, resumedBy);
        CutRig rig(by);
        // Leaves b alone in the journal's run, hence "the other 1" in the note and 1 in the event.
        rig->journal().finished(QStringLiteral("a"));
        rig.recover();
        const QString note = opening + QStringLiteral("Picking up the other 1 now.");
        QCOMPARE(rig.state().interruptedNote(), std::optional(note));
        QCOMPARE(rig.notifier->posted,
            (QList<QPair<QString, QString>>{ { QStringLiteral("Corvane picked up where it left off"), note } }));
        QVERIFY(rig.waitForEvent(QStringLiteral("run_recovered")));
        QCOMPARE(lastEvent(rig, QStringLiteral("run_recovered"))[u"left"], JSON(qint64(1)));
        // The resume sends every approved reply that may go, not only the rest of the run.
        QCOMPARE(rig.sentIDs(), (QStringList{ QStringLiteral("Reply to a"), QStringLiteral("Reply to b") }));
        QCOMPARE(rig.posting().send().sender()->deps.startedBy, resumedBy);
        // The journal may be active only while a run is really going; an active journal with no
        // run would look like another cut at the next launch.
        QVERIFY(!rig->journal().state().active || rig.state().isSending());
    }

    // Both leads are still approved here, yet nothing goes out: a run is resumed only when the
    // cut-off one had something left. Compare the test above, where b was left and the resumed run
    // took a along.
    void nothingLeftMeansNothingElseWasWaiting()
    {
        CutRig rig;
        rig->journal().finished(QStringLiteral("a"));
        rig->journal().finished(QStringLiteral("b"));
        rig.recover();
        QCOMPARE(rig.state().interruptedNote(), std::optional(opening + QStringLiteral("Nothing else was waiting.")));
        // The user is still told once that the run was cut off.
        QCOMPARE(rig.notifier->posted.size(), 1);
        QVERIFY(rig.claudePosts.isEmpty());
        QVERIFY(rig.waitForEvent(QStringLiteral("run_recovered")));
        QCOMPARE(lastEvent(rig, QStringLiteral("run_recovered"))[u"left"], JSON(qint64(0)));
    }

    // Three replies left, two of them to one Reddit community: the second waits its turn there,
    // so the note counts the two that go now.
    void theNoteCountsOnlyTheRepliesThatGoNow()
    {
        // The journal has a, b and c left. Of a and b, both in one community, only a may go; with
        // c that makes 2, while b stays approved for later.
        CutRig rig(QStringLiteral("you"),
            { { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("reddit") },
                { QStringLiteral("c"), QStringLiteral("hn") } });
        rig.recover();
        QCOMPARE(rig.state().interruptedNote(), std::optional(opening + QStringLiteral("Picking up the other 2 now.")));
        QStringList sent = rig.sentIDs();
        // Sorted, because the order of the two is not what this test is about.
        sent.sort();
        QCOMPARE(sent, (QStringList{ QStringLiteral("Reply to a"), QStringLiteral("Reply to c") }));
    }

    // Killed once the post history held the reply with its proof, before the journal heard that
    // its post had ended: the next launch takes the record's word that it went up, whether or
    // not Claude could have looked.
    void aReplyRecordedBeforeTheKillWentUp_data()
    {
        QTest::addColumn<bool>("lookPossible");
        QTest::newRow("no look possible") << false;
        QTest::newRow("Claude could look") << true;
    }
    void aReplyRecordedBeforeTheKillWentUp()
    {
        QFETCH(bool, lookPossible);
        PostingRig rig;
        rig.servesMCP = true;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        rig->updatePrefs([&](Prefs& prefs) { prefs.useClaude = lookPossible; });
        const Lead lead = *rig->reviewQuery().lead(QStringLiteral("a"));
        const QString thread = *lead.url;
        // The journal is left with a in flight and without finished(), while the post history
        // below already holds a as posted. That is the state between the two writes at the end of
        // a post.
        rig->journal().begin({ QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("you"));
        rig->journal().posting(
            { lead.id, Site::reddit, thread, lead.cleanTitle(), *lead.reply_draft, rig.clock->now() });
        // A real image at the path the record names, as a finished post leaves it.
        const QString proof = QDir(rig->supportDir()).filePath(QStringLiteral("Proof/a-proof.png"));
        QVERIFY(QDir().mkpath(QFileInfo(proof).absolutePath()));
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(proof));
        SendRecord record = SendRecord::made(SendRecord::Outcome::posted, lead.id, Site::reddit, thread,
            lead.cleanTitle(), *lead.reply_draft, rig.clock->now());
        record.proofPath = proof;
        record.by = QStringLiteral("you");
        rig->log().add(record);

        rig.relaunch();
        // Goes through the whole launch instead of calling the recovery directly, so that the
        // order of the launch steps is tested as well.
        rig->startupController().startUp();
        QTRY_VERIFY_WITH_TIMEOUT(rig.state().interruptedNote().has_value(), 10000);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.state().interruptedNote(),
            std::optional(
                opening + QStringLiteral("The reply it was posting had gone up. Picking up the other 1 now.")));
        // Looks and posts go into one list, so a look in either row would show up as an extra
        // entry. The single post of b means the record alone settled the matter.
        QStringList posts;
        for (const ClaudePost& post : rig.claudePosts)
            posts.append((post.checkOnly ? QStringLiteral("look at ") : QStringLiteral("post ")) + post.text);
        QCOMPARE(posts, QStringList{ QStringLiteral("post Reply to b") });

        // Read from the file by a second store, so this is what a later launch would find and not
        // only what the model holds in memory.
        QList<NeedsYou> asked = NeedsYouStore(rig->needsYouStore().path(), rig.storeWatch).open();
        asked.removeIf([](const NeedsYou& item) { return item.kind != NeedsYou::Kind::interrupted; });
        QVERIFY(asked.isEmpty());
        // Claude's tool must agree with the file that nothing waits for the user.
        const JSON listed = rig.callTool(QStringLiteral("list_needs_you"));
        QCOMPARE(listed[u"isError"], JSON(false));
        QCOMPARE(listed[u"structuredContent"][u"value"], JSON::array({}));

        // Only writes of the status "sent" count; one is enough, and a second would mean that both
        // the record and the recovery marked the lead.
        qsizetype marks = 0;
        for (const FakeRequest& request : rig.requests("PATCH", QStringLiteral("api/leads/a")))
            if (QJsonDocument::fromJson(request.body).object().value(QStringLiteral("status")).toString() == u"sent")
                ++marks;
        QCOMPARE(marks, 1);
        // The recovery must not add a record of its own for a reply the history already holds, or
        // one post would count twice.
        QList<SendRecord> ofA = rig->log().records();
        ofA.removeIf([](const SendRecord& kept) { return kept.leadID != u"a"; });
        QCOMPARE(ofA, QList<SendRecord>{ record });
    }

    // Earlier launches asked whether such a reply went up. The post history answers it: the next
    // launch closes the question. A reply it holds as posted in the other mode (the practice page
    // is not the thread) and one it does not hold stay the user's to check.
    void aQuestionThePostHistoryAnswersIsClosedAtLaunch()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") },
            { QStringLiteral("c"), QStringLiteral("reddit") } });
        // Three like questions that differ only in the history: a has a live record, c one from
        // practice mode and b none.
        for (const QString& id : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") })
            rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::interrupted, id, Site::reddit, std::nullopt,
                advice(NeedsYou::Kind::interrupted), rig.clock->now()));
        const auto posted = [&](const QString& id, bool practice) {
            // The record is a minute older than the question, as when a launch asked although the
            // post had already been recorded.
            SendRecord record = SendRecord::made(SendRecord::Outcome::posted, id, Site::reddit, QString(), QString(),
                QStringLiteral("Reply to ") + id, rig.clock->now().addSecs(-60));
            record.testMode = practice;
            rig->log().add(record);
        };
        posted(QStringLiteral("a"), false);
        posted(QStringLiteral("c"), true);

        // The relaunch alone closes the question; neither startUp() nor the recovery is called
        // here.
        rig.relaunch();
        QStringList open;
        // Every question in this test names a lead, so leadID can be read unchecked.
        for (const NeedsYou& item : NeedsYouStore(rig->needsYouStore().path(), rig.storeWatch).open())
            open.append(*item.leadID);
        open.sort();
        QCOMPARE(open, (QStringList{ QStringLiteral("b"), QStringLiteral("c") }));
    }

    void theReplyWasUp()
    {
        CutRig rig;
        rig.flying(QStringLiteral("a"));
        // The look finds the reply; the real posts that follow succeed and hand back their
        // thread's address.
        rig.claudeAnswer = [](const ClaudePost& post) {
            return ClaudePostResult::posted(post.checkOnly ? std::nullopt : std::optional(post.threadURL));
        };
        rig.recover();
        // The look comes before any post of the resumed run: until it is answered, it is not known
        // whether a belongs to the rest.
        const ClaudePost look = rig.claudePosts.first();
        QVERIFY(look.checkOnly);
        QCOMPARE(look.text, QStringLiteral("Reply to a"));
        QCOMPARE(look.threadURL, QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/"));
        // The look uses the browser the user posts with, since it has to see the thread as that
        // account does.
        QCOMPARE(look.browser, QStringLiteral("Chromium · your profile"));
        QVERIFY(look.proofPath.endsWith(QStringLiteral("/Claude/poster/check.png")));
        // No window is named for the look.
        QVERIFY(!look.windowPid && !look.windowID);

        // The web service is told exactly once, with the same fields as after an ordinary post, so
        // it does not go on offering the lead as approved.
        const QList<FakeRequest> marks = rig.requests("PATCH", QStringLiteral("api/leads/a"));
        QCOMPARE(marks.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(marks.first().body).object();
        QCOMPARE(body.value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
        QCOMPARE(body.value(QStringLiteral("posted_via")).toString(), QStringLiteral("mac"));
        // The found reply gets a record in the post history like any other post; only its message
        // tells how it was learned.
        const SendRecord found = rig->log().records().first();
        QCOMPARE(found.leadID, QStringLiteral("a"));
        QCOMPARE(found.message, std::optional(QStringLiteral("Found on the thread after Corvane was interrupted")));
        QVERIFY(openOf(rig, NeedsYou::Kind::interrupted).isEmpty());
        // It is not sent again; the other one is.
        QCOMPARE(rig.sentIDs(), QStringList{ QStringLiteral("Reply to b") });
        QCOMPARE(rig.state().interruptedNote(),
            std::optional(
                opening + QStringLiteral("The reply it was posting had gone up. Picking up the other 1 now.")));
    }

    void theReplyWasNotUpAndGoesAgain()
    {
        CutRig rig;
        rig.flying(QStringLiteral("a"));
        // The answer "Not on the thread" is the one failure taken as proof that the reply is not
        // up. The rows of anUnknownAnswerLeavesItToTheUser show failures that prove nothing.
        rig.claudeAnswer = [](const ClaudePost& post) {
            return post.checkOnly ? ClaudePostResult::couldNot(QStringLiteral("Not on the thread"))
                                  : ClaudePostResult::posted();
        };
        rig.recover();
        // The reply in flight counts as left again, so a and b make "the other 2".
        QCOMPARE(rig.sentIDs(), (QStringList{ QStringLiteral("Reply to a"), QStringLiteral("Reply to b") }));
        QCOMPARE(rig.state().interruptedNote(),
            std::optional(opening
                + QStringLiteral("The reply it was posting hadn't gone up, so it goes again. Picking up the other 2 "
                                 "now.")));
    }

    // None of these answers settles it. The last row does contain "not on the thread", but a
    // removed reply had been up once, and sending it again would post it twice.
    void anUnknownAnswerLeavesItToTheUser_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("claude unavailable") << "unavailable";
        QTest::newRow("another failure") << "It timed out";
        QTest::newRow("something removed") << "The post was removed by moderators";
        QTest::newRow("removed and not on the thread") << "Removed, so not on the thread";
    }
    void anUnknownAnswerLeavesItToTheUser()
    {
        QFETCH(QString, answer);
        CutRig rig;
        rig.flying(QStringLiteral("a"));
        rig.claudeAnswer = [answer](const ClaudePost& post) {
            if (!post.checkOnly)
                return ClaudePostResult::posted();
            // The word "unavailable" picks the other kind of result, where Claude could not be
            // asked at all; the other rows are used as the failure's text.
            return answer == u"unavailable" ? ClaudePostResult::unavailable(QStringLiteral("Claude isn't there"))
                                            : ClaudePostResult::couldNot(answer);
        };
        rig.recover();
        // The unknown reply becomes one question that carries what its card needs: the lead, the
        // site and the address of the thread.
        const QList<NeedsYou> items = openOf(rig, NeedsYou::Kind::interrupted);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().leadID, std::optional(QStringLiteral("a")));
        QCOMPARE(items.first().site, std::optional(Site::reddit));
        QCOMPARE(items.first().url, std::optional(QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/")));
        QCOMPARE(items.first().detail, advice(NeedsYou::Kind::interrupted));
        // "removed" in a failure text counts neither as posted nor as a site's notice.
        for (const SendRecord& record : rig->log().records())
            QVERIFY(record.leadID != u"a");
        QVERIFY(rig.state().siteNotices().isEmpty());
        // Nor is the web service told that it was sent.
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/leads/a")).isEmpty());
        // The doubt holds back only a; the rest of the run goes on without waiting for the user.
        QCOMPARE(rig.sentIDs(), QStringList{ QStringLiteral("Reply to b") });
        QCOMPARE(rig.state().interruptedNote(),
            std::optional(opening
                + QStringLiteral("Check whether \"Looking for a tool like this\" went up (it's in Needs you). Picking "
                                 "up the other 1 now.")));

        // "Post Again" sends it; "It Posted" would have marked it sent instead.
        rig.ports().interrupted->postAgainAfterInterruption(items.first());
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.sentIDs().last(), QStringLiteral("Reply to a"));
    }

    // The note that asks whether the cut-off reply went up goes as soon as that is answered on
    // its card, also after the user signed out and in again meanwhile; until then it stays.
    void theNoteGoesWithItsItem_data()
    {
        QTest::addColumn<QString>("button");
        // Only whether this is empty matters: an empty value means the button must not send the
        // reply.
        QTest::addColumn<QString>("posted");
        QTest::newRow("Post Again") << "Post Again"
                                    << "Reply to a";
        QTest::newRow("It Posted") << "It Posted"
                                   << "";
    }
    void theNoteGoesWithItsItem()
    {
        QFETCH(QString, button);
        QFETCH(QString, posted);
        CutRig rig;
        rig.flying(QStringLiteral("a"));
        // Claude cannot look, so the recovery leaves the question, and with it the note, to the
        // user.
        rig.claudeAnswer = [](const ClaudePost& post) {
            return post.checkOnly ? ClaudePostResult::unavailable(QStringLiteral("Claude isn't there"))
                                  : ClaudePostResult::posted();
        };
        rig.recover();
        QVERIFY(rig.state().interruptedNote()->contains(QStringLiteral("Check whether")));
        // Declared before the screen, so it is also destroyed after it.
        Theme theme(nullptr);
        AppModel& m = rig.model();
        ReviewScreen screen(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(), m.notices(),
            m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(), m.reviewController(),
            m.findController(), m.settingsController());
        screen.resize(1100, 720);
        screen.show();
        QVERIFY(rig.settle());
        // The screen follows the state through the event loop, so its widgets are waited for and
        // not read at once.
        QTRY_VERIFY(screen.notices()->interruptedNote());

        // The note and the question must outlive the account's data being dropped and loaded
        // again.
        rig->accountController().signOut();
        QVERIFY(rig.settle());
        rig.signInAndRefresh();
        QVERIFY(rig.settle());
        QVERIFY(rig.state().interruptedNote()->contains(QStringLiteral("Check whether")));
        QTRY_COMPARE(screen.notices()->needsYouCards().size(), 1);
        // Fetched only after the new sign-in, as the cards shown before it may have been replaced.
        NeedsYouCard* card = screen.notices()->needsYouCards().first();
        QCOMPARE(card->leadName(), std::optional(QStringLiteral("Looking for a tool like this")));
        // Clicks the real button, so the wiring from the card to the model is tested too.
        card->control(button)->click();
        QTRY_COMPARE(rig.state().interruptedNote(), std::nullopt);
        QTRY_VERIFY(!screen.notices()->interruptedNote());
        // "Post Again" starts a run; the texts can be compared only when it is over.
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.sentIDs().contains(QStringLiteral("Reply to a")), !posted.isEmpty());
    }

    // A journal that could not be read sends nothing by itself: its note sends the user to
    // Continue only when the screen shows Continue.
    void aDamagedJournalNamesContinueOnlyWhenItIsShown_data()
    {
        // In each row the journal is damaged in the same way; what varies is whether a press on
        // Continue could send anything.
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("continues");
        QTest::newRow("replies waiting") << "waiting" << true;
        QTest::newRow("nothing approved") << "none" << false;
        QTest::newRow("records can't be kept") << "unrecorded" << false;
    }
    void aDamagedJournalNamesContinueOnlyWhenItIsShown()
    {
        QFETCH(QString, why);
        QFETCH(bool, continues);
        // Not a CutRig, which would begin a proper journal: the damaged file must be there before
        // make() builds the model that reads it. For the same reason the path comes from the
        // static supportFolder.
        PostingRig rig;
        const QString journal = QDir(AppModel::supportFolder(rig.services.dataRoot, std::nullopt))
                                    .filePath(QStringLiteral("run-journal.json"));
        QVERIFY(QDir().mkpath(QFileInfo(journal).absolutePath()));
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Cut off in the middle: the list and the object are never closed, so this does not parse,
        // although the text up to there says that a run was active.
        file.write(R"({"active":true,"by":"you","leadIDs":["a")");
        file.close();
        rig.make();
        // The second argument decides whether the seeded replies are approved.
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } },
            why != u"none");
        rig.ready();
        // A full disk for the journal alone: writes to other files get 0 and go through. It is set
        // after the setup so that only the recovery and what follows meet it.
        if (why == u"unrecorded")
            setFileWriteFault([&](const QString& target) { return target == journal ? ENOSPC : 0; });
        await(rig.ports().recovery->recoverInterruptedRun());
        const QString note = rig.state().interruptedNote().value_or(QString());
        const QString check = QStringLiteral("Check your latest replies on their threads");
        // Both endings follow the same advice; without Continue the sentence just stops.
        const QString end = continues ? QStringLiteral(", then press Continue to send the rest.") : QStringLiteral(".");
        QVERIFY2(note.contains(check + end), qPrintable(note));
        // Looks at the whole note, so Continue may not be named anywhere else in it either.
        QVERIFY2(note.contains(u"Continue") == continues, qPrintable(note));
        // The user reads the same reason here that a press on Send would give.
        if (why == u"unrecorded")
            QVERIFY2(
                note.endsWith(QStringLiteral(". ") + rig.ports().interrupted->sendRefusal()->text), qPrintable(note));

        Theme theme(nullptr);
        AppModel& m = rig.model();
        ReviewScreen screen(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(), m.notices(),
            m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(), m.reviewController(),
            m.findController(), m.settingsController());
        screen.resize(1100, 720);
        screen.show();
        QVERIFY(rig.settle());
        QTRY_VERIFY(screen.notices()->interruptedNote());
        ReviewNote* shown = screen.notices()->interruptedNote();
        // isVisibleTo asks whether the button would show within the note, whatever the state of
        // the window around it. This ties the text of the note to the button it speaks of.
        QCOMPARE(shown->findChild<QAbstractButton*>(QStringLiteral("continue"))->isVisibleTo(shown), continues);
        QVERIFY(!rig.state().isSending());
    }

    void aSlowLaunchStartsNoRunBeforeTheRecovery()
    {
        // A run cut off with "a" in flight. At the next launch the founder-message answer comes
        // after the auto-post check that the first refresh arms.
        CutRig rig;
        // Automatic posting is on and chosen, so a timer stands ready to start a run of its own
        // before the recovery has had its turn.
        rig->updatePrefs([](Prefs& prefs) {
            prefs.autoPost = true;
            prefs.autoPostChosen = true;
            prefs.mcpEnabled = false;
        });
        rig.flying(QStringLiteral("a"));
        // Kept to show that the lead list on disk is still the same after the attempts to send.
        const RunState cutOff = rig->journal().state();
        rig.relaunch();
        // Set after the relaunch and before startUp(), so that this launch meets the slow answer:
        // 1.5 seconds of real time in which the recovery has not begun.
        rig.web->script("GET", QStringLiteral("api/messages"), FakeAnswer::json(R"({"messages":[]})").delayed(1500));
        rig->startupController().startUp();
        // From here the launch hangs on the messages answer.
        QTRY_VERIFY(!rig.requests("GET", QStringLiteral("api/messages")).isEmpty());
        // The auto-post check waits on the rig's sleeper, so its three seconds pass at once while
        // the real 1.5 seconds of the answer are still running.
        QVERIFY(rig.sleeper->waitingFor(3s));
        rig.sleeper->advance(3s);
        // Lets what the sleeper woke run before the state is looked at.
        QTest::qWait(0);
        // Neither the timer nor the user starts a run, and the journal still holds the cut-off run.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Corvane is still settling the run that was cut off last time. Try again in a moment."));
        QVERIFY(!rig.state().isSending());
        // Read anew from the file: a run started too early would have begun the journal afresh and
        // lost the only note that a was in flight.
        const RunState onDisk
            = RunJournal(QDir(rig->supportDir()).filePath(QStringLiteral("run-journal.json")), rig.storeWatch).state();
        QVERIFY(onDisk.active && onDisk.inFlight);
        QCOMPARE(onDisk.leadIDs, cutOff.leadIDs);
        QCOMPARE(onDisk.inFlight->leadID, QStringLiteral("a"));
        QVERIFY(rig.claudePosts.isEmpty());

        // The recovery looks first (the reply was up), then the rest goes out once.
        QTRY_VERIFY_WITH_TIMEOUT(rig.state().interruptedNote().has_value(), 10000);
        QVERIFY(rig.waitForRunEnd());
        // The look had to wait for the slow launch, but it still comes before any post.
        QVERIFY(rig.claudePosts.first().checkOnly);
        QCOMPARE(rig.sentIDs(), QStringList{ QStringLiteral("Reply to b") });
        QVERIFY(rig.state().interruptedNote()->contains(QStringLiteral("had gone up")));
    }

    void theSentMarkWaitsForTheLeadsEarlierWrite()
    {
        // A status the user set for "a" a moment before the recovery marks it sent is still on
        // its way: the web service must hear the two in the order they were made.
        CutRig rig;
        rig.flying(QStringLiteral("a"));
        const QJsonObject lead = FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit"),
            QStringLiteral("replied"), QStringLiteral("Reply to a"));
        const QByteArray body = QJsonDocument(QJsonObject{ { QStringLiteral("lead"), lead } }).toJson();
        // The first write is answered after 1.5 seconds, the second at once. If the recovery did
        // not wait, its mark would arrive right behind the first write.
        rig.web->script("PATCH", QStringLiteral("api/leads/a"),
            QList<FakeAnswer>{ FakeAnswer::json(body).delayed(1500), FakeAnswer::json(body) });
        QElapsedTimer clock;
        clock.start();
        QList<qint64> received;
        // Notes when each write reaches the service, not when it is answered.
        QObject::connect(
            rig.web.get(), &FakeWebService::requestReceived, rig.web.get(), [&](const FakeRequest& request) {
                if (request.method == "PATCH" && request.path == u"api/leads/a")
                    received.append(clock.elapsed());
            });
        // Not awaited: this write must still be open when the recovery makes its own.
        rig->reviewController().setStatus(
            *rig->reviewQuery().lead(QStringLiteral("a")), LeadStatus::replied, std::nullopt);
        // Makes sure that the user's write is out first, so the order checked below is not left to
        // chance.
        QTRY_COMPARE(received.size(), 1);
        rig.recover();
        // The fake's scripted answers leave the lead approved on its side, so later refreshes make
        // the mark again as one still owed: the order of the first two is what counts here.
        QTRY_VERIFY(received.size() >= 2);
        const QList<FakeRequest> marks = rig.requests("PATCH", QStringLiteral("api/leads/a"));
        QCOMPARE(QJsonDocument::fromJson(marks.at(0).body).object().value(QStringLiteral("status")).toString(),
            QStringLiteral("replied"));
        QCOMPARE(QJsonDocument::fromJson(marks.at(1).body).object().value(QStringLiteral("status")).toString(),
            QStringLiteral("sent"));
        // The mark may go only once the first write is answered, 1500 ms after it came in; 1400
        // leaves 100 ms for the inexactness of timers. Sent side by side, the two would be only
        // moments apart.
        QVERIFY2(received.at(1) - received.at(0) >= 1400, qPrintable(QString::number(received.at(1) - received.at(0))));
    }

    void theHoldIsOnDiskBeforeTheJournalLetsGo()
    {
        // Should this launch die while it looks, the next one must find the reply held back.
        CutRig rig;
        rig.flying(QStringLiteral("a"));
        QList<NeedsYou> heldDuringTheLook;
        // Starts as true, so the check below fails if the look never takes place.
        bool journalActive = true;
        rig.claudeAnswer = [&](const ClaudePost& post) {
            if (post.checkOnly) {
                // Both files are read from disk in the middle of the look, since that is all a
                // next launch would have if this one died here.
                heldDuringTheLook = NeedsYouStore(rig->needsYouStore().path(), rig.storeWatch).open();
                journalActive
                    = RunJournal(QDir(rig->supportDir()).filePath(QStringLiteral("run-journal.json")), rig.storeWatch)
                          .state()
                          .active;
                return ClaudePostResult::unavailable(QStringLiteral("cut off here"));
            }
            return ClaudePostResult::posted();
        };
        rig.recover();
        // By the time of the look the journal has let go of the run and the question is already
        // stored. The other way round, a crash between the two would leave a approved and nothing
        // to hold it back.
        QVERIFY(!journalActive);
        QCOMPARE(heldDuringTheLook.size(), 1);
        QCOMPARE(heldDuringTheLook.first().kind, NeedsYou::Kind::interrupted);
        QCOMPARE(heldDuringTheLook.first().leadID, std::optional(QStringLiteral("a")));

        // A relaunch at that moment: nothing sends the reply.
        rig.relaunch();
        rig.signInAndRefresh();
        await(rig.ports().recovery->recoverInterruptedRun());
        // The approval may still stand; it is the stored question that keeps a out of what can be
        // sent.
        QVERIFY(!rig.ports().queue->sendableApproved().contains(*rig->reviewQuery().lead(QStringLiteral("a"))));
    }

    void theLookNeedsClaudeAnEverydayBrowserAndLiveMode_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("Claude off") << "claude";
        QTest::newRow("own profile") << "profile";
        QTest::newRow("practice") << "practice";
    }
    void theLookNeedsClaudeAnEverydayBrowserAndLiveMode()
    {
        QFETCH(QString, why);
        CutRig rig;
        // Each row takes away one condition and leaves the other two as the rig has them, so that
        // one alone must stop the look.
        rig->updatePrefs([&](Prefs& prefs) {
            if (why == u"claude")
                prefs.useClaude = false;
            else if (why == u"profile")
                prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
            else
                prefs.testMode = true;
        });
        const Lead lead = *rig->reviewQuery().lead(QStringLiteral("a"));
        // Asked directly, without a journal entry or a resumed run, so that claudePosts could only
        // hold the look itself.
        const std::optional<bool> answer = await(rig.posting().recovery().checkInterruptedPost(
            { lead.id, Site::reddit, *lead.url, lead.cleanTitle(), *lead.reply_draft, rig.clock->now() }));
        // Neither yes nor no: the caller then has to leave the question to the user.
        QCOMPARE(answer, std::nullopt);
        QVERIFY(rig.claudePosts.isEmpty());
        // Nor is the browser driver started for a look that cannot be made.
        QVERIFY(!rig.posting().engine().driver());
    }

    void pausedStillSaysWhatIsLeftButSendsNothing()
    {
        CutRig rig;
        // The pause holds back the run but not the report: both replies are still counted, and
        // both stay unsent.
        rig.state().setPaused(true);
        rig.recover();
        QCOMPARE(rig.state().interruptedNote(), std::optional(opening + QStringLiteral("Picking up the other 2 now.")));
        QVERIFY(rig.claudePosts.isEmpty());
        QVERIFY(!rig.state().isSending());
    }

    void theButtonsOfAnInterruptedReply()
    {
        CutRig rig;
        // No run is cut off any more, so what follows comes from the buttons alone.
        rig->journal().end();
        // Continue with nothing approved: the refusal is an error toast.
        rig->approvals().revoke(QStringLiteral("a"));
        rig->approvals().revoke(QStringLiteral("b"));
        rig.state().setInterruptedNote(QStringLiteral("note"));
        // The note goes even though the send is refused; the toast then tells the user why.
        rig.ports().interrupted->continueAfterInterruption();
        QCOMPARE(rig.state().interruptedNote(), std::nullopt);
        QCOMPARE(rig->notices().toast(), std::optional(QStringLiteral("Nothing approved to send.")));
        QVERIFY(rig->notices().toastIsError());

        const NeedsYou item(NeedsYou::Kind::interrupted, QStringLiteral("a"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/"), QStringLiteral("d"), rig.clock->now());
        rig->needsYouStore().add(item);
        QCOMPARE(rig.ports().interrupted->replyText(item), std::optional(QStringLiteral("Reply to a")));
        // Approved again, so that the check further down can show that It Posted takes the
        // approval away.
        rig->approvals().approve(
            *rig->reviewQuery().lead(QStringLiteral("a")), QStringLiteral("test"), rig.clock->now());
        rig.ports().interrupted->markPostedAfterInterruption(item);
        QTRY_VERIFY(openOf(rig, NeedsYou::Kind::interrupted).isEmpty());
        QVERIFY(rig.settle());
        const QList<FakeRequest> marks = rig.requests("PATCH", QStringLiteral("api/leads/a"));
        // One mark only, with the same posted_via as a reply that Corvane sent itself.
        QCOMPARE(marks.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(marks.first().body).object().value(QStringLiteral("posted_via")).toString(),
            QStringLiteral("mac"));
        // Recorded here too: it counts in the day's caps and never goes again, even if the web
        // service did not hear of it.
        const QList<SendRecord> records = rig->log().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].leadID, QStringLiteral("a"));
        QCOMPARE(records[0].outcome, SendRecord::Outcome::posted);
        QCOMPARE(records[0].threadURL, QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/"));
        QCOMPARE(records[0].text, QStringLiteral("Reply to a"));
        QCOMPARE(records[0].message, std::optional(QStringLiteral("You found it on the thread and pressed It Posted")));
        QVERIFY(!rig->approvals().approval(QStringLiteral("a")));

        // A hold that names no reply is never answered for all of them at once: the approved reply
        // it may stand for (b, approved again by the web service) gets a card of its own instead.
        const NeedsYou noLead(NeedsYou::Kind::interrupted, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("d"), rig.clock->now());
        // With a settled, b is the only reply this nameless hold can stand for.
        rig->needsYouStore().add(noLead);
        QCOMPARE(rig.ports().interrupted->replyText(noLead), std::nullopt);
        rig.ports().interrupted->markPostedAfterInterruption(noLead);
        const QList<NeedsYou> held = openOf(rig, NeedsYou::Kind::interrupted);
        // The nameless hold is gone and the one for b has taken its place, so the number of open
        // questions stays at one.
        QCOMPARE(held.size(), 1);
        QCOMPARE(held[0].leadID, std::optional(QStringLiteral("b")));
    }

    void copyAndOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<bool>("opened");
        // The item says Site::hn in each row, so the difference between rich and plain text comes
        // from the address and not from the stored site.
        QTest::newRow("reddit") << "https://www.reddit.com/r/SaaS/comments/b/" << true << true;
        QTest::newRow("x") << "https://x.com/someone/status/1" << false << true;
        // An address that cannot be opened does not stop the copy: the reply still reaches the
        // clipboard, formatted, and only the opening is left out.
        QTest::newRow("no address") << "::not a url::" << true << false;
    }
    void copyAndOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, rich);
        QFETCH(bool, opened);
        CutRig rig;
        // Emptied first, so that text left by an earlier row cannot pass for this one's.
        QGuiApplication::clipboard()->clear();
        const NeedsYou item(
            NeedsYou::Kind::interrupted, QStringLiteral("b"), Site::hn, url, QStringLiteral("d"), rig.clock->now());
        rig.ports().interrupted->copyReplyAndOpen(item);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Reply to b"));
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->hasHtml(), rich);
        QCOMPARE(rig.desktop->opened.size(), opened ? 1 : 0);
        // The same words in each row, also when no page was opened.
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("Reply copied. Paste it in the thread (Ctrl+V), then press Done.")));

        // A lead that is gone: nothing at all.
        rig->notices().setToast(std::nullopt);
        // No lead zz was seeded, so there is no text to copy.
        const NeedsYou gone(
            NeedsYou::Kind::interrupted, QStringLiteral("zz"), Site::hn, url, QStringLiteral("d"), rig.clock->now());
        rig.ports().interrupted->copyReplyAndOpen(gone);
        QCOMPARE(rig->notices().toast(), std::nullopt);
    }
};

// A full application and not the guiless one: these tests show widgets and use the clipboard.
QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
