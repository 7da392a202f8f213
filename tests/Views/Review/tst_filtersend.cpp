// The filter bar above the list and the Send button in its places.
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/FilterBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Widgets/ToolbarButton.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;

namespace {

// The five leads behind each rig in this suite: two from Reddit and one each from Hacker News, X
// and YouTube. The expected counts follow from this mix, such as "5" for the whole list and
// "Reddit (2)" in the menu, so a lead added here changes titles that the tests look up by their
// full text.
QList<QJsonObject> leads()
{
    return { ReviewRig::lead(QStringLiteral("r1"), QStringLiteral("reddit"), 5),
        ReviewRig::lead(QStringLiteral("r2"), QStringLiteral("reddit"), 4),
        ReviewRig::lead(QStringLiteral("h1"), QStringLiteral("hn"), 3),
        ReviewRig::lead(QStringLiteral("x1"), QStringLiteral("x"), 2),
        ReviewRig::lead(QStringLiteral("y1"), QStringLiteral("youtube"), 1) };
}

// The menu's entries as "Section: title" with a "*" on the chosen ones.
QStringList entries(FilterBar& bar)
{
    // Rebuilt first so that titles, counts and check marks reflect the state at the time of the
    // call.
    bar.rebuildMenu();
    QStringList found;
    QString section;
    // A separator adds no entry of its own; its text becomes the section of the actions after it.
    // The separator "Where" followed by a checked "Everywhere" gives "Where: Everywhere*".
    for (QAction* action : bar.menu()->actions()) {
        if (action->isSeparator()) {
            section = action->text();
            continue;
        }
        found.append(
            section + QStringLiteral(": ") + action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
    }
    return found;
}

// Picks a menu entry as a user would, by its whole visible title, count included: "Reddit (2)" is
// found only while two Reddit leads are listed. QFAIL marks the test as failed but returns from
// this helper alone, so the calling test goes on to its next line.
void choose(ReviewRig& rig, const QString& title)
{
    FilterBar& bar = *rig.screen().filterBar();
    bar.rebuildMenu();
    for (QAction* action : bar.menu()->actions()) {
        if (action->text() == title) {
            action->trigger();
            // Settled here so that callers can compare straight after choose. The return then ends
            // the loop, and no further action from the list is touched after the trigger.
            rig.settle();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu entry ") + title));
}

} // namespace

// Drives the real review screen through a ReviewRig and checks what the filter bar and Send button
// show against the state behind them. Each test builds its own rig, so filters, approvals and
// preferences don't carry over; the test home is the one thing they share. Input goes in through
// menu entries, keys or the state objects, and settle comes before the screen is read. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestFilterSend : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test calls this once, ahead of the first test, so the home exists before a rig is built
    // and lasts as long as the test object.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void theBarNamesTheListAndItsLength()
    {
        ReviewRig rig(leads());
        FilterBar& bar = *rig.screen().filterBar();
        QCOMPARE(bar.name(), QStringLiteral("To review"));
        QCOMPARE(bar.count(), QStringLiteral("5"));
        QVERIFY(!bar.filterActive());
        QCOMPARE(bar.menuButton()->toolTip(), QStringLiteral("Filter"));
        // Comparing the whole list pins the order as well as the counts: X comes before Hacker
        // News although the leads are given the other way round. The four source counts add up to
        // the 5 in the bar, and Show, Where and Found each have one starred entry.
        QCOMPARE(entries(bar),
            (QStringList{ QStringLiteral("Show: To review*"), QStringLiteral("Show: Skipped"),
                QStringLiteral("Where: Everywhere*"), QStringLiteral("Where: Reddit (2)"),
                QStringLiteral("Where: X (1)"), QStringLiteral("Where: Hacker News (1)"),
                QStringLiteral("Where: YouTube (1)"), QStringLiteral("Found: Today"),
                QStringLiteral("Found: Yesterday"), QStringLiteral("Found: Last 7 days"),
                QStringLiteral("Found: All days*") }));

        choose(rig, QStringLiteral("Reddit (2)"));
        // The state holds the source's identifier, not the menu title with its count.
        QCOMPARE(rig->review().reviewSource(), std::optional<QString>(QStringLiteral("reddit")));
        QCOMPARE(bar.count(), QStringLiteral("2"));
        QVERIFY(bar.filterActive());
        QCOMPARE(
            bar.menuButton()->property("symbol").toString(), QStringLiteral("line.3.horizontal.decrease.circle.fill"));
        // The count is the filtered list's, not what waits in the product.
        QCOMPARE(rig.screen().subtitle(), QStringLiteral("5 to review"));
        choose(rig, QStringLiteral("Everywhere"));
        // Everywhere is stored as no source at all, not as an empty string, and that also turns
        // the filter mark off.
        QCOMPARE(rig->review().reviewSource(), std::optional<QString>());
        QVERIFY(!bar.filterActive());
        QCOMPARE(bar.menuButton()->property("symbol").toString(), QStringLiteral("line.3.horizontal.decrease.circle"));
    }

    // Tells apart the picks that keep the focused lead from those that drop it. All days is
    // already chosen at the start, so the list stays the same and h1 stays in focus; a source or a
    // Show entry clears the focus.
    void aDayKeepsTheSelectionWhileShowStartsAfresh()
    {
        ReviewRig rig(leads());
        rig->review().setFocusLeadID(QStringLiteral("h1"));
        choose(rig, QStringLiteral("All days"));
        QCOMPARE(rig.shownID(), QStringLiteral("h1"));
        choose(rig, QStringLiteral("Reddit (2)"));
        // The focus is empty, yet a lead is shown: without a focus the detail falls back to the
        // first of the list, here r1, as h1 is not from Reddit.
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>());
        QCOMPARE(rig.shownID(), QStringLiteral("r1"));
        choose(rig, QStringLiteral("Everywhere"));

        // Picking the list already shown still closes the editor and starts from the top.
        rig->review().setFocusLeadID(QStringLiteral("h1"));
        rig->review().setEditingLeadID(QStringLiteral("h1"));
        choose(rig, QStringLiteral("To review"));
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>());
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>());
    }

    void skippedWhileEditingShowsTheFirstSkipped()
    {
        ReviewRig rig(leads());
        // Awaited so that h1 is already the one skipped lead when the list is switched. The editor
        // is then opened on r1, a lead the skipped list doesn't hold, and the switch has to close
        // it.
        await(rig->reviewController().skip(rig.get(QStringLiteral("h1"))));
        rig->review().setEditingLeadID(QStringLiteral("r1"));
        choose(rig, QStringLiteral("Skipped"));
        QCOMPARE(rig->review().editingLeadID(), std::optional<QString>());
        QCOMPARE(rig.screen().filterBar()->name(), QStringLiteral("Skipped"));
        QCOMPARE(rig.screen().filterBar()->count(), QStringLiteral("1"));
        QCOMPARE(rig.shownID(), QStringLiteral("h1"));

        // A second rig where nothing was skipped. Show is set on the state instead of through
        // choose, so this test has to settle by itself.
        ReviewRig empty(leads());
        empty->review().setReviewShow(ReviewQueue::Show::skipped);
        empty.settle();
        QCOMPARE(empty.screen().filterBar()->count(), QStringLiteral("0"));
        // Sources without a lead in the current list get no entry, so an empty list leaves just
        // Everywhere, which stays chosen.
        const QStringList where = entries(*empty.screen().filterBar()).filter(QStringLiteral("Where: "));
        QCOMPARE(where, QStringList{ QStringLiteral("Where: Everywhere*") });
    }

    // Each row sets up approvals and switches, then states the title, whether the button works and
    // its tooltip. The title counts the approved replies that could go out; with none it falls
    // back to a plain "Send" and asks for an approval first.
    void sendButtonTable_data()
    {
        QTest::addColumn<QStringList>("approve");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<bool>("redditOff");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("browserChosen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("help");
        const QString approveFirst = QStringLiteral("Approve a reply first");
        const QString fromProfile
            = QStringLiteral("Posts the approved replies one at a time from the Corvane window  Ctrl+\u21A9");
        const QString fromYours
            = QStringLiteral("Posts the approved replies one at a time from your browser  Ctrl+\u21A9");
        QTest::newRow("nothing approved")
            << QStringList() << false << false << false << false << true << "Send" << false << approveFirst;
        // An approved X reply counts only in test mode. Here x1 is approved and the title still
        // has no number; the next row turns test mode on and the same reply gives "Send 1
        // Approved".
        QTest::newRow("only x, no practice")
            << QStringList{ "x1" } << false << false << false << false << true << "Send" << false << approveFirst;
        QTest::newRow("x in practice") << QStringList{ "x1" } << true << false << false << false << true
                                       << "Send 1 Approved" << true << fromProfile;
        // Switching the site off takes its approved reply out of the count: r1 is approved, but
        // the button acts as if nothing were.
        QTest::newRow("site switched off")
            << QStringList{ "r1" } << false << true << false << false << true << "Send" << false << approveFirst;
        // Pausing disables the button without changing the count, so title and enabled state have
        // to be checked separately. A run in progress does the same in the next row.
        QTest::newRow("three, paused") << QStringList{ "r1", "r2", "h1" } << false << false << true << false << true
                                       << "Send 3 Approved" << false << fromProfile;
        QTest::newRow("while a run goes") << QStringList{ "r1" } << false << false << false << true << true
                                          << "Send 1 Approved" << false << fromProfile;
        // With no browser chosen the button stays enabled; only the tooltip changes, to name the
        // user's own browser.
        QTest::newRow("no browser chosen") << QStringList{ "r1", "h1" } << false << false << false << false << false
                                           << "Send 2 Approved" << true << fromYours;
    }

    void sendButtonTable()
    {
        QFETCH(QStringList, approve);
        QFETCH(bool, testMode);
        QFETCH(bool, redditOff);
        QFETCH(bool, paused);
        QFETCH(bool, sending);
        QFETCH(bool, browserChosen);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QString, help);
        ReviewRig rig(leads());
        // Approvals are awaited one by one and made before the preferences change, so the row's
        // switches act on replies that are already approved.
        for (const QString& id : approve)
            await(rig->reviewController().approve(rig.get(id), QStringLiteral("app")));
        rig->preferences().updatePrefs([&](Prefs& prefs) {
            prefs.testMode = testMode;
            prefs.browserChosen = browserChosen;
            if (redditOff)
                prefs.enabledSites.removeAll(Site::reddit);
        });
        rig->posting().setPaused(paused);
        rig->posting().setIsSending(sending);
        // One settle after the approvals, preferences and posting flags, so the button is read
        // with the whole row applied.
        rig.settle();
        SendButton& send = *rig.screen().sendButton();
        QCOMPARE(send.title(), title);
        QCOMPARE(send.button()->isEnabled(), enabled);
        QCOMPARE(send.button()->toolTip(), help);
        QCOMPARE(send.shortcutActive(), enabled);
        const auto* toolbar = qobject_cast<ToolbarButton*>(send.button());
        // The colour follows the title, not the enabled state: "Send 3 Approved" keeps the accent
        // while paused and disabled, and plain "Send" is grey.
        QCOMPARE(toolbar->color(), title == u"Send" ? systemColor(SystemColor::secondaryLabel) : Brand::accent());
    }

    // The toast column holds the text expected after the press. It is empty where a run starts or
    // the browser question comes up, as those show themselves in other ways; the error column
    // isn't compared in those rows.
    void pressingSend_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<std::optional<QString>>("toast");
        QTest::addColumn<bool>("error");
        QTest::newRow("refused") << "refused"
                                 << std::optional<QString>(QStringLiteral("Sending is paused. Resume first.")) << true;
        QTest::newRow("held by the caps")
            << "capped" << std::optional<QString>(QStringLiteral("Reddit: 20 today (max) \u00B7 1 queued")) << false;
        QTest::newRow("a run started") << "run" << std::optional<QString>() << false;
        QTest::newRow("browser question") << "question" << std::optional<QString>() << false;
    }

    void pressingSend()
    {
        QFETCH(QString, outcome);
        QFETCH(std::optional<QString>, toast);
        QFETCH(bool, error);
        ReviewRig rig(leads());
        await(rig->reviewController().approve(rig.get(QStringLiteral("r1")), QStringLiteral("app")));
        // Cleared so that a toast from the approval can't be taken for one from Send.
        rig->notices().setToast(std::nullopt);
        rig->review().setProductFilter(QStringLiteral("p1"));
        rig.actions->sendAnswer = toast.value_or(QStringLiteral("Posting 1 reply."));
        // Sets the flag that tells the outcomes apart while the send is under way. "refused"
        // matches no branch, so its answer comes with no flag set and is shown as an error;
        // "capped" sets the limit flag and its answer is a plain toast.
        rig.actions->onSend = [&rig, outcome] {
            if (outcome == u"capped")
                rig->posting().setSendHeldByLimit(true);
            else if (outcome == u"run")
                rig->posting().setIsSending(true);
            else if (outcome == u"question")
                rig->posting().setShowBrowserQuestion(true);
        };
        rig.settle();
        // Ctrl+Return in the window presses it.
        rig.key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(rig.actions->sends.size(), 1);
        // The button sets no maximum, signs the send as "you" and passes on the product filter set
        // above.
        QCOMPARE(rig.actions->sends.first().max, std::optional<qint64>());
        QCOMPARE(rig.actions->sends.first().by, QStringLiteral("you"));
        QCOMPARE(rig.actions->sends.first().product, std::optional<QString>(QStringLiteral("p1")));
        QCOMPARE(rig->notices().toast(), toast);
        if (toast)
            QCOMPARE(rig->notices().toastIsError(), error);
        // When a toast is shown it must offer no undo; in rows without a toast this passes
        // whatever the undo holds.
        QVERIFY(!rig->notices().toastUndo() || !toast);
    }

    // The editor is opened on r2 while the approved reply is r1, so editing any other lead is
    // enough to switch the shortcut off. The first check shows it was on before, the last that
    // closing the editor brings it back.
    void theShortcutGivesWayWhileEditing()
    {
        ReviewRig rig(leads());
        await(rig->reviewController().approve(rig.get(QStringLiteral("r1")), QStringLiteral("app")));
        rig.settle();
        QVERIFY(rig.screen().sendButton()->shortcutActive());
        rig->review().setEditingLeadID(QStringLiteral("r2"));
        rig.settle();
        QVERIFY(!rig.screen().sendButton()->shortcutActive());
        rig->review().setEditingLeadID(std::nullopt);
        rig.settle();
        QVERIFY(rig.screen().sendButton()->shortcutActive());
    }
};

// Supplies main, which makes the application object and runs the slots. The moc output is included
// after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFilterSend)
#include "tst_filtersend.moc"
