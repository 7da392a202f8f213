/*
 * Runs APIClient against a fake web service and checks both sides of each exchange: the request
 * that arrived and what the client made of the answer. A test scripts an answer where the fake's
 * standard one will not do, starts a call, and lets failureOf, settle or errorOf drive the event
 * loop until the coroutine ends. The init slot replaces the fake and the network session before
 * each test and each table row, so scripts and recorded requests do not carry over. Clients only
 * borrow the session, which therefore has to outlive the calls made with it.
 */
#include "API/APIClient.h"
#include "API/APIError.h"
#include "API/NetworkError.h"
#include "ApiTestSupport.h"
#include "FakeWebService.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

// One operation as the fake must see it, and a summary of what the client made of the answer.
struct OperationCase {
    // Also used as the message of failed checks, so that a failure inside the loop tells which
    // operation it belongs to.
    const char* name;
    // Reduces the typed answer to one string so that all operations fit in one table. Captured
    // values live in the function object and not in the coroutine, so the case must stay alive
    // until its task has ended; the loops below hold the list that long.
    std::function<QCoro::Task<QString>(APIClient&)> call;
    QByteArray method;
    QString path;
    QString query;
    QByteArray body; // empty: no body at all
    // False for the two calls that obtain a key in the first place: they must work without one and
    // must not send one.
    bool authorised;
    // What the call should yield from the fake's standard answer, or "done" where the operation
    // returns nothing.
    QString result;
};

// Bodies are compared byte for byte, so the expected texts have no spaces and their keys stand in
// alphabetical order, as in posted_via before reply_draft. A new operation belongs in this table
// to be covered by both the wire test and the test without a key.
QList<OperationCase> operations()
{
    AccountSettings onlyName;
    onlyName.sender_name = QStringLiteral("Sam");
    // The expected body of updateSettings holds only sender_name, so this value shows that ready
    // is not sent even when it is set.
    onlyName.ready = true;
    Voice voice;
    voice.tone = QStringLiteral("warm");
    // An empty list that is set must be sent as [], while fields that were never set are left out
    // of the body.
    voice.dos = QList<QString>{};
    voice.phrases = QList<QString>{ QStringLiteral("no fluff") };

    return {
        { "deviceStart",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_return (co_await c.deviceStart(QStringLiteral("Corvane for Mac"))).user_code;
            },
            "POST", QStringLiteral("api/device/start"), {}, R"({"client":"Corvane for Mac"})", false,
            QStringLiteral("ABCD-EFGH") },
        { "deviceToken",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_return (co_await c.deviceToken(QStringLiteral("dev-1"))).api_key;
            },
            "POST", QStringLiteral("api/device/token"), {}, R"({"device_code":"dev-1"})", false,
            QStringLiteral("key-1") },
        { "me", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.me()).id; }, "GET",
            QStringLiteral("api/me"), {}, {}, true, QStringLiteral("user-1") },
        { "desk",
            [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.desk()).products.first().displayName(); },
            "GET", QStringLiteral("api/desk"), {}, {}, true, QStringLiteral("Tiny CRM") },
        { "leads",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_return (co_await c.leads(QStringLiteral("prod-1"))).leads.first().cleanTitle();
            },
            "GET", QStringLiteral("api/products/prod-1/leads"), {}, {}, true, QStringLiteral("Need a simple CRM") },
        { "updateLead, status only",
            [](APIClient& c) -> QCoro::Task<QString> {
                // Arguments without a value leave no trace in the body: only the status is sent,
                // with no nulls for the draft or the route.
                co_return (co_await c.updateLead(
                               QStringLiteral("lead-1"), QStringLiteral("approved"), std::nullopt, std::nullopt))
                    .id;
            },
            "PATCH", QStringLiteral("api/leads/lead-1"), {}, R"({"status":"approved"})", true,
            QStringLiteral("lead-1") },
        { "updateLead, empty draft and via",
            [](APIClient& c) -> QCoro::Task<QString> {
                // An empty draft is a value, unlike a missing one, and has to reach the service as
                // "" so that a draft can be cleared.
                co_return (co_await c.updateLead(
                               QStringLiteral("lead-1"), std::nullopt, QStringLiteral(""), QStringLiteral("mac")))
                    .id;
            },
            "PATCH", QStringLiteral("api/leads/lead-1"), {}, R"({"posted_via":"mac","reply_draft":""})", true,
            QStringLiteral("lead-1") },
        { "updateLead, nothing",
            [](APIClient& c) -> QCoro::Task<QString> {
                // With nothing to change the request still goes out, with an empty object as its
                // body.
                co_return (co_await c.updateLead(QStringLiteral("lead-1"), std::nullopt, std::nullopt, std::nullopt))
                    .id;
            },
            "PATCH", QStringLiteral("api/leads/lead-1"), {}, "{}", true, QStringLiteral("lead-1") },
        { "updateLead, short form",
            [](APIClient& c) -> QCoro::Task<QString> {
                // Uses the three-argument form through the interface. The expected body has no
                // posted_via, so the short form must not invent one.
                CorvaneAPI& api = c;
                co_return (
                    co_await api.updateLead(QStringLiteral("lead-1"), QStringLiteral("sent"), QStringLiteral("Hi")))
                    .id;
            },
            "PATCH", QStringLiteral("api/leads/lead-1"), {}, R"({"reply_draft":"Hi","status":"sent"})", true,
            QStringLiteral("lead-1") },
        { "redraft",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_return (co_await c.redraft(QStringLiteral("lead-1"))).reply_draft.value_or(QString());
            },
            "POST", QStringLiteral("api/leads/lead-1/draft"), {}, "{}", true,
            QStringLiteral("We built one for exactly this.") },
        { "markCopied",
            [](APIClient& c) -> QCoro::Task<QString> {
                // The operation has no result, so reaching the next line without an exception is
                // the success being reported.
                co_await c.markCopied(QStringLiteral("lead-1"));
                co_return QStringLiteral("done");
            },
            "POST", QStringLiteral("api/leads/lead-1/copied"), {}, "{}", true, QStringLiteral("done") },
        { "receipts",
            [](APIClient& c) -> QCoro::Task<QString> {
                // Both optionals are read without a check, so the fake's standard receipts must
                // carry totals with a visitors count.
                co_return QString::number(*(co_await c.receipts(QStringLiteral("prod-1"))).totals->visitors);
            },
            "GET", QStringLiteral("api/products/prod-1/receipts"), {}, {}, true, QStringLiteral("3") },
        { "settings", [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.settings()).reddit_username; },
            "GET", QStringLiteral("api/settings"), {}, {}, true, QStringLiteral("sam_builds") },
        { "updateSettings",
            [onlyName](
                APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.updateSettings(onlyName)).sender_name; },
            "PATCH", QStringLiteral("api/settings"), {}, R"({"sender_name":"Sam"})", true, QStringLiteral("Sam") },
        { "voice",
            [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.voice(QStringLiteral("prod-1")))->tone; },
            "GET", QStringLiteral("api/products/prod-1/voice"), {}, {}, true, QStringLiteral("friendly") },
        { "updateVoice",
            [voice](APIClient& c) -> QCoro::Task<QString> {
                // The value read back comes from the fake's own record. The voice that was sent
                // has no such field set, so "we" can only stem from the answer.
                co_return *(co_await c.updateVoice(QStringLiteral("prod-1"), voice))->voice;
            },
            "PUT", QStringLiteral("api/products/prod-1/voice"), {},
            R"({"dos":[],"phrases":["no fluff"],"tone":"warm"})", true, QStringLiteral("we") },
        { "creditsHistory",
            [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.creditsHistory()).rows.first().what; },
            "GET", QStringLiteral("api/credits/history"), QStringLiteral("limit=100"), {}, true,
            QStringLiteral("lead") },
        { "sources",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_return (co_await c.sources(QStringLiteral("prod-1"))).available.last().title();
            },
            "GET", QStringLiteral("api/products/prod-1/sources"), {}, {}, true, QStringLiteral("HN") },
        { "findLeads, places in order",
            [](APIClient& c) -> QCoro::Task<QString> {
                // The order differs from the alphabet: the keys of the body are sorted, but the
                // list of places must keep the order it was given.
                QList<QString> places;
                places << QStringLiteral("b") << QStringLiteral("a");
                co_return QString::number(*(co_await c.findLeads(QStringLiteral("prod-1"), places, 10)).found);
            },
            "POST", QStringLiteral("api/products/prod-1/leads/find"), {}, R"({"max":10,"sources":["b","a"]})", true,
            QStringLiteral("1") },
        { "findLeads, no places",
            [](APIClient& c) -> QCoro::Task<QString> {
                // Without places the request asks for an automatic choice: "auto" is sent and
                // "sources" is left out.
                co_return QString::number(
                    (co_await c.findLeads(QStringLiteral("prod-1"), std::nullopt, 25)).leads.size());
            },
            "POST", QStringLiteral("api/products/prod-1/leads/find"), {}, R"({"auto":true,"max":25})", true,
            QStringLiteral("1") },
        { "findLeads, empty places",
            [](APIClient& c) -> QCoro::Task<QString> {
                // An empty list means the same as no list. Sending "sources":[] would ask for a
                // search in no place at all.
                QList<QString> none;
                co_return QString::number((co_await c.findLeads(QStringLiteral("prod-1"), none, 5)).leads.size());
            },
            "POST", QStringLiteral("api/products/prod-1/leads/find"), {}, R"({"auto":true,"max":5})", true,
            QStringLiteral("1") },
        { "addProduct",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_return (co_await c.addProduct(QStringLiteral("https://tinycrm.io/a"))).product.id;
            },
            "POST", QStringLiteral("api/products"), {}, "{\"url\":\"https://tinycrm.io/a\"}", true,
            QStringLiteral("prod-1") },
        { "emailCheck", [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.emailCheck()).email; }, "GET",
            QStringLiteral("api/credits/verify-email"), {}, {}, true, QStringLiteral("sam@example.com") },
        { "founderMessages",
            [](APIClient& c) -> QCoro::Task<QString> {
                // The standard answer holds no messages, so the count is 0; filled lists are
                // tested separately with scripted answers.
                co_return QString::number((co_await c.founderMessages()).size());
            },
            "GET", QStringLiteral("api/messages"), {}, {}, true, QStringLiteral("0") },
        { "founderMessageSeen",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_await c.founderMessageSeen(QStringLiteral("m1"));
                co_return QStringLiteral("done");
            },
            "POST", QStringLiteral("api/messages/m1/seen"), {}, "{}", true, QStringLiteral("done") },
        { "founderMessageDismiss",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_await c.founderMessageDismiss(QStringLiteral("m1"));
                co_return QStringLiteral("done");
            },
            "POST", QStringLiteral("api/messages/m1/dismiss"), {}, "{}", true, QStringLiteral("done") },
        { "founderMessageReply",
            [](APIClient& c) -> QCoro::Task<QString> {
                co_await c.founderMessageReply(QStringLiteral("m1"), QStringLiteral("Thanks!"));
                co_return QStringLiteral("done");
            },
            "POST", QStringLiteral("api/messages/m1/reply"), {}, R"({"reply":"Thanks!"})", true,
            QStringLiteral("done") },
    };
}

// A conforming type that supplies only what it must: the three optional operations keep their
// defaults.
class MinimalAPI : public CorvaneAPI {
public:
    // Starts with a text that no caller passes, so that a later empty value proves updateLead ran
    // and was given none.
    std::optional<QString> lastPostedVia = QStringLiteral("unset");

    QCoro::Task<DeviceStart> deviceStart(QString) override { co_return DeviceStart{}; }
    QCoro::Task<DeviceToken> deviceToken(QString) override { co_return DeviceToken{}; }
    QCoro::Task<Me> me() override { co_return Me{}; }
    QCoro::Task<Desk> desk() override { co_return Desk{}; }
    QCoro::Task<LeadsResponse> leads(QString) override { co_return LeadsResponse{}; }
    // Records the route and returns the id it was given, which lets a test see that the short form
    // of the call lands here with its arguments in place.
    QCoro::Task<Lead> updateLead(
        QString id, std::optional<QString>, std::optional<QString>, std::optional<QString> postedVia) override
    {
        lastPostedVia = postedVia;
        Lead lead;
        lead.id = id;
        co_return lead;
    }
    QCoro::Task<Lead> redraft(QString) override { co_return Lead{}; }
    QCoro::Task<void> markCopied(QString) override { co_return; }
    QCoro::Task<Receipts> receipts(QString) override { co_return Receipts{}; }
    QCoro::Task<AccountSettings> settings() override { co_return AccountSettings{}; }
    QCoro::Task<AccountSettings> updateSettings(AccountSettings) override { co_return AccountSettings{}; }
    QCoro::Task<std::optional<Voice>> voice(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Voice>> updateVoice(QString, Voice) override { co_return std::nullopt; }
    QCoro::Task<CreditsHistory> creditsHistory() override { co_return CreditsHistory{}; }
};

} // namespace

// Holds what the tests share. The members are destroyed in reverse order, so the session goes
// before the fake service it talked to.
class TestAPIClient : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<FakeWebService> fake;
    std::unique_ptr<QNetworkAccessManager> session;
    // Read each time a client asks for the key and not when the client is built, because the
    // function given to the client refers to this member.
    QString key = QStringLiteral("key-123");

    // Needs the fake and the session from init. The result may be used as a temporary, as in
    // settle(client().me()): it lives until the end of that full expression, and settle does not
    // return before the coroutine has finished.
    APIClient client(APITimeouts timeouts = {})
    {
        return APIClient(
            fake->base(), session.get(), [this] { return std::optional<QString>(key); }, timeouts);
    }

    // Unpacks an exception so that its kind, status and text can be compared. The failure must not
    // be null, since rethrowing a null pointer is undefined.
    APIError apiError(std::exception_ptr failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& error) {
            return error;
        } catch (const std::exception& other) {
            // The value returned below does not tell what was really thrown, so the original text
            // is logged here.
            qWarning() << "not an APIError:" << other.what();
        }
        return APIError::noKey();
    }

private Q_SLOTS:
    // Made once for the whole run, unlike the members that init replaces.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Qt Test calls this before every test function and before every row of a table. A scripted
    // answer or a counted request from one row therefore cannot influence the next.
    void init()
    {
        fake = std::make_unique<FakeWebService>();
        session = std::make_unique<QNetworkAccessManager>();
        key = QStringLiteral("key-123");
    }

    void everyOperationOnTheWire()
    {
        // One client serves the whole table, so the calls also show that one operation leaves
        // nothing behind that changes the next.
        APIClient api = client();
        for (const OperationCase& op : operations()) {
            // The count checked below is per operation, so requests of the previous one have to go
            // first.
            fake->clearRequests();
            const QString result = settle(op.call(api));
            // Exactly one request: a repeat or an extra call would change data twice or cost time
            // unseen.
            QVERIFY2(fake->requests().size() == 1, op.name);
            const FakeRequest& seen = fake->requests().first();
            const QByteArray where = op.name;
            // The name is added to both sides so that a mismatch prints it along with the method.
            // The comparison of results at the end does the same.
            QCOMPARE(seen.method + " " + where, op.method + " " + where);
            QCOMPARE(seen.path, op.path);
            QCOMPARE(seen.query, op.query);
            QCOMPARE(seen.body, op.body);
            QCOMPARE(seen.header("user-agent"), QByteArray("Corvane-Mac/1.0"));
            QCOMPARE(seen.header("accept"), QByteArray("application/json"));
            // The type only goes with a body, the key only where the call is authorised.
            QCOMPARE(seen.header("content-type"), op.body.isEmpty() ? QByteArray() : QByteArray("application/json"));
            QCOMPARE(seen.header("authorization"), op.authorised ? QByteArray("Bearer key-123") : QByteArray());
            // The session is shared by all calls, so this also shows that no cookie is sent back
            // from an earlier answer.
            QVERIFY(!seen.hasHeader("cookie"));
            QCOMPARE(result + u' ' + QString::fromLatin1(op.name), op.result + u' ' + QString::fromLatin1(op.name));
        }
    }

    void withoutAKeyNothingIsSent_data()
    {
        QTest::addColumn<QString>("storedKey");
        // A null QString stands for a missing key and an empty one for a key stored as "". The two
        // compare equal in Qt, so the test slot tells them apart with isNull.
        QTest::newRow("no key") << QString();
        QTest::newRow("empty key") << QStringLiteral("");
    }

    void withoutAKeyNothingIsSent()
    {
        QFETCH(QString, storedKey);
        // Takes a copy of the row's key and does not use the helper, whose key function always
        // returns a value.
        APIClient api(fake->base(), session.get(), [storedKey]() -> std::optional<QString> {
            if (storedKey.isNull())
                return std::nullopt;
            return storedKey;
        });
        for (const OperationCase& op : operations()) {
            fake->clearRequests();
            const std::exception_ptr failure = failureOf(op.call(api));
            // The calls that need no key must still succeed, with one request and no Authorization
            // header. The remaining ones are expected to fail.
            if (!op.authorised) {
                QVERIFY2(!failure && fake->requests().size() == 1, op.name);
                QVERIFY2(!fake->requests().first().hasHeader("authorization"), op.name);
                continue;
            }
            QVERIFY2(failure, op.name);
            QVERIFY2(apiError(failure) == APIError::noKey(), op.name);
            // The refusal has to come before the network is used, so the fake must not have seen
            // anything.
            QVERIFY2(fake->requests().isEmpty(), op.name);
        }
        QCOMPARE(APIError::noKey().errorDescription(), u"Not signed in.");
    }

    void baseWithOrWithoutSlash()
    {
        QUrl bare = fake->base();
        // Removes the path completely, so the client has to supply the slash between host and path
        // itself. Both forms of the base must lead to the same api/me, without a doubled slash.
        bare.setPath(QString());
        APIClient api(bare, session.get(), [] { return std::optional<QString>(QStringLiteral("k")); });
        settle(api.me());
        QCOMPARE(fake->requests().last().path, u"api/me");
        settle(client().me());
        QCOMPARE(fake->requests().last().path, u"api/me");
    }

    // The status and the code in the body together choose the text. Known cases get a sentence of
    // their own, the others read "Server said <code> (<status>)." The two flags are checked on
    // every row because they follow rules different from the text.
    void errorModel_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<bool>("badStatus");
        QTest::newRow("401 without message") << 401 << QByteArray(R"({"error":"unauthorized"})")
                                             << "Your sign-in has expired. Please sign in again." << true << false;
        QTest::newRow("401 with message") << 401 << QByteArray(R"({"error":"unauthorized","message":"Key revoked."})")
                                          << "Key revoked." << true << false;
        // The code is not "unauthorized" here, yet the flag is true: the status 401 alone decides
        // it. The empty message is not shown, and the text falls back to code and status.
        QTest::newRow("401 empty message")
            << 401 << QByteArray(R"({"error":"x","message":""})") << "Server said x (401)." << true << false;
        // A body that is not JSON gives no code, so the word "error" takes its place and none of
        // the HTML reaches the user.
        QTest::newRow("500 HTML") << 500 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << "Server said error (500)." << false << false;
        QTest::newRow("400 bad_status") << 400 << QByteArray(R"({"error":"bad_status"})")
                                        << "Server said bad_status (400)." << false << true;
        // The same code as in the row before, but the flag stays false: it needs the status 400 as
        // well as the code bad_status.
        QTest::newRow("409 bad_status") << 409 << QByteArray(R"({"error":"bad_status"})")
                                        << "Server said bad_status (409)." << false << false;
        QTest::newRow("402 no_credits") << 402 << QByteArray(R"({"error":"no_credits"})") << "You're out of credits."
                                        << false << false;
        QTest::newRow("429 ai_cap") << 429 << QByteArray(R"({"error":"ai_cap"})")
                                    << "Today's AI budget is used up. Try again tomorrow." << false << false;
        // Two codes share one sentence.
        QTest::newRow("429 ai_out") << 429 << QByteArray(R"({"error":"ai_out"})")
                                    << "Today's AI budget is used up. Try again tomorrow." << false << false;
        // A code that is not text makes the body unusable as an error record, so its message is
        // dropped too and the general form is used.
        QTest::newRow("code as number") << 403 << QByteArray(R"({"error":5,"message":"ignored"})")
                                        << "Server said error (403)." << false << false;
        // Codes are compared with their case: NO_CREDITS misses the special sentence that
        // no_credits gets.
        QTest::newRow("code case kept") << 402 << QByteArray(R"({"error":"NO_CREDITS"})")
                                        << "Server said NO_CREDITS (402)." << false << false;
        // A status in the 300s is a failure as well, so an empty 304 must not reach the decoder as
        // if it were an answer.
        QTest::newRow("redirect not taken as success")
            << 304 << QByteArray() << "Server said error (304)." << false << false;
    }

    void errorModel()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(bool, unauthorized);
        QFETCH(bool, badStatus);
        // One operation stands for all of them here. The star matches the lead's id, so the script
        // answers the call made next.
        fake->script("PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json(body, status));
        const std::exception_ptr failure
            = failureOf(client().updateLead(QStringLiteral("l1"), QStringLiteral("sent"), std::nullopt));
        QVERIFY(failure);
        const APIError error = apiError(failure);
        QCOMPARE(error.kind(), APIError::Kind::http);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(error.isUnauthorized(), unauthorized);
        QCOMPARE(error.isBadStatus(), badStatus);
    }

    void fixedTexts()
    {
        QCOMPARE(APIError::pending().errorDescription(), u"Waiting for you to press Connect in the browser.");
        QCOMPARE(APIError::denied().errorDescription(), u"Sign-in was cancelled in the browser.");
        QCOMPARE(APIError::expired().errorDescription(), u"The sign-in code expired. Start again.");
        QCOMPARE(APIError::decoding(QStringLiteral("api/me: id: missing")).errorDescription(),
            u"Unexpected answer from the server: api/me: id: missing");
        // Equality looks at the code and not only at the kind and the status.
        QVERIFY(APIError::http(400, QStringLiteral("a")) != APIError::http(400, QStringLiteral("b")));
        QVERIFY(APIError::http(400, QStringLiteral("a")) == APIError::http(400, QStringLiteral("a")));
    }

    void transportFailuresPassThrough()
    {
        // A closed port: nothing listens once the fake is gone.
        const QUrl closed = fake->base();
        // The address was copied first because the service is gone after this line. The client is
        // then built by hand, since the helper reads the base from the fake.
        fake.reset();
        APIClient gone(closed, session.get(), [] { return std::optional<QString>(QStringLiteral("k")); });
        // Yields a value only for a NetworkError, so the check below fails both for a success and
        // for an error of another type.
        const auto refused = errorOf<NetworkError>(gone.me());
        QVERIFY(refused);
        QCOMPARE(refused->code(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(!refused->errorDescription().isEmpty());
    }

    // A connection that fails once the status line is in is the network's failure, not an answer
    // that failed to decode: "not JSON (unterminated string)" would send the user looking for a
    // fault of the service.
    void transportFailureAfterTheStatusLine_data()
    {
        // Three switches cover the cases: which operation is called, with which status it answers,
        // and whether the connection stalls or is cut.
        QTest::addColumn<bool>("find");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stall");
        QTest::newRow("success cut mid-body") << false << 200 << false;
        QTest::newRow("error body cut mid-way") << false << 500 << false;
        QTest::newRow("success stalls mid-body") << false << 200 << true;
        QTest::newRow("find stalls past its long time-out") << true << 200 << true;
    }

    void transportFailureAfterTheStatusLine()
    {
        QFETCH(bool, find);
        QFETCH(int, status);
        QFETCH(bool, stall);
        // Time-outs scaled down from 60 s and 240 s.
        APIClient api = client({ std::chrono::milliseconds(300), std::chrono::milliseconds(1500) });
        // The text is well over 20 characters long, so stopping at 20 leaves JSON that cannot be
        // parsed. A client that decoded before looking at the connection would report the wrong
        // kind of error.
        FakeAnswer answer = FakeAnswer::json(R"({"id":"user-1","email":"sam@example.com","name":"Sam"})", status);
        if (stall)
            answer.stallAfter(20);
        else
            answer.cutAfter(20);
        fake->script(find ? "POST" : "GET",
            find ? QStringLiteral("api/products/*/leads/find") : QStringLiteral("api/me"), answer);
        // The elapsed time tells the two limits apart: 1200 ms lies far above the short limit of
        // 300 ms and a little below the long one of 1500 ms.
        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure
            = find ? failureOf(api.findLeads(QStringLiteral("p"), std::nullopt, 10)) : failureOf(api.me());
        // Read straight after the call, before any check can add to it.
        const qint64 waited = clock.elapsed();
        QVERIFY(failure);
        try {
            // The type of the exception is the point of the test. A NetworkError passes to the
            // checks on its text, and another Error fails the test and prints what it said.
            std::rethrow_exception(failure);
        } catch (const NetworkError& error) {
            QVERIFY(!error.errorDescription().isEmpty());
            // The network layer calls a time-out a cancel; nobody cancelled it.
            if (stall)
                QCOMPARE(error.errorDescription(), QStringLiteral("The request timed out."));
        } catch (const Error& other) {
            QFAIL(qPrintable(QStringLiteral("not a network error: ") + other.errorDescription()));
        }
        // The stalled find waited for its own long time-out, not the short one (the network
        // layer's timer may fire a little early).
        if (find)
            QVERIFY2(waited >= 1200, qPrintable(QString::number(waited)));
    }

    void onlyFindingAndAddingWaitLong()
    {
        // Time-outs scaled down: 300 ms for everything, 5 s for the two long calls.
        APIClient api = client({ std::chrono::milliseconds(300), std::chrono::milliseconds(5000) });
        // All four answers take 1200 ms, which is longer than the short limit and well within the
        // long one. Whether a call succeeds therefore shows which limit it was given.
        fake->script("GET", QStringLiteral("api/products/*/leads"), FakeAnswer::json(R"({"leads":[]})").delayed(1200));
        fake->script(
            "POST", QStringLiteral("api/leads/*/draft"), FakeAnswer::json(R"({"lead":{"id":"a"}})").delayed(1200));
        fake->script(
            "POST", QStringLiteral("api/products/*/leads/find"), FakeAnswer::json(R"({"leads":[]})").delayed(1200));
        fake->script(
            "POST", QStringLiteral("api/products"), FakeAnswer::json(R"({"product":{"id":"p"}})").delayed(1200));

        // Listing and redrafting get the short limit and give up after about 300 ms. The two calls
        // after them wait the full 1200 ms and succeed.
        const auto listTimedOut = errorOf<NetworkError>(api.leads(QStringLiteral("p")));
        QVERIFY(listTimedOut);
        QVERIFY(errorOf<NetworkError>(api.redraft(QStringLiteral("a"))));
        QVERIFY(!failureOf(api.findLeads(QStringLiteral("p"), std::nullopt, 10)));
        QVERIFY(!failureOf(api.addProduct(QStringLiteral("https://a.io"))));

        // The path alone is enough for finding, since even GET qualifies. Adding a product depends
        // on the method too: the POST above waited long, but PUT on the same path does not.
        QVERIFY(APIClient::usesExtendedTimeout("GET", u"api/x/leads/find"));
        QVERIFY(!APIClient::usesExtendedTimeout("PUT", u"api/products"));
        QVERIFY(!APIClient::usesExtendedTimeout("POST", u"api/products/p/voice"));
    }

    // Each body has one fault at a known place. The rows go from a missing field to a wrong type
    // four levels down, where the path has to list every step.
    void strictDecodingNamesThePath_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("where");
        QTest::newRow("missing id") << QByteArray(R"({"leads":[{"id":"a"},{"title":"no id"}]})") << "leads[1].id";
        // An integer field refuses 2.5 and does not cut it to 2.
        QTest::newRow("fraction for integer") << QByteArray(R"({"leads":[{"id":"a","fit":2.5}]})") << "leads[0].fit";
        QTest::newRow("wrong type deep inside")
            << QByteArray(R"({"leads":[{"id":"a","prediction":{"reaction":{"comments":[{"text":7}]}}}]})")
            << "leads[0].prediction.reaction.comments[0].text";
        QTest::newRow("null list") << QByteArray(R"({"leads":null})") << "leads";
        // An empty body fails while it is parsed, before there is any field to name, so the text
        // says that it is not JSON.
        QTest::newRow("empty body") << QByteArray() << "not JSON";
        QTest::newRow("fraction in last run")
            << QByteArray(R"({"leads":[],"last_run":{"found":2.5}})") << "last_run.found";
        QTest::newRow("tag as number") << QByteArray(R"({"leads":[],"tracking":{"tag":1}})") << "tracking.tag";
    }

    void strictDecodingNamesThePath()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, where);
        fake->script("GET", QStringLiteral("api/products/*/leads"), FakeAnswer::json(body));
        // The space in the id shows that the error text carries the address in its encoded form,
        // p%201.
        const APIError error = apiError(failureOf(client().leads(QStringLiteral("p 1"))));
        QCOMPARE(error.kind(), APIError::Kind::decoding);
        QVERIFY2(error.text().startsWith(u"api/products/p%201/leads: "), qPrintable(error.text()));
        // Looks for the path inside the text, because the words around it are not what this test
        // fixes. The address at the start is checked exactly.
        QVERIFY2(error.text().contains(where), qPrintable(error.text()));
    }

    void unknownKeysIgnoredAndPathsWithQuery()
    {
        fake->script("GET", QStringLiteral("api/products/*/leads"),
            FakeAnswer::json(R"({"leads":[{"id":"a","shiny":{"x":[1]}}],"extra":true,"tracking":{"tag":true}})"));
        // Unknown keys both inside a lead and at the top level are skipped, so a service that adds
        // fields does not break the client.
        const LeadsResponse answer = settle(client().leads(QStringLiteral("p")));
        QCOMPARE(answer.leads.size(), 1);
        QCOMPARE(answer.tracking->tag, std::optional<bool>(true));
        QVERIFY(!answer.tracking->reddit_username);

        // The required rows are missing, which forces a decoding error. Its text must then show
        // the address together with its query, and not the bare path.
        fake->script("GET", QStringLiteral("api/credits/history"), FakeAnswer::json(R"({"balance":3})"));
        const APIError error = apiError(failureOf(client().creditsHistory()));
        QVERIFY(error.text().startsWith(u"api/credits/history?limit=100: "));
    }

    // The caller gets nothing from this answer, but it still has to be JSON. Any JSON value will
    // do, even null, whereas an empty body or plain words count as a failure.
    void answersReadAndIgnored_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not JSON") << QByteArray("ok") << false;
        QTest::newRow("object") << QByteArray("{}") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("null") << QByteArray("null") << true;
    }

    void answersReadAndIgnored()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        fake->script("POST", QStringLiteral("api/leads/*/copied"), FakeAnswer::json(body));
        const std::exception_ptr failure = failureOf(client().markCopied(QStringLiteral("a")));
        // The failure pointer is null on success, so its negation can be compared with the
        // expected outcome directly.
        QCOMPARE(!failure, ok);
        if (!ok)
            QCOMPARE(apiError(failure).kind(), APIError::Kind::decoding);
    }

    void recordsFromTheirAnswers()
    {
        APIClient api = client();
        // Each call to script sets the answer for the request that follows. A missing list and a
        // null list both come out as no messages, and only a faulty entry is an error.
        fake->script("GET", QStringLiteral("api/messages"), FakeAnswer::json("{}"));
        QVERIFY(settle(api.founderMessages()).isEmpty());
        fake->script("GET", QStringLiteral("api/messages"), FakeAnswer::json(R"({"messages":null})"));
        QVERIFY(settle(api.founderMessages()).isEmpty());
        fake->script("GET", QStringLiteral("api/messages"),
            FakeAnswer::json(R"({"messages":[{"id":"m1","body":"Hi"},{"id":"m2"}]})"));
        // The first message is complete and the second lacks its body, so the path must name index
        // 1.
        QVERIFY(apiError(failureOf(api.founderMessages())).text().contains(u"messages[1].body"));

        // An answer without a voice gives an empty optional. An empty voice object, scripted next,
        // gives a voice with nothing set, and callers can tell the two apart.
        fake->script("GET", QStringLiteral("api/products/*/voice"), FakeAnswer::json("{}"));
        QVERIFY(!settle(api.voice(QStringLiteral("p"))));
        fake->script("GET", QStringLiteral("api/products/*/voice"), FakeAnswer::json(R"({"voice":{}})"));
        QCOMPARE(settle(api.voice(QStringLiteral("p"))), std::optional<Voice>(Voice{}));

        // A reply is cut to 2000 characters, counted as the user sees them.
        const QString thumbs = QStringLiteral("👍🏽");
        // One visible character made of two code points, each of them a surrogate pair, so its
        // size in a QString is 4.
        QString reply;
        for (int i = 0; i < 2500; ++i)
            reply += thumbs;
        settle(api.founderMessageReply(QStringLiteral("m1"), reply));
        const QJsonValue sent = parseJsonBytes(fake->requests().last().body);
        // The 2500 characters take 10,000 units, and the first 2000 take 8000. A cut at 2000 units
        // would keep only 500 of them, and other limits could split one in the middle.
        QCOMPARE(sent[u"reply"].toString(), reply.left(2000 * thumbs.size()));
    }

    // Ids come from outside text: each stays one path segment, and the ones that would walk the
    // path are refused before anything is sent.
    void idsAreOnePathSegment_data()
    {
        // An empty path in a row means that the id must be refused; otherwise the column holds the
        // encoded path the fake should see.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "lead-1"
                               << "api/leads/lead-1";
        // The dots stay as they are, but the encoded slashes keep the whole id in one segment, so
        // it cannot climb to another address.
        QTest::newRow("slash") << "../products/x"
                               << "api/leads/..%2Fproducts%2Fx";
        // Left as they are, the question mark would start a query and the hash would cut off the
        // rest of the address.
        QTest::newRow("query and fragment") << "a?b=1#c"
                                            << "api/leads/a%3Fb%3D1%23c";
        // The percent sign itself is encoded as %25, or the service could read it as the start of
        // an escape.
        QTest::newRow("percent") << "100%"
                                 << "api/leads/100%25";
        // Encoding works on UTF-8 bytes: é becomes the two bytes C3 and A9, and the space becomes
        // 20.
        QTest::newRow("space and unicode") << "é 1"
                                           << "api/leads/%C3%A9%201";
        // An empty id would address the whole collection and not one lead. The single and double
        // dots below would be resolved away, and encoding does not help because a dot needs none.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
    }

    void idsAreOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        APIClient api = client();
        const std::exception_ptr failure = failureOf(api.updateLead(id, QStringLiteral("sent"), std::nullopt));
        if (path.isEmpty()) {
            QVERIFY(failure);
            // The refusal applies to more than updateLead: ids in the middle of a path and ids of
            // products and messages go through the same test.
            QVERIFY(errorOf<InvalidAddressError>(api.redraft(id)));
            QVERIFY(errorOf<InvalidAddressError>(api.leads(id)));
            QVERIFY(errorOf<InvalidAddressError>(api.founderMessageSeen(id)));
            // Checked after all four calls, so it shows that none of them sent anything.
            QVERIFY(fake->requests().isEmpty());
            return;
        }
        QVERIFY(!failure);
        QCOMPARE(fake->requests().last().path, path);
        // An empty query proves that the question mark in an id stayed part of the path.
        QCOMPARE(fake->requests().last().query, QString());
    }

    void protocolDefaults()
    {
        MinimalAPI api;
        // Calls go through the interface because MinimalAPI declares only the long form of
        // updateLead, which hides the short form when it is called on the class itself.
        CorvaneAPI& protocol = api;
        // An implementation that leaves out the optional operations still compiles, and calling
        // one of them fails with the error for a missing key.
        QVERIFY(apiError(failureOf(protocol.sources(QStringLiteral("p")))) == APIError::noKey());
        QVERIFY(apiError(failureOf(protocol.findLeads(QStringLiteral("p"), std::nullopt, 5))) == APIError::noKey());
        QVERIFY(apiError(failureOf(protocol.addProduct(QStringLiteral("u")))) == APIError::noKey());
        QCOMPARE(settle(protocol.updateLead(QStringLiteral("l"), QStringLiteral("sent"), std::nullopt)).id, u"l");
        // The short form passed on no route, which replaced the initial text "unset" with an empty
        // value.
        QCOMPARE(api.lastPostedVia, std::optional<QString>());
    }

    void overTLS()
    {
        // A separate service for this test, so its requests are counted apart from those of the
        // shared fake.
        FakeWebService secure(FakeWebService::Transport::tls);
        APIClient api(secure.base(), session.get(), [] { return std::optional<QString>(QStringLiteral("k")); });

        // The test certificate is not trusted: the refusal comes through as it is.
        const auto refused = errorOf<NetworkError>(api.me());
        QVERIFY(refused);
        QCOMPARE(refused->code(), QNetworkReply::SslHandshakeFailedError);

        // Starts from the default settings and adds to them, so the usual authorities stay in
        // place beside the test certificate.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(FakeWebService::certificatePath());
        // The default configuration applies to the whole process, so the old one is kept in order
        // to put it back.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(trusting);
        // Created after the default was changed, and separate from the session whose handshake was
        // refused, so nothing from that attempt is used again.
        QNetworkAccessManager fresh;
        APIClient trustingClient(secure.base(), &fresh, [] { return std::optional<QString>(QStringLiteral("k")); });
        const Me me = settle(trustingClient.me());
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // would skip this line.
        QSslConfiguration::setDefaultConfiguration(original);
        QCOMPARE(me.id, u"user-1");
        // The key travels over an encrypted connection in the same header as before.
        QCOMPARE(secure.requests().last().header("authorization"), QByteArray("Bearer k"));
    }

    void redirectsStayOnTheirOrigin()
    {
        // A redirect to another origin must not carry the key there.
        FakeWebService elsewhere;
        QUrl target = elsewhere.base();
        target.setPath(QStringLiteral("/api/me"));
        fake->script(
            "GET", QStringLiteral("api/me"), FakeAnswer::text("", 302).withHeader("Location", target.toEncoded()));
        // The call has to end in an error and not follow the redirect.
        QVERIFY(failureOf(client().me()));
        // This is the stronger check: the other service saw no request at all, so no header could
        // reach it.
        QVERIFY(elsewhere.requests().isEmpty());
    }
};

// The event loop and the network classes need only a core application, so the tests also run
// without a display.
QTEST_GUILESS_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
