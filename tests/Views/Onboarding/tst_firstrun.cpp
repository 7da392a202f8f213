// The first-run screen walked through as a new user meets it, the founder message sheet and the
// invitation to watch the setup video, each with screenshots in the light and the dark look
// (CORVANE_SCREENSHOTS).
#include "Core/Settings.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "ModelRig.h"
#include "NoTerminalSetUp.h"
#include "Platform/WebAuthCoordinator.h"
#include "Screenshots.h"
#include "Views/Founder/FounderMessageSheet.h"
#include "Views/Onboarding/OnboardingControls.h"
#include "Views/Onboarding/OnboardingShowcase.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Onboarding/SignInStep.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/TutorialCard.h"
#include "Views/Theme/Theme.h"
#include "Views/Tutorial/TutorialSheet.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SheetFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

Theme& theme()
{
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

// The first-run screen over the parts of `model` it shows.
struct Onboarding : OnboardingView {
    explicit Onboarding(AppModel& model)
        : OnboardingView(
            model.account(), model.preferences(), model.notices(), model.services(), model.accountController())
    {
    }
};

void shoot(QWidget& widget, const QString& name)
{
    QVERIFY(screenshot(widget, name, theme()).saved);
}

} // namespace

class TstFirstRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controls();
    void signInStepForm();
    void showingTheStepAsksForTheSignInMethods();
    void theSubtitleNamesTheSite_data();
    void theSubtitleNamesTheSite();
    void showcaseScenes();
    void walkThroughPasswordSignIn();
    void googleAndBrowserSteps();
    void aGooglePageNoBrowserOpened();
    void theClaudeCardWithoutATerminal();
    void founderMessageSheet();
    void founderReplyFails();
    void tutorialCard();
};

void TstFirstRun::initTestCase()
{
    theme();
}

void TstFirstRun::signInStepForm()
{
    ModelRig rig;
    AppModel& model = rig.make();
    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    SignInStep& step = view.step();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(rig.waitForEvent(QStringLiteral("onboarding_step_viewed")));
    QCOMPARE(rig.events().last().second.toQJson().toObject().value(QStringLiteral("step")), QJsonValue(0));
    QVERIFY(step.emailField().edit()->hasFocus());
    view.showcase().finishMotion();
    shoot(view, QStringLiteral("onboarding-welcome"));
    // The Claude Code card says all of its line at the step's width, on two lines, not cut short.
    auto* card = step.findChild<ClaudeCard*>(QStringLiteral("claudeCard"));
    QVERIFY(card->height() > 62);
    QCOMPARE(card->height(), card->heightForWidth(card->width()));

    // Any text with "@" and eight characters of password; seven accented letters are too few.
    QTest::keyClicks(step.emailField().edit(), QStringLiteral("me"));
    step.passwordField().setText(QStringLiteral("12345678"));
    QVERIFY(!step.emailButton().isEnabled());
    step.emailField().setText(QStringLiteral("  me@x\t"));
    QVERIFY(step.emailButton().isEnabled());
    QCOMPARE(step.emailButton().fillColor(), Brand::primaryBg());
    step.passwordField().setText(QStringLiteral("éééééé\u0065\u0301"));
    QVERIFY(!step.canSubmit());
    QCOMPARE(step.emailButton().fillColor(), Brand::surface2());
    step.passwordField().setText(QStringLiteral(" pass 1 "));

    // Return in the e-mail field moves on and sends nothing.
    QTest::keyClick(step.emailField().edit(), Qt::Key_Return);
    QVERIFY(step.passwordField().edit()->hasFocus());
    QVERIFY(step.passwordField().focused());
    QCOMPARE(step.passwordField().borderWidth(), 2.0);
    QVERIFY(rig.requests("POST", QStringLiteral("auth/login")).isEmpty());

    // Creating an account wants the terms ticked; switching back does not.
    auto* modeLink = step.findChild<TextButton*>(QStringLiteral("modeLink"));
    modeLink->click();
    QVERIFY(step.creating());
    QVERIFY(!step.canSubmit());
    QVERIFY(step.findChild<QLabel*>(QStringLiteral("agreeLabel"))->text().contains(QStringLiteral("/terms")));
    shoot(view, QStringLiteral("onboarding-create"));
    step.agreeBox().setChecked(true);
    QVERIFY(step.canSubmit());
    modeLink->click();
    step.agreeBox().setChecked(false);
    QVERIFY(step.canSubmit());

    // Return in the password field sends: the address without its spaces, the password as typed.
    QTest::keyClick(step.passwordField().edit(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !rig.requests("POST", QStringLiteral("auth/login")).isEmpty(); }));
    const QJsonObject body
        = QJsonDocument::fromJson(rig.requests("POST", QStringLiteral("auth/login")).first().body).object();
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("me@x"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral(" pass 1 "));
    // The model's sign-in outlives nothing it belongs to: it ends before the model does.
    QVERIFY(QTest::qWaitFor([&] { return !model.account().isSigningIn(); }, 5000));
}

// The methods the service offers may change while the application runs: the step asks again each
// time it is shown, and offers only what the answer names.
void TstFirstRun::showingTheStepAsksForTheSignInMethods()
{
    ModelRig rig;
    AppModel& model = rig.make();
    QTRY_COMPARE(rig.web->requestsTo(QStringLiteral("api/config")).size(), 1);
    QVERIFY(model.preferences().serverConfig().google);
    rig.web->script("GET", QStringLiteral("api/config"), FakeAnswer::json(R"({"google":false,"password":true})"));

    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!model.preferences().serverConfig().google);
    QCOMPARE(rig.web->requestsTo(QStringLiteral("api/config")).size(), 2);
    QVERIFY(view.step().googleButton().isHidden());
    QVERIFY(view.step().emailButton().isVisible());
}

// The account is named by the site's domain; a site on a bare address (the demo's) is named by
// that address, never a number standing as if it were a site's name.
void TstFirstRun::theSubtitleNamesTheSite_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("domain") << "https://corvane.app"
                            << "Use your corvane.app account. Your products, leads and credits come with you.";
    QTest::newRow("address") << "http://127.0.0.1:8807/"
                             << "Use your account on the web service at 127.0.0.1:8807. Your products, leads and "
                                "credits come with you.";
}

void TstFirstRun::theSubtitleNamesTheSite()
{
    QFETCH(QString, site);
    QFETCH(QString, subtitle);
    ModelRig rig;
    rig.services.updateSite = QUrl(site);
    AppModel& model = rig.make();
    Onboarding view(model);
    QCOMPARE(view.step().findChild<QLabel*>(QStringLiteral("subtitle"))->text(), subtitle);
}

void TstFirstRun::controls()
{
    // The Google mark in a frame wider than tall: sized by the height, centred, its bar ending at
    // the circle's right edge and not the frame's.
    QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GoogleMark::paint(painter, QRectF(0, 0, 80, 40));
    }
    QCOMPARE(image.pixelColor(40 + 18, 20).rgb(), QColor(0x4285F4).rgb());
    QCOMPARE(image.pixelColor(40 + 22, 20).alpha(), 0);
    QCOMPARE(image.pixelColor(40, 2).rgb(), QColor(0xEA4335).rgb());
    QCOMPARE(image.pixelColor(40, 37).rgb(), QColor(0x34A853).rgb());
    QCOMPARE(image.pixelColor(20 + 2, 20).rgb(), QColor(0xFBBC05).rgb());
    QCOMPARE(image.pixelColor(5, 20).alpha(), 0);

    // A click anywhere in the big button's rectangle runs it; disabled, nothing does.
    BigButton button(QStringLiteral("Continue with email"));
    button.resize(400, 48);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    int pressed = 0;
    connect(&button, &QAbstractButton::clicked, this, [&] { ++pressed; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(pressed, 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(200, 24));
    QCOMPARE(pressed, 1);
    QCOMPARE(button.textColor(), Brand::faint());

    // A secure field never shows what is typed, and still hands it on.
    BigField field(QStringLiteral("Password"), true);
    QTest::keyClicks(field.edit(), QStringLiteral("s3cret!"));
    QCOMPARE(field.text(), QStringLiteral("s3cret!"));
    QVERIFY(field.edit()->displayText() != field.text());
    QCOMPARE(field.borderColor(), Brand::borderLoud());
}

void TstFirstRun::showcaseScenes()
{
    ModelRig rig;
    AppModel& model = rig.make();
    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    OnboardingShowcase& showcase = view.showcase();
    // The loop runs on the model's sleeper: the test's clock moves it.
    QVERIFY(showcase.timeline().running());
    rig.sleeper->advance(2300ms + 300ms + 1400ms);
    for (int tick = 0; tick < 12; ++tick)
        rig.sleeper->advance(28ms);
    QCOMPARE(showcase.timeline().stage(), 2);
    showcase.finishMotion();
    shoot(showcase, QStringLiteral("showcase-drafting"));
    for (int tick = 0; tick < 30; ++tick)
        rig.sleeper->advance(28ms);
    rig.sleeper->advance(900ms + 1100ms);
    QCOMPARE(showcase.timeline().stage(), 4);
    showcase.finishMotion();
    shoot(view, QStringLiteral("onboarding-showcase-posted"));
    // Off screen, the loop winds down with the scene finished; back on screen it goes on.
    view.hide();
    QVERIFY(QTest::qWaitFor([&] { return !showcase.timeline().running(); }));
    QCOMPARE(showcase.timeline().scene(), 1);
    view.show();
    QVERIFY(showcase.timeline().running());
    QCOMPARE(showcase.timeline().story().source, QStringLiteral("X"));

    // Reduced motion: the finished first story, still.
    rig.settings->setValue(QStringLiteral("CVReduceMotion"), true);
    Onboarding still(model);
    still.resize(1100, 760);
    still.show();
    QVERIFY(QTest::qWaitForWindowExposed(&still));
    QVERIFY(!still.showcase().timeline().running());
    QCOMPARE(still.showcase().timeline().stage(), 4);
    QCOMPARE(rig.sleeper->pending(), 1);
    shoot(still.showcase(), QStringLiteral("showcase-reduced-motion"));
}

void TstFirstRun::walkThroughPasswordSignIn()
{
    ModelRig rig;
    rig.account->requireSignIn(QStringLiteral("correct-horse"), QStringLiteral("key-pw"));
    AppModel& model = rig.make();
    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SignInStep& step = view.step();
    const QString email = rig.account->me.value(QStringLiteral("email")).toString();

    // A wrong password: the service's words, as plain text, in the error line.
    step.emailField().setText(email);
    step.passwordField().setText(QStringLiteral("wrong-password"));
    step.submit();
    QVERIFY(step.emailButton().text() == QStringLiteral("Signing in…") || model.account().signInError());
    // While a password sign-in runs, no other sign-in can start.
    if (model.account().isSigningIn()) {
        QVERIFY(!step.googleButton().isEnabled());
        QVERIFY(!step.findChild<QPushButton*>(QStringLiteral("browserButton"))->isEnabled());
    }
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInError().has_value(); }, 5000));
    auto* error = step.findChild<QLabel*>(QStringLiteral("error"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QCOMPARE(error->text(), model.account().signInError().value());
    view.showcase().finishMotion();
    shoot(view, QStringLiteral("onboarding-error"));
    // Switching to creating an account takes the error away.
    step.findChild<TextButton*>(QStringLiteral("modeLink"))->click();
    QVERIFY(!error->isVisibleTo(&view));
    step.findChild<TextButton*>(QStringLiteral("modeLink"))->click();

    step.passwordField().setText(QStringLiteral("correct-horse"));
    step.submit();
    QVERIFY(model.account().isSigningIn());
    QCOMPARE(step.emailButton().text(), QStringLiteral("Signing in…"));
    QVERIFY(!step.googleButton().isEnabled());
    QVERIFY(!step.findChild<QPushButton*>(QStringLiteral("browserButton"))->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return model.account().apiKey() == QStringLiteral("key-pw"); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !model.account().isSigningIn(); }, 5000));

    // Signed out, the form keeps the address but not the password: one click must not sign the
    // account back in.
    model.accountController().signOut();
    QCOMPARE(step.emailField().text(), email);
    QCOMPARE(step.passwordField().text(), QString());
    QVERIFY(!step.emailButton().isEnabled());
}

void TstFirstRun::googleAndBrowserSteps()
{
    ModelRig rig;
    rig.account->requireSignIn(QStringLiteral("correct-horse"), QStringLiteral("key-g"));
    AppModel& model = rig.make();
    model.updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SignInStep& step = view.step();
    auto* footer = step.findChild<QLabel*>(QStringLiteral("footer"));
    QVERIFY(footer->isVisible());
    QCOMPARE(footer->text(), QStringLiteral("Test mode · 127.0.0.1"));

    step.googleButton().click();
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    QCOMPARE(rig.webAuth->started.size(), 1);
    // Waiting for the browser: the e-mail button keeps its title but is off, the pending line shows.
    QCOMPARE(step.emailButton().text(), QStringLiteral("Continue with email"));
    QVERIFY(!step.emailButton().isEnabled());
    QVERIFY(step.findChild<QWidget*>(QStringLiteral("pending"))->isVisible());
    view.showcase().finishMotion();
    shoot(view, QStringLiteral("onboarding-google-waiting"));
    // Cancel calls the browser attempt off: no error, and every way in is open again.
    auto* cancel = step.findChild<TextButton*>(QStringLiteral("cancelSignIn"));
    QVERIFY(cancel->isVisible());
    cancel->click();
    QVERIFY(!model.account().isSigningIn());
    QVERIFY(!step.findChild<QWidget*>(QStringLiteral("pending"))->isVisible());
    QVERIFY(!step.findChild<QLabel*>(QStringLiteral("error"))->isVisible());
    QVERIFY(step.googleButton().isEnabled());
    QVERIFY(step.emailButton().text() == QStringLiteral("Continue with email"));
    QCOMPARE(rig.webAuth->cancels, 1);
    step.googleButton().click();
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    QCOMPARE(rig.webAuth->started.size(), 2);
    step.findChild<TextButton*>(QStringLiteral("fallbackLink"))->click();
    QVERIFY(!step.findChild<QWidget*>(QStringLiteral("pending"))->isVisible());
    auto* code = step.findChild<QLabel*>(QStringLiteral("code"));
    QCOMPARE(code->text(), QStringLiteral("Code shown in your browser: ") + model.account().signInCode()->user_code);
    shoot(view, QStringLiteral("onboarding-other-ways"));
    // The panel's code comes with its own Cancel.
    auto* codeCancel = step.findChild<TextButton*>(QStringLiteral("cancelCode"));
    QVERIFY(codeCancel->isVisible());
    codeCancel->click();
    QVERIFY(!model.account().isSigningIn());
    QVERIFY(!codeCancel->isVisible());
    QVERIFY(!code->isVisible());

    // The browser's own code flow waits in words that do not name Google.
    auto* fallbackLink = step.findChild<TextButton*>(QStringLiteral("fallbackLink"));
    auto* codeNote = step.findChild<QLabel*>(QStringLiteral("codeNote"));
    step.findChild<QPushButton*>(QStringLiteral("browserButton"))->click();
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    QVERIFY(codeCancel->isVisible());
    QVERIFY(!codeNote->isVisible());
    fallbackLink->click();
    QVERIFY(step.findChild<QWidget*>(QStringLiteral("pending"))->isVisible());
    QCOMPARE(step.findChild<QLabel*>(QStringLiteral("pendingText"))->text(),
        QStringLiteral("Finish signing in in your browser…"));
    step.findChild<TextButton*>(QStringLiteral("cancelSignIn"))->click();

    // No browser took the page, or nothing was opened at all: the step says so and shows where to
    // type the code in, with the panel kept open and no line about finishing in a browser.
    for (const bool debugSwitch : { false, true }) {
        rig.desktop->browserOpens = debugSwitch;
        if (debugSwitch)
            rig.settings->setValue(QStringLiteral("CVNoBrowserOpen"), true);
        fallbackLink->click();
        step.findChild<QPushButton*>(QStringLiteral("browserButton"))->click();
        QVERIFY(QTest::qWaitFor([&] { return codeNote->isVisible(); }));
        const DeviceStart shown = *model.account().signInCode();
        QCOMPARE(codeNote->text(), QStringLiteral("Your browser didn't open. Go to this address and enter this code:"));
        // The address on a line of its own, whole: never broken after its port.
        auto* address = step.findChild<QLabel*>(QStringLiteral("address"));
        QVERIFY(address && address->isVisible());
        QCOMPARE(address->text(), shown.verification_uri);
        QVERIFY(!address->wordWrap());
        QVERIFY(address->width() >= address->fontMetrics().horizontalAdvance(shown.verification_uri));
        QCOMPARE(code->text(), shown.user_code);
        if (!debugSwitch)
            shoot(view, QStringLiteral("onboarding-no-browser"));
        fallbackLink->click();
        QVERIFY(codeNote->isVisible() && code->isVisible());
        QVERIFY(!step.findChild<QWidget*>(QStringLiteral("pending"))->isVisible());
        codeCancel->click();
    }
    rig.settings->remove(QStringLiteral("CVNoBrowserOpen"));
    rig.desktop->opened.clear();
    step.googleButton().click();
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    QCOMPARE(step.findChild<QLabel*>(QStringLiteral("pendingText"))->text(),
        QStringLiteral("Finish signing in with Google…"));
    step.findChild<TextButton*>(QStringLiteral("fallbackLink"))->click();

    // The Claude card without Claude Code: the toast, the install, and the event all the same.
    auto* claudeCard = step.findChild<ClaudeCard*>(QStringLiteral("claudeCard"));
    rig.assistant->claudeInstalled = false;
    claudeCard->click();
    QVERIFY(rig.waitForEvent(QStringLiteral("onboarding_with_claude")));
    QVERIFY(rig.assistant->opened.isEmpty());
    QCOMPARE(model.notices().toast(),
        std::optional(
            QStringLiteral("Claude isn't on this computer yet. Installing it now; it opens when it's ready.")));
    QCOMPARE(rig.posting->calls.count(QStringLiteral("setUpClaude")), 1);
    // Claude Code there but no terminal to open it in: that is said, and nothing is installed.
    rig.posting->installed = true;
    rig.assistant->claudeInstalled = true;
    rig.assistant->opens = false;
    claudeCard->click();
    QVERIFY(rig.waitForEvent(QStringLiteral("onboarding_with_claude"), 2));
    QCOMPARE(model.notices().toast(),
        std::optional(QStringLiteral("Couldn't open Claude Code: no terminal program could be started.")));
    QVERIFY(model.notices().toastIsError());
    QCOMPARE(rig.posting->calls.count(QStringLiteral("setUpClaude")), 1);
    rig.assistant->opened.clear();
    rig.assistant->opens = true;
    claudeCard->click();
    QCOMPARE(rig.assistant->opened.size(), 1);
    QVERIFY(rig.assistant->opened.first()->contains(QStringLiteral("onboarding_status")));

    // A refused page ends the attempt with the model's words.
    rig.webAuth->refused = true;
    rig.sleeper->advance(1500ms);
    QVERIFY(QTest::qWaitFor([&] { return !model.account().isSigningIn(); }, 5000));
    QCOMPARE(step.findChild<QLabel*>(QStringLiteral("error"))->text(), QStringLiteral("Sign-in was cancelled."));

    // The device code in the default browser, approved there.
    auto* browser = step.findChild<QPushButton*>(QStringLiteral("browserButton"));
    QVERIFY(browser->isVisible() && browser->isEnabled());
    browser->click();
    QVERIFY(QTest::qWaitFor([&] { return model.account().signInCode().has_value(); }));
    QCOMPARE(rig.desktop->opened.size(), 1);
    QVERIFY(code->isVisible());
}

// The Claude card without Claude Code and with no terminal program to finish a failed install in:
// the command to run by hand takes the place of the "Installing…" toast.
void TstFirstRun::theClaudeCardWithoutATerminal()
{
    ModelRig rig;
    rig.joinPosting(std::make_shared<NoTerminalSetUp>(rig, rig.posting));
    AppModel& model = rig.make();
    rig.assistant->claudeInstalled = false;
    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.step().findChild<ClaudeCard*>(QStringLiteral("claudeCard"))->click();
    QCOMPARE(model.notices().toast(),
        std::optional(QStringLiteral("Installing Claude on this computer. It takes about a minute.")));
    QTRY_VERIFY_WITH_TIMEOUT(!model.posting().claudeInstalling(), 10000);
    QVERIFY(model.posting().handCommand().has_value());
    QCOMPARE(model.notices().toast(), std::nullopt);
}

// Google's page handed to the desktop, whose opener gave up (no browser): the step does not wait
// for a page nobody sees, but says so and shows where to type the code in, as the browser's own
// code flow does.
void TstFirstRun::aGooglePageNoBrowserOpened()
{
    ModelRig rig;
    rig.desktop->browserOpens = false;
    auto coordinator = std::make_shared<WebAuthCoordinator>(rig.desktop);
    rig.services.webAuth = coordinator;
    AppModel& model = rig.make();
    Onboarding view(model);
    view.resize(1100, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SignInStep& step = view.step();
    step.googleButton().click();
    auto* codeNote = step.findChild<QLabel*>(QStringLiteral("codeNote"));
    QVERIFY(QTest::qWaitFor([&] { return codeNote->isVisible(); }));
    const DeviceStart shown = *model.account().signInCode();
    QCOMPARE(codeNote->text(), QStringLiteral("Your browser didn't open. Go to this address and enter this code:"));
    QCOMPARE(step.findChild<QLabel*>(QStringLiteral("address"))->text(), shown.verification_uri);
    QCOMPARE(step.findChild<QLabel*>(QStringLiteral("code"))->text(), shown.user_code);
    QVERIFY(!step.findChild<QWidget*>(QStringLiteral("pending"))->isVisible());
    QVERIFY(!coordinator->isOpen());
    QVERIFY(model.account().isSigningIn());
    view.showcase().finishMotion();
    shoot(view, QStringLiteral("onboarding-google-no-browser"));
    step.findChild<TextButton*>(QStringLiteral("cancelCode"))->click();
    QVERIFY(!model.account().isSigningIn());
}

void TstFirstRun::founderMessageSheet()
{
    ModelRig rig;
    rig.storeKey();
    AppModel& model = rig.make();
    FounderMessage message;
    message.id = QStringLiteral("m1");
    message.from_name = QStringLiteral("  <b>Dana</b> Reyes ");
    message.body
        = QStringLiteral("Thanks for trying Corvane! <a href=\"https://evil.test\">click</a> & tell me what you "
                         "think **really**.");
    message.link_label = QStringLiteral("Read & share");
    message.link_url = QStringLiteral(" HTTPS://corvane.app/notes ");
    message.created_at = double(model.now().toMSecsSinceEpoch() - 90 * 60'000);
    model.notices().setFounderMessages({ message });
    model.founderController().showNextFounderMessage();
    QVERIFY(model.notices().founderMessage());

    // Framed as the window frames a sheet: in a dialog of its own, presented as every sheet is.
    QDialog host;
    auto* shown = new FounderMessageSheet(model.services(), model.founderController(), message, &host);
    auto* frame = new QVBoxLayout(&host);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(shown, 1);
    FounderMessageSheet& sheet = *shown;
    presentSheet(&host);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(sheet.width(), 460);
    auto* body = sheet.findChild<QLabel*>(QStringLiteral("body"));
    QCOMPARE(body->textFormat(), Qt::PlainText);
    QCOMPARE(body->text(), message.body);
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("<b>Dana</b> Reyes"));
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("name"))->textFormat(), Qt::PlainText);
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("when"))->text(), QStringLiteral("Corvane · 2 h ago"));
    QVERIFY(sheet.linkButton());
    // The server's "&" is shown, not taken as a shortcut mark.
    QCOMPARE(sheet.linkButton()->text(), QStringLiteral("Read && share"));
    shoot(sheet, QStringLiteral("founder-message"));

    QCOMPARE(sheet.replyButton().text(), QStringLiteral("Reply"));
    sheet.tapReply();
    QVERIFY(sheet.replying());
    QCOMPARE(sheet.replyButton().text(), QStringLiteral("Send reply"));
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("placeholder"))->text(),
        QStringLiteral("Write your reply. It goes straight to <b>Dana</b>."));
    // The window grew with the editor: the placeholder reads whole, and the buttons sit below
    // the editor, inside the sheet.
    QTRY_COMPARE(host.height(), host.layout()->totalHeightForWidth(host.width()));
    auto* placeholder = sheet.findChild<QLabel*>(QStringLiteral("placeholder"));
    const QRect needed = placeholder->fontMetrics().boundingRect(
        QRect(0, 0, placeholder->width(), 10'000), Qt::TextWordWrap, placeholder->text());
    QVERIFY(needed.width() <= placeholder->width() && needed.height() <= placeholder->height());
    const QWidget* editorBox = sheet.editor().parentWidget();
    const QRect editorArea(editorBox->mapTo(&sheet, QPoint(0, 0)), editorBox->size());
    const QRect replyArea(sheet.replyButton().mapTo(&sheet, QPoint(0, 0)), sheet.replyButton().size());
    QVERIFY(replyArea.top() > editorArea.bottom());
    QVERIFY(sheet.rect().contains(replyArea));
    sheet.editor().setPlainText(QStringLiteral("  \n\t "));
    sheet.tapReply();
    QCOMPARE(sheet.error(), QStringLiteral("Write your reply first."));
    QCOMPARE(sheet.editor().toPlainText(), QStringLiteral("  \n\t "));
    QVERIFY(sheet.editor().hasFocus());
    shoot(sheet, QStringLiteral("founder-message-empty-reply"));

    sheet.editor().setPlainText(QString(2500, u'a'));
    QCOMPARE(sheet.editor().toPlainText().size(), 2000);
    sheet.editor().setPlainText(QStringLiteral("  Love it so far.\n"));
    sheet.tapReply();
    QVERIFY(sheet.sending());
    QVERIFY(!sheet.replyButton().isEnabled());
    QCOMPARE(sheet.replyButton().text(), QStringLiteral("Sending…"));
    QVERIFY(QTest::qWaitFor([&] { return sheet.sent(); }, 5000));
    const QList<FakeRequest> replies = rig.requests("POST", QStringLiteral("api/messages/m1/reply"));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(replies.first().body).object().value(QStringLiteral("reply")).toString(),
        QStringLiteral("Love it so far."));
    QVERIFY(!sheet.replyButton().isVisible());
    QVERIFY(sheet.findChild<QLabel*>(QStringLiteral("confirmation"))->isVisible());
    shoot(sheet, QStringLiteral("founder-message-sent"));

    // Escape is "Close": dismissed on the service, gone from the model.
    QTest::keyClick(&sheet.editor(), Qt::Key_Escape);
    QVERIFY(!model.notices().founderMessage());
    QVERIFY(
        QTest::qWaitFor([&] { return !rig.requests("POST", QStringLiteral("api/messages/m1/dismiss")).isEmpty(); }));
}

void TstFirstRun::founderReplyFails()
{
    ModelRig rig;
    rig.storeKey();
    rig.web->script("POST", QStringLiteral("api/messages/*/reply"),
        FakeAnswer::json(R"({"error":"too_long","message":"That reply is too long."})", 422));
    AppModel& model = rig.make();
    FounderMessage message;
    message.id = QStringLiteral("m2");
    message.body = QStringLiteral("Hi");
    message.link_url = QStringLiteral("http://corvane.app/notes");
    model.notices().setFounderMessages({ message });
    model.founderController().showNextFounderMessage();
    FounderMessageSheet sheet(model.services(), model.founderController(), message);
    sheet.show();
    QVERIFY(!sheet.linkButton());
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Corvane"));
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("initials"))->text(), QStringLiteral("C"));
    sheet.tapReply();
    sheet.editor().setPlainText(QStringLiteral("Thanks"));
    sheet.tapReply();
    QVERIFY(QTest::qWaitFor([&] { return !sheet.sending(); }, 5000));
    QVERIFY(!sheet.sent());
    QVERIFY(sheet.error());
    QVERIFY(!sheet.error()->isEmpty());
    QCOMPARE(sheet.replyButton().text(), QStringLiteral("Send reply"));
    QCOMPARE(sheet.editor().toPlainText(), QStringLiteral("Thanks"));
}

void TstFirstRun::tutorialCard()
{
    ModelRig rig;
    rig.storeKey();
    AppModel& model = rig.make();
    // The review screen's notices carry the card while the model asks for it.
    NoticesArea notices(model.review(), model.posting(), model.navigation(), model.preferences(), model.services(),
        model.reviewController(), model.settingsController());
    notices.refresh(0);
    QVERIFY(!notices.tutorialCard());
    model.navigation().setTutorialCard(true);
    notices.refresh(0);
    QVERIFY(notices.tutorialCard());
    notices.resize(760, notices.sizeHint().height());
    notices.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notices));
    shoot(notices, QStringLiteral("tutorial-card"));

    // "Watch" opens the sheet and leaves the card; "Not Now" takes it away for good.
    notices.tutorialCard()->findChild<QAbstractButton*>(QStringLiteral("watch"))->click();
    QVERIFY(model.navigation().showTutorial());
    QVERIFY(model.navigation().tutorialCard());
    notices.tutorialCard()->findChild<QAbstractButton*>(QStringLiteral("notNow"))->click();
    QVERIFY(!model.navigation().tutorialCard());
    QVERIFY(rig.settings->boolean(QStringLiteral("CVTutorialCardDone")).value_or(false));
    notices.refresh(0);
    QVERIFY(!notices.tutorialCard());
}

QTEST_MAIN(TstFirstRun)
#include "tst_firstrun.moc"
