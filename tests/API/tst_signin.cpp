/*
 * Drives the password sign-in flow, and the API client calls it builds on, against a local fake
 * web service, then checks both the outcome and the exact requests sent. A test scripts the
 * answers it wants changed, runs the call through settle, failureOf or errorOf, and reads the
 * recorded requests afterwards. A complete run asks for a device code, signs in, approves the
 * device with the session cookie, then polls for the key. Scripts must be in place before the run
 * starts. The fake service and the sleeper are shared by the helpers and tests, and are made anew
 * for every test and data row.
 */
#include "API/APIClient.h"
#include "API/APIError.h"
#include "API/NetworkError.h"
#include "API/PasswordSignIn.h"
#include "ApiTestSupport.h"
#include "FakeWebService.h"
#include "ManualSleeper.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>
#include <QTimer>

using namespace corvane;
using namespace corvane::test;

namespace {

// At file scope because a Qt message handler is a plain function pointer and cannot capture a
// test's own list. Guarded by messagesLock while the handler is installed.
QStringList messagesLogged;

Q_LOGGING_CATEGORY(offByDefault, "qt.corvane.test.probe")

// The network layer logs from its own thread too.
QMutex messagesLock;

// Collects messages without passing them on to the previous handler, so nothing reaches the usual
// output while it is installed. It may run on several threads at once, hence the lock around the
// append.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QMutexLocker locked(&messagesLock);
    messagesLogged.append(message);
}

} // namespace

class TestSignIn : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    // Replaced by init(), so request positions such as at(0) and the request counts start from
    // nothing in every test and data row.
    std::unique_ptr<FakeWebService> fake;
    // Held here as well as handed to the flow, so a test can read the recorded waits after the
    // run. This is a different class from the clock-driven one of the same name in
    // tests/App/ManualTime.h: it is made without a clock and offers waits and onSleep.
    std::shared_ptr<ManualSleeper> sleeper;

    // An empty base means the fake service's own address. The flow comes back by value and callers
    // run it as a temporary, so the task has to be settled within the same expression; a task kept
    // for later would outlive its flow.
    PasswordSignIn signIn(QUrl base = {})
    {
        PasswordSignIn flow(base.isEmpty() ? fake->base() : base, QStringLiteral("Corvane for Mac"));
        flow.setSleeper(sleeper);
        return flow;
    }

    // An exception_ptr can be inspected only by rethrowing it, and it must not be null here. Any
    // other std::exception is logged and turned into noKey(), which no test expects, so the
    // caller's comparison fails with the real cause in the log.
    APIError apiError(std::exception_ptr failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& error) {
            return error;
        } catch (const std::exception& other) {
            qWarning() << "not an APIError:" << other.what();
        }
        return APIError::noKey();
    }

    // Paths in order of arrival, without a leading slash. Comparing the whole list catches a
    // missing, extra or reordered request in one check.
    QStringList pathsSeen() const
    {
        QStringList paths;
        for (const FakeRequest& request : fake->requests())
            paths.append(request.path);
        return paths;
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Qt Test calls this before each test function, and again before each row of a data-driven
    // one, so no scripted answer or recorded wait carries over.
    void init()
    {
        fake = std::make_unique<FakeWebService>();
        sleeper = std::make_shared<ManualSleeper>();
    }

    void deviceStartRecord()
    {
        QNetworkAccessManager session;
        // A stored key is supplied on purpose: the check below that no authorization header was
        // sent would prove nothing for a client without one.
        APIClient client(fake->base(), &session, [] { return std::optional<QString>(QStringLiteral("stored")); });
        fake->script("POST", QStringLiteral("api/device/start"),
            FakeAnswer::json(
                R"({"device_code":"d","user_code":"u","verification_uri":"v","verification_uri_complete":"vc"})"));
        const DeviceStart start = settle(client.deviceStart(QStringLiteral("Corvane for Mac")));
        // Both fields are absent from the answer, and must come out empty instead of failing the
        // decoding.
        QVERIFY(!start.interval && !start.expires_in);
        QVERIFY(!fake->requests().last().hasHeader("authorization"));

        // Here verification_uri_complete is left out, and that field is required. The error's text
        // names the endpoint first and then the field.
        fake->script("POST", QStringLiteral("api/device/start"),
            FakeAnswer::json(R"({"device_code":"d","user_code":"u","verification_uri":"v"})"));
        const APIError error = apiError(failureOf(client.deviceStart(QStringLiteral("c"))));
        QCOMPARE(error.kind(), APIError::Kind::decoding);
        QVERIFY(error.text().startsWith(u"api/device/start: verification_uri_complete"));

        fake->script("POST", QStringLiteral("api/device/start"), FakeAnswer::json(R"({"error":"rate_limited"})", 429));
        QVERIFY(apiError(failureOf(client.deviceStart(QStringLiteral("c"))))
            == APIError::http(429, QStringLiteral("rate_limited")));
    }

    // The rows show which part of the answer decides. Status 403, 410 and 428 each have a fixed
    // meaning, while a 400 depends on the error code in its body.
    void tokenPollStatusMatrix_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // "key", "decoder", or the APIError's description
        QTest::newRow("200 with key") << 200 << QByteArray(R"({"api_key":"k9","email":null})") << "key";
        QTest::newRow("200 without key") << 200 << QByteArray(R"({"email":"a@b"})") << "decoder";
        QTest::newRow("403") << 403 << QByteArray() << "Sign-in was cancelled in the browser.";
        // The status wins over the body: authorization_pending would mean "keep waiting" with a
        // 400, but a 410 has expired whatever the body says.
        QTest::newRow("410") << 410 << QByteArray(R"({"error":"authorization_pending"})")
                             << "The sign-in code expired. Start again.";
        QTest::newRow("428") << 428 << QByteArray() << "Waiting for you to press Connect in the browser.";
        QTest::newRow("400 pending code") << 400 << QByteArray(R"({"error":"authorization_pending"})")
                                          << "Waiting for you to press Connect in the browser.";
        QTest::newRow("400 other code") << 400 << QByteArray(R"({"error":"slow_down"})")
                                        << "Server said slow_down (400).";
        // A 201 is refused even though its body holds a key. The word "error" takes the place of
        // the code when the body gives none, as in the 500 row.
        QTest::newRow("201 with key") << 201 << QByteArray(R"({"api_key":"k9"})") << "Server said error (201).";
        QTest::newRow("500 HTML") << 500 << QByteArray("<html></html>") << "Server said error (500).";
    }

    void tokenPollStatusMatrix()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QNetworkAccessManager session;
        // No key is stored, as for someone signing in for the first time; polling has to work
        // without one.
        APIClient client(fake->base(), &session, [] { return std::optional<QString>(); });
        fake->script("POST", QStringLiteral("api/device/token"), FakeAnswer::json(body, status));
        DeviceToken token;
        const std::exception_ptr failure = failureOf(client.deviceToken(QStringLiteral("dev-1")), &token);
        // Checked before the outcomes branch, so every row also pins the request body.
        QCOMPARE(fake->requests().last().body, QByteArray(R"({"device_code":"dev-1"})"));
        if (outcome == u"key") {
            QVERIFY(!failure);
            QCOMPARE(token.api_key, u"k9");
            QVERIFY(!token.email);
            return;
        }
        QVERIFY(failure);
        if (outcome == u"decoder") {
            // The decoder's own error, not wrapped as an unexpected answer.
            const auto decoding = [&]() -> std::optional<DecodingError> {
                // Any other exception type becomes nullopt, so the QVERIFY below reports it
                // instead of the exception escaping from the test.
                try {
                    std::rethrow_exception(failure);
                } catch (const DecodingError& error) {
                    return error;
                } catch (...) {
                    return std::nullopt;
                }
            }();
            QVERIFY(decoding);
            QCOMPARE(decoding->path(), u"api_key");
            return;
        }
        QCOMPARE(apiError(failure).errorDescription(), outcome);
    }

    // The two rows vary the mode, the agreement and the form of the base URL together. Bodies are
    // compared byte for byte, so key order and the escaped quote count. The login row passes agree
    // as true, yet its expected body has no such field.
    void passwordSignInEndToEnd_data()
    {
        QTest::addColumn<PasswordSignIn::Mode>("mode");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("trailingSlash");
        QTest::newRow("login") << PasswordSignIn::Mode::login << true << "auth/login"
                               << QByteArray("{\"email\":\"sam@example.com\",\"password\":\"pa\\\"ss\"}") << true;
        // The refusal to agree is sent to the server as it stands; the flow itself does not stop
        // on it.
        QTest::newRow("signup, not agreeing")
            << PasswordSignIn::Mode::signup << false << "auth/signup"
            << QByteArray("{\"agree\":false,\"email\":\"sam@example.com\",\"password\":\"pa\\\"ss\"}") << false;
    }

    void passwordSignInEndToEnd()
    {
        QFETCH(PasswordSignIn::Mode, mode);
        QFETCH(bool, agree);
        QFETCH(QString, page);
        QFETCH(QByteArray, body);
        QFETCH(bool, trailingSlash);
        // Emptying the path leaves a base that ends at the port. Both forms must produce the same
        // request paths and the same origin, which has no trailing slash.
        QUrl base = fake->base();
        if (!trailingSlash)
            base.setPath(QString());
        const DeviceToken token
            = settle(signIn(base).run(QStringLiteral("sam@example.com"), QStringLiteral("pa\"ss"), mode, agree));
        QCOMPARE(token.api_key, u"key-1");
        QCOMPARE(token.email, std::optional<QString>(QStringLiteral("sam@example.com")));
        QCOMPARE(pathsSeen(),
            (QStringList{ QStringLiteral("api/device/start"), page, QStringLiteral("device"),
                QStringLiteral("api/device/token") }));

        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(fake->port());
        const FakeRequest start = fake->requests().at(0);
        QCOMPARE(start.body, QByteArray(R"({"client":"Corvane for Mac"})"));

        const FakeRequest signedIn = fake->requests().at(1);
        QCOMPARE(signedIn.method, QByteArray("POST"));
        QCOMPARE(signedIn.body, body);
        QCOMPARE(signedIn.header("content-type"), QByteArray("application/json"));
        QCOMPARE(signedIn.header("origin"), origin);
        QCOMPARE(signedIn.header("user-agent"), QByteArray("Corvane-Mac/1.0"));
        // The session cookie does not exist until this request is answered, and no API key is held
        // yet, so neither may appear here.
        QVERIFY(!signedIn.hasHeader("accept") && !signedIn.hasHeader("authorization") && !signedIn.hasHeader("cookie"));

        const FakeRequest approval = fake->requests().at(2);
        // The user code and client travel in the query while the decision is a form body, so the
        // content type differs from the JSON sign-in before it.
        QCOMPARE(approval.query, u"code=ABCD-EFGH&client=mac");
        QCOMPARE(approval.body, QByteArray("decision=approve"));
        QCOMPARE(approval.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(approval.header("cookie"), QByteArray("cv_session=s1"));
        QCOMPARE(approval.header("origin"), origin);

        // The approval's 303 was taken as success and not followed.
        QVERIFY(fake->requestsTo(QStringLiteral("device/done")).isEmpty());
        // Request 3 is the token poll. The session cookie serves the approval and must not travel
        // on to the API.
        QVERIFY(!fake->requests().at(3).hasHeader("cookie"));
    }

    // Two separate Set-Cookie fields must both survive, in order, reduced to their name=value
    // parts: "a=1; Path=/; Secure; HttpOnly" and "b=2; Max-Age=60" become "a=1; b=2". The first is
    // sent back although it is marked Secure and the fake service speaks plain HTTP.
    void cookiesFromEverySetCookieField()
    {
        fake->script("POST", QStringLiteral("auth/login"),
            FakeAnswer::json("{}")
                .withHeader("Set-Cookie", "a=1; Path=/; Secure; HttpOnly")
                .withHeader("Set-Cookie", "b=2; Max-Age=60"));
        settle(signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false));
        QCOMPARE(fake->requestsTo(QStringLiteral("device")).first().header("cookie"), QByteArray("a=1; b=2"));
        QCOMPARE(PasswordSignIn::sessionCookie(nullptr), QString());
    }

    // The user code comes from the server and may hold characters that mean something in a query.
    // Left raw, its "&client=evil" would add a second client parameter ahead of the real one.
    void userCodeCannotBreakTheQuery()
    {
        fake->script("POST", QStringLiteral("api/device/start"),
            FakeAnswer::json(
                R"({"device_code":"d","user_code":"AB CD&client=evil+1=2/é","verification_uri":"v","verification_uri_complete":"vc"})"));
        settle(signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false));
        // The space becomes %20, & %26, = %3D, + %2B and / %2F, while é becomes its two UTF-8
        // bytes, %C3%A9. Only the last & and = are real separators. A raw + matters too, since
        // many servers read it as a space.
        QCOMPARE(fake->requestsTo(QStringLiteral("device")).first().query,
            u"code=AB%20CD%26client%3Devil%2B1%3D2%2F%C3%A9&client=mac");
    }

    // The requests column tells how far the flow got: 2 means it stopped after the device start
    // and the sign-in, 3 that it also tried the approval. No row reaches polling.
    void signInRefusals_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withCookie");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("requests");
        QTest::newRow("signed in without a session")
            << "auth/login" << 200 << false << "Signed in, but the server didn't start a session."
            << "no_session" << 2;
        // The cookie alone is not enough: a redirect is refused even when it brings a session.
        QTest::newRow("redirect with a cookie") << "auth/login" << 302 << true << "Server said error (302)."
                                                << "" << 2;
        QTest::newRow("wrong password") << "auth/login" << 401 << false << "Wrong e-mail or password."
                                        << "bad_login" << 2;
        // A 403 means something else at this step: from the token poll it is a cancelled sign-in,
        // here a failed approval.
        QTest::newRow("approval refused") << "device" << 403 << false << "The server didn't accept the sign-in (403)."
                                          << "approve_failed" << 3;
    }

    void signInRefusals()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(bool, withCookie);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(int, requests);
        FakeAnswer answer = FakeAnswer::json(
            status == 401 ? R"({"error":"bad_login","message":"Wrong e-mail or password."})" : "{}", status);
        // The Location gives the redirect somewhere to go, so the final check that "home" was not
        // requested has something to catch.
        if (withCookie)
            answer.withHeader("Set-Cookie", "cv_session=s1").withHeader("Location", "/home");
        fake->script("POST", route, answer);
        const APIError error = apiError(
            failureOf(signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false)));
        QCOMPARE(error.status(), status);
        QCOMPARE(error.errorDescription(), text);
        // An empty code column covers an error that carries no code, which value_or turns into an
        // empty string.
        QCOMPARE(error.code().value_or(QString()), code);
        QCOMPARE(fake->requests().size(), requests);
        QVERIFY(fake->requestsTo(QStringLiteral("home")).isEmpty());
    }

    // Tests the edge of the limit: nine pending answers and the key on the tenth poll, the last
    // one the flow makes before giving up.
    void pollsUntilTheKey()
    {
        QList<FakeAnswer> polls(9, FakeAnswer::json("{}", 428));
        polls.append(FakeAnswer::json(R"({"api_key":"late-key"})"));
        fake->script("POST", QStringLiteral("api/device/token"), polls);
        const DeviceToken token
            = settle(signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false));
        QCOMPARE(token.api_key, u"late-key");
        // Ten polls have nine gaps, so there is no wait before the first poll and none after the
        // key arrives.
        QCOMPARE(sleeper->waits, QList<std::chrono::milliseconds>(9, std::chrono::milliseconds(700)));
        QCOMPARE(fake->requestsTo(QStringLiteral("api/device/token")).size(), 10);
    }

    // The single scripted answer serves all ten polls. The server never reports expiry itself; the
    // flow gives that error when its polls run out. Pending is sent as a 400 with a code here, the
    // other form besides 428.
    void tenPollsThenExpired()
    {
        fake->script(
            "POST", QStringLiteral("api/device/token"), FakeAnswer::json(R"({"error":"authorization_pending"})", 400));
        const APIError error = apiError(
            failureOf(signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false)));
        QVERIFY(error == APIError::expired());
        QCOMPARE(fake->requestsTo(QStringLiteral("api/device/token")).size(), 10);
    }

    // A pending answer keeps the loop going and the 403 after it ends it, so exactly two polls are
    // seen instead of ten.
    void deniedStopsPollingAtOnce()
    {
        fake->script(
            "POST", QStringLiteral("api/device/token"), { FakeAnswer::json("{}", 428), FakeAnswer::json("{}", 403) });
        QVERIFY(apiError(failureOf(
                    signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false)))
            == APIError::denied());
        QCOMPARE(fake->requestsTo(QStringLiteral("api/device/token")).size(), 2);
    }

    void cancelDuringAWait()
    {
        CancellationToken cancel;
        // Like a user pressing Cancel while the flow waits for the third time.
        sleeper->onSleep = [&](std::chrono::milliseconds) {
            // The current wait is already in the list when onSleep runs, so a size of 3 means the
            // third wait. Each wait follows a poll, which makes three polls and no fourth.
            if (sleeper->waits.size() == 3)
                cancel.cancel();
        };
        fake->script("POST", QStringLiteral("api/device/token"), FakeAnswer::json("{}", 428));
        QVERIFY(errorOf<CancelledError>(
            signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false, &cancel)));
        QCOMPARE(sleeper->waits.size(), 3);
        QCOMPARE(fake->requestsTo(QStringLiteral("api/device/token")).size(), 3);
    }

    void cancelEndsTheRealWaitAtOnce()
    {
        // The timer-driven sleeper: a cancel during its 700 ms wait ends the run well before that.
        CancellationToken cancel;
        fake->script("POST", QStringLiteral("api/device/token"), FakeAnswer::json("{}", 428));
        connect(fake.get(), &FakeWebService::requestReceived, &cancel, [&cancel](const FakeRequest& request) {
            // The signal fires when the poll reaches the service, before the flow has its answer.
            // The 50 ms delay lets the answer arrive and the wait begin; cancelling straight away
            // would interrupt the request instead.
            if (request.path == u"api/device/token")
                QTimer::singleShot(50, &cancel, &CancellationToken::cancel);
        });
        // Built directly and not through signIn(), which would install the manual sleeper.
        PasswordSignIn flow(fake->base(), QStringLiteral("c"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(errorOf<CancelledError>(
            flow.run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false, &cancel)));
        // The limit lies below the 700 ms wait, so a flow that slept to the end before noticing
        // the cancel would fail here.
        QVERIFY2(clock.elapsed() < 600, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fake->requestsTo(QStringLiteral("api/device/token")).size(), 1);
    }

    void cancelDuringARequest()
    {
        CancellationToken cancel;
        fake->script("POST", QStringLiteral("auth/login"), FakeAnswer::json("{}").delayed(5000));
        connect(fake.get(), &FakeWebService::requestReceived, &cancel, [&cancel](const FakeRequest& request) {
            // Cancels while the delayed answer is still outstanding, so it is the request itself
            // that has to give up.
            if (request.path == u"auth/login")
                cancel.cancel();
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(errorOf<CancelledError>(
            signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false, &cancel)));
        // Well short of the 5000 ms delay, which shows that the run did not wait for the answer.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(fake->requestsTo(QStringLiteral("device")).isEmpty());
    }

    void connectionLostAfterTheStatusLine()
    {
        // The sign-in's answer breaks off after its headers, session cookie included: the flow
        // stops there instead of approving the device with a half-answered sign-in.
        fake->script("POST", QStringLiteral("auth/login"),
            FakeAnswer::json(R"({"ok":true,"user":{"email":"sam@example.com"}})")
                .withHeader("Set-Cookie", "cv_session=s1; Path=/; HttpOnly")
                .cutAfter(8));
        // By then a 200 status and the cookie have arrived, all that an accepted sign-in shows.
        // The broken body must still surface as a NetworkError.
        QVERIFY(errorOf<NetworkError>(
            signIn().run(QStringLiteral("e"), QStringLiteral("p"), PasswordSignIn::Mode::login, false)));
        QVERIFY(fake->requestsTo(QStringLiteral("device")).isEmpty());
    }

    void noSecretIsLogged()
    {
        // Qt reads QT_LOGGING_RULES once, when the application starts; setting it here would
        // change nothing. The rules are set directly, and a debug line of a category that is off
        // by default ("qt." ones are) proves that everything logged is seen.
        messagesLogged.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        // Logged after both the rules and the handler are set, so finding it later shows that the
        // two work together.
        qCDebug(offByDefault) << "logging probe";
        settle(signIn().run(QStringLiteral("e"), QStringLiteral("hunter2-secret"), PasswordSignIn::Mode::login, false));
        // Restored before any check, because a failing QVERIFY returns from the function at once
        // and would leave the handler installed for later tests.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // The network thread may still be inside the handler, so the list is read under the lock.
        // With the old handler back, output logged while the lock is held does not try to take it
        // again.
        const QMutexLocker locked(&messagesLock);
        QVERIFY(messagesLogged.contains(u"logging probe"));
        for (const QString& message : messagesLogged) {
            QVERIFY(!message.contains(u"hunter2-secret"));
            // The key and the session cookie come from the fake service's standard answers, the
            // same values the end-to-end test expects.
            QVERIFY(!message.contains(u"key-1"));
            QVERIFY(!message.contains(u"cv_session"));
        }
    }

    void modes()
    {
        QCOMPARE(PasswordSignIn::modeFromRawValue(u"login"), std::optional(PasswordSignIn::Mode::login));
        QCOMPARE(PasswordSignIn::modeFromRawValue(u"signup"), std::optional(PasswordSignIn::Mode::signup));
        // Matching is case-sensitive, and an unknown name gives no mode instead of a default.
        QVERIFY(!PasswordSignIn::modeFromRawValue(u"Login"));
    }
};

// Creates a QCoreApplication, which supplies the event loop that networking and timers need
// without requiring a display.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
