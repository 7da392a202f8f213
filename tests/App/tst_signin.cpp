// Sign-in by password, Google and device code; sign-out; the switch between environments.
#include "Core/Keychain.h"
#include "Core/Settings.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/NavigationState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Platform/WebAuthCoordinator.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The answer of a sign-in still waiting for the user: status 428 with authorization_pending. The
// flows take it as a reason to wait and ask again, not as a failure.
FakeAnswer pending()
{
    return FakeAnswer::json(R"({"error":"authorization_pending"})", 428);
}

// The extra text goes in just before the closing brace, so it must be empty or begin with its own
// comma: ,"interval":5 gives a body ending in "interval":5}. No lifetime is named in the answer,
// which deviceCodeExpires depends on.
FakeAnswer deviceStart(const QByteArray& extra)
{
    return FakeAnswer::json(
        R"({"device_code":"dev-9","user_code":"WXYZ-1234","verification_uri":"https://corvane.app/device",)"
        R"("verification_uri_complete":"https://corvane.app/device?code=WXYZ-1234")"
        + extra + "}");
}

// Runs the flow until it waits for time to pass (or ends), and hands the task back.
template <class T> void runUntilWaiting(ModelRig& rig, QCoro::Task<T>& task)
{
    // Both halves of the condition matter: a flow that ends without sleeping would otherwise hold
    // the test until the timeout. Any wait on the sleeper counts, not just this task's, so with
    // two flows alive this can return before the newer one has got anywhere. A failed QVERIFY
    // leaves only this helper, not the test that called it.
    QVERIFY(QTest::qWaitFor([&] { return task.isReady() || rig.sleeper->pending() > 0; }));
}

} // namespace

// Each test builds its own ModelRig, scripts the service's answers, makes the model and drives it
// through its controllers. Replacement services and server addresses are set before make().
// Browser flows run on the sleeper's clock: the test starts the task, runs it until it sleeps,
// advances the clock and finally awaits the task, so minutes of polling take no real time.
class TestSignIn : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test calls this once before the first test, so one TestHome serves all the tests and
    // lives as long as this object.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The two rows differ in the create flag, and with it in the page that is posted to and the
    // method that is reported. Column names and types must match the QFETCH lines of the test.
    void passwordSignInFinishesEverything_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("page");
        QTest::newRow("sign in") << false << "email"
                                 << "auth/login";
        QTest::newRow("create an account") << true << "email_signup"
                                           << "auth/signup";
    }

    // A single await covers the whole chain: key stored, address saved, first refresh done, screen
    // changed. The checks right after it therefore need no waiting, and would fail if any of those
    // steps were left running on its own.
    void passwordSignInFinishesEverything()
    {
        QFETCH(bool, create);
        QFETCH(QString, method);
        QFETCH(QString, page);
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        AppModel& model = rig.make();
        // Starting away from the review screen makes the move there visible.
        model.navigation().setScreen(Screen::settings);
        await(model.accountController().signInWithPassword(
            QStringLiteral("sam@example.com"), QStringLiteral("pw"), create, true));
        QCOMPARE(model.account().signInError(), std::optional<QString>());
        QCOMPARE(model.account().isSigningIn(), false);
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-1")));
        QCOMPARE(
            rig.keychain->get(QStringLiteral("api-key-production")), std::optional<QString>(QStringLiteral("key-1")));
        QCOMPARE(rig.settings->string(QStringLiteral("email-production")),
            std::optional<QString>(QStringLiteral("sam@example.com")));
        QVERIFY(model.prefs().onboarded);
        QCOMPARE(model.navigation().screen(), Screen::review);
        QCOMPARE(rig.desktop->broughtToFront, 1);
        QVERIFY(model.review().lastRefresh());
        QCOMPARE(rig.web->requestsTo(page).size(), 1);
        QCOMPARE(model.account().lastSignInMethod(), method);
        // The event is waited for before the last one is read; the next line holds only while
        // signed_in is the newest event.
        QVERIFY(rig.waitForEvent(QStringLiteral("signed_in")));
        QCOMPARE(rig.events().last().second[u"method"], JSON(method));
    }

    // A refusal shows the message the service sent, not its error code, ends the signing-in state
    // and leaves no key behind.
    void passwordRefused()
    {
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("auth/login"),
            FakeAnswer::json(R"({"error":"bad_login","message":"Wrong email or password."})", 401));
        AppModel& model = rig.make();
        await(model.accountController().signInWithPassword(
            QStringLiteral("sam@example.com"), QStringLiteral("nope"), false, false));
        QCOMPARE(model.account().signInError(), std::optional<QString>(QStringLiteral("Wrong email or password.")));
        QCOMPARE(model.account().isSigningIn(), false);
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
    }

    // The gap is the expected number of seconds between polls. A missing interval and an interval
    // of 1 both give 2, while 5 is kept as it is: the service can slow the polling down but not
    // push it below two seconds.
    void deviceCodePollsAtTheServicesPace_data()
    {
        QTest::addColumn<QByteArray>("interval");
        QTest::addColumn<int>("gap");
        QTest::newRow("no interval") << QByteArray() << 2;
        QTest::newRow("interval 1") << QByteArray(R"(,"interval":1)") << 2;
        QTest::newRow("interval 5") << QByteArray(R"(,"interval":5)") << 5;
    }

    void deviceCodePollsAtTheServicesPace()
    {
        QFETCH(QByteArray, interval);
        QFETCH(int, gap);
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("api/device/start"), deviceStart(interval));
        // One answer is used up per poll: the first two keep the flow waiting and the third brings
        // the key, so at a gap of 5 the key comes after 15 seconds.
        rig.web->script("POST", QStringLiteral("api/device/token"),
            { pending(), pending(), FakeAnswer::json(R"({"api_key":"key-7"})") });
        // The account answers without an address while an older one is saved below. Only this
        // pairing shows that the old address is removed rather than left standing beside a new
        // key.
        rig.account->me.remove(QStringLiteral("email"));
        AppModel& model = rig.make();
        rig.settings->setValue(QStringLiteral("email-production"), QStringLiteral("old@example.com"));
        model.account().setLastSignInMethod(QStringLiteral("google"));
        QCoro::Task<void> flow = model.accountController().startSignIn();
        runUntilWaiting(rig, flow);
        QCOMPARE(model.account().signInCode()->user_code, QStringLiteral("WXYZ-1234"));
        // The link that already carries the code is opened, not the plain verification address.
        QCOMPARE(rig.desktop->opened, QList<QUrl>{ QUrl(QStringLiteral("https://corvane.app/device?code=WXYZ-1234")) });
        QVERIFY(model.account().signInPageOpened());
        // Every loop waits before its first poll.
        QVERIFY(rig.requests("POST", QStringLiteral("api/device/token")).isEmpty());
        // Running the flow after each advance lets the poll be answered and the next wait be set.
        // Without it the next advance would find no wait to end, and the flow would fall behind
        // the clock.
        for (int poll = 0; poll < 3; ++poll) {
            rig.sleeper->advance(std::chrono::seconds(gap));
            runUntilWaiting(rig, flow);
        }
        await(std::move(flow));
        // The polls' waits come first; a toast's own wait may follow them.
        QCOMPARE(rig.sleeper->asked().first(3), QList<std::chrono::milliseconds>(3, std::chrono::seconds(gap)));
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-7")));
        // No address came with the key: none is kept.
        QCOMPARE(model.account().email(), std::optional<QString>());
        QVERIFY(!rig.settings->contains(QStringLiteral("email-production")));
        QCOMPARE(model.account().signInCode(), std::optional<DeviceStart>());
        QVERIFY(rig.waitForEvent(QStringLiteral("signed_in")));
        // The device flow reports the method remembered before it started, which is why google was
        // set above.
        QCOMPARE(rig.events().last().second[u"method"], JSON(QStringLiteral("google")));
    }

    // A page no browser took is known as such, for either way through the browser; the wait for
    // the code goes on all the same.
    void aPageNoBrowserTookIsKnown_data()
    {
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("coordinator");
        QTest::addColumn<int>("opened");
        QTest::newRow("device code") << false << false << 1;
        QTest::newRow("Google, without its own session") << true << false << 1;
        // The session opens the page as the desktop does; the opener gave up, and the same page
        // opened again in the default browser fared no better.
        QTest::newRow("Google, its session's opener gave up") << true << true << 2;
    }

    void aPageNoBrowserTookIsKnown()
    {
        QFETCH(bool, google);
        QFETCH(bool, coordinator);
        QFETCH(int, opened);
        ModelRig rig;
        // The fake desktop still records each page it is asked to open, so failed attempts can be
        // counted.
        rig.desktop->browserOpens = false;
        rig.web->script("POST", QStringLiteral("api/device/start"), deviceStart(R"(,"interval":5)"));
        rig.web->script("POST", QStringLiteral("api/device/token"), pending());
        // The coordinator has to be in place before make(), since the model is built from these
        // services. It opens pages through the same desktop, so its attempt is counted there too.
        if (coordinator)
            rig.services.webAuth = std::make_shared<WebAuthCoordinator>(rig.desktop);
        AppModel& model = rig.make();
        // This makes the fake session refuse to start, so in the Google row without a coordinator
        // the only page counted is the one sent to the default browser.
        rig.webAuth->opens = false;
        QCoro::Task<void> flow
            = google ? model.accountController().signInWithGoogle() : model.accountController().startSignIn();
        runUntilWaiting(rig, flow);
        QCOMPARE(rig.desktop->opened.size(), opened);
        QVERIFY(!model.account().signInPageOpened());
        QVERIFY(model.account().isSigningIn());
        // Nothing here would finish the flow by itself soon, as no key is on its way. Cancelling
        // and then awaiting it ends it before the rig goes out of scope.
        model.accountController().cancelSignIn();
        await(std::move(flow));
    }

    void deviceCodeExpires()
    {
        ModelRig rig;
        // With this setting the desktop is not asked to open anything, yet the code is fetched and
        // the wait runs as usual.
        rig.settings->setValue(QStringLiteral("CVNoBrowserOpen"), true);
        rig.web->script("POST", QStringLiteral("api/device/start"), deviceStart(R"(,"interval":5)"));
        rig.web->script("POST", QStringLiteral("api/device/token"), pending());
        AppModel& model = rig.make();
        QCoro::Task<void> flow = model.accountController().startSignIn();
        runUntilWaiting(rig, flow);
        QVERIFY(rig.desktop->opened.isEmpty());
        QVERIFY(!model.account().signInPageOpened());
        // The start answer gives no lifetime, so the flow's own limit applies. At 599 seconds it
        // is still alive and takes another 5 second wait; ending that wait brings the clock to
        // 604, past the limit, and the flow stops with the expiry error.
        rig.sleeper->advance(599s);
        runUntilWaiting(rig, flow);
        QVERIFY(!flow.isReady());
        rig.sleeper->advance(5s);
        await(std::move(flow));
        QCOMPARE(model.account().signInError(),
            std::optional<QString>(QStringLiteral("The sign-in code expired. Start again.")));
        QCOMPARE(model.account().signInCode(), std::optional<DeviceStart>());
        QCOMPARE(model.account().isSigningIn(), false);
    }

    void deviceCodeRefusedInTheBrowser()
    {
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("api/device/token"), FakeAnswer::json(R"({"error":"denied"})", 403));
        AppModel& model = rig.make();
        QCoro::Task<void> flow = model.accountController().startSignIn();
        runUntilWaiting(rig, flow);
        // The start answer is the rig's own here, and two seconds reach the first poll. One denied
        // answer is enough to end the flow.
        rig.sleeper->advance(2s);
        await(std::move(flow));
        QCOMPARE(model.account().signInError(),
            std::optional<QString>(QStringLiteral("Sign-in was cancelled in the browser.")));
        QCOMPARE(model.account().signInCode(), std::optional<DeviceStart>());
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
    }

    // The interval of 5 in the start answer is ignored on this path: the polls go out at 1.5 and
    // 3.0 seconds, and the second brings the key.
    void googleOpensTheSignInPageAndPollsEvery1_5s()
    {
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("api/device/start"), deviceStart(R"(,"interval":5)"));
        rig.web->script(
            "POST", QStringLiteral("api/device/token"), { pending(), FakeAnswer::json(R"({"api_key":"key-g"})") });
        rig.webAuth->opens = false;
        AppModel& model = rig.make();
        QCoro::Task<void> flow = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, flow);
        QCOMPARE(rig.webAuth->started.size(), 1);
        const QUrl page = rig.webAuth->started.first();
        QCOMPARE(page.path(), QStringLiteral("/auth/google"));
        // The value of next is itself a path with ?, & and = in it, so it travels encoded inside
        // the outer query and must be fully decoded before comparing.
        QCOMPARE(QUrlQuery(page).queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded),
            QStringLiteral("/device?code=WXYZ-1234&client=mac"));
        // The session could not start: the same page opens in the default browser.
        QCOMPARE(rig.desktop->opened, QList<QUrl>{ page });
        rig.sleeper->advance(1500ms);
        runUntilWaiting(rig, flow);
        rig.sleeper->advance(1500ms);
        await(std::move(flow));
        QCOMPARE(rig.sleeper->asked().first(2), QList<std::chrono::milliseconds>(2, 1500ms));
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-g")));
        QCOMPARE(model.account().lastSignInMethod(), QStringLiteral("google"));
    }

    void googleClosedByTheUser()
    {
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("api/device/token"), pending());
        AppModel& model = rig.make();
        QCoro::Task<void> flow = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, flow);
        // The page is closed during the first wait, but the flow learns of it only after that wait
        // ends. One poll still goes out, and once it is answered with pending the flow stops,
        // hence exactly one request below.
        rig.webAuth->userCancelled = true;
        rig.sleeper->advance(1500ms);
        await(std::move(flow));
        QCOMPARE(model.account().signInError(), std::optional<QString>(QStringLiteral("Sign-in was cancelled.")));
        QCOMPARE(model.account().signInCode(), std::optional<DeviceStart>());
        // The session is cancelled once even though the user has already closed it.
        QCOMPARE(rig.webAuth->cancels, 1);
        QCOMPARE(rig.requests("POST", QStringLiteral("api/device/token")).size(), 1);
    }

    // A refusal the service sends for Google's page reads as the user calling it off, and the page
    // closes; on the service's own page it is the service's error (above).
    void googleRefusedByTheService()
    {
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("api/device/token"), FakeAnswer::json(R"({"error":"denied"})", 403));
        AppModel& model = rig.make();
        QCoro::Task<void> flow = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, flow);
        rig.sleeper->advance(1500ms);
        await(std::move(flow));
        QCOMPARE(model.account().signInError(), std::optional<QString>(QStringLiteral("Sign-in was cancelled.")));
        QCOMPARE(model.account().signInCode(), std::optional<DeviceStart>());
        QCOMPARE(model.account().isSigningIn(), false);
        QCOMPARE(rig.webAuth->cancels, 1);
    }

    void aNewerAttemptEndsTheOlderQuietly()
    {
        ModelRig rig;
        rig.web->script("POST", QStringLiteral("api/device/token"), pending());
        AppModel& model = rig.make();
        QCoro::Task<void> google = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, google);
        // Scripted only after the Google attempt has its code, so dev-9 can belong to the device
        // attempt alone.
        rig.web->script("POST", QStringLiteral("api/device/start"), deviceStart(R"(,"interval":3)"));
        QCoro::Task<void> device = model.accountController().startSignIn();
        // The Google attempt's wait is still on the sleeper, so runUntilWaiting would return at
        // once. Watching for the new code is what shows that the second attempt has taken over.
        QTRY_COMPARE(model.account().signInCode()->device_code, QStringLiteral("dev-9"));
        // This wakes the older attempt at 1.5 seconds, while the newer one is still inside its 3
        // second wait. The older must end without setting an error or clearing the code that is
        // now the newer one's.
        rig.sleeper->advance(1500ms);
        await(std::move(google));
        QCOMPARE(model.account().signInError(), std::optional<QString>());
        QCOMPARE(model.account().signInCode()->device_code, QStringLiteral("dev-9"));
        QCOMPARE(rig.webAuth->cancels, 1);
        // The key is scripted only once the older attempt is over, so that only the device attempt
        // can collect it.
        rig.web->script("POST", QStringLiteral("api/device/token"), FakeAnswer::json(R"({"api_key":"key-d"})"));
        rig.sleeper->advance(3s);
        await(std::move(device));
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-d")));
        // The first poll is left out, as it may still be the Google attempt's; those after it must
        // carry the newer code.
        for (const FakeRequest& poll : rig.requests("POST", QStringLiteral("api/device/token")).mid(1))
            QVERIFY(poll.body.contains("dev-9"));
    }

    // The user gives up on the browser: the wait ends at once with no error, the page's late
    // callback and a key the service still hands out are not taken, and a new attempt starts clean.
    void cancelWhileWaitingForTheBrowser()
    {
        ModelRig rig;
        // The answers are shared by three attempts. The first is cancelled before it polls and
        // uses none, the second uses pending and the delayed key-late, and the third gets key-g.
        rig.web->script("POST", QStringLiteral("api/device/token"),
            { pending(), FakeAnswer::json(R"({"api_key":"key-late"})").delayed(100),
                FakeAnswer::json(R"({"api_key":"key-g"})") });
        auto coordinator = std::make_shared<WebAuthCoordinator>(rig.desktop);
        rig.services.webAuth = coordinator;
        AppModel& model = rig.make();
        QCoro::Task<void> first = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, first);
        // Copied now because cancelling clears the code, and the late callback below needs it.
        const QString code = model.account().signInCode()->user_code;
        QVERIFY(coordinator->isOpen());
        model.accountController().cancelSignIn();
        // These checks follow with no event loop in between: cancelling clears the state and
        // closes the session before it returns.
        QVERIFY(!model.account().isSigningIn());
        QCOMPARE(model.account().signInCode(), std::optional<DeviceStart>());
        QVERIFY(!coordinator->isOpen());
        // The wait between polls ends now, not at the next tick of the clock.
        await(std::move(first));
        QCOMPARE(model.account().signInError(), std::optional<QString>());
        QVERIFY(!coordinator->receive(QUrl(QStringLiteral("corvane://auth?status=denied&code=") + code)));
        QVERIFY(!coordinator->denied());

        // Called off while a poll is out: the key that poll brings back is dropped.
        QCoro::Task<void> second = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, second);
        rig.sleeper->advance(1500ms);
        runUntilWaiting(rig, second);
        rig.sleeper->advance(1500ms);
        // Waiting for the second request puts the cancel between a poll and its answer; the 100 ms
        // delay keeps that gap open.
        QTRY_COMPARE(rig.requests("POST", QStringLiteral("api/device/token")).size(), 2);
        model.accountController().cancelSignIn();
        await(std::move(second));
        // The late answer must have had time to arrive, or the missing key below would prove
        // nothing.
        QVERIFY(rig.settle());
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
        QCOMPARE(rig.keychain->get(QStringLiteral("api-key-production")), std::optional<QString>());
        QCOMPARE(model.account().signInError(), std::optional<QString>());

        // A new attempt after a cancel runs as usual and is not ended by the old one's leftovers.
        QCoro::Task<void> third = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, third);
        QVERIFY(coordinator->isOpen());
        rig.sleeper->advance(1500ms);
        await(std::move(third));
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-g")));
        // Nothing to call off once it is over.
        model.accountController().cancelSignIn();
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-g")));
    }

    // A model that goes away (a relaunch, the end of a test) while its sign-in and refresh
    // requests are out: when the answers come, nothing of the gone model is touched and nothing
    // lands in the next one.
    void aModelGoneBeforeItsAnswersIsLeftAlone()
    {
        ModelRig rig;
        // Three answers are held back by 150 ms, each able to leave its own trace: a key, a
        // sign-in error and a user.
        rig.web->script(
            "POST", QStringLiteral("api/device/token"), FakeAnswer::json(R"({"api_key":"key-g"})").delayed(150));
        rig.web->script("POST", QStringLiteral("auth/login"),
            FakeAnswer::json(R"({"error":"bad_login","message":"Wrong email or password."})", 401).delayed(150));
        rig.web->script("GET", QStringLiteral("api/me"), FakeAnswer::json(R"({"id":"u1"})").delayed(150));
        AppModel& model = rig.make();
        QCoro::Task<void> google = model.accountController().signInWithGoogle();
        runUntilWaiting(rig, google);
        rig.sleeper->advance(1500ms);
        QTRY_COMPARE(rig.requests("POST", QStringLiteral("api/device/token")).size(), 1);
        QCoro::Task<void> password = model.accountController().signInWithPassword(
            QStringLiteral("sam@example.com"), QStringLiteral("nope"), false, false);
        // The refresh asks for api/me only when signed in, so the key is given to both the
        // keychain and the running model.
        rig.storeKey();
        model.account().setApiKey(QStringLiteral("key-1"));
        QCoro::Task<void> refresh = model.reviewSync().refresh();
        QTRY_COMPARE(rig.requests("GET", QStringLiteral("api/me")).size(), 1);

        // The next model is made while the answers are still on their way, and waits for them.
        rig.keychain->set(std::nullopt, QStringLiteral("api-key-production"));
        // The old model is gone from here on, so its reference must not be used again; the tasks
        // belong to the test and must still run to their end.
        AppModel& next = rig.relaunch();
        QTRY_VERIFY(google.isReady());
        QTRY_VERIFY(password.isReady());
        QTRY_VERIFY(refresh.isReady());
        QCOMPARE(rig.keychain->get(QStringLiteral("api-key-production")), std::optional<QString>());
        QCOMPARE(next.account().apiKey(), std::optional<QString>());
        QCOMPARE(next.account().signInError(), std::optional<QString>());
        QVERIFY(!next.account().isSigningIn());
        QVERIFY(!next.account().me());
    }

    void signOutForgetsTheAccountOnly()
    {
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        AppModel& model = rig.make();
        await(model.accountController().signInWithPassword(
            QStringLiteral("sam@example.com"), QStringLiteral("pw"), false, false));
        // A filter is set so that its clearing can be seen.
        model.review().setProductFilter(QStringLiteral("p1"));
        model.accountController().signOut();
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
        QCOMPARE(rig.keychain->get(QStringLiteral("api-key-production")), std::optional<QString>());
        QCOMPARE(model.account().email(), std::optional<QString>());
        QVERIFY(model.review().products().isEmpty());
        QCOMPARE(model.review().productFilter(), std::optional<QString>());
        QVERIFY(!model.review().lastRefresh());
        // The model drops the address but the saved setting keeps it, and onboarding is not asked
        // for again.
        QCOMPARE(rig.settings->string(QStringLiteral("email-production")),
            std::optional<QString>(QStringLiteral("sam@example.com")));
        QVERIFY(model.prefs().onboarded);
    }

    void testModeKeepsOneSignInPerEnvironment()
    {
        ModelRig rig;
        // A second service with an account of its own, so requests to the two environments are
        // counted apart.
        FakeWebService staging;
        FakeAccount stagingAccount(staging);
        rig.services.servers.staging = staging.base();
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        rig.account->addLead(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit")));
        rig.storeKey();
        rig.settings->setValue(QStringLiteral("email-production"), QStringLiteral("sam@example.com"));
        AppModel& model = rig.make();
        await(model.reviewSync().refresh());
        // The lead exists only after the refresh above. Skipping it leaves one undo step, which
        // must not survive the switch, since it belongs to the production account.
        await(model.reviewController().skip(*model.reviewQuery().lead(QStringLiteral("a"))));
        QCOMPARE(model.reviewController().undoStack().size(), 1);

        model.accountController().setTestMode(true);
        QCOMPARE(model.serverEnv(), ServerEnv::staging);
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
        QCOMPARE(model.account().email(), std::optional<QString>());
        QVERIFY(model.review().products().isEmpty());
        QVERIFY(model.reviewController().undoStack().isEmpty());
        QCOMPARE(rig.posting->calls.count(QStringLiteral("resetDriver")), 1);
        // The staging configuration is read; signed out there, nothing else is asked.
        QTRY_COMPARE(staging.requestsTo(QStringLiteral("api/config")).size(), 1);
        QVERIFY(staging.requestsTo(QStringLiteral("api/me")).isEmpty());

        // Coming back needs no new sign-in: the key and address are there at once from what was
        // stored for production, while the products have to be fetched again and are waited for.
        model.accountController().setTestMode(false);
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-1")));
        QCOMPARE(model.account().email(), std::optional<QString>(QStringLiteral("sam@example.com")));
        QTRY_COMPARE(model.review().products().size(), 1);
        QVERIFY(readTestModeFromFile(rig) == false);
    }

    void anOverrideKeepsTheEnvironmentButStillReloads()
    {
        ModelRig rig;
        // Set before make(), this pins the server, so test mode changes neither the environment
        // nor the key in use.
        rig.settings->setValue(QStringLiteral("CVServer"), QStringLiteral("production"));
        rig.storeKey();
        AppModel& model = rig.make();
        // Drops what start-up asked for, so the single api/config request counted below comes from
        // the switch itself.
        rig.web->clearRequests();
        model.accountController().setTestMode(true);
        QCOMPARE(model.serverEnv(), ServerEnv::production);
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-1")));
        QTRY_VERIFY(model.review().lastRefresh().has_value());
        QCOMPARE(rig.requests("GET", QStringLiteral("api/config")).size(), 1);
        QCOMPARE(rig.posting->calls.count(QStringLiteral("resetDriver")), 1);
    }

private:
    // Reads the saved preferences from disk rather than from the model. The text is matched
    // exactly, without a space after the colon, and a file that cannot be opened also gives false.
    static bool readTestModeFromFile(ModelRig& rig)
    {
        QFile file(AppModel::supportFolder(rig.services.dataRoot, {}) + QStringLiteral("/prefs.json"));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"testMode\":true");
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
