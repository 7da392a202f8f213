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
    const char* name;
    std::function<QCoro::Task<QString>(APIClient&)> call;
    QByteArray method;
    QString path;
    QString query;
    QByteArray body; // empty: no body at all
    bool authorised;
    QString result;
};

QList<OperationCase> operations()
{
    AccountSettings onlyName;
    onlyName.sender_name = u"Sam"_qs;
    onlyName.ready = true;
    Voice voice;
    voice.tone = u"warm"_qs;
    voice.dos = QList<QString>{};
    voice.phrases = QList<QString>{u"no fluff"_qs};

    return {
        {"deviceStart", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.deviceStart(u"Corvane for Mac"_qs)).user_code; },
         "POST", u"api/device/start"_qs, {}, R"({"client":"Corvane for Mac"})", false, u"ABCD-EFGH"_qs},
        {"deviceToken", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.deviceToken(u"dev-1"_qs)).api_key; },
         "POST", u"api/device/token"_qs, {}, R"({"device_code":"dev-1"})", false, u"key-1"_qs},
        {"me", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.me()).id; },
         "GET", u"api/me"_qs, {}, {}, true, u"user-1"_qs},
        {"desk", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.desk()).products.first().displayName(); },
         "GET", u"api/desk"_qs, {}, {}, true, u"Tiny CRM"_qs},
        {"leads", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.leads(u"prod-1"_qs)).leads.first().cleanTitle(); },
         "GET", u"api/products/prod-1/leads"_qs, {}, {}, true, u"Need a simple CRM"_qs},
        {"updateLead, status only", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.updateLead(u"lead-1"_qs, u"approved"_qs, std::nullopt, std::nullopt)).id; },
         "PATCH", u"api/leads/lead-1"_qs, {}, R"({"status":"approved"})", true, u"lead-1"_qs},
        {"updateLead, empty draft and via", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.updateLead(u"lead-1"_qs, std::nullopt, u""_qs, u"mac"_qs)).id; },
         "PATCH", u"api/leads/lead-1"_qs, {}, R"({"posted_via":"mac","reply_draft":""})", true, u"lead-1"_qs},
        {"updateLead, nothing", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.updateLead(u"lead-1"_qs, std::nullopt, std::nullopt, std::nullopt)).id; },
         "PATCH", u"api/leads/lead-1"_qs, {}, "{}", true, u"lead-1"_qs},
        {"updateLead, short form", [](APIClient& c) -> QCoro::Task<QString> { CorvaneAPI& api = c; co_return (co_await api.updateLead(u"lead-1"_qs, u"sent"_qs, u"Hi"_qs)).id; },
         "PATCH", u"api/leads/lead-1"_qs, {}, R"({"reply_draft":"Hi","status":"sent"})", true, u"lead-1"_qs},
        {"redraft", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.redraft(u"lead-1"_qs)).reply_draft.value_or(QString()); },
         "POST", u"api/leads/lead-1/draft"_qs, {}, "{}", true, u"We built one for exactly this."_qs},
        {"markCopied", [](APIClient& c) -> QCoro::Task<QString> { co_await c.markCopied(u"lead-1"_qs); co_return u"done"_qs; },
         "POST", u"api/leads/lead-1/copied"_qs, {}, "{}", true, u"done"_qs},
        {"receipts", [](APIClient& c) -> QCoro::Task<QString> { co_return QString::number(*(co_await c.receipts(u"prod-1"_qs)).totals->visitors); },
         "GET", u"api/products/prod-1/receipts"_qs, {}, {}, true, u"3"_qs},
        {"settings", [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.settings()).reddit_username; },
         "GET", u"api/settings"_qs, {}, {}, true, u"sam_builds"_qs},
        {"updateSettings", [onlyName](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.updateSettings(onlyName)).sender_name; },
         "PATCH", u"api/settings"_qs, {}, R"({"sender_name":"Sam"})", true, u"Sam"_qs},
        {"voice", [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.voice(u"prod-1"_qs))->tone; },
         "GET", u"api/products/prod-1/voice"_qs, {}, {}, true, u"friendly"_qs},
        {"updateVoice", [voice](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.updateVoice(u"prod-1"_qs, voice))->voice; },
         "PUT", u"api/products/prod-1/voice"_qs, {}, R"({"dos":[],"phrases":["no fluff"],"tone":"warm"})", true, u"we"_qs},
        {"creditsHistory", [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.creditsHistory()).rows.first().what; },
         "GET", u"api/credits/history"_qs, u"limit=100"_qs, {}, true, u"lead"_qs},
        {"sources", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.sources(u"prod-1"_qs)).available.last().title(); },
         "GET", u"api/products/prod-1/sources"_qs, {}, {}, true, u"HN"_qs},
        {"findLeads, places in order", [](APIClient& c) -> QCoro::Task<QString> { QList<QString> places; places << u"b"_qs << u"a"_qs; co_return QString::number(*(co_await c.findLeads(u"prod-1"_qs, places, 10)).found); },
         "POST", u"api/products/prod-1/leads/find"_qs, {}, R"({"max":10,"sources":["b","a"]})", true, u"1"_qs},
        {"findLeads, no places", [](APIClient& c) -> QCoro::Task<QString> { co_return QString::number((co_await c.findLeads(u"prod-1"_qs, std::nullopt, 25)).leads.size()); },
         "POST", u"api/products/prod-1/leads/find"_qs, {}, R"({"auto":true,"max":25})", true, u"1"_qs},
        {"findLeads, empty places", [](APIClient& c) -> QCoro::Task<QString> { QList<QString> none; co_return QString::number((co_await c.findLeads(u"prod-1"_qs, none, 5)).leads.size()); },
         "POST", u"api/products/prod-1/leads/find"_qs, {}, R"({"auto":true,"max":5})", true, u"1"_qs},
        {"addProduct", [](APIClient& c) -> QCoro::Task<QString> { co_return (co_await c.addProduct(u"https://tinycrm.io/a"_qs)).product.id; },
         "POST", u"api/products"_qs, {}, "{\"url\":\"https://tinycrm.io/a\"}", true, u"prod-1"_qs},
        {"emailCheck", [](APIClient& c) -> QCoro::Task<QString> { co_return *(co_await c.emailCheck()).email; },
         "GET", u"api/credits/verify-email"_qs, {}, {}, true, u"sam@example.com"_qs},
        {"founderMessages", [](APIClient& c) -> QCoro::Task<QString> { co_return QString::number((co_await c.founderMessages()).size()); },
         "GET", u"api/messages"_qs, {}, {}, true, u"0"_qs},
        {"founderMessageSeen", [](APIClient& c) -> QCoro::Task<QString> { co_await c.founderMessageSeen(u"m1"_qs); co_return u"done"_qs; },
         "POST", u"api/messages/m1/seen"_qs, {}, "{}", true, u"done"_qs},
        {"founderMessageDismiss", [](APIClient& c) -> QCoro::Task<QString> { co_await c.founderMessageDismiss(u"m1"_qs); co_return u"done"_qs; },
         "POST", u"api/messages/m1/dismiss"_qs, {}, "{}", true, u"done"_qs},
        {"founderMessageReply", [](APIClient& c) -> QCoro::Task<QString> { co_await c.founderMessageReply(u"m1"_qs, u"Thanks!"_qs); co_return u"done"_qs; },
         "POST", u"api/messages/m1/reply"_qs, {}, R"({"reply":"Thanks!"})", true, u"done"_qs},
    };
}

// A conforming type that supplies only what it must: the three optional operations keep their
// defaults.
class MinimalAPI : public CorvaneAPI {
public:
    std::optional<QString> lastPostedVia = u"unset"_qs;

    QCoro::Task<DeviceStart> deviceStart(QString) override { co_return DeviceStart{}; }
    QCoro::Task<DeviceToken> deviceToken(QString) override { co_return DeviceToken{}; }
    QCoro::Task<Me> me() override { co_return Me{}; }
    QCoro::Task<Desk> desk() override { co_return Desk{}; }
    QCoro::Task<LeadsResponse> leads(QString) override { co_return LeadsResponse{}; }
    QCoro::Task<Lead> updateLead(QString id, std::optional<QString>, std::optional<QString>,
                                 std::optional<QString> postedVia) override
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

class TestAPIClient : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<FakeWebService> fake;
    std::unique_ptr<QNetworkAccessManager> session;
    QString key = u"key-123"_qs;

    APIClient client(APITimeouts timeouts = {})
    {
        return APIClient(fake->base(), session.get(), [this] { return std::optional<QString>(key); }, timeouts);
    }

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

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        fake = std::make_unique<FakeWebService>();
        session = std::make_unique<QNetworkAccessManager>();
        key = u"key-123"_qs;
    }

    void everyOperationOnTheWire()
    {
        APIClient api = client();
        for (const OperationCase& op : operations()) {
            fake->clearRequests();
            const QString result = settle(op.call(api));
            QVERIFY2(fake->requests().size() == 1, op.name);
            const FakeRequest& seen = fake->requests().first();
            const QByteArray where = op.name;
            QCOMPARE(seen.method + " " + where, op.method + " " + where);
            QCOMPARE(seen.path, op.path);
            QCOMPARE(seen.query, op.query);
            QCOMPARE(seen.body, op.body);
            QCOMPARE(seen.header("user-agent"), QByteArray("Corvane-Mac/1.0"));
            QCOMPARE(seen.header("accept"), QByteArray("application/json"));
            // The type only goes with a body, the key only where the call is authorised.
            QCOMPARE(seen.header("content-type"), op.body.isEmpty() ? QByteArray() : QByteArray("application/json"));
            QCOMPARE(seen.header("authorization"), op.authorised ? QByteArray("Bearer key-123") : QByteArray());
            QVERIFY(!seen.hasHeader("cookie"));
            QCOMPARE(result + u' ' + QString::fromLatin1(op.name), op.result + u' ' + QString::fromLatin1(op.name));
        }
    }

    void withoutAKeyNothingIsSent_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("no key") << QString();
        QTest::newRow("empty key") << u""_qs;
    }

    void withoutAKeyNothingIsSent()
    {
        QFETCH(QString, storedKey);
        APIClient api(fake->base(), session.get(), [storedKey]() -> std::optional<QString> {
            if (storedKey.isNull())
                return std::nullopt;
            return storedKey;
        });
        for (const OperationCase& op : operations()) {
            fake->clearRequests();
            const std::exception_ptr failure = failureOf(op.call(api));
            if (!op.authorised) {
                QVERIFY2(!failure && fake->requests().size() == 1, op.name);
                QVERIFY2(!fake->requests().first().hasHeader("authorization"), op.name);
                continue;
            }
            QVERIFY2(failure, op.name);
            QVERIFY2(apiError(failure) == APIError::noKey(), op.name);
            QVERIFY2(fake->requests().isEmpty(), op.name);
        }
        QCOMPARE(APIError::noKey().errorDescription(), u"Not signed in.");
    }

    void baseWithOrWithoutSlash()
    {
        QUrl bare = fake->base();
        bare.setPath(QString());
        APIClient api(bare, session.get(), [] { return std::optional<QString>(u"k"_qs); });
        settle(api.me());
        QCOMPARE(fake->requests().last().path, u"api/me");
        settle(client().me());
        QCOMPARE(fake->requests().last().path, u"api/me");
    }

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
        QTest::newRow("401 empty message") << 401 << QByteArray(R"({"error":"x","message":""})")
                                           << "Server said x (401)." << true << false;
        QTest::newRow("500 HTML") << 500 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << "Server said error (500)." << false << false;
        QTest::newRow("400 bad_status") << 400 << QByteArray(R"({"error":"bad_status"})")
                                        << "Server said bad_status (400)." << false << true;
        QTest::newRow("409 bad_status") << 409 << QByteArray(R"({"error":"bad_status"})")
                                        << "Server said bad_status (409)." << false << false;
        QTest::newRow("402 no_credits") << 402 << QByteArray(R"({"error":"no_credits"})") << "You're out of credits."
                                        << false << false;
        QTest::newRow("429 ai_cap") << 429 << QByteArray(R"({"error":"ai_cap"})")
                                    << "Today's AI budget is used up. Try again tomorrow." << false << false;
        QTest::newRow("429 ai_out") << 429 << QByteArray(R"({"error":"ai_out"})")
                                    << "Today's AI budget is used up. Try again tomorrow." << false << false;
        QTest::newRow("code as number") << 403 << QByteArray(R"({"error":5,"message":"ignored"})")
                                        << "Server said error (403)." << false << false;
        QTest::newRow("code case kept") << 402 << QByteArray(R"({"error":"NO_CREDITS"})")
                                        << "Server said NO_CREDITS (402)." << false << false;
        QTest::newRow("redirect not taken as success") << 304 << QByteArray() << "Server said error (304)." << false
                                                       << false;
    }

    void errorModel()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(bool, unauthorized);
        QFETCH(bool, badStatus);
        fake->script("PATCH", u"api/leads/*"_qs, FakeAnswer::json(body, status));
        const std::exception_ptr failure = failureOf(client().updateLead(u"l1"_qs, u"sent"_qs, std::nullopt));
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
        QCOMPARE(APIError::decoding(u"api/me: id: missing"_qs).errorDescription(),
                 u"Unexpected answer from the server: api/me: id: missing");
        QVERIFY(APIError::http(400, u"a"_qs) != APIError::http(400, u"b"_qs));
        QVERIFY(APIError::http(400, u"a"_qs) == APIError::http(400, u"a"_qs));
    }

    void transportFailuresPassThrough()
    {
        // A closed port: nothing listens once the fake is gone.
        const QUrl closed = fake->base();
        fake.reset();
        APIClient gone(closed, session.get(), [] { return std::optional<QString>(u"k"_qs); });
        const auto refused = errorOf<NetworkError>(gone.me());
        QVERIFY(refused);
        QCOMPARE(refused->code(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(!refused->errorDescription().isEmpty());
    }

    void onlyFindingAndAddingWaitLong()
    {
        // Time-outs scaled down: 300 ms for everything, 5 s for the two long calls.
        APIClient api = client({std::chrono::milliseconds(300), std::chrono::milliseconds(5000)});
        fake->script("GET", u"api/products/*/leads"_qs, FakeAnswer::json(R"({"leads":[]})").delayed(1200));
        fake->script("POST", u"api/leads/*/draft"_qs, FakeAnswer::json(R"({"lead":{"id":"a"}})").delayed(1200));
        fake->script("POST", u"api/products/*/leads/find"_qs, FakeAnswer::json(R"({"leads":[]})").delayed(1200));
        fake->script("POST", u"api/products"_qs, FakeAnswer::json(R"({"product":{"id":"p"}})").delayed(1200));

        const auto listTimedOut = errorOf<NetworkError>(api.leads(u"p"_qs));
        QVERIFY(listTimedOut);
        QVERIFY(errorOf<NetworkError>(api.redraft(u"a"_qs)));
        QVERIFY(!failureOf(api.findLeads(u"p"_qs, std::nullopt, 10)));
        QVERIFY(!failureOf(api.addProduct(u"https://a.io"_qs)));

        QVERIFY(APIClient::usesExtendedTimeout("GET", u"api/x/leads/find"));
        QVERIFY(!APIClient::usesExtendedTimeout("PUT", u"api/products"));
        QVERIFY(!APIClient::usesExtendedTimeout("POST", u"api/products/p/voice"));
    }

    void strictDecodingNamesThePath_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("where");
        QTest::newRow("missing id") << QByteArray(R"({"leads":[{"id":"a"},{"title":"no id"}]})") << "leads[1].id";
        QTest::newRow("fraction for integer") << QByteArray(R"({"leads":[{"id":"a","fit":2.5}]})") << "leads[0].fit";
        QTest::newRow("wrong type deep inside") << QByteArray(R"({"leads":[{"id":"a","prediction":{"reaction":{"comments":[{"text":7}]}}}]})")
                                                << "leads[0].prediction.reaction.comments[0].text";
        QTest::newRow("null list") << QByteArray(R"({"leads":null})") << "leads";
        QTest::newRow("empty body") << QByteArray() << "not JSON";
        QTest::newRow("fraction in last run") << QByteArray(R"({"leads":[],"last_run":{"found":2.5}})") << "last_run.found";
        QTest::newRow("tag as number") << QByteArray(R"({"leads":[],"tracking":{"tag":1}})") << "tracking.tag";
    }

    void strictDecodingNamesThePath()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, where);
        fake->script("GET", u"api/products/*/leads"_qs, FakeAnswer::json(body));
        const APIError error = apiError(failureOf(client().leads(u"p 1"_qs)));
        QCOMPARE(error.kind(), APIError::Kind::decoding);
        QVERIFY2(error.text().startsWith(u"api/products/p%201/leads: "), qPrintable(error.text()));
        QVERIFY2(error.text().contains(where), qPrintable(error.text()));
    }

    void unknownKeysIgnoredAndPathsWithQuery()
    {
        fake->script("GET", u"api/products/*/leads"_qs,
                     FakeAnswer::json(R"({"leads":[{"id":"a","shiny":{"x":[1]}}],"extra":true,"tracking":{"tag":true}})"));
        const LeadsResponse answer = settle(client().leads(u"p"_qs));
        QCOMPARE(answer.leads.size(), 1);
        QCOMPARE(answer.tracking->tag, std::optional<bool>(true));
        QVERIFY(!answer.tracking->reddit_username);

        fake->script("GET", u"api/credits/history"_qs, FakeAnswer::json(R"({"balance":3})"));
        const APIError error = apiError(failureOf(client().creditsHistory()));
        QVERIFY(error.text().startsWith(u"api/credits/history?limit=100: "));
    }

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
        fake->script("POST", u"api/leads/*/copied"_qs, FakeAnswer::json(body));
        const std::exception_ptr failure = failureOf(client().markCopied(u"a"_qs));
        QCOMPARE(!failure, ok);
        if (!ok)
            QCOMPARE(apiError(failure).kind(), APIError::Kind::decoding);
    }

    void recordsFromTheirAnswers()
    {
        APIClient api = client();
        fake->script("GET", u"api/messages"_qs, FakeAnswer::json("{}"));
        QVERIFY(settle(api.founderMessages()).isEmpty());
        fake->script("GET", u"api/messages"_qs, FakeAnswer::json(R"({"messages":null})"));
        QVERIFY(settle(api.founderMessages()).isEmpty());
        fake->script("GET", u"api/messages"_qs,
                     FakeAnswer::json(R"({"messages":[{"id":"m1","body":"Hi"},{"id":"m2"}]})"));
        QVERIFY(apiError(failureOf(api.founderMessages())).text().contains(u"messages[1].body"));

        fake->script("GET", u"api/products/*/voice"_qs, FakeAnswer::json("{}"));
        QVERIFY(!settle(api.voice(u"p"_qs)));
        fake->script("GET", u"api/products/*/voice"_qs, FakeAnswer::json(R"({"voice":{}})"));
        QCOMPARE(settle(api.voice(u"p"_qs)), std::optional<Voice>(Voice{}));

        // A reply is cut to 2000 characters, counted as the user sees them.
        const QString thumbs = u"👍🏽"_qs;
        QString reply;
        for (int i = 0; i < 2500; ++i)
            reply += thumbs;
        settle(api.founderMessageReply(u"m1"_qs, reply));
        const QJsonValue sent = parseJsonBytes(fake->requests().last().body);
        QCOMPARE(sent[u"reply"].toString(), reply.left(2000 * thumbs.size()));
    }

    // Ids come from outside text: each stays one path segment, and the ones that would walk the
    // path are refused before anything is sent.
    void idsAreOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "lead-1" << "api/leads/lead-1";
        QTest::newRow("slash") << "../products/x" << "api/leads/..%2Fproducts%2Fx";
        QTest::newRow("query and fragment") << "a?b=1#c" << "api/leads/a%3Fb%3D1%23c";
        QTest::newRow("percent") << "100%" << "api/leads/100%25";
        QTest::newRow("space and unicode") << "é 1" << "api/leads/%C3%A9%201";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
    }

    void idsAreOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        APIClient api = client();
        const std::exception_ptr failure = failureOf(api.updateLead(id, u"sent"_qs, std::nullopt));
        if (path.isEmpty()) {
            QVERIFY(failure);
            QVERIFY(errorOf<InvalidAddressError>(api.redraft(id)));
            QVERIFY(errorOf<InvalidAddressError>(api.leads(id)));
            QVERIFY(errorOf<InvalidAddressError>(api.founderMessageSeen(id)));
            QVERIFY(fake->requests().isEmpty());
            return;
        }
        QVERIFY(!failure);
        QCOMPARE(fake->requests().last().path, path);
        QCOMPARE(fake->requests().last().query, QString());
    }

    void protocolDefaults()
    {
        MinimalAPI api;
        CorvaneAPI& protocol = api;
        QVERIFY(apiError(failureOf(protocol.sources(u"p"_qs))) == APIError::noKey());
        QVERIFY(apiError(failureOf(protocol.findLeads(u"p"_qs, std::nullopt, 5))) == APIError::noKey());
        QVERIFY(apiError(failureOf(protocol.addProduct(u"u"_qs))) == APIError::noKey());
        QCOMPARE(settle(protocol.updateLead(u"l"_qs, u"sent"_qs, std::nullopt)).id, u"l");
        QCOMPARE(api.lastPostedVia, std::optional<QString>());
    }

    void overTLS()
    {
        FakeWebService secure(FakeWebService::Transport::tls);
        APIClient api(secure.base(), session.get(), [] { return std::optional<QString>(u"k"_qs); });

        // The test certificate is not trusted: the refusal comes through as it is.
        const auto refused = errorOf<NetworkError>(api.me());
        QVERIFY(refused);
        QCOMPARE(refused->code(), QNetworkReply::SslHandshakeFailedError);

        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(FakeWebService::certificatePath());
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(trusting);
        QNetworkAccessManager fresh;
        APIClient trustingClient(secure.base(), &fresh, [] { return std::optional<QString>(u"k"_qs); });
        const Me me = settle(trustingClient.me());
        QSslConfiguration::setDefaultConfiguration(original);
        QCOMPARE(me.id, u"user-1");
        QCOMPARE(secure.requests().last().header("authorization"), QByteArray("Bearer k"));
    }

    void redirectsStayOnTheirOrigin()
    {
        // A redirect to another origin must not carry the key there.
        FakeWebService elsewhere;
        QUrl target = elsewhere.base();
        target.setPath(u"/api/me"_qs);
        fake->script("GET", u"api/me"_qs, FakeAnswer::text("", 302).withHeader("Location", target.toEncoded()));
        QVERIFY(failureOf(client().me()));
        QVERIFY(elsewhere.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
