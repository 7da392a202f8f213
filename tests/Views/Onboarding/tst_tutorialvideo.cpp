// The setup video played for real in a real window (X on a display of the test's own, under a
// window manager), served over HTTP with byte ranges as the content host and the demo serve it: the
// tutorial's dock and sheet, the video's own controls, what it says when it cannot play, and the
// full-screen window. Screenshots in the light and the dark look (CORVANE_SCREENSHOTS).
#include "Core/Settings.h"
#include "Model/AccountController.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "ModelRig.h"
#include "Platform/TutorialPlayer.h"
#include "Platform/VideoPlayback.h"
#include "Screenshots.h"
#include "Views/ReviewScreen/TutorialCard.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Screens.h"
#include "Views/Shell/SheetHost.h"
#include "Views/Shell/Shell.h"
#include "Views/Theme/Theme.h"
#include "Views/Tutorial/PlayerView.h"
#include "Views/Tutorial/TutorialDock.h"
#include "Views/Tutorial/TutorialSheet.h"
#include "Views/Widgets/PrimaryButton.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QString videoPath = QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4");

Theme& theme()
{
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

void shoot(QWidget& widget, const QString& name)
{
    QVERIFY(screenshot(widget, name, theme()).saved);
}

QByteArray videoBytes()
{
    QFile file(QStringLiteral(CORVANE_TUTORIAL_VIDEO));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The setup video as a content host serves it.
void serveVideo(FakeWebService& web, const QByteArray& bytes = videoBytes())
{
    QVERIFY(!bytes.isEmpty());
    web.serveFile(videoPath, bytes, "video/mp4");
}

// Three chapters of two seconds in the six-second video.
void serveLessons(FakeWebService& web)
{
    web.script("GET", QStringLiteral("mac/tutorial/tutorial.json"),
        FakeAnswer::json(R"({"lessons": [{"title": "End", "start": 4}, {"title": "Intro", "start": 0},
            {"title": "Middle", "start": 2}]})"));
}

// A tutorial player on the rig's content host, for a model signed in with it.
std::shared_ptr<TutorialPlayer> tutorialOf(ModelRig& rig)
{
    auto player = std::make_shared<TutorialPlayer>(rig.network, rig.settings, rig.web->base());
    rig.services.tutorial = player;
    rig.storeKey();
    return player;
}

// A video view in a window of its own, in a layout as the dock and the sheet hold it.
struct HeldView {
    explicit HeldView(TutorialPlayer& player)
        : view(new PlayerView(player, 10))
    {
        (new QVBoxLayout(&holder))->addWidget(view);
        holder.resize(480, 290);
        holder.show();
    }

    QWidget holder;
    PlayerView* view;
};

// Top-level video views still on screen: a full-screen view whose sheet went.
QList<PlayerView*> strayViews()
{
    QList<PlayerView*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<PlayerView*>(widget))
            found.append(view);
    return found;
}

} // namespace

class TstTutorialVideo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startsWhileTheWindowIsBusy();
    void tutorialDockAndSheet();
    void lessonsPlayWhereTheyStart();
    void aFailedVideoOffersPlay();
    void theVideosOwnControls();
    void aVideoThatCannotPlaySaysWhy();
    void fullScreenGoesWithItsSheet_data();
    void fullScreenGoesWithItsSheet();

private:
    QProcess m_windowManager;
};

void TstTutorialVideo::initTestCase()
{
    theme();
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    QVERIFY2(!openbox.isEmpty(), "openbox is not installed (scripts/install-deps.sh)");
    m_windowManager.start(openbox, { QStringLiteral("--sm-disable") });
    QVERIFY(m_windowManager.waitForStarted());
    // The window manager is up once it names itself on the root window.
    QVERIFY(QTest::qWaitFor(
        [] {
            QProcess probe;
            probe.start(
                QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
            return probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id");
        },
        20000));
}

void TstTutorialVideo::cleanupTestCase()
{
    m_windowManager.terminate();
    m_windowManager.waitForFinished(5000);
}

// A busy machine keeps the window's thread from taking a picture at once (the first picture's
// conversion alone took most of a second under load): the video still starts and plays on.
void TstTutorialVideo::startsWhileTheWindowIsBusy()
{
    ModelRig rig;
    serveVideo(*rig.web);
    TutorialPlayer player(rig.network, rig.settings, rig.web->base());
    HeldView held(player);
    PlayerView* view = held.view;
    QVERIFY(QTest::qWaitForWindowExposed(&held.holder));
    int pictures = 0;
    connect(&view->playback(), &VideoPlayback::picture, &held.holder, [&pictures] {
        if (pictures++ == 0)
            QThread::msleep(500);
    });

    view->playButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return player.now() > 1; }, 15000));
    QCOMPARE(view->playback().problem(), VideoPlayback::Problem::none);
    QVERIFY(player.playing());
    // Pictures go on coming once the window has time again.
    QVERIFY(QTest::qWaitFor([&] { return pictures > 1; }, 5000));
}

void TstTutorialVideo::tutorialDockAndSheet()
{
    ModelRig rig;
    serveVideo(*rig.web);
    serveLessons(*rig.web);
    const std::shared_ptr<TutorialPlayer> player = tutorialOf(rig);
    AppModel& model = rig.make();
    QVERIFY(QCoro::waitFor(player->isAvailable()));

    TutorialDock dock(
        model.navigation(), model.settingsController(), model.services(), model.founderController(), *player);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    QVERIFY(rig.waitForEvent(QStringLiteral("tutorial_dock_shown")));
    QVERIFY(QTest::qWaitFor([&] { return player->lessons().size() == 3; }, 5000));
    QCOMPARE(dock.rows().size(), 3);
    QCOMPARE(dock.progressLine(), QStringLiteral("0 of 3 lessons · Intro"));
    QCOMPARE(LessonRow::startText(95), QStringLiteral("1:35"));
    QCOMPARE(LessonRow::startText(178), QStringLiteral("2:58"));
    QCOMPARE(LessonRow::startText(13.9), QStringLiteral("0:13"));
    const Screenshots shots = screenshot(dock, QStringLiteral("tutorial-dock"), theme());
    QVERIFY(shots.saved);
    // The header's marks read in either look, whichever one the dock was made in.
    for (const QImage* image : { &shots.light, &shots.dark })
        for (const QToolButton* button : { &dock.foldButton(), &dock.bigButton(), &dock.closeButton() }) {
            const qreal ratio = image->devicePixelRatio();
            const QRect area(button->mapTo(&dock, QPoint()) * ratio, button->size() * ratio);
            const double reads = strongestContrast(*image, area);
            QVERIFY2(reads >= 3,
                qPrintable(button->toolTip()
                    + QStringLiteral(" reads at %1 in the %2 look")
                          .arg(reads)
                          .arg(image == &shots.light ? u"light" : u"dark")));
        }

    // The speed while paused is only kept; play starts at it and the video really runs.
    dock.speedGroup().button(3)->click();
    QCOMPARE(player->speed(), 2.0f);
    QVERIFY(!player->playing());
    dock.playButton().click();
    QVERIFY(QTest::qWaitFor([&] { return player->playing() && player->now() > 0.2; }, 10000));
    QCOMPARE(player->playback().playbackRate(), 2.0);
    QCOMPARE(dock.playButton().text(), QStringLiteral("Pause"));
    QVERIFY(!rig.web->requestsTo(videoPath).isEmpty());
    // Played through, the first chapter is marked and the next one is current.
    QVERIFY(QTest::qWaitFor([&] { return player->done().contains(QStringLiteral("Intro")); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return dock.progressLine().startsWith(QStringLiteral("1 of 3 lessons · ")); }));
    QCOMPARE(dock.rows()[0]->symbol(), QStringLiteral("checkmark.circle.fill"));
    QVERIFY(QTest::qWaitFor([&] { return !dock.video().picture().isNull(); }, 10000));
    shoot(dock, QStringLiteral("tutorial-dock-playing"));
    // A double click shows the picture full screen; Escape puts it back in the dock.
    QTest::mouseDClick(&dock.video(), Qt::LeftButton);
    QVERIFY(dock.video().fullScreen());
    QVERIFY(dock.video().showsPicture());
    QTest::keyClick(&dock.video(), Qt::Key_Escape);
    QVERIFY(!dock.video().fullScreen());
    QCOMPARE(dock.video().window(), &dock);
    // A chapter's row plays from its start.
    dock.rows()[2]->click();
    QVERIFY(QTest::qWaitFor([&] { return player->now() >= 4; }, 10000));
    QCOMPARE(dock.rows()[2]->current(), true);

    // Folding pauses (an earlier lesson plays, the last one may have ended); unfolding leaves it
    // paused.
    dock.rows()[1]->click();
    QVERIFY(QTest::qWaitFor([&] { return player->playing(); }, 10000));
    dock.foldButton().click();
    QVERIFY(dock.collapsed());
    QVERIFY(!player->playing());
    QVERIFY(rig.settings->boolean(QStringLiteral("CVTutorialDockCollapsed")).value_or(false));
    dock.foldMotion().setCurrentTime(TutorialDock::motionMs);
    QVERIFY(!dock.video().isVisible());
    shoot(dock, QStringLiteral("tutorial-dock-folded"));
    // A click on the folded header opens it again.
    QTest::mouseClick(&dock, Qt::LeftButton, {}, QPoint(150, 12));
    QVERIFY(!dock.collapsed());
    QVERIFY(!player->playing());

    // Watch big: the sheet takes the picture and plays; closing it pauses the one player.
    model.navigation().setShowTutorialDock(true);
    dock.bigButton().click();
    QVERIFY(model.navigation().showTutorial());
    TutorialSheet sheet(model.settingsController(), model.services(), *player);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(sheet.video().showsPicture());
    // Pictures really arrive: the video decodes on this computer.
    QVERIFY(QTest::qWaitFor([&] { return !sheet.video().picture().isNull(); }, 10000));
    QVERIFY(rig.settings->boolean(QStringLiteral("CVTutorialCardDone")).value_or(false));
    QVERIFY(rig.waitForEvent(QStringLiteral("tutorial_opened")));
    QVERIFY(QTest::qWaitFor([&] { return player->playing(); }, 10000));
    shoot(sheet, QStringLiteral("tutorial-sheet"));
    auto* done = sheet.findChild<QPushButton*>(QStringLiteral("done"));
    done->setFocus();
    QTest::keyClick(done, Qt::Key_Escape);
    QVERIFY(!model.navigation().showTutorial());
    QVERIFY(!player->playing());
    sheet.hide();

    // Closing the dock records it and says how many lessons were watched.
    dock.closeButton().click();
    QVERIFY(!model.navigation().showTutorialDock());
    QVERIFY(rig.settings->boolean(QStringLiteral("CVTutorialDockClosed")).value_or(false));
    QVERIFY(rig.waitForEvent(QStringLiteral("tutorial_dock_closed")));
}

// A lesson's row plays that lesson from its start: after a later lesson, while it plays and once
// the video has run to its end.
void TstTutorialVideo::lessonsPlayWhereTheyStart()
{
    ModelRig rig;
    serveVideo(*rig.web);
    serveLessons(*rig.web);
    const std::shared_ptr<TutorialPlayer> player = tutorialOf(rig);
    AppModel& model = rig.make();
    TutorialDock dock(
        model.navigation(), model.settingsController(), model.services(), model.founderController(), *player);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    QVERIFY(QTest::qWaitFor([&] { return dock.rows().size() == 3; }, 5000));
    dock.speedGroup().button(0)->click();

    // A row plays its lesson from the start: the position runs on inside the lesson, and never
    // passes through the part of the video before it.
    QList<double> positions;
    connect(player.get(), &TutorialPlayer::nowChanged, &dock, [&] { positions.append(player->now()); });
    const auto playsLesson = [&](int row) {
        const double start = player->lessons()[row].start;
        positions.clear();
        dock.rows()[row]->click();
        return QTest::qWaitFor(
                   [&] { return player->playing() && player->now() > start + 0.2 && player->now() < start + 2; }, 10000)
            && std::none_of(positions.begin(), positions.end(), [&](double at) { return at > 0.1 && at < start - 0.1; })
            && dock.playButton().text() == QStringLiteral("Pause");
    };
    // The first one picked before the video has loaded; then an earlier one while it plays.
    QVERIFY(playsLesson(1));
    QVERIFY(playsLesson(0));
    // Played to its end, the video stops and says Play; a lesson's row starts it again.
    dock.rows()[2]->click();
    QVERIFY(QTest::qWaitFor([&] { return !player->playing() && player->now() > 5; }, 15000));
    QCOMPARE(dock.playButton().text(), QStringLiteral("Play"));
    QVERIFY(playsLesson(0));
}

// A video the media framework cannot read says why, and the controls offer Play, not Pause; once
// the host serves it right, Play or a lesson's row opens it anew and plays.
void TstTutorialVideo::aFailedVideoOffersPlay()
{
    ModelRig rig;
    serveVideo(*rig.web, QByteArray(6000, 'x'));
    const std::shared_ptr<TutorialPlayer> player = tutorialOf(rig);
    AppModel& model = rig.make();
    TutorialDock dock(
        model.navigation(), model.settingsController(), model.services(), model.founderController(), *player);
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    dock.playButton().click();
    QVERIFY(QTest::qWaitFor([&] { return dock.video().playback().problem() == VideoPlayback::Problem::media; }, 10000));
    QVERIFY(dock.video().problemText().startsWith(QStringLiteral("The video couldn't be played")));
    QVERIFY(!player->playing());
    QCOMPARE(dock.playButton().text(), QStringLiteral("Play"));
    QCOMPARE(dock.video().playButton()->toolTip(), QStringLiteral("Play"));
    shoot(dock, QStringLiteral("tutorial-video-failed"));

    serveVideo(*rig.web);
    dock.rows()[0]->click();
    QVERIFY(QTest::qWaitFor([&] { return player->playing() && player->now() > 0.2; }, 10000));
    QCOMPARE(dock.video().playback().problem(), VideoPlayback::Problem::none);
    QCOMPARE(dock.playButton().text(), QStringLiteral("Pause"));
}

// The video's own floating controls: play and pause, the position to seek, the time, sound on or
// off (the player's own audio output, which goes to the desktop's default device), and full screen.
void TstTutorialVideo::theVideosOwnControls()
{
    ModelRig rig;
    serveVideo(*rig.web);
    TutorialPlayer player(rig.network, rig.settings, rig.web->base());
    HeldView held(player);
    PlayerView& view = *held.view;
    QVERIFY(QTest::qWaitForWindowExposed(&held.holder));
    QVERIFY(view.problemText().isEmpty());
    // Paused, the controls are over the picture.
    QVERIFY(view.controls()->isVisible());
    QCOMPARE(view.playButton()->toolTip(), QStringLiteral("Play"));
    QVERIFY(view.controls()->geometry().bottom() < view.height());

    view.playButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return player.playing() && player.now() > 0.2; }, 10000));
    QCOMPARE(view.playButton()->toolTip(), QStringLiteral("Pause"));
    QVERIFY(QTest::qWaitFor([&] { return view.positionSlider()->maximum() > 5000; }, 10000));
    QVERIFY(view.timeLabel()->text().endsWith(QStringLiteral(" / 0:06")));
    QVERIFY(QTest::qWaitFor([&] { return !view.picture().isNull(); }, 10000));

    // Dragging the position seeks there.
    view.positionSlider()->setSliderDown(true);
    view.positionSlider()->setSliderPosition(4000);
    view.positionSlider()->setSliderDown(false);
    QVERIFY(QTest::qWaitFor([&] { return player.now() >= 4; }, 10000));

    QVERIFY(!view.playback().isMuted());
    QCOMPARE(view.soundButton()->toolTip(), QStringLiteral("Mute"));
    view.soundButton()->click();
    QVERIFY(view.playback().isMuted());
    QCOMPARE(view.soundButton()->toolTip(), QStringLiteral("Unmute"));
    view.soundButton()->click();
    QVERIFY(!view.playback().isMuted());

    view.fullScreenButton()->click();
    QVERIFY(view.fullScreen());
    QCOMPARE(view.fullScreenButton()->toolTip(), QStringLiteral("Exit Full Screen"));
    view.fullScreenButton()->click();
    QVERIFY(!view.fullScreen());
    QCOMPARE(view.parentWidget(), &held.holder);

    view.playButton()->click();
    QVERIFY(!player.playing());
    QVERIFY(view.controls()->isVisible());
    shoot(view, QStringLiteral("tutorial-video-controls"));
}

// Without its playback module the video cannot play, and the view says so instead of staying
// black.
void TstTutorialVideo::aVideoThatCannotPlaySaysWhy()
{
    ModelRig rig;
    TutorialPlayer player(rig.network, rig.settings, rig.web->base());
    player.setVideoModule(rig.dir.filePath(QStringLiteral("missing/libcorvane-video.so")));
    PlayerView view(player, 10);
    view.resize(480, 270);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.playback().problem(), VideoPlayback::Problem::noModule);
    QCOMPARE(view.problemText(),
        QStringLiteral("The video can't play on this computer: its video player (Qt Multimedia, the libqt6multimedia6 "
                       "package) didn't load. Install it and open Corvane again."));
    QVERIFY(!view.controls()->isVisible());
    shoot(view, QStringLiteral("tutorial-video-missing"));
}

void TstTutorialVideo::fullScreenGoesWithItsSheet_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("Done") << false;
    QTest::newRow("signing out") << true;
}

// The sheet's video shown full screen goes when the sheet goes, however the sheet was taken down;
// the dock's video, full screen meanwhile, comes back to the dock.
void TstTutorialVideo::fullScreenGoesWithItsSheet()
{
    QFETCH(bool, signOut);
    ModelRig rig;
    serveVideo(*rig.web);
    const std::shared_ptr<TutorialPlayer> player = tutorialOf(rig);
    AppModel& model = rig.make();
    Shell shell(model, Screens::built(), [] {});
    MainWindow& window = shell.window();
    window.resize(1100, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.root(), MainWindow::Root::main);

    model.navigation().setShowTutorial(true);
    QVERIFY(QTest::qWaitFor([&] { return window.sheets()->dialog(ScreenPlace::tutorialSheet); }));
    auto* sheet = window.sheets()->dialog(ScreenPlace::tutorialSheet)->findChild<TutorialSheet*>();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet->window()));
    QTest::mouseDClick(&sheet->video(), Qt::LeftButton);
    QVERIFY(sheet->video().fullScreen());
    QVERIFY(QTest::qWaitForWindowExposed(&sheet->video()));

    if (signOut)
        model.accountController().signOut();
    else
        sheet->findChild<QPushButton*>(QStringLiteral("done"))->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.sheets()->dialog(ScreenPlace::tutorialSheet); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Whatever is left of the full-screen window takes the ways out of full screen without harm.
    for (PlayerView* stray : strayViews()) {
        QTest::keyClick(stray, Qt::Key_Escape);
        QTest::mouseDClick(stray, Qt::LeftButton);
        stray->fullScreenButton()->click();
    }
    QVERIFY(strayViews().isEmpty());
    QVERIFY(!player->playing());
}

int main(int argc, char** argv)
{
    const XvfbDisplay display;
    if (!display.ready()) {
        std::fputs("Xvfb did not start.\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TstTutorialVideo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tutorialvideo.moc"
