// Pictures of the main window (with the screens this build has) in the light and the dark look, written for people to
// look at, and checked where a wrong colour would show: the sidebar, the screen's backdrop, the banners and the toast's
// capsule.
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Sidebar.h"
#include "Views/Shell/ToastView.h"
#include "Views/Shell/TrayIcon.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/Banners.h"

#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

QColor at(const QImage& image, QWidget* widget, QWidget* window, QPoint inside)
{
    const qreal scale = image.devicePixelRatio();
    const QPoint point = widget->mapTo(window, inside);
    return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
}

// Two colours a screenshot cannot tell apart.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

QColor over(const QColor& top, const QColor& bottom)
{
    const qreal alpha = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
        float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
        float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

} // namespace

class TestScreenshots : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void mainWindow()
    {
        Theme theme(nullptr);
        ShellRig rig;
        rig.account->changeLead(QStringLiteral("a"), { { QStringLiteral("status"), QStringLiteral("approved") } });
        // With the screens the application has, so the picture is the window people see.
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        rig->notices().setUpdateAvailable(QStringLiteral("1.5"));
        rig->say(QStringLiteral("Approved. 2 ready to send."), false, true);
        ShellRig::settleViews();
        window.show();
        // The toast has come all the way up and faded all the way in: its place reaches the end a
        // quarter of the motion before its opacity does.
        QTRY_COMPARE(window.toast()->geometry().bottom() + 1, window.centralWidget()->height() - ToastView::bottomGap);
        const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(window.toast()->graphicsEffect());
        QVERIFY(fade);
        QTRY_COMPARE(fade->opacity(), 1.0);

        const Screenshots shots = screenshot(window, QStringLiteral("main-window"), theme);
        QVERIFY(shots.saved);
        for (const auto& [image, scheme] :
            { std::pair(shots.light, Scheme::light), std::pair(shots.dark, Scheme::dark) }) {
            const QColor bg = Brand::color(Brand::Color::bg, scheme);
            QVERIFY(near(at(image, window.sidebar(), &window, QPoint(window.sidebar()->width() - 6, 200)),
                Brand::color(Brand::Color::surface2, scheme)));
            QVERIFY(
                near(at(image, window.screenWidget(), &window, QPoint(6, window.screenWidget()->height() - 120)), bg));
            QVERIFY(near(at(image, window.testModeBanner(), &window, QPoint(window.testModeBanner()->width() - 4, 3)),
                over(Brand::color(Brand::Color::warnBg, scheme), bg)));
            // The toast is the same dark capsule in either look.
            ToastView* toast = window.toast();
            QVERIFY(near(at(image, toast, &window, QPoint(toast->width() / 2, 3)), ToastView::capsuleColor()));
        }
    }

    void pausedOnTheSentScreen()
    {
        Theme theme(nullptr);
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        rig->posting().setPaused(true);
        rig.posting->status = PostingStatus{ QStringLiteral("Posting paused"), false };
        rig->navigation().setScreen(Screen::sent);
        rig->navigation().setShowClaudePanel(true);
        ShellRig::settleViews();
        const Screenshots shots = screenshot(window, QStringLiteral("main-window-paused"), theme);
        QVERIFY(shots.saved);
        for (const auto& [image, scheme] :
            { std::pair(shots.light, Scheme::light), std::pair(shots.dark, Scheme::dark) }) {
            QVERIFY(near(at(image, window.pausedBanner(), &window, QPoint(window.pausedBanner()->width() / 2, 3)),
                over(Brand::color(Brand::Color::badBg, scheme), Brand::color(Brand::Color::bg, scheme))));
        }
    }

    // A command to run by hand, over the sign-in screen (where the Claude card can ask for one) and
    // in the signed-in window; its text reads on the banner's colour in both looks.
    void aCommandToRun()
    {
        Theme theme(nullptr);
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig->posting().setHandCommand(HandCommand{
            QStringLiteral("Claude didn't install by itself, and Corvane found no terminal program to finish it in. "
                           "Open a terminal, run this command (it's copied), then come back:"),
            QStringLiteral("'/home/sam/.local/share/Corvane/scripts/Corvane-Set-up-Claude.sh'") });
        ShellRig::settleViews();
        QVERIFY(screenshot(window, QStringLiteral("command-banner-signin"), theme).saved);
        rig.signIn();
        ShellRig::settleViews();
        const Screenshots shots = screenshot(window, QStringLiteral("command-banner"), theme);
        QVERIFY(shots.saved);
        for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
            const QColor banner
                = over(Brand::color(Brand::Color::warnBg, scheme), Brand::color(Brand::Color::bg, scheme));
            QVERIFY(contrast(Brand::color(Brand::Color::warn, scheme), banner) >= 4.5);
            QVERIFY(contrast(Brand::color(Brand::Color::text, scheme), banner) >= 4.5);
        }
    }

    void trayMenu()
    {
        Theme theme(nullptr);
        ShellRig rig;
        rig.posting->sendable = { Lead() };
        Shell& shell = rig.makeShell();
        rig.signIn();
        QMenu* menu = shell.tray().menu();
        menu->adjustSize();
        QVERIFY(screenshot(*menu, QStringLiteral("tray-menu"), theme).saved);
        menu->hide();
    }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
