// The review screen at full size: 2,000 leads. Switching a filter, moving the selection with J and
// K, and typing in the reply editor, each timed from the input to the screen drawn again. Prints
// its figures; passes whatever they are.
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/FilterBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int leadCount = 2000;
constexpr int rounds = 30;

const char* const sources[] = { "reddit", "hn", "x", "linkedin", "youtube", "web" };

// Source, status and fit repeat with periods of 6, 9 and 5, so they mix across the list. Lead 9
// gets id "lead-00009", source linkedin, status sent, fit 4 and a time nine hours before `now`. Of
// 2,000 leads 223 are sent, which leaves 1,777 new.
QJsonObject benchLead(int i, double now)
{
    QJsonObject lead
        = FakeAccount::lead(QStringLiteral("lead-%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("p1"),
            QString::fromLatin1(sources[i % 6]), i % 9 == 0 ? QStringLiteral("sent") : QStringLiteral("new"),
            QStringLiteral("We built a small tool for exactly this, happy to share how it works for a team of two. ")
                .repeated(2),
            i % 5, now - double(i) * 3'600'000.0);
    lead.insert(QStringLiteral("title"),
        QStringLiteral("Looking for a simple CRM that doesn't need a consultant, thread number %1").arg(i));
    lead.insert(
        QStringLiteral("quote"), QStringLiteral("Does anyone know a simple CRM that doesn't need a consultant?"));
    lead.insert(QStringLiteral("author"), QStringLiteral("someone_%1").arg(i));
    return lead;
}

// Takes its own copy to sort, so the caller's samples keep their order. The list must not be
// empty. With an even count it gives the upper of the two middle values: for 30 samples, the
// sixteenth smallest.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char* what, const QList<double>& ms)
{
    std::printf("%-52s median %6.2f ms  (min %6.2f, max %6.2f)  one frame is 16 ms\n", what, median(ms),
        *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    // Standard output is buffered when it goes to a pipe or a file; flushing puts each figure out
    // as soon as it is known.
    std::fflush(stdout);
}

// Runs `input`, lets the screen take it and draws the window again; the time of all that.
double timed(ReviewScreen& screen, const std::function<void()>& input)
{
    QElapsedTimer clock;
    clock.start();
    input();
    // Delivers what the input queued, so that work is inside the measured time. The full event
    // loop is not run, which keeps timers and sockets out of the figure.
    QCoreApplication::sendPostedEvents();
    // `repaint` draws before it returns, where `update` would only queue the drawing and the clock
    // would stop too early.
    screen.repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

QAction* menuEntry(FilterBar& bar, const QString& title)
{
    // The menu is built anew for each lookup, so fetch an entry just before using it and do not
    // keep it past the next call. The first entry that begins with the title wins, whatever text
    // follows it.
    bar.rebuildMenu();
    for (QAction* action : bar.menu()->actions())
        if (action->text().startsWith(title))
            return action;
    return nullptr;
}

} // namespace

// One slot does all the measuring, because the sections share a rig and each starts from the state
// the one before left behind.
class BenchReview : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void twoThousandLeads()
    {
        // A fixed moment, so the leads carry the same times in each run.
        const double now = double(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
        QList<QJsonObject> leads;
        for (int i = 0; i < leadCount; ++i)
            leads.append(benchLead(i, now));
        ReviewRig rig(leads);
        ReviewScreen& screen = rig.screen();
        // Makes sure that the whole set reached the model; figures from a shorter list would say
        // nothing about this size.
        QCOMPARE(rig->reviewQuery().allLeads().size(), leadCount);
        rig.settle();

        // Each way on its own: the way back to the long list is the heavy one.
        QList<double> narrow;
        QList<double> widen;
        QList<double> toSkipped;
        QList<double> toReview;
        for (int i = 0; i < rounds; ++i) {
            // Looked up outside `timed`, so rebuilding the menu is not counted as part of the
            // switch.
            QAction* reddit = menuEntry(*screen.filterBar(), QStringLiteral("Reddit"));
            QVERIFY(reddit);
            narrow.append(timed(screen, [reddit] { reddit->trigger(); }));
            QAction* everywhere = menuEntry(*screen.filterBar(), QStringLiteral("Everywhere"));
            widen.append(timed(screen, [everywhere] { everywhere->trigger(); }));
        }
        for (int i = 0; i < rounds; ++i) {
            QAction* skipped = menuEntry(*screen.filterBar(), QStringLiteral("Skipped"));
            toSkipped.append(timed(screen, [skipped] { skipped->trigger(); }));
            // Going back in each round means the next switch to Skipped starts from the long list
            // again, and the key presses below do too.
            QAction* review = menuEntry(*screen.filterBar(), QStringLiteral("To review"));
            toReview.append(timed(screen, [review] { review->trigger(); }));
        }
        // Work left over from the filters is finished here, so it is not charged to the first key
        // press.
        rig.settle();

        QList<double> moves;
        for (int i = 0; i < rounds; ++i) {
            // The pattern is J, J, K: 20 presses of J and 10 of K in 30 rounds. The selection
            // moves in both directions yet ends about ten places on, so new rows keep coming up.
            const Qt::Key key = i % 3 == 2 ? Qt::Key_K : Qt::Key_J;
            moves.append(timed(screen, [&screen, key] { QTest::keyClick(&screen, key); }));
        }
        // Without a focused lead the keys did nothing, and the times above would be those of
        // ignored input.
        QVERIFY(rig->review().focusLeadID().has_value());

        rig->review().setEditingLeadID(rig->reviewNavigation().current()->id);
        // Lets the detail pane take up the editing state before its editor is fetched.
        rig.settle();
        QPlainTextEdit* editor = screen.detail()->editor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QList<double> typing;
        // Types a to z and then a to d, each appended at the end of the draft, where the cursor
        // was put.
        for (int i = 0; i < rounds; ++i)
            typing.append(timed(screen, [editor, i] { QTest::keyClick(editor, char('a' + i % 26)); }));
        // The seeded draft is already 174 characters long, so this shows that the editor held the
        // lead's reply and was not an empty one.
        QVERIFY(editor->toPlainText().size() > 100);

        std::printf("\nReview screen, %d leads (list of %d to review):\n", leadCount,
            int(rig->reviewQuery().reviewList().size()));
        report("filter: Everywhere -> Reddit", narrow);
        report("filter: Reddit -> Everywhere (the whole list)", widen);
        report("list: To review -> Skipped", toSkipped);
        report("list: Skipped -> To review (the whole list)", toReview);
        report("moving the selection with J and K", moves);
        report("typing one character in the reply editor", typing);
    }
};

QTEST_MAIN(BenchReview)
#include "bench_review.moc"
