// The tray icon: what it shows for each state, its menu, and what the menu's items do.
#include "Core/Clock.h"
#include "Core/SendLog.h"
#include "Model/FindState.h"
#include "Model/ModelStores.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "ShellRig.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Hidden actions are left out and separators become "---", so one list comparison checks order,
// wording and visibility together.
QStringList shownTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return texts;
}

// Lead, site and texts are fixed because the weekly count is tested only on outcome, time and
// mode. The mode is set afterwards, as it is not among the arguments passed to made.
SendRecord record(SendRecord::Outcome outcome, QDateTime at, bool testMode)
{
    SendRecord made = SendRecord::made(outcome, QStringLiteral("a"), Site::reddit,
        QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/"), QStringLiteral("t"), QStringLiteral("r"), at);
    made.testMode = testMode;
    return made;
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The label, the tooltip and the headline for each state.
    void summary_data()
    {
        // Each row sets the number of waiting replies, the two posting flags and perhaps a running
        // search, then gives the symbol, the tooltip and the headline expected from them.
        QTest::addColumn<int>("ready");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<QString>("headline");
        // The product people are being found for, while a search runs.
        QTest::addColumn<QString>("finding");
        QTest::newRow("caught up") << 0 << false << false << "arrow.triangle.branch"
                                   << "Corvane"
                                   << "You're all caught up" << QString();
        // Nothing is caught up while people are still being found.
        QTest::newRow("finding people") << 0 << false << false << "arrow.triangle.branch"
                                        << "Corvane"
                                        << "Finding people for Tiny CRM…"
                                        << "Tiny CRM";
        // Waiting replies win over a running search: with 2 ready the headline gives the count and
        // the product is not mentioned.
        QTest::newRow("finding with replies waiting") << 2 << false << false << "arrow.triangle.branch"
                                                      << "Corvane, 2 to review"
                                                      << "2 replies to review"
                                                      << "Tiny CRM";
        QTest::newRow("one") << 1 << false << false << "arrow.triangle.branch"
                             << "Corvane, 1 to review"
                             << "1 reply to review" << QString();
        QTest::newRow("two") << 2 << false << false << "arrow.triangle.branch"
                             << "Corvane, 2 to review"
                             << "2 replies to review" << QString();
        // Sending takes over the symbol and the headline, while the tooltip goes on giving the
        // count.
        QTest::newRow("sending") << 2 << false << true << "paperplane.fill"
                                 << "Corvane, 2 to review"
                                 << "Sending now…" << QString();
        // Paused wins over sending in all three texts. The count drops out of the tooltip here,
        // yet summary().count is still expected to be 2.
        QTest::newRow("paused while sending") << 2 << true << true << "pause.circle"
                                              << "Corvane, paused"
                                              << "Posting is paused" << QString();
    }

    void summary()
    {
        QFETCH(int, ready);
        QFETCH(bool, paused);
        QFETCH(bool, sending);
        QFETCH(QString, symbol);
        QFETCH(QString, accessible);
        QFETCH(QString, headline);
        QFETCH(QString, finding);

        ShellRig rig;
        // The account comes with leads of its own, as menuItems shows by finding 3 replies without
        // adding any. They are cleared before signing in so that the count is exactly what the row
        // asks for.
        rig.account->leads.clear();
        for (int i = 0; i < ready; ++i)
            rig.account->addLead(FakeAccount::lead(QStringLiteral("r%1").arg(i), QStringLiteral("p1"), "reddit"));
        TrayIcon& tray = rig.makeShell().tray();
        rig.signIn();
        rig->posting().setPaused(paused);
        rig->posting().setIsSending(sending);
        // An empty name means no search is running, so the progress is left unset rather than set
        // with a blank product.
        if (!finding.isEmpty())
            rig->finding().setFindProgress(FindProgress{ finding, rig->services().clock->now() });
        // The views are given a chance to catch up after the state changes; otherwise the checks
        // could read the texts from before them.
        ShellRig::settleViews();
        QCOMPARE(tray.summary().symbol, symbol);
        QCOMPARE(tray.summary().count, ready);
        QCOMPARE(tray.icon()->toolTip(), accessible);
        QCOMPARE(tray.headlineItem()->text(), headline);
        QVERIFY(!tray.icon()->icon().isNull());
    }

    // Only posts of the last seven days in the mode now in force count.
    void postedThisWeek()
    {
        ShellRig rig;
        TrayIcon& tray = rig.makeShell().tray();
        // Times are counted from the rig's clock, not the system's, so the edges of the week do
        // not depend on when the test runs.
        const QDateTime now = rig.clock->now();
        // Each of these three fails for one reason alone: eight days is too old, the second did
        // not go out, and the third was made in test mode while the app is in normal mode.
        rig->stores().log().add(record(SendRecord::Outcome::posted, now.addDays(-8), false));
        rig->stores().log().add(record(SendRecord::Outcome::failed, now.addDays(-1), false));
        rig->stores().log().add(record(SendRecord::Outcome::posted, now.addDays(-1), true));
        // Raising the version marks the log as changed, so it follows every batch of records.
        rig->posting().setLogVersion(rig->posting().logVersion() + 1);
        ShellRig::settleViews();
        QCOMPARE(tray.sublineItem()->text(), QStringLiteral("Nothing posted this week yet"));

        // Six days ago and one minute ago are both inside the week, so the count becomes 2, with
        // the three earlier records still left out.
        rig->stores().log().add(record(SendRecord::Outcome::posted, now.addDays(-6), false));
        rig->stores().log().add(record(SendRecord::Outcome::posted, now.addSecs(-60), false));
        rig->posting().setLogVersion(rig->posting().logVersion() + 1);
        ShellRig::settleViews();
        QCOMPARE(tray.sublineItem()->text(), QStringLiteral("2 posted this week"));
        // Switching the mode swaps which records count: the two normal ones drop out and the test
        // post from a day ago is left, giving 1. The log version is not raised, so the preference
        // change alone has to refresh the line.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        ShellRig::settleViews();
        QCOMPARE(tray.sublineItem()->text(), QStringLiteral("1 posted this week"));
    }

    void menuItems()
    {
        ShellRig rig;
        TrayIcon& tray = rig.makeShell().tray();
        rig.signIn();
        // Nothing is sendable and no update is known yet, so neither of those entries appears in
        // the list.
        QCOMPARE(shownTexts(tray.menu()),
            (QStringList{ "3 replies to review", "Nothing posted this week yet", "---", "Review", "---", "Open Corvane",
                "Pause Posting", "Settings…", "Quit" }));
        // The keys are shown beside their items; the window's menu is what binds them.
        QCOMPARE(tray.pauseItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+.")));
        QCOMPARE(tray.settingsItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(tray.quitItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        // With the narrow context the tray's key does not compete with the window's menu. Two
        // actions answering to the same key in one window would be ambiguous to Qt, and neither
        // would be triggered.
        QCOMPARE(tray.quitItem()->shortcutContext(), Qt::WidgetShortcut);

        // Three changes are made before the views settle once: two sendable leads give "Send 2",
        // the version adds the update entry, and pausing changes the headline and turns Pause into
        // Resume.
        rig.posting->sendable = { Lead(), Lead() };
        rig->notices().setUpdateAvailable(QStringLiteral("1.5"));
        rig->posting().setPaused(true);
        ShellRig::settleViews();
        QCOMPARE(shownTexts(tray.menu()),
            (QStringList{ "Posting is paused", "Nothing posted this week yet", "---", "Review", "Send 2", "---",
                "Update to 1.5", "Open Corvane", "Resume Posting", "Settings…", "Quit" }));
        // Approved replies while paused: the Send item shows but cannot be chosen.
        QVERIFY(!tray.sendItem()->isEnabled());
        // Posting has to resume before the trigger below, because Qt ignores trigger() on a
        // disabled action.
        rig->posting().setPaused(false);
        ShellRig::settleViews();
        QVERIFY(tray.sendItem()->isEnabled());
        tray.sendItem()->trigger();
        // Two leads go out as a single send, recorded as asked for by "you".
        QCOMPARE(rig.posting->sends.size(), 1);
        QCOMPARE(rig.posting->sends.first().by, QStringLiteral("you"));
    }

    void itemsOpenTheWindow()
    {
        ShellRig rig;
        Shell& shell = rig.makeShell();
        rig.signIn();
        TrayIcon& tray = shell.tray();
        MainWindow& window = shell.window();
        // The window starts hidden, and is hidden again before each later item that should open
        // it, so every visibility check proves that the item did the work.
        QVERIFY(!window.isVisible());
        // This platform has no tray, where closing would quit: the window is hidden as a close
        // leaves it beside a tray.

        // "Open" brings the window back on the screen it shows, but never on settings.
        rig->navigation().setScreen(Screen::sent);
        tray.openItem()->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(rig->navigation().screen(), Screen::sent);
        window.hide();
        // Opening from the settings screen lands on review, whereas the sent screen above was
        // kept.
        rig->navigation().setScreen(Screen::settings);
        tray.openItem()->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(rig->navigation().screen(), Screen::review);

        // "Settings…" with the window closed opens it on the settings screen.
        window.hide();
        tray.settingsItem()->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(rig->navigation().screen(), Screen::settings);

        window.hide();
        // Starting from the product screen shows that the Review item changes the screen itself
        // and does not just find it already there.
        rig->navigation().setScreen(Screen::product);
        tray.reviewItem()->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(rig->navigation().screen(), Screen::review);

        // A click on the icon itself opens the window too.
        window.hide();
        // The signal is emitted by hand in place of a desktop click; Trigger is Qt's reason for a
        // plain one.
        Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());

        // Posting was running, so the item asks for a pause and exactly one true is recorded.
        tray.pauseItem()->trigger();
        QCOMPARE(rig.posting->pauses, QList<bool>{ true });
        tray.quitItem()->trigger();
        // Quitting may finish only after the event loop has turned, so the exit count is polled.
        QTRY_COMPARE(rig.exits, 1);
    }

    void iconShowsTheCount()
    {
        // The first two pictures differ only in the count and the first and third only in the
        // symbol, so each comparison tests one input. In a picture 22 pixels wide, x runs from 0
        // to 21 from the left and y from the top, which puts (20, 3) by the top-right corner.
        const QImage none = TrayIcon::render(QStringLiteral("arrow.triangle.branch"), 0).pixmap(22, 22).toImage();
        const QImage three = TrayIcon::render(QStringLiteral("arrow.triangle.branch"), 3).pixmap(22, 22).toImage();
        const QImage paused = TrayIcon::render(QStringLiteral("pause.circle"), 0).pixmap(22, 22).toImage();
        QVERIFY(none != three);
        QVERIFY(none != paused);
        // The count sits on a badge in the top-right corner.
        QCOMPARE(none.pixelColor(20, 3) == three.pixelColor(20, 3), false);
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
