// GLib ends any program that asks for settings whose schema is not installed, and the video's
// player asks for the desktop's proxy settings as it fetches the video. Without those schemas (the
// package missing, or XDG_DATA_DIRS leaving out the folder that holds them), Help › Watch the Setup
// Video shows why the video cannot play, and Corvane goes on; also when other packages' schemas
// are installed.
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
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Set in the process that runs one case: GLib looks for the schemas once per process, at their
// first use, so each case has a process of its own, started with the case's data folders.
constexpr char caseProcess[] = "CORVANE_SCHEMAS_CASE";

// Another package's schema, compiled as its package installs it.
constexpr char otherSchema[] = R"(<schemalist>
  <schema id="org.example.notes" path="/org/example/notes/">
    <key name="font-size" type="i"><default>12</default></key>
  </schema>
</schemalist>
)";

} // namespace

class TestVideoWithoutSchemas : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

    // Runs the current case again in a child process whose only data folder is `data`.
    static void runInItsOwnProcess(const QTemporaryDir& data)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
        environment.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
        environment.insert(QString::fromLatin1(caseProcess), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(QTest::currentTestFunction()) + u':' + QString::fromUtf8(QTest::currentDataTag()) });
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void watchTheSetupVideo_data()
    {
        QTest::addColumn<bool>("otherSchemas");
        QTest::newRow("no schemas") << false;
        QTest::newRow("another package's schemas only") << true;
    }

    void watchTheSetupVideo()
    {
        if (!qEnvironmentVariableIsSet(caseProcess)) {
            QFETCH(bool, otherSchemas);
            QTemporaryDir data;
            if (otherSchemas) {
                const QString schemas = data.filePath(QStringLiteral("glib-2.0/schemas"));
                QVERIFY(QDir().mkpath(schemas));
                QFile xml(schemas + QStringLiteral("/org.example.notes.gschema.xml"));
                QVERIFY(xml.open(QIODevice::WriteOnly));
                xml.write(otherSchema);
                xml.close();
                QProcess compile;
                compile.setProcessChannelMode(QProcess::ForwardedChannels);
                compile.start(QStringLiteral("glib-compile-schemas"), { schemas });
                QVERIFY(compile.waitForFinished(30000));
                QCOMPARE(compile.exitCode(), 0);
                QVERIFY(QFile::exists(schemas + QStringLiteral("/gschemas.compiled")));
            }
            runInItsOwnProcess(data);
            return;
        }
        ShellRig rig;
        QFile video(QStringLiteral(CORVANE_TUTORIAL_VIDEO));
        QVERIFY(video.open(QIODevice::ReadOnly));
        rig.web->serveFile(QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), video.readAll(), "video/mp4");
        auto player = std::make_shared<TutorialPlayer>(rig.network, rig.settings, rig.web->base());
        rig.services.tutorial = player;
        Screens screens;
        screens.set(ScreenPlace::tutorialDock, [&player](AppModel& model, QWidget* parent) {
            return new TutorialDock(model.navigation(), model.settingsController(), model.services(),
                model.founderController(), *player, parent);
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
