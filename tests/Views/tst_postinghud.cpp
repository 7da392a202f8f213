// The posting panel: made once, placed in the top-right corner of the working screen, asking
// never to be focused nor to take input; its three lines cut to width; light and dark shots.
// (What an X server makes of those requests is tst_postinghud_x11's.)
#include "Screenshots.h"
#include "TestSupport.h"
#include "Views/RunHUD/PostingHUD.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using namespace corvane;

class TestPostingHUD : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hidingBeforeShowingMakesNothing()
    {
        PostingHUD hud;
        hud.hide();
        QCOMPARE(hud.panel(), nullptr);
    }

    void showsOnePanelInTheCornerWithoutTakingFocus()
    {
        PostingHUD hud;
        hud.show(Site::reddit, QStringLiteral("Need a calendar tool"), QStringLiteral("Pasting the reply"),
            QStringLiteral("Chromium"));
        HUDView* panel = hud.panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->size(), QSize(340, 86));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(panel->geometry().topRight(), QPoint(area.right() - 16, area.top() + 12));
        const Qt::WindowFlags flags = panel->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(panel->focusPolicy(), Qt::NoFocus);

        hud.show(
            Site::hn, QStringLiteral("Ask HN: tools"), QStringLiteral("Checking it's live"), QStringLiteral("Brave"));
        QCOMPARE(hud.panel(), panel);
        QCOMPARE(panel->state(),
            (HUDState{ Site::hn, QStringLiteral("Ask HN: tools"), QStringLiteral("Checking it's live"),
                QStringLiteral("Brave") }));
        QCOMPARE(panel->lines(),
            (QStringList{ QStringLiteral("Posting on Hacker News: Checking it's live"), QStringLiteral("Ask HN: tools"),
                QStringLiteral("Keep working; just don't click in Brave for a moment.") }));

        hud.hide();
        QVERIFY(!panel->isVisible());
        QCOMPARE(hud.panel(), panel);
    }

    void aLongTitleStaysOneLineInTheSameSize()
    {
        Theme theme(nullptr);
        PostingHUD hud;
        const QString longTitle = QStringLiteral("Which calendar app syncs two Google calendars both ways without "
                                                 "paying for a team plan, and keeps working offline on the train?");
        hud.show(Site::reddit, longTitle, QStringLiteral("Pasting the reply"), QStringLiteral("Chromium"));
        QCOMPARE(hud.panel()->size(), QSize(340, 86));
        QVERIFY(QFontMetrics(systemFont(11.5)).horizontalAdvance(longTitle) > 340);
        const test::Screenshots shots = test::screenshot(*hud.panel(), QStringLiteral("posting-panel"), theme);
        QVERIFY2(shots.saved, qPrintable(shots.lightFile));
        QCOMPARE(shots.light.size() / shots.light.devicePixelRatio(), QSize(340, 86));
    }
};

QTEST_MAIN(TestPostingHUD)
#include "tst_postinghud.moc"
