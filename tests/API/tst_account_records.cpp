/*
 * Checks how JSON text becomes account, product, place and credit records, and which path a failed
 * decode reports. Good input goes through decode and is compared field by field; bad input goes
 * through failurePath, which turns the thrown DecodingError into text that a table row can hold.
 * The tables pair each JSON text with its expected outcome, and Qt Test runs the slot of the same
 * name once per row. Across the records an optional field may be missing or null, while a required
 * one must be present and of the right type.
 */
#include "API/Account.h"
#include "API/AccountSettings.h"
#include "API/CreditsHistory.h"
#include "API/FindResult.h"
#include "API/FounderMessage.h"
#include "API/Place.h"
#include "API/Product.h"
#include "API/Receipts.h"
#include "TestSupport.h"

#include <QTest>

using namespace corvane;

namespace {

// Lets a DecodingError escape, so it suits input that is expected to be good; failurePath is the
// one for input that may fail.
template <class T> T decode(const QByteArray& text)
{
    return T::fromJson(parseJsonBytes(text));
}

// Decodes `text` as T and answers the path the decoder named, or "decoded" when it went through.
template <class T> QString failurePath(const QByteArray& text)
{
    // Only DecodingError becomes a result. Another exception type passes through and is not
    // mistaken for a decoding failure.
    try {
        T::fromJson(parseJsonBytes(text));
        return QStringLiteral("decoded");
    } catch (const DecodingError& error) {
        return error.path();
    }
}

using OptionalText = std::optional<QString>;

} // namespace

class TestAccountRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of fallback: name, then domain, then id. An empty string counts as
    // missing here, so the third row skips both "" values and ends at "p".
    void productDisplayName_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << QByteArray(R"({"id":"p","name":"Acme","domain":"acme.io"})") << "Acme";
        QTest::newRow("empty name, domain") << QByteArray(R"({"id":"p","name":"","domain":"acme.io"})") << "acme.io";
        QTest::newRow("both empty") << QByteArray(R"({"id":"p","name":"","domain":""})") << "p";
        QTest::newRow("both absent") << QByteArray(R"({"id":"p"})") << "p";
        // One space is not empty, so it wins over the domain: the name is not trimmed before the
        // test.
        QTest::newRow("blank name") << QByteArray(R"({"id":"p","name":" ","domain":"acme.io"})") << " ";
        // The name inside the profile takes no part in the fallback, so the id is shown.
        QTest::newRow("profile name ignored") << QByteArray(R"({"id":"p","profile":{"name":"Learned"}})") << "p";
    }

    void productDisplayName()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<Product>(json).displayName(), expected);
    }

    // Name, then label, then id, but presence decides here and not content. That differs from the
    // product rule above: an empty name is still the title, even with a label to fall back on.
    void placeTitle_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << QByteArray(R"({"id":"r/saas","name":"SaaS","label":"L"})") << "SaaS";
        QTest::newRow("label") << QByteArray(R"({"id":"r/saas","label":"L"})") << "L";
        QTest::newRow("empty name wins") << QByteArray(R"({"id":"r/saas","name":"","label":"L"})") << "";
        QTest::newRow("id") << QByteArray(R"({"id":"r/saas","new":true})") << "r/saas";
    }

    void placeTitle()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(decode<Place>(json).title(), expected);
    }

    // Places built in code follow the same title rule as decoded ones. With the id alone, label
    // and new_ stay unset and the id serves as the title.
    void placeMadeByHand()
    {
        QCOMPARE(Place(QStringLiteral("hn"), QStringLiteral("Hacker News")).title(), u"Hacker News");
        QCOMPARE(Place(QStringLiteral("hn")).title(), u"hn");
        QVERIFY(!Place(QStringLiteral("hn")).label && !Place(QStringLiteral("hn")).new_);
    }

    // Equality covers more than the id: a changed updated_at or a different order of keywords
    // makes two products unequal although both still have the id "p".
    void productEqualityAndHash()
    {
        const Product a = decode<Product>(R"({"id":"p","updated_at":1,"profile":{"keywords":["a","b"]}})");
        Product b = a;
        QCOMPARE(b, a);
        // Equal values must give equal hashes, or a hashed container would fail to find a copy.
        QCOMPARE(qHash(b), qHash(a));
        b.updated_at = 2;
        QVERIFY(b != a);
        QCOMPARE(b.id, a.id);
        Product reordered = a;
        reordered.profile->keywords = QList<QString>{ QStringLiteral("b"), QStringLiteral("a") };
        QVERIFY(reordered != a);
        // A hash may collide in general; this fixed pair shows that the order of the keywords
        // enters the hash.
        QVERIFY(qHash(reordered) != qHash(a));
    }

    // The settings, credits-history, receipts and e-mail check answers: what decodes, and where a
    // bad one fails.
    void smallRecordsDecodeStrictly_data()
    {
        // The record column holds a type name as text, because a table row cannot carry a template
        // argument; the test slot maps it back to a type.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path"); // "decoded" when it goes through
        QTest::newRow("empty settings") << "AccountSettings" << QByteArray("{}") << "decoded";
        // For an optional field null means the same as a missing key. A value of the wrong type is
        // still refused, as the next row shows with the text "true" for a boolean.
        QTest::newRow("ready null") << "AccountSettings" << QByteArray(R"({"ready":null})") << "decoded";
        QTest::newRow("ready as text") << "AccountSettings" << QByteArray(R"({"ready":"true"})") << "ready";
        QTest::newRow("name as list") << "AccountSettings" << QByteArray(R"({"sender_name":["Sam"]})") << "sender_name";
        QTest::newRow("history with empty rows") << "CreditsHistory" << QByteArray(R"({"rows":[]})") << "decoded";
        // The list itself is required. A missing key and a null fail alike, both at "rows",
        // whereas an empty list is a good answer.
        QTest::newRow("history without rows") << "CreditsHistory" << QByteArray(R"({"balance":3})") << "rows";
        QTest::newRow("history with null rows") << "CreditsHistory" << QByteArray(R"({"rows":null})") << "rows";
        // Positions count from 0. The first row is an empty object and decodes, so the failure is
        // reported at rows[1] and not at rows[0].
        QTest::newRow("delta as text") << "CreditsHistory" << QByteArray(R"({"rows":[{},{"delta":"-1"}]})")
                                       << "rows[1].delta";
        QTest::newRow("receipts with empty rows") << "Receipts" << QByteArray(R"({"rows":[]})") << "decoded";
        QTest::newRow("totals without rows") << "Receipts" << QByteArray(R"({"totals":{}})") << "rows";
        QTest::newRow("empty receipt row") << "Receipts" << QByteArray(R"({"rows":[{}],"totals":{}})") << "decoded";
        QTest::newRow("visitors as text")
            << "Receipts" << QByteArray(R"({"rows":[{"visitors":"3"}]})") << "rows[0].visitors";
        // A count must be a whole number: 1.5 is refused rather than rounded or cut to 1.
        QTest::newRow("fractional total")
            << "Receipts" << QByteArray(R"({"rows":[],"totals":{"signups":1.5}})") << "totals.signups";
        QTest::newRow("empty e-mail check") << "EmailCheck" << QByteArray("{}") << "decoded";
        QTest::newRow("verified as text") << "EmailCheck" << QByteArray(R"({"verified":"false"})") << "verified";
        QTest::newRow("e-mail as object") << "EmailCheck" << QByteArray(R"({"email":{}})") << "email";
        QTest::newRow("waiting as text") << "EmailCheck" << QByteArray(R"({"credits_waiting":"2"})")
                                         << "credits_waiting";
    }

    void smallRecordsDecodeStrictly()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QString got;
        // The final else takes every name not listed before it, so a new record type needs its own
        // branch here or its rows would be decoded as EmailCheck.
        if (record == u"AccountSettings")
            got = failurePath<AccountSettings>(json);
        else if (record == u"CreditsHistory")
            got = failurePath<CreditsHistory>(json);
        else if (record == u"Receipts")
            got = failurePath<Receipts>(json);
        else
            got = failurePath<EmailCheck>(json);
        QCOMPARE(got, path);
    }

    // Looks at the decoded values, where the table above looks only at success or the failing
    // path.
    void smallRecordValues()
    {
        QCOMPARE(decode<AccountSettings>("{}"), AccountSettings{});
        QCOMPARE(decode<AccountSettings>(R"({"ready":null,"reddit_username":"sam"})").ready, std::nullopt);

        // JSON has a single number type, so a bare 3 must be accepted for a fractional field and
        // come out as 3.0, while 3.5 keeps its fraction.
        const Receipts receipts = decode<Receipts>(R"({"rows":[{"spend_usd":3},{"spend_usd":3.5}]})");
        QVERIFY(!receipts.totals);
        QCOMPARE(receipts.rows.first().spend_usd, std::optional<double>(3.0));
        QVERIFY(receipts.rows.at(0) != receipts.rows.at(1));

        const CreditsHistory history = decode<CreditsHistory>(R"({"rows":[]})");
        QVERIFY(history.rows.isEmpty() && !history.balance);

        // The e-mail check's three states: only a present false asks the user to confirm.
        const EmailCheck unknown = decode<EmailCheck>("{}");
        QVERIFY(!unknown.verified && !unknown.email && !unknown.credits_waiting);
        // Explicit nulls give the same record as an empty object, so the two compare equal.
        QCOMPARE(unknown, decode<EmailCheck>(R"({"verified":null,"email":null})"));
        const EmailCheck unconfirmed = decode<EmailCheck>(R"({"verified":false,"credits_waiting":2.5})");
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(unconfirmed, (EmailCheck{ false, std::nullopt, 2.5 }));
        const EmailCheck confirmed = decode<EmailCheck>(R"({"verified":true,"email":"sam@example.com"})");
        QCOMPARE(confirmed.verified, std::optional<bool>(true));
        QVERIFY(unknown != unconfirmed && unconfirmed != confirmed && unknown != confirmed);
        QCOMPARE(decode<EmailCheck>(R"({"credits_waiting":2})").credits_waiting, std::optional<double>(2.0));
    }

    // Good answers decode with the fields they carry and nothing made up.
    void answersDecode()
    {
        // With only the required list given, the other fields stay unset and are not filled with
        // zeros or empty lists.
        const SourcesInfo bare = decode<SourcesInfo>(R"({"available":[]})");
        QVERIFY(bare.available.isEmpty() && !bare.auto_ && !bare.max_choices && !bare.cost && !bare.credits);
        const SourcesInfo full = decode<SourcesInfo>(
            R"({"available":[{"id":"a","name":"A"}],"auto":{"pick":["a"],"reason":"best"},"max_choices":[],"cost":1.5,"credits":{"enabled":true}})");
        QCOMPARE(full.available.first().title(), u"A");
        QCOMPARE(full.auto_->pick, std::optional<QList<QString>>(QList<QString>{ QStringLiteral("a") }));
        // An empty list that was sent is kept apart from a list that was not sent: the optional
        // holds a value, and that value is empty.
        QVERIFY(full.max_choices && full.max_choices->isEmpty());
        QCOMPARE(full.credits, std::optional<Credits>(Credits{ true, std::nullopt }));

        const FindResult found = decode<FindResult>(
            R"({"leads":[{"id":"l"}],"found":0,"charged":2,"by_place":[{"id":"a","asked":5,"got":0,"why":"quiet"}]})");
        QCOMPARE(found.leads.first().id, u"l");
        // Zero leads found is a real answer and must not collapse into "not told".
        QCOMPARE(found.found, std::optional<qint64>(0));
        QCOMPARE(
            found.by_place->first(), (FindResult::PlaceResult{ QStringLiteral("a"), 5, 0, QStringLiteral("quiet") }));

        const ProductEnvelope added = decode<ProductEnvelope>(R"({"product":{"id":"p"}})");
        // A missing flag is read as false through value_or, so an answer without it counts as a
        // product that was not there before.
        QVERIFY(!added.existing.value_or(false));

        // The unknown key "extra" is ignored, and the result equals a record built by hand with
        // nothing but the id.
        const Me me = decode<Me>(R"({"id":"u","extra":{"x":1}})");
        QCOMPARE(me, (Me{ QStringLiteral("u"), {}, {}, {} }));
        // An empty plan object is a plan without details, so the record differs from one with no
        // plan. A null plan, checked next, is the same as none.
        const Me withEmptyPlan = decode<Me>(R"({"id":"u","plan":{}})");
        QVERIFY(withEmptyPlan != me);
        QCOMPARE(decode<Me>(R"({"id":"u","plan":null})"), me);

        const Desk desk = decode<Desk>(
            R"({"products":[{"id":"p","name":"P"}],"plan":{"days_left":3},"costs":{"lead":2},"credits":{"balance":12},"usage":{"ai_enabled":false}})");
        QCOMPARE(desk.products.first().displayName(), u"P");
        QCOMPARE(desk.plan->days_left, std::optional<qint64>(3));
        QCOMPARE(desk.costs->value(QStringLiteral("lead")), 2.0);
        QCOMPARE(desk.credits->balance, std::optional<double>(12));
        QCOMPARE(decode<Desk>(R"({"products":[]})").credits, std::optional<Credits>());

        // Balances compare as numbers, under which 0.0 and -0.0 are equal. An unset balance still
        // differs from a balance of 0.
        QVERIFY((Credits{ true, 0.0 } == Credits{ true, -0.0 }));
        QVERIFY((Credits{ true, std::nullopt } != Credits{ true, 0.0 }));
    }

    // Bad answers fail as a whole, naming where.
    void badAnswersNameThePath_data()
    {
        // Each row holds one fault, so the expected path can name only that place. Dots step into
        // objects and square brackets into lists.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("sources without available") << "SourcesInfo" << QByteArray(R"({"cost":1})") << "available";
        QTest::newRow("place without id")
            << "SourcesInfo" << QByteArray(R"({"available":[{"name":"x"}]})") << "available[0].id";
        QTest::newRow("fractional found") << "FindResult" << QByteArray(R"({"leads":[],"found":1.5})") << "found";
        QTest::newRow("place result without id")
            << "FindResult" << QByteArray(R"({"leads":[],"by_place":[{}]})") << "by_place[0].id";
        // The path must survive three levels. The first lead is good, so the report is leads[1],
        // then its comment, then the replies given as text.
        QTest::newRow("bad lead deep inside")
            << "FindResult" << QByteArray(R"({"leads":[{"id":"a"},{"id":"b","comment":{"replies":"2"}}]})")
            << "leads[1].comment.replies";
        QTest::newRow("envelope without product")
            << "ProductEnvelope" << QByteArray(R"({"existing":true})") << "product";
        QTest::newRow("me without id") << "Me" << QByteArray(R"({"email":"a@b"})") << "id";
        QTest::newRow("me with number id") << "Me" << QByteArray(R"({"id":1})") << "id";
        QTest::newRow("fractional days left")
            << "Me" << QByteArray(R"({"id":"u","plan":{"days_left":2.5}})") << "plan.days_left";
        QTest::newRow("empty desk") << "Desk" << QByteArray("{}") << "products";
        QTest::newRow("desk product without id")
            << "Desk" << QByteArray(R"({"products":[{"name":"x"}]})") << "products[0].id";
        QTest::newRow("price as text") << "Desk" << QByteArray(R"({"products":[],"costs":{"lead":"2"}})")
                                       << "costs.lead";
        // The number 1 does not pass for true.
        QTest::newRow("enabled as number")
            << "Desk" << QByteArray(R"({"products":[],"credits":{"enabled":1}})") << "credits.enabled";
    }

    void badAnswersNameThePath()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QString got;
        // Desk is the fallback branch here, so a further record type needs its branch before it.
        if (record == u"SourcesInfo")
            got = failurePath<SourcesInfo>(json);
        else if (record == u"FindResult")
            got = failurePath<FindResult>(json);
        else if (record == u"ProductEnvelope")
            got = failurePath<ProductEnvelope>(json);
        else if (record == u"Me")
            got = failurePath<Me>(json);
        else
            got = failurePath<Desk>(json);
        QCOMPARE(got, path);
    }
};

// The class lives in a .cpp file, so its moc output has to be included below it. No window system
// is needed to run these tests.
QTEST_GUILESS_MAIN(TestAccountRecords)
#include "tst_account_records.moc"
