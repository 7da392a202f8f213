// The settings frame: the sidebar and its Back control, the page under its heading, the spot a
// request scrolls to and tints for three seconds, and the group and row building blocks.
#include "Model/NavigationState.h"
#include "Screenshots.h"
#include "SettingsRig.h"
#include "Views/Settings/AdvancedSettings.h"
#include "Views/Settings/AppearanceSettings.h"
#include "Views/Settings/ClaudeSettings.h"
#include "Views/Settings/GeneralSettings.h"
#include "Views/Settings/PostingSettings.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsPage.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSidebar.h"
#include "Views/Settings/SettingsSpot.h"
#include "Views/Widgets/Divider.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The point is in the coordinates of the list's viewport, so clicks must be sent to viewport() and
// not to the list. The row has to exist, as item() gives null otherwise.
QPoint rowCentre(QListWidget& list, int row)
{
    return list.visualItemRect(list.item(row)).center();
}

} // namespace

// Time in these tests runs on two clocks. The waits before a scroll and at the end of a tint move
// only with rig.advance(), while the movement of the scroll bar and the fading of the tint are
// waited for with qWaitFor.
class TestFrame : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The row number is also the value of the SettingsTab it opens. The last column is the class
    // name from the meta-object, which includes the namespace.
    void sidebarListsThePagesAndChoosesOne_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("view");
        QTest::newRow("general") << 0 << "General"
                                 << "gearshape"
                                 << "corvane::GeneralSettings";
        QTest::newRow("posting") << 1 << "Posting"
                                 << "paperplane"
                                 << "corvane::PostingSettings";
        QTest::newRow("claude") << 2 << "Claude"
                                << "sparkles"
                                << "corvane::ClaudeSettings";
        QTest::newRow("appearance") << 3 << "Appearance"
                                    << "circle.lefthalf.filled"
                                    << "corvane::AppearanceSettings";
        QTest::newRow("advanced") << 4 << "Advanced"
                                  << "slider.horizontal.3"
                                  << "corvane::AdvancedSettings";
    }

    void sidebarListsThePagesAndChoosesOne()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, view);
        SettingsRig rig;
        rig.open();
        SettingsTabList& tabs = *rig.sidebar().tabs();
        QCOMPARE(tabs.count(), 5);
        QCOMPARE(tabs.item(row)->text(), title);
        QCOMPARE(tabs.item(row)->data(SettingsTabList::SymbolRole).toString(), symbol);

        // A real click at the row's centre, so the path from the list through the navigation state
        // to the page is covered, not just the setter.
        QTest::mouseClick(tabs.viewport(), Qt::LeftButton, {}, rowCentre(tabs, row));
        rig.settle();
        QCOMPARE(int(rig->navigation().settingsTab()), row);
        QCOMPARE(tabs.currentRow(), row);
        QCOMPARE(rig.page().heading(), title);
        QCOMPARE(QString::fromLatin1(rig.pageView()->metaObject()->className()), view);
    }

    void opensOnTheLastPageAndBackLeavesForReview()
    {
        SettingsRig rig;
        // Settings is opened from the Sent screen, which shows that Back goes to Review and not to
        // where the user came from.
        rig->navigation().setScreen(Screen::sent);
        rig.open(SettingsTab::advanced);
        QCOMPARE(rig.page().heading(), QStringLiteral("Advanced"));
        // A QPointer turns null when its widget is deleted, which lets the test see that the page
        // was destroyed and not merely hidden.
        QPointer<QWidget> first = rig.pageView();

        QTest::mouseClick(rig.sidebar().back(), Qt::LeftButton);
        QCOMPARE(rig->navigation().screen(), Screen::review);
        // Leaving changes the screen but keeps the tab, and that is what lets open() without a tab
        // return to Advanced below.
        QCOMPARE(rig->navigation().settingsTab(), SettingsTab::advanced);
        // Leaving settings drops the page and its own state.
        rig.settle();
        QVERIFY(first.isNull());
        QVERIFY(!rig.pageView());

        // The Settings command gives no tab: the last page comes back, built afresh.
        rig.open();
        QCOMPARE(rig.page().heading(), QStringLiteral("Advanced"));
        QVERIFY(first.isNull());
        QVERIFY(qobject_cast<AdvancedSettings*>(rig.pageView()));
        // Opened without a spot, so nothing asks the page to scroll.
        QVERIFY(!rig.page().scrollTarget());

        // Escape is Back too.
        QTest::keyClick(&rig.window(), Qt::Key_Escape);
        QCOMPARE(rig->navigation().screen(), Screen::review);
    }

    void clickingTheEmptyListKeepsThePage()
    {
        SettingsRig rig;
        rig.open(SettingsTab::claude);
        SettingsTabList& tabs = *rig.sidebar().tabs();
        // Five pixels above the bottom of the list, below its last row.
        QTest::mouseClick(tabs.viewport(), Qt::LeftButton, {}, QPoint(20, tabs.viewport()->height() - 5));
        rig.settle();
        QCOMPARE(rig->navigation().settingsTab(), SettingsTab::claude);
        // The list keeps a selection of its own beside the navigation state, so both are checked:
        // the page must stay and its row must remain marked.
        QCOMPARE(tabs.selectedItems().size(), 1);
        QCOMPARE(tabs.selectedItems().first()->text(), QStringLiteral("Claude"));
    }

    void aRequestedSpotScrollsToTheMiddleAndIsTintedForThreeSeconds()
    {
        SettingsRig rig;
        rig.open(SettingsTab::posting, QStringLiteral("autoPost"));
        QCOMPARE(rig.page().heading(), QStringLiteral("Posting"));
        SettingsSpot* spot = rig.page().spot(QStringLiteral("autoPost"));
        QVERIFY(spot);
        QVERIFY(spot->isTinted());
        // The scroll waits 150 ms.
        QVERIFY(!rig.page().scrollTarget());
        // One millisecond short of the wait, then the last one, which pins the scroll to exactly
        // 150 ms.
        rig.advance(149ms);
        QVERIFY(!rig.page().scrollTarget());
        rig.advance(1ms);
        QVERIFY(rig.page().scrollTarget());
        QScrollBar* bar = rig.page().scrollArea()->verticalScrollBar();
        // The target is known at once but the bar takes time to get there, so the position is
        // measured only after it has arrived.
        QVERIFY(QTest::qWaitFor([&] { return bar->value() == *rig.page().scrollTarget(); }));
        const QRect shown = QRect(spot->mapTo(rig.page().scrollArea()->viewport(), QPoint(0, 0)), spot->size());
        const int middle = rig.page().scrollArea()->viewport()->height() / 2;
        // At the end of its range the bar can go no further, and a spot near the bottom then stays
        // below the middle. The check is only made when the bar had room; two pixels are allowed
        // for rounding.
        if (bar->value() < bar->maximum())
            QVERIFY2(std::abs(shown.center().y() - middle) <= 2, qPrintable(QString::number(shown.center().y())));
        // isTinted() is the state and changes at once; tintLevel() is the strength drawn, which
        // reaches 1 a little later.
        QVERIFY(QTest::qWaitFor([&] { return spot->tintLevel() == 1; }));
        QVERIFY(spot->content()->geometry().left() == int(SettingsSpot::inset));

        // 149 + 1 + 2849 = 2999 ms since the request, so the tint must still be on. The next
        // millisecond completes the three seconds, counted from the request and not from the
        // scroll.
        rig.advance(2849ms);
        QVERIFY(spot->isTinted());
        rig.advance(1ms);
        QVERIFY(!spot->isTinted());
        QCOMPARE(rig->navigation().settingsFocus(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return spot->tintLevel() == 0; }));
    }

    void theSameSpotAgainChangesNothingAndAnotherSpotKeepsItsOwnTimer()
    {
        SettingsRig rig;
        rig.open(SettingsTab::posting, QStringLiteral("autoPost"));
        rig.advance(150ms);
        // Remembers the waits asked for so far, so that only those added by the repeated request
        // are counted below.
        const QList<std::chrono::milliseconds> before = rig.sleeper->asked();

        rig.advance(1000ms);
        rig.open(SettingsTab::posting, QStringLiteral("autoPost"));
        // No new scroll: the only new wait is the request's own 3 s.
        QCOMPARE(rig.sleeper->asked().mid(before.size()).count(SettingsPage::scrollWait), 0);
        // This is 3150 ms after the first request, past its 3000. The repeat came at 1150 and does
        // not extend the tint.
        rig.advance(2000ms);
        QCOMPARE(rig->navigation().settingsFocus(), std::nullopt);

        // Counting from here, "sites" ends at 3000 and "postFrom", asked for at 2000, ends at
        // 5000. The checks fall at 2150, 3050 and 5050: the second is just after the older timer,
        // the third just after the newer one.
        rig.open(SettingsTab::posting, QStringLiteral("sites"));
        rig.advance(2000ms);
        rig.open(SettingsTab::posting, QStringLiteral("postFrom"));
        rig.advance(150ms);
        QVERIFY(rig.page().spot(QStringLiteral("postFrom"))->isTinted());
        QVERIFY(!rig.page().spot(QStringLiteral("sites"))->isTinted());
        // The first request's timer ends now; it leaves the newer spot alone.
        rig.advance(900ms);
        QCOMPARE(rig->navigation().settingsFocus(), QStringLiteral("postFrom"));
        rig.advance(2000ms);
        QCOMPARE(rig->navigation().settingsFocus(), std::nullopt);
    }

    // Two ways for a spot to be missing: its row is not shown on the right page, or it belongs to
    // another page.
    void aSpotNotOnThePageMovesNothing_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("spot");
        QTest::newRow("hidden access row") << int(SettingsTab::posting) << "macAccess";
        QTest::newRow("other page") << int(SettingsTab::advanced) << "autoPost";
    }

    void aSpotNotOnThePageMovesNothing()
    {
        QFETCH(int, tab);
        QFETCH(QString, spot);
        SettingsRig rig;
        // Set before open(), so the page is built without the access row.
        rig.actions->showsPermissions = false;
        rig.open(SettingsTab(tab), spot);
        // Lets the wait before a scroll run out. Without this the checks below would pass simply
        // because no scroll was due yet.
        rig.advance(150ms);
        QVERIFY(!rig.page().spot(spot));
        QVERIFY(!rig.page().scrollTarget());
        QCOMPARE(rig.page().scrollArea()->verticalScrollBar()->value(), 0);
    }

    void groupsAndRows()
    {
        SettingsRig rig;
        QWidget holder;
        // The fixed width makes the long note wrap, which the height check below depends on.
        holder.setFixedWidth(600);
        auto* column = new QVBoxLayout(&holder);
        auto* untitled = new SettingsGroup(std::nullopt);
        auto* plain = new SettingsRow(QStringLiteral("Plain"), std::nullopt, std::nullopt, false, nullptr);
        const QString longNote = QStringLiteral("A note long enough to need several lines at this width. ").repeated(6);
        auto* noted = new SettingsRow(QStringLiteral("Noted"), longNote, QStringLiteral("reddit"), true, nullptr);
        untitled->addRow(plain);
        untitled->addRow(noted);
        column->addWidget(untitled);
        // Takes up the spare height, so the rows keep their natural size. Otherwise the exact
        // height expected of the plain row would not hold.
        column->addStretch(1);
        holder.show();
        rig.settle();

        QCOMPARE(untitled->title(), std::nullopt);
        auto* first = qobject_cast<Divider*>(untitled->layout()->itemAt(0)->widget());
        QVERIFY2(first, "a group without a title still begins with a divider");
        QCOMPARE(plain->height(), plain->findChild<QLabel*>(QStringLiteral("rowTitle"))->height() + 24);
        QVERIFY(!plain->hasDivider());
        QVERIFY(noted->hasDivider());
        QVERIFY(noted->icon());
        auto* note = noted->findChild<QLabel*>(QStringLiteral("rowNote"));
        // Three lines or more shows that the note wraps and the row grows with it; the next check
        // shows that the text is not cut short.
        QVERIFY(note->height() >= 3 * note->fontMetrics().lineSpacing());
        QCOMPARE(note->text(), longNote);
    }

    void screenshots()
    {
        SettingsRig rig;
        rig.open(SettingsTab::posting, QStringLiteral("autoPost"));
        rig.advance(150ms);
        // Waits for the tint at full strength, so the picture does not catch it halfway through
        // its fade.
        QVERIFY(QTest::qWaitFor([&] { return rig.page().spot(QStringLiteral("autoPost"))->tintLevel() == 1; }));
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-spot-autopost"), theme()).saved);
    }
};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
