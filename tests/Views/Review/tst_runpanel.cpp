// The run panel and its rows: titles while a run goes and after it, the rows' phases, and the
// clearing of a clean finish.
#include "Core/TimeOfDay.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/RunPanel.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/RunRow.h"

#include <QAbstractButton>
#include <QLocale>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Every offset below is measured from this instant, 09:00 UTC. The rig's clock has to start close
// to it as well: aWaitingRowCountsDownOnItsOwn expects "in 12 min" for a wait of 12:30 before it
// has set the clock itself.
const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

// Expected texts take their clock times from timeOfDay, not from literals, so the cases hold in
// whatever locale and time zone the machine uses. timesOfDayHaveNoSeconds checks the format
// itself.
QString shortTime(const QDateTime& when)
{
    return timeOfDay(when);
}

Lead runLead(const QString& id, const QString& source = QStringLiteral("reddit"))
{
    return Lead::fromJson(ReviewRig::lead(id, source));
}

// Ids run from q1 to the count, and the third lead is the only one on hn. The tables address leads
// by these ids, so a change in numbering or in the odd one out shifts the expected titles.
QList<Lead> queueOf(int count)
{
    QList<Lead> queue;
    for (int i = 1; i <= count; ++i)
        queue.append(runLead(QStringLiteral("q%1").arg(i), i == 3 ? QStringLiteral("hn") : QStringLiteral("reddit")));
    return queue;
}

// The record always names q1, even where a test files it under q2, so the cases rely on the key in
// the run states and not on the id inside the record. Leaving out the comment gives a posted reply
// with no address of its own, the case in which a row has to fall back to the thread.
SendRecord record(const QDateTime& at, std::optional<QString> comment = std::nullopt)
{
    SendRecord made = SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("q1"), Site::reddit,
        QStringLiteral("https://www.reddit.com/r/SaaS/comments/q1/"), QStringLiteral("Thread"), QStringLiteral("Hi"),
        at);
    made.commentURL = std::move(comment);
    return made;
}

// Pairs each id with its phase and stamps all of them with the same instant, so no case here
// depends on when a phase began.
RunStates states(const QList<std::pair<QString, SendPhase>>& phases)
{
    RunStates result;
    for (const auto& [id, phase] : phases)
        result.insert(id, LeadRunState{ phase, now });
    return result;
}

} // namespace

class TestRunPanel : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // QTest runs this once, before the first test. The home then lives as long as the test object,
    // so all tests share it.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The names and types of these columns must match the QFETCH lines in titles, which runs once
    // for each row. Rows with sending false test what is said after a run, and those with true
    // what is said while it goes.
    void titles_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::addColumn<RunStates>("phases");
        QTest::addColumn<std::optional<RunEnd>>("end");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<bool>("pace");
        QTest::addColumn<QString>("title");
        // An empty optional with its full type. A bare std::nullopt streamed into a row would not
        // match the column's type.
        const std::optional<QString> none;
        const QDateTime later = now.addSecs(12 * 60);
        // Two are posted, q3 has no state at all, and two wait: q4 until 09:13 and q5 until 09:12.
        // The title has to name the earliest time and not the first waiting lead in the queue, so
        // it is q5's 09:12 that is expected.
        const RunStates twoPostedOneWaiting = states({ { QStringLiteral("q1"), SendPhase::posted(record(now)) },
            { QStringLiteral("q2"), SendPhase::posted(record(now)) },
            { QStringLiteral("q4"), SendPhase::waiting(later.addSecs(60)) },
            { QStringLiteral("q5"), SendPhase::waiting(later) } });
        // A run of one drops the count: "Posted", not "Posted all 1".
        QTest::newRow("one posted") << false << RunStates() << std::optional(RunEnd::finished(1, 1)) << none << false
                                    << "Posted";
        QTest::newRow("all three") << false << RunStates() << std::optional(RunEnd::finished(3, 3)) << none << false
                                   << "Posted all 3";
        QTest::newRow("two of three, a skip")
            << false << RunStates() << std::optional(RunEnd::finished(2, 3))
            << std::optional<QString>(QStringLiteral("1 not posted: the thread is closed")) << false
            << "Posted 2 of 3 \u00B7 1 not posted: the thread is closed";
        QTest::newRow("nothing") << false << RunStates() << std::optional(RunEnd::finished(0, 2)) << none << false
                                 << "Nothing was posted";
        // Here posted equals total, just as in a full success, so the check for zero has to win or
        // the title would read "Posted all 0".
        QTest::newRow("an empty run") << false << RunStates() << std::optional(RunEnd::finished(0, 0)) << none << false
                                      << "Nothing was posted";
        QTest::newRow("stopped") << false << RunStates()
                                 << std::optional(RunEnd::stopped(QStringLiteral("Stopped by you"))) << none << false
                                 << "Stopped: Stopped by you";
        // With no run going and no end to report, the title is empty.
        QTest::newRow("no run") << false << RunStates() << std::optional<RunEnd>() << none << false << "";
        // The note is asked for by site, and the next lead, q5, is on Reddit. Its "about 12
        // minutes" is the text given by the lambda in titles, not something worked out from the 12
        // minute wait.
        QTest::newRow("waiting, with pace") << true << twoPostedOneWaiting << std::optional<RunEnd>() << none << true
                                            << QStringLiteral("Posted 2 of 5 \u00B7 next at ") + shortTime(later)
                + QStringLiteral(" (Reddit takes one comment every about 12 minutes from your account)");
        // The same states with no note for the site: the time stays, and a general reason takes
        // the place of the pace.
        QTest::newRow("waiting, no pace") << true << twoPostedOneWaiting << std::optional<RunEnd>() << none << false
                                          << QStringLiteral("Posted 2 of 5 \u00B7 next at ") + shortTime(later)
                + QStringLiteral(" (spacing posts out)");
        // Adding a lead at step 2 makes the title drop the waits and speak of the one in progress.
        // With two posted, the third is under way: "Posting 3 of 5".
        RunStates busy = twoPostedOneWaiting;
        busy.insert(QStringLiteral("q3"), LeadRunState{ SendPhase::step(2, QStringLiteral("pasting")), now });
        QTest::newRow("one in progress") << true << busy << std::optional<RunEnd>() << none << true << "Posting 3 of 5";
        // q2's wait ended 30 seconds ago, so there is no next time to announce. One is posted and
        // the title moves on to the second, although q2's phase still says waiting.
        RunStates passed = states({ { QStringLiteral("q1"), SendPhase::posted(record(now)) },
            { QStringLiteral("q2"), SendPhase::waiting(now.addSecs(-30)) } });
        QTest::newRow("a wait that passed")
            << true << passed << std::optional<RunEnd>() << none << true << "Posting 2 of 5";
        // All five are posted but the run has not reported its end. One past the posted count
        // would give "6 of 5", so the number has to stop at the size of the queue.
        RunStates all;
        for (int i = 1; i <= 5; ++i)
            all.insert(QStringLiteral("q%1").arg(i), LeadRunState{ SendPhase::posted(record(now)), now });
        QTest::newRow("all posted, not ended")
            << true << all << std::optional<RunEnd>() << none << false << "Posting 5 of 5";
    }

    void titles()
    {
        QFETCH(bool, sending);
        QFETCH(RunStates, phases);
        QFETCH(std::optional<RunEnd>, end);
        QFETCH(std::optional<QString>, summary);
        QFETCH(bool, pace);
        QFETCH(QString, title);
        // The title is worked out from these inputs alone, with the current time among them, so no
        // panel, rig or clock is needed here.
        RunPanel::TitleInputs in;
        in.sending = sending;
        in.queue = queueOf(5);
        in.states = phases;
        in.end = end;
        in.now = now;
        in.skipSummary = summary;
        // Only Reddit ever gets a note, and only in rows that ask for one.
        in.paceNote = [pace](Site site) {
            return pace && site == Site::reddit ? std::optional<QString>(QStringLiteral("about 12 minutes"))
                                                : std::nullopt;
        };
        QCOMPARE(RunPanel::title(in), title);
    }

    void rows_data()
    {
        QTest::addColumn<std::optional<SendPhase>>("phase");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("status");
        const std::optional<SendPhase> none;
        // A lead with no phase yet looks the same as a queued one.
        QTest::newRow("not reported") << none << "circle"
                                      << "Up next";
        // At step 0 the label decides: "Queued" is reworded to "Up next", while the next row's
        // label is shown as it stands. Both keep the plain circle.
        QTest::newRow("queued") << std::optional(SendPhase::step(0, QStringLiteral("Queued"))) << "circle"
                                << "Up next";
        QTest::newRow("other step 0") << std::optional(SendPhase::step(0, QStringLiteral("Opening the browser")))
                                      << "circle"
                                      << "Opening the browser";
        // From a step above 0 the row counts as active: the icon turns to a spinner and the label
        // gets "Now: " in front.
        QTest::newRow("in progress") << std::optional(SendPhase::step(3, QStringLiteral("Pasting the reply")))
                                     << "spinner"
                                     << "Now: Pasting the reply";
        // The time shown comes from the record, two minutes before now, and not from the moment
        // the row is drawn.
        QTest::newRow("posted") << std::optional(SendPhase::posted(record(now.addSecs(-120))))
                                << "checkmark.circle.fill" << QStringLiteral("Posted ") + shortTime(now.addSecs(-120));
        NeedsYou captcha(NeedsYou::Kind::captcha, QStringLiteral("q1"), Site::reddit, std::nullopt, QString(), now);
        QTest::newRow("needs you") << std::optional(SendPhase::needsYou(captcha)) << "exclamationmark.circle"
                                   << "A captcha appeared";
        // A held lead loses the "Waiting its turn: " opening, and the "one" that follows gets a
        // capital. An ordinary skip, in the next row, keeps its reason unchanged, small first
        // letter included.
        QTest::newRow("held for its community") << std::optional(SendPhase::skipped(
            QStringLiteral("Waiting its turn: one reply per r/SaaS every 3 hours, so this one goes after 12:00."),
            SendPhase::Skip::held)) << "minus.circle"
                                                << "One reply per r/SaaS every 3 hours, so this one goes after 12:00.";
        QTest::newRow("skipped") << std::optional(SendPhase::skipped(QStringLiteral("the thread is closed")))
                                 << "minus.circle"
                                 << "the thread is closed";
        // 12 minutes and 30 seconds are 750 seconds, which round down to "in 12 min".
        const QDateTime soon = now.addSecs(12 * 60 + 30);
        QTest::newRow("waiting") << std::optional(SendPhase::waiting(soon)) << "clock"
                                 << QStringLiteral("Next, at ") + shortTime(soon) + QStringLiteral(" (in 12 min)");
        // With 30 seconds left the minutes would round down to 0, so the bracket is left out.
        QTest::newRow("under a minute") << std::optional(SendPhase::waiting(now.addSecs(30))) << "clock"
                                        << QStringLiteral("Next, at ") + shortTime(now.addSecs(30));
        // Once the time has passed, the row still names it but gives no countdown, so a negative
        // number of minutes never shows.
        QTest::newRow("passed") << std::optional(SendPhase::waiting(now.addSecs(-90))) << "clock"
                                << QStringLiteral("Next, at ") + shortTime(now.addSecs(-90));
    }

    void rows()
    {
        QFETCH(std::optional<SendPhase>, phase);
        QFETCH(QString, icon);
        QFETCH(QString, status);
        QCOMPARE(RunRow::icon(phase), icon);
        QCOMPARE(RunRow::status(phase, now), status);
    }

    void timesOfDayHaveNoSeconds()
    {
        // A default-built QLocale copies the current default. It is put back after the loop, since
        // the default is shared by the whole process and would otherwise carry over into later
        // tests.
        const QLocale before;
        for (const char* name : { "C", "en_US", "de_DE" }) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            // Local time keeps a zone shift from changing the minutes. The digits are chosen to be
            // told apart: 37 can only be the seconds and 05 only the minutes, whether the hour
            // reads 14 or 2.
            const QString shown = timeOfDay(QDateTime(QDate(2026, 3, 10), QTime(14, 5, 37), Qt::LocalTime));
            QVERIFY2(!shown.contains(QStringLiteral("37")) && shown.contains(QStringLiteral("05")), qPrintable(shown));
        }
        QLocale::setDefault(before);
    }

    void viewLeadsToTheReplyOrTheThread()
    {
        const Lead lead = runLead(QStringLiteral("q1"));
        // The reply's own address wins over the thread's when the record has one.
        QCOMPARE(RunRow::viewURL(lead, SendPhase::posted(record(now, QStringLiteral("https://www.reddit.com/c/1")))),
            std::optional<QUrl>(QUrl(QStringLiteral("https://www.reddit.com/c/1"))));
        QCOMPARE(RunRow::viewURL(lead, SendPhase::posted(record(now))),
            std::optional<QUrl>(QUrl(QStringLiteral("https://www.reddit.com/r/SaaS/comments/q1/"))));
        // The record still holds the thread's address, so getting nothing here shows that the
        // fallback reads the lead's url and not the record.
        Lead bare = lead;
        bare.url.reset();
        QCOMPARE(RunRow::viewURL(bare, SendPhase::posted(record(now))), std::optional<QUrl>());
        // The lead has an address, but nothing is posted yet, so there is nothing to view.
        QCOMPARE(RunRow::viewURL(lead, SendPhase::step(1, QStringLiteral("x"))), std::optional<QUrl>());
    }

    void aWaitingRowCountsDownOnItsOwn()
    {
        // The row as the running panel makes it, so its "View" opens through the panel.
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")) });
        rig->posting().setRunQueue({ runLead(QStringLiteral("q1")) });
        rig->posting().setRunStates(
            states({ { QStringLiteral("q1"), SendPhase::waiting(now.addSecs(12 * 60 + 30)) } }));
        // Queue, states and the sending flag are all in place before the settle, so the panel is
        // looked at only once it has the whole run.
        rig->posting().setIsSending(true);
        rig.settle();
        const QList<RunRow*> rows = rig.screen().notices()->runPanel()->rows();
        QCOMPARE(rows.size(), 1);
        RunRow& row = *rows.first();
        QVERIFY(row.statusText().endsWith(QStringLiteral("(in 12 min)")));
        QVERIFY(row.ticker().isActive());
        // The interval is in milliseconds, so the row renews its text every 15 seconds and the
        // minutes shown lag only slightly.
        QCOMPARE(row.ticker().interval(), 15'000);
        // 750 seconds less 60 leave 690, which round down to 11 minutes. The row is refreshed by
        // hand because moving the test clock does not make the real ticker fire.
        rig.clock->set(now.addSecs(60));
        row.refresh();
        QVERIFY(row.statusText().endsWith(QStringLiteral("(in 11 min)")));
        // isHidden reads the link's own state, so the check does not depend on the window being on
        // screen, as isVisible would.
        QVERIFY(row.viewLink()->isHidden());
        // The same row takes the new phase in place, and the link appears with it. This record has
        // no reply address, so the click below opens the thread.
        row.setPhase(runLead(QStringLiteral("q1")), SendPhase::posted(record(now)));
        QVERIFY(!row.viewLink()->isHidden());
        row.viewLink()->click();
        QCOMPARE(rig.desktop->opened.last(), QUrl(QStringLiteral("https://www.reddit.com/r/SaaS/comments/q1/")));
    }

    void aRunningPanel()
    {
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")) });
        rig->posting().setRunQueue({ runLead(QStringLiteral("q1")), runLead(QStringLiteral("q2")) });
        rig->posting().setRunStates(
            states({ { QStringLiteral("q1"), SendPhase::step(2, QStringLiteral("Pasting the reply")) },
                { QStringLiteral("q2"), SendPhase::step(0, QStringLiteral("Queued")) } }));
        rig->posting().setIsSending(true);
        rig.settle();
        // This pointer is used to the end of the test, across several settles, so the panel has to
        // be updated in place. Building a new one on each change would leave it dangling.
        RunPanel* panel = rig.screen().notices()->runPanel();
        QVERIFY(panel);
        // None is posted and q1 is at step 2, so it is number 1 of 2.
        QCOMPARE(panel->titleText(), QStringLiteral("Posting 1 of 2"));
        QCOMPARE(panel->buttonTitles(), (QStringList{ QStringLiteral("Hide Details"), QStringLiteral("Stop") }));
        QCOMPARE(panel->rows().size(), 2);
        QCOMPARE(panel->rows().at(0)->statusText(), QStringLiteral("Now: Pasting the reply"));
        QCOMPARE(panel->rows().at(1)->statusText(), QStringLiteral("Up next"));
        QCOMPARE(panel->hint(),
            std::optional<QString>(QStringLiteral(
                "You can keep working. Just don't click inside the Corvane window while a reply is being posted.")));
        // With an existing browser chosen, the hint has to name that browser's window. The panel
        // must pick this up while the run is going.
        rig->updatePrefs([](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Chromium")); });
        rig.settle();
        QVERIFY(panel->hint()->contains(QStringLiteral("inside Chromium while")));

        // The search takes the first LinkButton it finds under the panel and relies on that being
        // "Hide Details". A link placed before it would be clicked instead.
        panel->findChild<LinkButton*>()->click();
        rig.settle();
        QVERIFY(!panel->showDetails());
        // Hiding the details takes away the rows and the hint, but "Stop" stays within reach.
        QCOMPARE(panel->rows().size(), 0);
        QCOMPARE(panel->hint(), std::optional<QString>());
        panel->button(QStringLiteral("Stop"))->click();
        // Comparing the whole list also shows that nothing before this click called a recorded
        // action.
        QCOMPARE(rig.actions->calls, QStringList{ QStringLiteral("stopSending") });
        // The run panel heads the notices, under the notes.
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPostOffNote = true; });
        rig.settle();
        QCOMPARE(rig.screen().notices()->items().size(), 2);
        QCOMPARE(rig.screen().notices()->items().at(1), panel);
    }

    void aCleanFinishClearsItself_data()
    {
        QTest::addColumn<std::optional<RunEnd>>("end");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("clears");
        QTest::newRow("posted") << std::optional(RunEnd::finished(1, 1)) << std::optional<QString>()
                                << "checkmark.circle" << QStringList{ "See in Sent", "Done" } << true;
        // Nothing was posted, so there is nothing to see in Sent and only "Done" is offered. With
        // no summary to read it still clears, although the count falls short.
        QTest::newRow("nothing posted") << std::optional(RunEnd::finished(0, 1)) << std::optional<QString>()
                                        << "checkmark.circle" << QStringList{ "Done" } << true;
        // A stopped run stays until it is dismissed, so that its reason can be read.
        QTest::newRow("stopped") << std::optional(RunEnd::stopped(QStringLiteral("Stopped by you")))
                                 << std::optional<QString>() << "pause.circle" << QStringList{ "Done" } << false;
        // It is the summary that keeps this end on screen, not the shortfall: the 0 of 1 above
        // clears without one.
        QTest::newRow("skipped some") << std::optional(RunEnd::finished(2, 3))
                                      << std::optional<QString>(QStringLiteral("1 not posted: closed"))
                                      << "checkmark.circle" << QStringList{ "See in Sent", "Done" } << false;
    }

    void aCleanFinishClearsItself()
    {
        QFETCH(std::optional<RunEnd>, end);
        QFETCH(std::optional<QString>, summary);
        QFETCH(QString, symbol);
        QFETCH(QStringList, buttons);
        QFETCH(bool, clears);
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")) });
        // The summary comes from the actions and is set before the end, so the panel has it when
        // it decides whether to clear.
        rig.actions->skipSummary = summary;
        rig->posting().setRunQueue({ runLead(QStringLiteral("q1")) });
        rig->posting().setLastRunEnd(end);
        rig.settle();
        RunPanel* panel = rig.screen().notices()->runPanel();
        QVERIFY(panel);
        QCOMPARE(panel->endSymbol(), symbol);
        QCOMPARE(panel->buttonTitles(), buttons);
        // The queue still holds a lead, but an ended run lists no rows.
        QCOMPARE(panel->rows().size(), 0);
        // Five seconds and then one more pin the wait to six: at five every case still has its
        // end, and at six only the clean ones have lost it.
        rig.sleeper->advance(5s);
        rig.settle();
        QVERIFY(rig->posting().lastRunEnd());
        rig.sleeper->advance(1s);
        rig.settle();
        QCOMPARE(!rig->posting().lastRunEnd(), clears);
        // Clearing takes the queue along with the end, and with both gone the panel itself goes.
        // An end that stays keeps all three.
        QCOMPARE(rig->posting().runQueue().isEmpty(), clears);
        QCOMPARE(rig.screen().notices()->runPanel() == nullptr, clears);
    }

    void aNewRunInTheWaitIsLeftAlone()
    {
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")) });
        rig->posting().setLastRunEnd(RunEnd::finished(1, 1));
        rig.settle();
        // Halfway through the six seconds a new run replaces the finished one.
        rig.sleeper->advance(3s);
        rig->posting().setLastRunEnd(std::nullopt);
        rig->posting().setRunQueue({ runLead(QStringLiteral("q2")) });
        rig->posting().setIsSending(true);
        rig.settle();
        // Three and four make seven seconds, past the first end's six. Had its wait still counted,
        // the new run's queue would be emptied here.
        rig.sleeper->advance(4s);
        rig.settle();
        QCOMPARE(rig->posting().runQueue().size(), 1);
        // That run ends at once; its own end waits its own six seconds.
        rig->posting().setIsSending(false);
        // This end has the same value as the first, so comparing ends could not tell the old wait
        // from the new one. The count has to start afresh: still there after five seconds, gone
        // after six.
        rig->posting().setLastRunEnd(RunEnd::finished(1, 1));
        rig.settle();
        rig.sleeper->advance(5s);
        rig.settle();
        QVERIFY(rig->posting().lastRunEnd());
        rig.sleeper->advance(1s);
        rig.settle();
        QVERIFY(!rig->posting().lastRunEnd());
    }

    void leavingTheScreenClearsACleanFinishAtOnce()
    {
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")) });
        rig->posting().setLastRunEnd(RunEnd::finished(1, 1));
        rig.settle();
        // The sleeper is not advanced here, so only leaving the screen can have cleared the end.
        rig->navigation().setScreen(Screen::sent);
        rig.settle();
        QVERIFY(!rig->posting().lastRunEnd());

        rig->navigation().setScreen(Screen::review);
        // A stopped run is not a clean finish, so leaving keeps it for the user's return.
        rig->posting().setLastRunEnd(RunEnd::stopped(QStringLiteral("Stopped by you")));
        rig.settle();
        rig->navigation().setScreen(Screen::sent);
        rig.settle();
        QVERIFY(rig->posting().lastRunEnd());
    }

    void seeInSentAndDone()
    {
        ReviewRig rig({ ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit")) });
        rig->posting().setRunQueue({ runLead(QStringLiteral("q1")) });
        // Two of three with a summary does not clear by itself after the wait, so the cleared
        // state below comes from the button.
        rig->posting().setLastRunEnd(RunEnd::finished(2, 3));
        rig.actions->skipSummary = QStringLiteral("1 not posted: closed");
        rig.settle();
        rig.screen().notices()->runPanel()->button(QStringLiteral("See in Sent"))->click();
        // There is no settle between the click and these checks, so the button has to change the
        // screen and clear the run within the click itself.
        QCOMPARE(rig->navigation().screen(), Screen::sent);
        QVERIFY(!rig->posting().lastRunEnd());
        QVERIFY(rig->posting().runQueue().isEmpty());

        rig->navigation().setScreen(Screen::review);
        rig->posting().setLastRunEnd(RunEnd::stopped(QStringLiteral("Stopped by you")));
        rig.settle();
        // "Done" also dismisses a stopped run, which neither the wait nor leaving the screen does.
        rig.screen().notices()->runPanel()->button(QStringLiteral("Done"))->click();
        rig.settle();
        QVERIFY(!rig->posting().lastRunEnd());
        QCOMPARE(rig.screen().notices()->runPanel(), nullptr);
    }
};

// In a build with widgets this creates the QApplication they need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRunPanel)
#include "tst_runpanel.moc"
