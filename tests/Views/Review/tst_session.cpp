// A review session driven through the widgets, from the first lead to a finished practice run,
// with a screenshot of every state in the light and the dark look (CORVANE_SCREENSHOTS).
#include "Core/NeedsYouStore.h"
#include "Model/FindState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "ReviewRig.h"
#include "Screenshots.h"
#include "Views/ReviewScreen/AllDoneView.h"
#include "Views/ReviewScreen/KeysSheet.h"
#include "Views/ReviewScreen/NeedsYouCard.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/RunPanel.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/ScreenshotSheet.h"

#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Starts from the rig's standard lead and overwrites the fields a screenshot shows, so source, fit
// and draft come from the rig while title, quote, author and times come from here. Times are
// milliseconds since the epoch, held as doubles, and minutesAgo counts back from the caller's now.
QJsonObject sessionLead(const QString& id, const QString& source, qint64 fit, const QString& title,
    const QString& quote, const QString& draft, const QString& author, double minutesAgo, double now)
{
    QJsonObject lead = ReviewRig::lead(id, source, fit, draft);
    lead.insert(QStringLiteral("title"), title);
    lead.insert(QStringLiteral("quote"), quote);
    lead.insert(QStringLiteral("author"), author);
    lead.insert(QStringLiteral("posted_at"), now - minutesAgo * 60'000.0);
    // Set half a minute after the posting time, so a lead is not recorded before its post exists.
    // With minutesAgo 42 the post lies 2,520,000 ms before now and the lead 2,490,000 ms.
    lead.insert(QStringLiteral("created_at"), now - minutesAgo * 60'000.0 + 30'000.0);
    return lead;
}

// The order is part of the fixture: fit falls from 5 to 2 while age grows from 42 to 900 minutes,
// and the first test expects the screen to walk l1, l2, l3, l4, l5 in just this order. The ids,
// the number of leads and the text of l3 are also checked below, so a change here has to be
// carried into those expectations.
QList<QJsonObject> sessionLeads(double now)
{
    return {
        sessionLead(QStringLiteral("l1"), QStringLiteral("reddit"), 5,
            QStringLiteral("Simple CRM for a two-person agency?"),
            QStringLiteral("We outgrew spreadsheets but every CRM we tried wants a consultant and a month of setup. "
                           "Anything that just works for two people?"),
            QStringLiteral("We were in the same spot last year. Tiny CRM took us an afternoon to set up: one pipeline, "
                           "email in the sidebar, no consultant. Happy to share how we use it."),
            QStringLiteral("maria_builds"), 42, now),
        sessionLead(QStringLiteral("l2"), QStringLiteral("hn"), 5,
            QStringLiteral("Ask HN: What do you use to track clients?"),
            QStringLiteral("Curious what small teams use before they need Salesforce."),
            QStringLiteral("Two of us run everything from Tiny CRM. It stays out of the way until a follow-up is "
                           "due, then it nudges you."),
            QStringLiteral("pgdev"), 130, now),
        sessionLead(QStringLiteral("l3"), QStringLiteral("x"), 4,
            QStringLiteral("anyone know a CRM that isn't bloated?"),
            QStringLiteral("every CRM demo is 45 minutes of features I'll never use"),
            QStringLiteral("Tiny CRM is the opposite of that demo: one screen, your pipeline, done."),
            QStringLiteral("jo_makes"), 200, now),
        sessionLead(QStringLiteral("l4"), QStringLiteral("reddit"), 4,
            QStringLiteral("Freelancers: how do you remember to follow up?"),
            QStringLiteral("I keep losing leads because I forget to follow up after the first call."),
            QStringLiteral("A follow-up reminder per lead fixed that for me. Tiny CRM does it without any setup."),
            QStringLiteral("u/quietdesigner"), 300, now),
        sessionLead(QStringLiteral("l5"), QStringLiteral("reddit"), 3, QStringLiteral("Best CRM under $20/month?"),
            QStringLiteral("Budget is tight, need something for 3 people."),
            QStringLiteral("Tiny CRM is $12 for three seats and has a free month."), QStringLiteral("budgetops"), 600,
            now),
        sessionLead(QStringLiteral("l6"), QStringLiteral("youtube"), 2,
            QStringLiteral("My CRM setup for 2025 (comments)"), QStringLiteral("What CRM do you all use?"),
            QStringLiteral("We use Tiny CRM, it's built for small teams."), QStringLiteral("@studio"), 900, now),
    };
}

// Settles first so that pending work is in the picture, and again afterwards because taking the
// shots switches the theme to and fro. A failed check returns from this helper only: the test is
// marked as failed but the calling function runs on.
void shoot(ReviewRig& rig, QWidget& widget, const QString& name)
{
    rig.settle();
    const Screenshots shots = screenshot(widget, QStringLiteral("review-") + name, theme());
    QVERIFY2(shots.saved, qPrintable(name));
    // Equal images would mean that the widget ignores the theme's appearance.
    QVERIFY(shots.light != shots.dark);
    rig.settle();
}

void shoot(ReviewRig& rig, const QString& name)
{
    shoot(rig, rig.screen(), name);
}

// Settles before the lookup, so the button belongs to the lead now on screen. Callers ask again
// for each click instead of keeping the pointer while the shown lead changes.
QAbstractButton* bar(ReviewRig& rig, const QString& title)
{
    rig.settle();
    return rig.screen().detail()->actionBar()->button(title);
}

} // namespace

// Both tests share the one home, made before the first of them runs, but each builds its own rig.
// No lead, preference or run therefore passes from one test to the other.
class TestSession : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // One continuous story in which each step relies on the state the last one left: l1 to l3 get
    // approved in three different ways, l4 is skipped and brought back, and the three approved
    // leads then go through a run. Inserting or dropping a step shifts the counts and the shown
    // ids after it.
    void reviewApproveSkipUndoAndSend()
    {
        // A fixed moment in UTC gives the leads the same timestamps on every run and in every time
        // zone.
        const double now = double(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
        ReviewRig rig(sessionLeads(now));
        // Practice mode talks to the service's staging side, signed in with its own key.
        rig.storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
        rig->updatePrefs([](Prefs& prefs) {
            prefs.testMode = true;
            prefs.browserChosen = true;
        });
        shoot(rig, QStringLiteral("list"));
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("6 to review"));

        // One by the button, one by the key, one after an edit with Ctrl+Return.
        bar(rig, QStringLiteral("Approve & Next"))->click();
        // The click only starts the approval; the next lead is shown once the resulting work has
        // been processed, so settle before reading the id.
        rig.settle();
        QCOMPARE(rig.shownID(), QStringLiteral("l2"));
        rig.key(Qt::Key_A);
        QCOMPARE(rig.shownID(), QStringLiteral("l3"));
        rig.key(Qt::Key_E);
        QPlainTextEdit* editor = rig.screen().detail()->editor();
        // Typing has to land after the existing draft, since the saved text is compared below as
        // the old draft followed by the new words.
        editor->moveCursor(QTextCursor::End);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral(" Free for a month."));
        shoot(rig, QStringLiteral("editing"));
        // The draft of l3 has 71 characters and the typed text 18, its leading space included,
        // which makes 89. The counter follows the unsaved text in the editor, as nothing has been
        // saved at this point.
        QCOMPARE(rig.screen().detail()->counterText(), std::optional<QString>(QStringLiteral("89/280")));
        // One keystroke does three things, each checked below: it stores the edited draft,
        // approves l3 and moves on to l4.
        rig.key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(rig.get(QStringLiteral("l3")).reply_draft,
            std::optional<QString>(QStringLiteral("Tiny CRM is the opposite of that demo: one screen, your pipeline, "
                                                  "done. Free for a month.")));
        QCOMPARE(rig.shownID(), QStringLiteral("l4"));
        // Three of the six leads are approved by now, so three remain: 6 - 3 = 3.
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("3 to review \u00B7 3 approved"));

        // Skip one, then take it back.
        bar(rig, QStringLiteral("Skip"))->click();
        rig.settle();
        QCOMPARE(rig.shownID(), QStringLiteral("l5"));
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("2 to review \u00B7 3 approved"));
        // Undo both returns l4 to the queue, taking the count from 2 back to 3, and shows it again
        // in place of l5.
        rig.key(Qt::Key_U);
        QCOMPARE(rig.shownID(), QStringLiteral("l4"));
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("3 to review \u00B7 3 approved"));
        QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("Undone: ")));
        // Focus goes to a lead that is already approved, so the picture shows that state and not
        // the l4 still to be reviewed.
        rig->review().setFocusLeadID(QStringLiteral("l1"));
        shoot(rig, QStringLiteral("approved"));

        // Send in practice: the run goes through its phases as posting orchestration reports them.
        const QList<Lead> approved
            = { rig.get(QStringLiteral("l1")), rig.get(QStringLiteral("l2")), rig.get(QStringLiteral("l3")) };
        rig.actions->sendAnswer = QStringLiteral("Posting 3 replies.");
        // Plays the part of the posting orchestration when the button asks for a send. The old
        // run's end is cleared and queue and states are filled before the sending flag goes up, so
        // whatever reacts to the flag finds a complete run. The leads are captured by value, the
        // rig by reference.
        rig.actions->onSend = [&rig, approved] {
            PostingState& posting = rig->posting();
            posting.setLastRunEnd(std::nullopt);
            posting.setRunQueue(approved);
            RunStates states;
            for (const Lead& lead : approved)
                states.insert(lead.id, LeadRunState{ SendPhase::step(0, QStringLiteral("Queued")), rig.clock->now() });
            posting.setRunStates(states);
            posting.setIsSending(true);
        };
        // The number in the title is the count of approved leads, here l1, l2 and l3.
        QCOMPARE(rig.screen().sendButton()->title(), QStringLiteral("Send 3 Approved"));
        rig.screen().sendButton()->button()->click();
        rig.settle();
        QCOMPARE(rig.actions->sends.size(), 1);
        // The toast from the undo is still up: the answer to the send has not taken its place.
        QCOMPARE(rig->notices().toast()->startsWith(QStringLiteral("Undone: ")), true);
        // The pointer is kept through all the reports below, so the same panel has to survive from
        // the first phase to the finished run and change its text in place.
        RunPanel* panel = rig.screen().notices()->runPanel();
        QVERIFY(panel);
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("Sending now"));
        // While a run is going the button is disabled, so it can't start a second one.
        QVERIFY(!rig.screen().sendButton()->button()->isEnabled());

        // Moves one lead to a new phase. The states are read as a whole, the entry for this id is
        // replaced and the map is set again, so the other leads keep their phases: reporting l1
        // leaves l2 and l3 queued.
        auto report = [&rig](const QString& id, SendPhase phase) {
            RunStates states = rig->posting().runStates();
            states.insert(id, LeadRunState{ std::move(phase), rig.clock->now() });
            rig->posting().setRunStates(states);
            rig.settle();
        };
        report(QStringLiteral("l1"), SendPhase::step(3, QStringLiteral("Pasting the reply")));
        QCOMPARE(panel->titleText(), QStringLiteral("Posting 1 of 3"));
        shoot(rig, QStringLiteral("run-posting"));
        // Made once for l1 and reused for l2 and l3 with only the lead id changed, so site and
        // link remain those of l1 in all three records. The lead must have a url, as it is
        // dereferenced here.
        SendRecord posted = SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("l1"), Site::reddit,
            *rig.get(QStringLiteral("l1")).url, QStringLiteral("Simple CRM"), QStringLiteral("..."), rig.clock->now());
        posted.commentURL = QStringLiteral("https://www.reddit.com/r/SaaS/comments/l1/c/");
        report(QStringLiteral("l1"), SendPhase::posted(posted));
        rig.actions->paces.insert(Site::hn, QStringLiteral("about 15 minutes"));
        // With l1 posted and l2 waiting until 14 minutes from the rig's clock, the title switches
        // from the lead in progress to the count posted so far and the time of the next one.
        report(QStringLiteral("l2"), SendPhase::waiting(rig.clock->now().addSecs(14 * 60)));
        QVERIFY(panel->titleText().startsWith(QStringLiteral("Posted 1 of 3 \u00B7 next at ")));
        // The pace is put into the sentence word for word, which gives "every about 15 minutes".
        // The clock time between the checked start and end of the title is not compared.
        QVERIFY(panel->titleText().endsWith(
            QStringLiteral("(Hacker News takes one comment every about 15 minutes from your account)")));
        shoot(rig, QStringLiteral("run-waiting"));
        posted.leadID = QStringLiteral("l2");
        report(QStringLiteral("l2"), SendPhase::posted(posted));
        posted.leadID = QStringLiteral("l3");
        report(QStringLiteral("l3"), SendPhase::posted(posted));
        rig->posting().setIsSending(false);
        // The numbers are posted and total. Three of three reads "Posted all 3", while the other
        // test uses 0 of 1 for a run that posted nothing.
        rig->posting().setLastRunEnd(RunEnd::finished(3, 3));
        rig.settle();
        QCOMPARE(panel->titleText(), QStringLiteral("Posted all 3"));
        shoot(rig, QStringLiteral("run-finished"));
        // Moves the rig's sleeper forward without really waiting. Within these six seconds the
        // finished panel goes away by itself and the stored run end is cleared with it, so the
        // panel pointer must not be used from here on.
        rig.sleeper->advance(6s);
        rig.settle();
        QCOMPARE(rig.screen().notices()->runPanel(), nullptr);
        QVERIFY(!rig->posting().lastRunEnd());
    }

    // Sets states directly on the model instead of working through the widgets, since many of them
    // come from outside the screen. The sequence matters: notices pile up, are cleared again, and
    // then the queue is emptied to reach the done and blocked views.
    void everyOtherState()
    {
        const double now = double(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
        {
            // An empty rig with false as its second argument stays in the loading state. The block
            // ends its life before the main rig is built.
            ReviewRig rig(QList<QJsonObject>(), false);
            shoot(rig, QStringLiteral("loading"));
        }
        ReviewRig rig(sessionLeads(now));
        rig->updatePrefs([](Prefs& prefs) {
            prefs.autoPostOffNote = true;
            prefs.browserChosen = true;
            prefs.browser = BrowserChoice::existing(QStringLiteral("Chromium"));
        });
        // Has to come first, because l5 is the lead in the hand-made run below and is still
        // expected to be approved when the queue is emptied.
        await(rig->reviewController().approve(rig.get(QStringLiteral("l5")), QStringLiteral("app")));
        rig->posting().setInterruptedNote(
            QStringLiteral("Corvane closed while posting to Reddit. Check the thread, then say whether it went up."));
        SiteNotice notice;
        notice.site = Site::reddit;
        notice.title = QStringLiteral("Reddit is asking you to slow down");
        notice.why = QStringLiteral("New or quiet accounts may only comment every few minutes.");
        notice.todo = QStringLiteral("Corvane waits and tries again later. Nothing for you to do.");
        notice.severity = SiteNotice::Severity::slowDown;
        notice.seen = QStringLiteral("You're doing that too much. Try again in 9 minutes.");
        rig->posting().setSiteNotices({ notice });
        const QString shot = rig.dir.filePath(QStringLiteral("captcha.png"));
        {
            QImage picture(900, 560, QImage::Format_RGB32);
            picture.fill(QColor(0xF2, 0xF2, 0xF2));
            QPainter painter(&picture);
            painter.fillRect(QRect(250, 150, 400, 260), QColor(0x4A, 0x90, 0xD9));
            // The painter must let go of the image before it is saved.
            painter.end();
            QVERIFY(picture.save(shot));
        }
        const QDateTime at = rig.clock->now();
        // Only this entry carries a picture, and the steps below open the screenshot sheet from
        // the first card, so it has to be listed first. It is also the newest: the other two are
        // dated 60 and 120 seconds earlier.
        rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::captcha, QStringLiteral("l1"), Site::reddit,
            rig.get(QStringLiteral("l1")).url, QStringLiteral("A captcha"), at, shot));
        rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::interrupted, QStringLiteral("l2"), Site::hn,
            rig.get(QStringLiteral("l2")).url, QStringLiteral("Cut short"), at.addSecs(-60)));
        rig->needsYouStore().add(
            NeedsYou::aboutClaude(NeedsYou::ClaudeTrouble::signIn, QStringLiteral("Expired"), at.addSecs(-120)));
        // Follows the changes to the store and comes before the screen settles, here and again
        // after the entries are resolved.
        rig->posting().bumpLogVersion();
        rig->posting().setRunQueue({ rig.get(QStringLiteral("l5")) });
        rig->posting().setRunStates(
            { { QStringLiteral("l5"), LeadRunState{ SendPhase::step(2, QStringLiteral("Opening the thread")), at } } });
        rig->posting().setIsSending(true);
        rig.settle();
        rig.screen().notices()->needsYouCards().first()->moreToggle()->click();
        shoot(rig, QStringLiteral("notices"));
        // The whole stack, beyond the 260 points the screen shows of it.
        shoot(rig, *rig.screen().notices()->findChild<QScrollArea*>()->widget(), QStringLiteral("notices-all"));

        NeedsYouCard* card = rig.screen().notices()->needsYouCards().first();
        // The sheet exists only after the first menu entry has been triggered, hence the check
        // before it is resized and grabbed.
        card->menu()->actions().first()->trigger();
        QVERIFY(card->screenshotSheet());
        card->screenshotSheet()->resize(760, 560);
        shoot(rig, *card->screenshotSheet(), QStringLiteral("screenshot-sheet"));
        card->screenshotSheet()->closeButton()->click();

        rig->posting().setIsSending(false);
        // Nothing of one reply was posted. The notices, the note, the preference and the cards are
        // then taken away one by one, so the picture shows the skipped run alone.
        rig->posting().setLastRunEnd(RunEnd::finished(0, 1));
        rig.actions->skipSummary = QStringLiteral("1 not posted: the thread is locked");
        rig->posting().setSiteNotices({});
        rig->posting().setInterruptedNote(std::nullopt);
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPostOffNote = false; });
        rig->needsYouStore().resolveLead(QStringLiteral("l1"));
        rig->needsYouStore().resolveLead(QStringLiteral("l2"));
        // This entry was made about Claude and not about a lead, so it is resolved by its kind
        // with no lead id.
        rig->needsYouStore().resolve(NeedsYou::Kind::claude, std::nullopt);
        rig->posting().bumpLogVersion();
        shoot(rig, QStringLiteral("run-skipped"));

        rig->posting().setLastRunEnd(std::nullopt);
        // Declared after the rig, so it is destroyed before the screen that is its parent.
        KeysSheet keys(rig.model().settingsController(), ReviewTexts::keyRows(), &rig.screen());
        keys.open();
        shoot(rig, keys, QStringLiteral("keys"));
        keys.close();

        // Nothing has been skipped so far in this test, so this filter shows its empty state. It
        // is set back below before the leads are worked through.
        rig->review().setReviewShow(ReviewQueue::Show::skipped);
        shoot(rig, QStringLiteral("skipped-empty"));
        rig->review().setReviewShow(ReviewQueue::Show::toReview);

        // Leaves out l5, which is already approved. Each skip is awaited before the next one
        // starts.
        for (const char* id : { "l1", "l2", "l3", "l4", "l6" })
            await(rig->reviewController().skip(rig.get(QString::fromLatin1(id))));
        // Approves a lead that was just skipped. Nothing is left to review then: l3 and l5 are
        // approved, the other four skipped, and the screen turns to its done view.
        await(rig->reviewController().approve(rig.get(QStringLiteral("l3")), QStringLiteral("app")));
        rig.settle();
        QCOMPARE(rig.screen().content(), QStringLiteral("allDone"));
        shoot(rig, QStringLiteral("all-done"));

        // Takes l5 out of the approved leads, leaving l3 as the only one. With the search error
        // set as well, the done view has to show what is in the way.
        await(rig->reviewController().moveBack(rig.get(QStringLiteral("l5"))));
        await(rig->reviewController().skip(rig.get(QStringLiteral("l5"))));
        rig->finding().setLastFindError(QStringLiteral("The search service is busy. Try again in a minute."));
        rig.settle();
        QVERIFY(rig.screen().allDoneView()->showsBlocker());
        shoot(rig, QStringLiteral("blocker"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the definition.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
