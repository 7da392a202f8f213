/*
 * Checks how a lead is decoded from JSON, written back, and turned into derived answers such as
 * its cleaned title, subreddit, risk level and site. Most groups are table driven: a slot ending
 * in _data fills rows, and Qt Test then runs the slot of the same name without that ending once
 * per row. Rows pass through either a small JSON text or a lead built directly, and the result is
 * compared with the expected column. Optional columns keep absent and empty apart, a difference
 * many of the rows depend on.
 */
#include "API/Lead.h"
#include "Core/JSONCoding.h"
#include "TestSupport.h"

#include <QTest>

using namespace corvane;

namespace {

QJsonValue parse(const char* text)
{
    return parseJsonBytes(QByteArray(text));
}

// A DecodingError is not caught here, so this helper suits only JSON that is expected to decode;
// the refusal test calls fromJson itself.
Lead leadFrom(const char* text)
{
    return Lead::fromJson(parse(text));
}

using OptionalText = std::optional<QString>;
using OptionalInt = std::optional<qint64>;

} // namespace

class TestLead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesAFullLead()
    {
        // The raw string needs its own delimiter j because the title ends in a parenthesis
        // followed by a quote, which would close a plain raw string early.
        const Lead lead = leadFrom(R"j({"id":"L1","product_id":"p1","source":"reddit","kind":"post",
            "url":"https:\/\/www.reddit.com\/r\/SaaS\/comments\/abc\/","author":"u1","author_url":"https:\/\/reddit.com\/u\/u1",
            "title":"r/SaaS: Looking for a CRM (Reddit)","quote":"any CRM?","posted_at":1700000000000,"fit":4,
            "fit_reason":"asks for a CRM","status":"new","reply_draft":"Try ours","prediction":{"label":"ok",
            "removal":{"risk":12.5,"level":null,"reasons":[{"rule":"no ads"},{}]}},"link":"https:\/\/x.io",
            "link_kind":"ref","clicks":3,"visitors":2,"signups":1,"sent_at":null,"created_at":1700000001000.5,
            "approved_at":1700000002000,"copied_at":17,"posted_via":"mac","comment":{"url":"c","replies":2,
            "score":-1,"checked_at":1.5,"username":"me","interest":"warm","extra":1},"unknown_key":[1,2]})j");
        QCOMPARE(lead.id, u"L1");
        QCOMPARE(lead.fit, OptionalInt(4));
        QCOMPARE(lead.posted_at, std::optional<double>(1.7e12));
        // The half millisecond must survive, so times are held as doubles and not rounded on
        // reading.
        QCOMPARE(lead.created_at, std::optional<double>(1700000001000.5));
        QVERIFY(!lead.sent_at);
        // The second reason is an empty object and still counts as an entry, so a reason needs no
        // fields to be accepted.
        QCOMPARE(lead.prediction->removal->reasons->size(), 2);
        QVERIFY(!lead.prediction->removal->level);
        QCOMPARE(lead.comment->score, OptionalInt(-1));
        QCOMPARE(lead.posted_via, OptionalText(QStringLiteral("mac")));
        // Times are milliseconds since 1970: 1700000000000 is 22:13:20 UTC on 14 November 2023.
        QCOMPARE(lead.postedDate(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
        QCOMPARE(lead.site(), std::optional<Site>(Site::reddit));

        // Writing it back and reading again keeps every field; unknown keys are gone.
        const QByteArray written = JSONEncoder::sorted(lead.toJson());
        QVERIFY(!written.contains("unknown_key"));
        // This key sat inside the comment object, so nested unknown keys must be dropped as well
        // as top-level ones.
        QVERIFY(!written.contains("extra"));
        // No value in the input contains this word, so finding it would mean an absent field such
        // as sent_at or level was written as null instead of left out.
        QVERIFY(!written.contains("null"));
        QCOMPARE(Lead::fromJson(parseJsonBytes(written)), lead);
    }

    void onlyAnIdLeavesEverythingElseAbsent()
    {
        const Lead lead = leadFrom(R"({"id":"a"})");
        QCOMPARE(lead, Lead(QStringLiteral("a"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}));
        QCOMPARE(JSONEncoder::sorted(lead.toJson()), QByteArray(R"({"id":"a"})"));
    }

    // The path column names the refused value: dots between nested keys, a zero-based index in
    // brackets for array items, and empty text for the root itself.
    void refusesBadLeads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("no id") << QByteArray(R"({"title":"x"})") << "id";
        QTest::newRow("null id") << QByteArray(R"({"id":null})") << "id";
        QTest::newRow("number id") << QByteArray(R"({"id":5})") << "id";
        QTest::newRow("fractional fit") << QByteArray(R"({"id":"a","fit":4.5})") << "fit";
        QTest::newRow("text fit") << QByteArray(R"({"id":"a","fit":"4"})") << "fit";
        // A boolean must not be taken for the number 1.
        QTest::newRow("boolean fit") << QByteArray(R"({"id":"a","fit":true})") << "fit";
        QTest::newRow("text time") << QByteArray(R"({"id":"a","posted_at":"1700"})") << "posted_at";
        QTest::newRow("text risk") << QByteArray(R"({"id":"a","prediction":{"removal":{"risk":"40"}}})")
                                   << "prediction.removal.risk";
        // Null is tolerated for an optional field but not as an array item, where it would leave a
        // reason with no object to read.
        QTest::newRow("reason not an object") << QByteArray(R"({"id":"a","prediction":{"removal":{"reasons":[null]}}})")
                                              << "prediction.removal.reasons[0]";
        QTest::newRow("fractional comment score")
            << QByteArray(R"({"id":"a","comment":{"score":1.5}})") << "comment.score";
        QTest::newRow("not an object") << QByteArray(R"(["a"])") << "";
    }

    void refusesBadLeads()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        try {
            Lead::fromJson(parseJsonBytes(json));
            // Reached only when the bad JSON was accepted. The decoded lead is discarded because
            // the call is expected to throw.
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(error.path(), path);
        }
    }

    void nullFieldsAreAbsent()
    {
        const Lead lead = leadFrom(R"({"id":"a","fit":null,"prediction":null,"comment":null,"status":null})");
        QVERIFY(!lead.fit && !lead.prediction && !lead.comment && !lead.status);
        // An empty object is a prediction that is present with nothing in it, which must stay
        // distinct from null or a missing key.
        QCOMPARE(leadFrom(R"({"id":"a","prediction":{}})").prediction, std::optional<Prediction>(Prediction{}));
    }

    void statusTests_data()
    {
        QTest::addColumn<OptionalText>("status");
        QTest::addColumn<QString>("expected"); // which tests are true: U(ndecided) S(ent) K(skipped) A(pproved)
        QTest::newRow("absent") << OptionalText() << "U";
        // A missing status counts as undecided, but an empty one is a present text that matches no
        // test.
        QTest::newRow("empty") << OptionalText(QStringLiteral("")) << "";
        QTest::newRow("new") << OptionalText(QStringLiteral("new")) << "U";
        QTest::newRow("drafted") << OptionalText(QStringLiteral("drafted")) << "U";
        QTest::newRow("New") << OptionalText(QStringLiteral("New")) << "";
        QTest::newRow("SENT") << OptionalText(QStringLiteral("SENT")) << "";
        QTest::newRow("sent") << OptionalText(QStringLiteral("sent")) << "S";
        // A reply or a conversion implies the message went out, so both statuses also answer true
        // to isSent.
        QTest::newRow("replied") << OptionalText(QStringLiteral("replied")) << "S";
        QTest::newRow("converted") << OptionalText(QStringLiteral("converted")) << "S";
        QTest::newRow("skipped") << OptionalText(QStringLiteral("skipped")) << "K";
        QTest::newRow("approved") << OptionalText(QStringLiteral("approved")) << "A";
        QTest::newRow("opted_out") << OptionalText(QStringLiteral("opted_out")) << "";
        // Statuses are matched exactly, without trimming or case folding; the New and SENT rows
        // show the latter.
        QTest::newRow("padded") << OptionalText(QStringLiteral(" sent")) << "";
    }

    void statusTests()
    {
        QFETCH(OptionalText, status);
        QFETCH(QString, expected);
        Lead lead;
        lead.id = QStringLiteral("a");
        lead.status = status;
        // Every row checks all four tests, so a status that wrongly satisfies a second one fails
        // too. For "S", isSent must be true and the other three false.
        QCOMPARE(lead.isUndecided(), expected.contains(u'U'));
        QCOMPARE(lead.isSent(), expected.contains(u'S'));
        QCOMPARE(lead.isSkipped(), expected.contains(u'K'));
        QCOMPARE(lead.isServerApproved(), expected.contains(u'A'));
    }

    // Each status the system knows has one text, and any other text stays the lead's own.
    void statusTexts_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<LeadStatus>>("known");
        // The enumerator carries an underscore because new is a C++ keyword; the text on the wire
        // has none.
        QTest::newRow("new") << "new" << std::optional(LeadStatus::new_);
        QTest::newRow("drafted") << "drafted" << std::optional(LeadStatus::drafted);
        QTest::newRow("approved") << "approved" << std::optional(LeadStatus::approved);
        QTest::newRow("skipped") << "skipped" << std::optional(LeadStatus::skipped);
        QTest::newRow("sent") << "sent" << std::optional(LeadStatus::sent);
        QTest::newRow("replied") << "replied" << std::optional(LeadStatus::replied);
        QTest::newRow("converted") << "converted" << std::optional(LeadStatus::converted);
        QTest::newRow("opted_out") << "opted_out" << std::optional(LeadStatus::optedOut);
        // An unrecognised status still decodes without an error. It just yields no known value.
        QTest::newRow("unknown") << "archived" << std::optional<LeadStatus>();
        QTest::newRow("case") << "Approved" << std::optional<LeadStatus>();
        QTest::newRow("spelling") << "opted-out" << std::optional<LeadStatus>();
        QTest::newRow("empty") << "" << std::optional<LeadStatus>();
    }

    void statusTexts()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<LeadStatus>, known);
        // The text is spliced in unescaped, so a row must not contain quotes or backslashes. Key
        // order and the lack of spaces also matter, since the bytes are compared with the
        // encoder's output below.
        const QByteArray json = "{\"id\":\"a\",\"status\":\"" + raw.toUtf8() + "\"}";
        const Lead lead = Lead::fromJson(parseJsonBytes(json));
        QCOMPARE(lead.knownStatus(), known);
        QCOMPARE(leadStatusFromRawValue(raw), known);
        // Only a recognised status can be turned back into text; dereferencing an empty optional
        // would be undefined behaviour.
        if (known) {
            QCOMPARE(rawValue(*known), raw);
            QVERIFY(lead.hasStatus(*known));
        }
        // Unknown and empty statuses must come out exactly as they came in, so saving a lead never
        // loses a status this code does not recognise.
        QCOMPARE(JSONEncoder::sorted(lead.toJson()), json);
    }

    void cleanTitle_data()
    {
        // Longer than the 90 characters kept from a quote, so the cut shows in the result.
        const QString quote120 = QString(120, u'q');
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<OptionalText>("quote");
        QTest::addColumn<QString>("expected");
        QTest::newRow("prefix and suffix") << OptionalText(QStringLiteral("r/SaaS: Looking for a CRM (Reddit)"))
                                           << OptionalText() << "Looking for a CRM";
        // The Reddit suffix is tested before the X one, so removing the first exposes the second
        // and both go.
        QTest::newRow("two suffixes in order")
            << OptionalText(QStringLiteral("Need a tool (X) (Reddit)")) << OptionalText() << "Need a tool";
        // With the order reversed, the Reddit test fails first, then X is removed. The suffixes
        // are tried in a single pass, so the Reddit one now at the end stays.
        QTest::newRow("suffix not tested twice")
            << OptionalText(QStringLiteral("Need a tool (Reddit) (X)")) << OptionalText() << "Need a tool (Reddit)";
        // The label is looked for after the subreddit prefix is gone: "r/x: title: foo (Reddit)"
        // becomes "title: foo" and then "foo".
        QTest::newRow("title label after prefix")
            << OptionalText(QStringLiteral("r/x: title: foo (Reddit)")) << OptionalText() << "foo";
        QTest::newRow("upper-case label") << OptionalText(QStringLiteral("TITLE:   Bar")) << OptionalText() << "Bar";
        QTest::newRow("prefix without colon")
            << OptionalText(QStringLiteral("r/SaaS no colon")) << OptionalText() << "r/SaaS no colon";
        // Suffixes are compared before the final trim. The trailing space hides this one, and
        // trimming afterwards removes only the space.
        QTest::newRow("space after suffix")
            << OptionalText(QStringLiteral("Foo (Reddit) ")) << OptionalText() << "Foo (Reddit)";
        QTest::newRow("hacker news") << OptionalText(QStringLiteral("Ask HN: a DB? (Hacker News)")) << OptionalText()
                                     << "Ask HN: a DB?";
        QTest::newRow("no-break spaces trimmed")
            << OptionalText(QStringLiteral("\u00a0\tHi\u2003")) << OptionalText() << "Hi";
        // Trimming takes spaces and tabs but not line breaks, so QString::trimmed, which strips
        // both, would fail this row.
        QTest::newRow("line breaks kept") << OptionalText(QStringLiteral("\nHi\n")) << OptionalText() << "\nHi\n";
        QTest::newRow("only label, long quote")
            << OptionalText(QStringLiteral("title:")) << OptionalText(quote120) << QString(90, u'q');
        // A title that is blank after cleaning falls back to the quote, which is used as it
        // stands, spaces included.
        QTest::newRow("only spaces, short quote")
            << OptionalText(QStringLiteral("   ")) << OptionalText(QStringLiteral(" hi ")) << " hi ";
        // An empty quote is still a quote, so the result is empty rather than the placeholder in
        // the next row.
        QTest::newRow("empty quote") << OptionalText(QStringLiteral("title:")) << OptionalText(QStringLiteral(""))
                                     << "";
        QTest::newRow("nothing") << OptionalText() << OptionalText() << "Untitled thread";
        // 90 characters of the quote are 90 user-perceived characters, not 90 UTF-16 units.
        QTest::newRow("quote of emoji") << OptionalText()
                                        << OptionalText(QString(100, u'x').replace(
                                               QStringLiteral("x"), QStringLiteral("👍🏽")))
                                        << QString(90, u'x').replace(QStringLiteral("x"), QStringLiteral("👍🏽"));
    }

    void cleanTitle()
    {
        QFETCH(OptionalText, title);
        QFETCH(OptionalText, quote);
        QFETCH(QString, expected);
        // Title and quote are passed by position among other optional arguments, so a change in
        // constructor order could compile and test the wrong field. In the emoji row each
        // character takes four UTF-16 units, so the expected text is 360 units long.
        QCOMPARE(Lead(QStringLiteral("a"), {}, {}, {}, {}, title, quote, {}, {}, {}, {}, {}).cleanTitle(), expected);
    }

    void subreddit_data()
    {
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<OptionalText>("url");
        QTest::addColumn<OptionalText>("expected");
        // The title takes precedence over the link when both name a subreddit.
        QTest::newRow("from title") << OptionalText(QStringLiteral("r/startups: x"))
                                    << OptionalText(QStringLiteral("https://reddit.com/r/SaaS/"))
                                    << OptionalText(QStringLiteral("startups"));
        // A prefix with no name gives an empty text, not an absent one, unlike a link that ends in
        // /r/.
        QTest::newRow("empty from title")
            << OptionalText(QStringLiteral("r/: x")) << OptionalText() << OptionalText(QStringLiteral(""));
        QTest::newRow("from link") << OptionalText()
                                   << OptionalText(QStringLiteral("https://www.reddit.com/r/SaaS/comments/abc/"))
                                   << OptionalText(QStringLiteral("SaaS"));
        // Without a colon the title is no prefix, so the link is used, and the doubled slash
        // before the name is skipped.
        QTest::newRow("title without colon, link")
            << OptionalText(QStringLiteral("r/SaaS hi")) << OptionalText(QStringLiteral("https://reddit.com/r//SaaS"))
            << OptionalText(QStringLiteral("SaaS"));
        QTest::newRow("upper-case R") << OptionalText() << OptionalText(QStringLiteral("https://reddit.com/R/SaaS/"))
                                      << OptionalText();
        QTest::newRow("ends in /r/") << OptionalText() << OptionalText(QStringLiteral("https://reddit.com/r/"))
                                     << OptionalText();
        // Only a slash ends the name in a link, so a query string directly after it is kept.
        QTest::newRow("query stays") << OptionalText() << OptionalText(QStringLiteral("https://reddit.com/r/SaaS?x=1"))
                                     << OptionalText(QStringLiteral("SaaS?x=1"));
        QTest::newRow("nothing") << OptionalText(QStringLiteral("Plain"))
                                 << OptionalText(QStringLiteral("https://x.com/a")) << OptionalText();
    }

    void subreddit()
    {
        QFETCH(OptionalText, title);
        QFETCH(OptionalText, url);
        QFETCH(OptionalText, expected);
        QCOMPARE(Lead(QStringLiteral("a"), {}, {}, url, {}, title, {}, {}, {}, {}, {}, {}).subreddit(), expected);
    }

    void risk_data()
    {
        QTest::addColumn<QByteArray>("prediction");
        QTest::addColumn<OptionalInt>("risk");
        QTest::addColumn<OptionalText>("level");
        // The reported risk is rounded to a whole number, and the level agrees with it: 33 is low,
        // 34 and 66 are medium, 67 is high.
        QTest::newRow("66.5 rounds up") << QByteArray(R"({"removal":{"risk":66.5}})") << OptionalInt(67)
                                        << OptionalText(QStringLiteral("high"));
        QTest::newRow("33.49") << QByteArray(R"({"removal":{"risk":33.49}})") << OptionalInt(33)
                               << OptionalText(QStringLiteral("low"));
        QTest::newRow("33.5") << QByteArray(R"({"removal":{"risk":33.5}})") << OptionalInt(34)
                              << OptionalText(QStringLiteral("medium"));
        QTest::newRow("66.4") << QByteArray(R"({"removal":{"risk":66.4}})") << OptionalInt(66)
                              << OptionalText(QStringLiteral("medium"));
        // Halves round away from zero; adding 0.5 and taking the floor would give 0 here.
        QTest::newRow("-0.5 away from zero")
            << QByteArray(R"({"removal":{"risk":-0.5}})") << OptionalInt(-1) << OptionalText(QStringLiteral("low"));
        // Values above 100 are not clamped.
        QTest::newRow("250 kept") << QByteArray(R"({"removal":{"risk":250}})") << OptionalInt(250)
                                  << OptionalText(QStringLiteral("high"));
        // A level given in the JSON is passed through unchanged, even when it is not one of the
        // computed words and the risk would suggest another.
        QTest::newRow("level wins") << QByteArray(R"({"removal":{"risk":90,"level":"moderate"}})") << OptionalInt(90)
                                    << OptionalText(QStringLiteral("moderate"));
        QTest::newRow("empty level wins")
            << QByteArray(R"({"removal":{"level":""}})") << OptionalInt() << OptionalText(QStringLiteral(""));
        QTest::newRow("no removal") << QByteArray(R"({"label":"x"})") << OptionalInt() << OptionalText();
        QTest::newRow("empty removal") << QByteArray(R"({"removal":{}})") << OptionalInt() << OptionalText();
        QTest::newRow("no prediction") << QByteArray("null") << OptionalInt() << OptionalText();
    }

    void risk()
    {
        QFETCH(QByteArray, prediction);
        QFETCH(OptionalInt, risk);
        QFETCH(OptionalText, level);
        // The row's text becomes the value of the prediction key, so "null" yields a lead whose
        // prediction is absent.
        const Lead lead = Lead::fromJson(parseJsonBytes("{\"id\":\"a\",\"prediction\":" + prediction + "}"));
        QCOMPARE(lead.risk(), risk);
        QCOMPARE(lead.riskLevel(), level);
    }

    void hasDraft_data()
    {
        QTest::addColumn<OptionalText>("draft");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << OptionalText() << false;
        // Unlike the title trimming, this treats line breaks as blank too, including the Unicode
        // line separator.
        QTest::newRow("blanks and breaks") << OptionalText(QStringLiteral(" \n\t\r\u2028\u00a0")) << false;
        QTest::newRow("one letter") << OptionalText(QStringLiteral("  a  ")) << true;
    }

    void hasDraft()
    {
        QFETCH(OptionalText, draft);
        QFETCH(bool, expected);
        QCOMPARE(Lead(QStringLiteral("a"), {}, {}, {}, {}, {}, {}, {}, {}, draft, {}, {}).hasDraft(), expected);
    }

    void siteAndDates()
    {
        // A known source name wins over the link; without one the link's host decides.
        QCOMPARE(leadFrom(R"({"id":"a","source":"hn","url":"https:\/\/www.reddit.com/r/x"})").site(),
            std::optional<Site>(Site::hn));
        // "web" names no known site, so the host in the link decides.
        QCOMPARE(leadFrom(R"({"id":"a","source":"web","url":"https:\/\/www.youtube.com/watch?v=1"})").site(),
            std::optional<Site>(Site::youtube));
        // With neither a known source nor a link there is no site, rather than a default one.
        QCOMPARE(leadFrom(R"({"id":"a","source":"maps"})").site(), std::optional<Site>());

        const Lead lead = leadFrom(R"({"id":"a","created_at":1500,"sent_at":-1000})");
        QCOMPARE(lead.createdDate()->toMSecsSinceEpoch(), 1500);
        // Negative times fall before 1970: -1000 milliseconds is one second before midnight on 1
        // January.
        QCOMPARE(lead.sentDate(), std::optional<QDateTime>(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC)));
        QVERIFY(!lead.postedDate());
    }

    void equalityAndHashingCoverEveryField()
    {
        const Lead base = leadFrom(R"({"id":"a","clicks":1,"prediction":{"removal":{"risk":0}}})");
        Lead sameButNegativeZero = base;
        sameButNegativeZero.prediction->removal->risk = -0.0;
        QCOMPARE(sameButNegativeZero, base);
        // The two zeros compare equal although their bits differ, so they must hash alike or a
        // lookup in a QHash could miss an equal lead.
        QCOMPARE(qHash(sameButNegativeZero), qHash(base));

        Lead moreClicks = base;
        moreClicks.clicks = 2;
        QVERIFY(moreClicks != base);
        // Unequal values may legally share a hash, so this inequality holds for the chosen values
        // and is not a promise of hashing in general.
        QVERIFY(qHash(moreClicks) != qHash(base));

        // Absent and present-but-zero are told apart, also in the hash.
        Lead noClicks = base;
        noClicks.clicks.reset();
        Lead zeroVisitors = noClicks;
        // The same 1 that base holds in clicks now sits in visitors, so the hash has to depend on
        // which field carries a value.
        zeroVisitors.visitors = 1;
        QVERIFY(qHash(noClicks) != qHash(base));
        QVERIFY(qHash(zeroVisitors) != qHash(base));
    }
};

// Runs the tests with a core application and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file, not a header.
QTEST_GUILESS_MAIN(TestLead)
#include "tst_lead.moc"
