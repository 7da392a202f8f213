// The tutorial dock's way in and out of the main window and its fold, driven frame by frame
// through their animations; and the same with less motion asked for, where each change shows its
// end at once.
#include "Core/Settings.h"
#include "FakeAccount.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "ModelRig.h"
#include "Platform/ReduceMotion.h"
#include "Platform/TutorialPlayer.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Screens.h"
#include "Views/Shell/Shell.h"
#include "Views/Theme/Theme.h"
#include "Views/Tutorial/PlayerView.h"
#include "Views/Tutorial/TutorialDock.h"

#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int inset = 16;

} // namespace

class TstDockMotion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slidesInFoldsAndSlidesOut();
    void lessMotionShowsEachEndAtOnce();

private:
    // A signed-in window with the dock asked for; the dock it made.
    struct Window {
        ModelRig rig;
        std::shared_ptr<TutorialPlayer> player;
        std::unique_ptr<Shell> shell;
        TutorialDock* dock = nullptr;
    };
    static void open(Window& window);
};

void TstDockMotion::open(Window& window)
{
    ModelRig& rig = window.rig;
    rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
    rig.web->script("HEAD", QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), FakeAnswer::text("", 200));
    window.player = std::make_shared<TutorialPlayer>(rig.network, rig.settings, rig.web->base());
    window.player->setRateSource([] { return false; });
    rig.services.tutorial = window.player;
    AppModel& model = rig.make();
    rig.signInAndRefresh();
    window.shell = std::make_unique<Shell>(model, Screens::built(), [] {});
    MainWindow& main = window.shell->window();
    main.resize(1100, 760);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_COMPARE(main.root(), MainWindow::Root::main);
    model.navigation().setTutorialAvailable(true);
    model.founderController().openTutorialDock();
    window.dock = main.findChild<TutorialDock*>();
    QVERIFY(window.dock);
}

void TstDockMotion::slidesInFoldsAndSlidesOut()
{
    Window window;
    open(window);
    if (QTest::currentTestFailed())
        return;
    TutorialDock& dock = *window.dock;
    QWidget& area = *dock.parentWidget();
    AppModel& model = window.rig.model();
    QVariantAnimation& arrival = dock.arrivalMotion();

    // It comes up from below the bottom edge, faded, and settles 16 points in from it.
    QCOMPARE(arrival.state(), QAbstractAnimation::Running);
    arrival.pause();
    arrival.setCurrentTime(0);
    QCOMPARE(dock.arrival(), 0.0);
    QVERIFY(dock.geometry().top() >= area.height());
    arrival.setCurrentTime(TutorialDock::motionMs / 5);
    QVERIFY(dock.arrival() > 0.1 && dock.arrival() < 1);
    QVERIFY(dock.geometry().top() < area.height());
    QVERIFY(dock.geometry().bottom() + 1 > area.height() - inset);
    arrival.setCurrentTime(TutorialDock::motionMs);
    QCOMPARE(arrival.state(), QAbstractAnimation::Stopped);
    QCOMPARE(dock.arrival(), 1.0);
    QCOMPARE(dock.geometry().bottom() + 1, area.height() - inset);
    QCOMPARE(dock.geometry().left(), inset);
    // Asked for again while in place, it stays where it is.
    model.founderController().openTutorialDock();
    QCOMPARE(arrival.state(), QAbstractAnimation::Stopped);

    // Folding shrinks it to its header on the spring, its bottom edge in place; the lessons are
    // cut off as it goes and hidden at the end.
    const int expanded = dock.height();
    dock.foldButton().click();
    QVERIFY(dock.collapsed());
    QVariantAnimation& fold = dock.foldMotion();
    QCOMPARE(fold.state(), QAbstractAnimation::Running);
    fold.pause();
    fold.setCurrentTime(TutorialDock::motionMs / 6);
    const int midway = dock.height();
    QVERIFY2(midway < expanded && midway > expanded / 3, qPrintable(QString::number(midway)));
    QVERIFY(dock.video().isVisible());
    QCOMPARE(dock.geometry().bottom() + 1, area.height() - inset);
    fold.setCurrentTime(TutorialDock::motionMs);
    QCOMPARE(fold.state(), QAbstractAnimation::Stopped);
    const int folded = dock.height();
    QVERIFY(folded < expanded / 3);
    QVERIFY(!dock.video().isVisible());
    QCOMPARE(dock.geometry().bottom() + 1, area.height() - inset);

    // Unfolding shows the lessons at once and grows back to the full height.
    dock.foldButton().click();
    QVERIFY(!dock.collapsed());
    QCOMPARE(fold.state(), QAbstractAnimation::Running);
    QVERIFY(dock.video().isVisible());
    fold.pause();
    fold.setCurrentTime(TutorialDock::motionMs / 6);
    QVERIFY(dock.height() > folded && dock.height() < expanded);
    fold.setCurrentTime(TutorialDock::motionMs);
    QCOMPARE(dock.height(), expanded);

    // Closing slides it back down and out, and only then hides it.
    dock.closeButton().click();
    QVERIFY(!model.navigation().showTutorialDock());
    QVERIFY(dock.isVisible());
    QCOMPARE(arrival.state(), QAbstractAnimation::Running);
    arrival.pause();
    arrival.setCurrentTime(TutorialDock::motionMs / 2);
    QVERIFY(dock.isVisible());
    QVERIFY(dock.geometry().bottom() + 1 > area.height() - inset);
    arrival.setCurrentTime(TutorialDock::motionMs);
    QVERIFY(!dock.isVisible());
    QCOMPARE(dock.arrival(), 0.0);
}

void TstDockMotion::lessMotionShowsEachEndAtOnce()
{
    Window window;
    window.rig.settings->setValue(ReduceMotion::settingKey, true);
    open(window);
    if (QTest::currentTestFailed())
        return;
    TutorialDock& dock = *window.dock;
    QWidget& area = *dock.parentWidget();
    QVERIFY(dock.isVisible());
    QCOMPARE(dock.arrivalMotion().state(), QAbstractAnimation::Stopped);
    QCOMPARE(dock.arrival(), 1.0);
    QCOMPARE(dock.geometry().bottom() + 1, area.height() - inset);

    const int expanded = dock.height();
    dock.foldButton().click();
    QCOMPARE(dock.foldMotion().state(), QAbstractAnimation::Stopped);
    QVERIFY(!dock.video().isVisible());
    QVERIFY(dock.height() < expanded / 3);
    // The window places it again on its next turn.
    QTRY_COMPARE(dock.geometry().bottom() + 1, area.height() - inset);
    dock.foldButton().click();
    QCOMPARE(dock.height(), expanded);

    dock.closeButton().click();
    QCOMPARE(dock.arrivalMotion().state(), QAbstractAnimation::Stopped);
    QVERIFY(!dock.isVisible());
}

QTEST_MAIN(TstDockMotion)
#include "tst_dockmotion.moc"
