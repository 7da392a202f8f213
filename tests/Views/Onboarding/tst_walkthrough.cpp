// A new user in the whole window: the first-run screen, a password sign-in against the local web
// service, the first product and its first search, a founder message in its sheet, and the setup
// video's dock and big sheet. Screenshots of each step in both looks (CORVANE_SCREENSHOTS).
#include "Core/Clock.h"
#include "Model/AccountState.h"
#include "Model/FindController.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Platform/TutorialPlayer.h"
#include "Screenshots.h"
#include "Views/Founder/FounderMessageSheet.h"
#include "Views/Onboarding/OnboardingControls.h"
#include "Views/Onboarding/OnboardingShowcase.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Onboarding/SignInStep.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Screens.h"
#include "Views/Shell/SheetHost.h"
#include "Views/Shell/Shell.h"
#include "Views/Theme/Theme.h"
#include "Views/Tutorial/TutorialDock.h"
#include "Views/Tutorial/TutorialSheet.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

// One slot holds the whole walk, so each step starts from the state the step before left in the
// same model, window and web service.
class TstWalkthrough : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newUser();
};

// The order of the steps is part of the test: sign-in gives the key, the key leads to the first
// product, and the product leads to the main window where the sheets and the dock appear. QVERIFY
// and QCOMPARE return from the function on failure, so a failed step also skips the ones after it.
void TstWalkthrough::newUser()
{
    // Declared before the rig and the shell, so it is destroyed after both. Each screenshot below
    // is given this theme.
    Theme theme(nullptr);
    ModelRig rig;
    // The password is typed into the form further down and the key is what the account must hold
    // after sign-in, so both literals have to match those later lines.
    rig.account->requireSignIn(QStringLiteral("correct-horse"), QStringLiteral("key-new"));
    rig.web->script("HEAD", QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), FakeAnswer::text("", 200));
    auto player = std::make_shared<TutorialPlayer>(rig.network, rig.settings, rig.web->base());
    player->setRateSource([] { return false; });
    // Goes into the services ahead of rig.make(), which hands out the model that the shell is
    // built on.
    rig.services.tutorial = player;
    AppModel& model = rig.make();
    Shell shell(model, Screens::built(), [] {});
    MainWindow& window = shell.window();
    window.resize(1100, 760);
    window.show();
    // Runs the event loop until the window is really on screen, which the screenshots depend on.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Signed out: the first-run screen, in place of everything else.
    QCOMPARE(window.root(), MainWindow::Root::onboarding);
    auto* onboarding = qobject_cast<OnboardingView*>(window.rootWidget());
    QVERIFY(onboarding);
    // Ends the showcase's motion first, so the picture does not catch it halfway.
    onboarding->showcase().finishMotion();
    QVERIFY(test::screenshot(window, QStringLiteral("walkthrough-1-signed-out"), theme).saved);

    SignInStep& step = onboarding->step();
    // The address comes from the fake account's own record, so it stays right if that record
    // changes. Keys go straight to the given edit, so this does not test where the focus moves
    // after Return.
    QTest::keyClicks(step.emailField().edit(), rig.account->me.value(QStringLiteral("email")).toString());
    QTest::keyClick(step.emailField().edit(), Qt::Key_Return);
    QTest::keyClicks(step.passwordField().edit(), QStringLiteral("correct-horse"));
    QTest::keyClick(step.passwordField().edit(), Qt::Key_Return);
    // The key arrives with an answer from the web service, after the key press has returned, so
    // the event loop has to run meanwhile; the wait gives up after five seconds.
    QVERIFY(QTest::qWaitFor([&] { return model.account().apiKey() == QStringLiteral("key-new"); }, 5000));

    // No product yet: the first-product step, then the first search fills the review screen.
    QVERIFY(QTest::qWaitFor([&] { return window.root() == MainWindow::Root::firstProduct; }, 5000));
    QVERIFY(test::screenshot(window, QStringLiteral("walkthrough-2-first-product"), theme).saved);
    // Calls the controller directly instead of typing into the form. The wait runs an event loop
    // until the coroutine ends, and its result must be true.
    QVERIFY(QCoro::waitFor(model.findController().addProductAndFind(QStringLiteral("https://tinycrm.example"))));
    QVERIFY(QTest::qWaitFor([&] { return window.root() == MainWindow::Root::main; }, 10000));
    QVERIFY(!model.review().products().isEmpty());
    QVERIFY(test::screenshot(window, QStringLiteral("walkthrough-3-first-search"), theme).saved);

    // A message from the founder comes up in its sheet over the window; Close dismisses it.
    FounderMessage message;
    // This id returns in the path of the dismiss request checked below.
    message.id = QStringLiteral("hello");
    message.from_name = QStringLiteral("Dana Reyes");
    message.body = QStringLiteral("Welcome aboard! Reply here if anything is unclear; I read every message.");
    // Milliseconds since the epoch: 5 * 60'000 is 300,000, so the message is five minutes old by
    // the clock in the model's services.
    message.created_at = double(model.services().clock->now().toMSecsSinceEpoch() - 5 * 60'000);
    model.notices().setFounderMessages({ message });
    model.founderController().showNextFounderMessage();
    // The wait ends when the host returns a dialog other than null; the dialog is then fetched
    // again to be used.
    QVERIFY(QTest::qWaitFor([&] { return window.sheets()->dialog(ScreenPlace::founderMessageSheet); }));
    QDialog* dialog = window.sheets()->dialog(ScreenPlace::founderMessageSheet);
    auto* sheet = dialog->findChild<FounderMessageSheet*>();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(test::screenshot(*dialog, QStringLiteral("walkthrough-4-founder-message"), theme).saved);
    sheet->closeButton().click();
    // The model lets go of the message during the click itself, so this needs no wait. The
    // dialog's removal and the dismiss request come through the event loop and are waited for.
    QVERIFY(!model.notices().founderMessage());
    QVERIFY(QTest::qWaitFor([&] { return !window.sheets()->dialog(ScreenPlace::founderMessageSheet); }));
    QVERIFY(
        QTest::qWaitFor([&] { return !rig.requests("POST", QStringLiteral("api/messages/hello/dismiss")).isEmpty(); }));

    // The setup video: the dock in the corner, then the big sheet from it.
    model.navigation().setTutorialAvailable(true);
    model.founderController().openTutorialDock();
    // Found by type among the window's children, which works whether or not it is showing; being
    // visible is waited for separately.
    auto* dock = window.findChild<TutorialDock*>();
    QVERIFY(dock);
    QVERIFY(QTest::qWaitFor([&] { return dock->isVisible(); }));
    // No lesson list on the host: the built-in chapters.
    QVERIFY(
        QTest::qWaitFor([&] { return !rig.requests("GET", QStringLiteral("mac/tutorial/tutorial.json")).isEmpty(); }));
    // The count and the title come from the built-in chapters, so a change to those must be
    // carried into this line and the row checks below it.
    QCOMPARE(dock->progressLine(), QStringLiteral("0 of 8 lessons · What Corvane does"));
    QCOMPARE(dock->rows().size(), 8);
    QCOMPARE(dock->rows()[0]->symbol(), QStringLiteral("play.circle.fill"));
    // The dock is visible while it is still moving in, so the picture waits for the motion to
    // stop.
    QVERIFY(QTest::qWaitFor([&] { return dock->arrivalMotion().state() == QAbstractAnimation::Stopped; }));
    QVERIFY(test::screenshot(window, QStringLiteral("walkthrough-5-tutorial-dock"), theme).saved);
    dock->bigButton().click();
    QVERIFY(QTest::qWaitFor([&] { return window.sheets()->dialog(ScreenPlace::tutorialSheet); }));
    QDialog* big = window.sheets()->dialog(ScreenPlace::tutorialSheet);
    QVERIFY(big->findChild<TutorialSheet*>());
    QVERIFY(rig.waitForEvent(QStringLiteral("tutorial_opened")));
    // Opening the big sheet leaves the dock in place behind it, which is why each is closed on its
    // own below.
    QVERIFY(dock->isVisible());
    // Ends the dialog the way Escape does, and the model's flag must follow before the call
    // returns.
    big->reject();
    QVERIFY(!model.navigation().showTutorial());
    dock->closeButton().click();
    QVERIFY(!model.navigation().showTutorialDock());
    QVERIFY(QTest::qWaitFor([&] { return !dock->isVisible(); }));
}

// Supplies main() with an application object. The moc file has to be included here because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstWalkthrough)
#include "tst_walkthrough.moc"
