// GLib ends any program that asks for settings whose schema is not installed, and the video's
// player asks for the desktop's proxy settings as it fetches the video. Without the schemas (the
// package missing, or XDG_DATA_DIRS leaving out the folder that holds them), Help › Watch the Setup
// Video shows why the video cannot play, and Corvane goes on.
#include "Model/NavigationState.h"
#include "Platform/TutorialPlayer.h"
#include "Platform/VideoPlayback.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/Shell/AppMenus.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Theme/Theme.h"
#include "Views/Tutorial/PlayerView.h"
#include "Views/Tutorial/TutorialDock.h"
#include "Views/Widgets/PrimaryButton.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestVideoWithoutSchemas : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    QTemporaryDir noSchemas;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        // GLib looks for the schemas once, at their first use: nothing here has used them yet.
        qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8());
        qunsetenv("GSETTINGS_SCHEMA_DIR");
    }

    void watchTheSetupVideo()
    {
        ShellRig rig;
        QFile video(QStringLiteral(CORVANE_TUTORIAL_VIDEO));
        QVERIFY(video.open(QIODevice::ReadOnly));
        rig.web->serveFile(QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), video.readAll(), "video/mp4");
        auto player = std::make_shared<TutorialPlayer>(rig.network, rig.settings, rig.web->base());
        rig.services.tutorial = player;
        Screens screens;
        screens.set(ScreenPlace::tutorialDock, [&player](AppModel& model, QWidget* parent) {
            return new TutorialDock(model.navigation(), model.services(), model.founderController(), *player, parent);
        });
        Shell& shell = rig.makeShell(std::move(screens));
        rig.signIn();
        shell.window().show();
        rig->navigation().setTutorialAvailable(true);
        ShellRig::settleViews();

        QAction* watch = shell.menus().tutorial();
        QVERIFY(watch->isEnabled());
        watch->trigger();
        TutorialDock* dock = nullptr;
        QTRY_VERIFY((dock = shell.window().findChild<TutorialDock*>()) != nullptr);
        QTRY_COMPARE(player->playback().problem(), VideoPlayback::Problem::noSettingsSchemas);
        QCOMPARE(dock->video().problemText(),
            QStringLiteral("The video can't play on this computer: its player needs the desktop's settings schemas "
                           "(the gsettings-desktop-schemas package), and none were found. Install it, or make sure "
                           "XDG_DATA_DIRS includes /usr/share, and open Corvane again."));
        // Play changes nothing, and the application goes on.
        dock->playButton().click();
        QTest::qWait(300);
        QVERIFY(!player->playing());
        QCOMPARE(rig.exits, 0);
        Theme theme(nullptr);
        QVERIFY(screenshot(*dock, QStringLiteral("tutorial-video-no-schemas"), theme).saved);
    }
};

QTEST_MAIN(TestVideoWithoutSchemas)
#include "tst_videowithoutschemas.moc"
