// The posting panel: made once, placed in the top-right corner of the working screen, asking
// never to be focused nor to take input; what its first line says in each phase of a lead; the
// title cut to one line while the other lines are said whole; light and dark shots.
// (What an X server makes of those requests is tst_postinghud_x11's.)
#include "Core/TimeOfDay.h"
#include "Screenshots.h"
#include "TestSupport.h"
#include "Views/RunHUD/PostingHUD.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using namespace corvane;

// Drives a PostingHUD through show() and hide() and reads back the HUDView it owns: geometry,
// window flags, state and text. lines() gives the full sentences in a fixed order, phase, title,
// then advice about the browser, while rows() gives the same three as laid out on the card, so
// comparing the two tells cut text from wrapped text. Each test, and each data row, makes its own
// PostingHUD, so no panel carries over from one to the next. Nothing here waits for a window
// system to act; the checks read the widget's own properties.
class TestPostingHUD : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The panel is made by the first show(), so a hide() before it must cope with a null panel and
    // must not create one.
    void hidingBeforeShowingMakesNothing()
    {
        PostingHUD hud;
        hud.hide();
        QCOMPARE(hud.panel(), nullptr);
    }

    void showsOnePanelInTheCornerWithoutTakingFocus()
    {
        PostingHUD hud;
        hud.show(Site::reddit, QStringLiteral("Need a calendar tool"),
            SendPhase::step(3, QStringLiteral("Pasting the reply")), QStringLiteral("Chromium"));
        HUDView* panel = hud.panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(340, 86));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is the last column inside the rectangle, not one past it. On a free 1920
        // by 1080 area at the origin it is 1919, so the panel's top right is (1903, 12) and its
        // left edge is 1564.
        QCOMPARE(panel->geometry().topRight(), QPoint(area.right() - 16, area.top() + 12));
        const Qt::WindowFlags flags = panel->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        // Window types share bits, so the type is masked out and compared whole:
        // testFlag(Qt::Tool) would also pass for Qt::SplashScreen, which contains the same bits.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(panel->focusPolicy(), Qt::NoFocus);

        hud.show(Site::hn, QStringLiteral("Ask HN: tools"), SendPhase::step(5, QStringLiteral("Checking it's live")),
            QStringLiteral("Brave"));
        // The same pointer means the second show() refilled the existing widget, so a new site,
        // title, step and browser must all replace the old ones.
        QCOMPARE(hud.panel(), panel);
        QCOMPARE(panel->state(),
            (HUDState{ Site::hn, QStringLiteral("Ask HN: tools"), QStringLiteral("Checking it's live"),
                QStringLiteral("Brave"), true }));
        QCOMPARE(panel->lines(),
            (QStringList{ QStringLiteral("Posting on Hacker News: Checking it's live"), QStringLiteral("Ask HN: tools"),
                QStringLiteral("Keep working; just don't click in Brave for a moment.") }));

        hud.hide();
        QVERIFY(!panel->isVisible());
        // Hiding keeps the widget for the next show(), so the pointer stays valid.
        QCOMPARE(hud.panel(), panel);
    }

    // Between posts the panel stays up and says where the lead stands, as the run's list does; the
    // request not to click is made only while a post is worked in the browser.
    void theFirstLineFollowsTheLead_data()
    {
        QTest::addColumn<SendPhase>("phase");
        QTest::addColumn<QString>("said");
        QTest::newRow("step") << SendPhase::step(3, QStringLiteral("Pasting the reply"))
                              << QStringLiteral("Pasting the reply");
        // The spare 30 seconds keep the wait at "12 min" while the rows run: 750 seconds less a
        // moment is still over 12 minutes, where exactly 720 would already have dropped below.
        const QDateTime at = QDateTime::currentDateTime().addSecs(12 * 60 + 30);
        SendRecord record;
        record.at = QDateTime(QDate(2026, 3, 10), QTime(14, 2));
        // The expected clock times go through timeOfDay() too, so these rows check the wording
        // around a time and not its format.
        QTest::newRow("posted") << SendPhase::posted(record) << QStringLiteral("Posted ") + timeOfDay(record.at);
        QTest::newRow("waiting") << SendPhase::waiting(at)
                                 << QStringLiteral("Next, at ") + timeOfDay(at) + QStringLiteral(" (in 12 min)");
        NeedsYou item;
        item.kind = NeedsYou::Kind::tooLong;
        QTest::newRow("needs you") << SendPhase::needsYou(item) << QStringLiteral("Reply is too long for this site");
        // The panel drops the leading "Waiting its turn: " and capitalises what remains, so "one
        // reply" becomes "One reply".
        QTest::newRow("held") << SendPhase::skipped(QStringLiteral("Waiting its turn: one reply per r/SaaS every 3 "
                                                                   "hours, so this one goes after 16:00."),
            SendPhase::Skip::held)
                              << QStringLiteral("One reply per r/SaaS every 3 hours, so this one goes after 16:00.");
    }

    void theFirstLineFollowsTheLead()
    {
        QFETCH(SendPhase, phase);
        QFETCH(QString, said);
        PostingHUD hud;
        hud.show(Site::reddit, QStringLiteral("Need a calendar tool"), phase, QStringLiteral("the Corvane window"));
        QCOMPARE(hud.panel()->lines().first(), QStringLiteral("Posting on Reddit: ") + said);
        // Of the five rows only "step" expects the request not to click; the other four expect the
        // line saying nothing is typed.
        QCOMPARE(hud.panel()->lines().last(),
            phase.kind == SendPhase::Kind::step
                ? QStringLiteral("Keep working; just don't click in the Corvane window for a moment.")
                : QStringLiteral("Keep working: nothing is typed in the Corvane window until the next post."));
    }

    void aLongTitleStaysOneLineInTheSameSize()
    {
        Theme theme(nullptr);
        PostingHUD hud;
        const QString longTitle = QStringLiteral("Which calendar app syncs two Google calendars both ways without "
                                                 "paying for a team plan, and keeps working offline on the train?");
        hud.show(Site::reddit, longTitle, SendPhase::step(3, QStringLiteral("Pasting the reply")),
            QStringLiteral("Chromium"));
        QCOMPARE(hud.panel()->size(), QSize(340, 86));
        // Guards the premise: the title is wider than the whole card, so one row can hold it only
        // if it is cut.
        QVERIFY(QFontMetrics(systemFont(11.5)).horizontalAdvance(longTitle) > 340);
        QCOMPARE(hud.panel()->rows().at(1).size(), 1);
        // U+2026 is the single ellipsis character, not three dots.
        QVERIFY(hud.panel()->rows().at(1).first().endsWith(QChar(0x2026)));
        const test::Screenshots shots = test::screenshot(*hud.panel(), QStringLiteral("posting-panel"), theme);
        QVERIFY2(shots.saved, qPrintable(shots.lightFile));
        // The image is measured in device pixels; at a ratio of 2 it is 680 by 172, which divides
        // back to 340 by 86.
        QCOMPARE(shots.light.size() / shots.light.devicePixelRatio(), QSize(340, 86));
    }

    // A step and a browser name longer than a row are said whole on more rows, the card taller.
    void aLongStepIsSaidWholeOnATallerCard()
    {
        Theme theme(nullptr);
        PostingHUD hud;
        hud.show(Site::linkedin, QStringLiteral("Looking for a CRM"),
            SendPhase::step(2, QStringLiteral("Claude is posting it in Brave Browser · your profile")),
            QStringLiteral("Brave Browser"));
        HUDView& panel = *hud.panel();
        // Joining with nothing between the rows must give back the exact sentence, so wrapping may
        // neither lose a character nor swallow the space at a break.
        QCOMPARE(panel.rows().at(0).join(QString()), panel.lines().at(0));
        QCOMPARE(panel.rows().at(2).join(QString()), panel.lines().at(2));
        QVERIFY(panel.rows().at(0).size() > 1);
        QCOMPARE(panel.width(), 340);
        QVERIFY(panel.height() > 86);
        const test::Screenshots shots = test::screenshot(panel, QStringLiteral("posting-panel-long"), theme);
        QVERIFY2(shots.saved, qPrintable(shots.lightFile));
    }
};

// Supplies the QApplication that widgets and primaryScreen() need, then runs the private slots,
// using the one ending in _data as the table for its namesake.
QTEST_MAIN(TestPostingHUD)
#include "tst_postinghud.moc"
