// The listing tools, and the product, setup and conversation tools, over a real model on the fake
// web service.
#include "Assistant/AssistantTexts.h"
#include "BridgeRig.h"
#include "Core/FileBox.h"
#include "Core/SendLog.h"
#include "Model/AccountController.h"
#include "Model/FindState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/ReviewQuery.h"
#include "Model/SettingsController.h"

#include <QJsonArray>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Collects one text field from each element in order. An element without text under the key still
// adds an empty string, so a wrong key shows up as blanks and not as a shorter list.
QStringList ids(const JSON& list, const char16_t* key = u"lead_id")
{
    QStringList found;
    for (const JSON& item : list.elements())
        found.append(item[key].string().value_or(QString()));
    return found;
}

// Fixes the product at p1 and the site at reddit, leaving open only what the ordering and filters
// depend on. Leads on another site must be built with FakeAccount::lead directly.
QJsonObject leadAt(const QString& id, qint64 fit, double createdAt, const QString& status = QStringLiteral("new"))
{
    return FakeAccount::lead(
        id, QStringLiteral("p1"), QStringLiteral("reddit"), status, QStringLiteral("A drafted reply."), fit, createdAt);
}

} // namespace

// Each test builds its own BridgeRig, so leads, the send log and the message box never carry over
// from one test to the next. Only home is shared.
class TestBridgeTools : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test runs this once before the first test function, so home exists before any rig is
    // built and lasts until the test object is destroyed.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // All rows are read against the eight leads built in listLeads. The lists are compared in
    // order, so every row with more than one id also checks the sorting.
    void listLeads_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QStringList>("expected");
        // hi has fit 5. new2 and new1 both have fit 3, so the later creation time, 3000 against
        // 2000, puts new2 first. nofit is the newest at 4000 but has no fit and comes last.
        const QStringList open{ QStringLiteral("hi"), QStringLiteral("new2"), QStringLiteral("new1"),
            QStringLiteral("nofit") };
        QTest::newRow("defaults: to review, best fit then newest") << QByteArray("{}") << open;
        // The tool's word posted selects leads stored with the status sent. Fit decides before age
        // here too: sent has fit 4 and was created at 100, hn1 has fit 1 and was created at 500.
        QTest::newRow("posted means sent")
            << QByteArray("{\"status\":\"posted\"}") << QStringList{ QStringLiteral("sent"), QStringLiteral("hn1") };
        QTest::newRow("any other status exactly")
            << QByteArray("{\"status\":\"opted_out\"}") << QStringList{ QStringLiteral("out") };
        QTest::newRow("skipped") << QByteArray("{\"status\":\"skipped\"}") << QStringList{ QStringLiteral("skip") };
        // Only hi carries the quote with "crm" in it. The other leads belong to p1 as well, so
        // belonging to that product is not enough to match the query.
        QTest::newRow("query without regard to case")
            << QByteArray("{\"query\":\"CRM\"}") << QStringList{ QStringLiteral("hi") };
        QTest::newRow("empty query ignored") << QByteArray("{\"query\":\"\"}") << open;
        // The number arrives as text and still counts. The bound is inclusive, so the two leads
        // with fit exactly 3 stay, while nofit, having no fit at all, drops out.
        QTest::newRow("min fit") << QByteArray("{\"min_fit\":\"3\"}")
                                 << QStringList{ QStringLiteral("hi"), QStringLiteral("new2"), QStringLiteral("new1") };
        // Zero means no leads, not no limit, and a negative number is treated the same way.
        QTest::newRow("limit 0") << QByteArray("{\"limit\":0}") << QStringList();
        QTest::newRow("negative limit") << QByteArray("{\"limit\":-3}") << QStringList();
        QTest::newRow("limit above the count") << QByteArray("{\"limit\":500}") << open;
        // The status all is needed because hn1 is already sent, and the default of leads to review
        // would leave it out.
        QTest::newRow("site by source key")
            << QByteArray("{\"site\":\"hn\",\"status\":\"all\"}") << QStringList{ QStringLiteral("hn1") };
        // The limit cuts the list after sorting, so the one lead left is the best fit.
        QTest::newRow("its product") << QByteArray("{\"product_id\":\"p1\",\"limit\":1}")
                                     << QStringList{ QStringLiteral("hi") };
    }

    // Runs once for each row with a new rig.
    void listLeads()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QStringList, expected);
        QJsonObject high = leadAt(QStringLiteral("hi"), 5, 1000);
        // The query row finds its lead through this text, which is in lower case while the query
        // is in capitals.
        high.insert(QStringLiteral("quote"), QStringLiteral("any good crm for two people?"));
        QJsonObject noFit = leadAt(QStringLiteral("nofit"), 0, 4000);
        // The 0 passed above is only there to fill the parameter. Removing the key makes a lead
        // without a fit, which is a different case from a fit of zero.
        noFit.remove(QStringLiteral("fit"));
        QJsonObject hn = FakeAccount::lead(QStringLiteral("hn1"), QStringLiteral("p1"), QStringLiteral("hn"),
            QStringLiteral("sent"), QStringLiteral("Reply"), 1, 500);
        BridgeRig rig({ high, leadAt(QStringLiteral("new1"), 3, 2000), leadAt(QStringLiteral("new2"), 3, 3000), noFit,
            leadAt(QStringLiteral("sent"), 4, 100, QStringLiteral("sent")),
            leadAt(QStringLiteral("out"), 4, 100, QStringLiteral("opted_out")),
            leadAt(QStringLiteral("skip"), 4, 100, QStringLiteral("skipped")), hn });
        const DesktopBridge::ActionResult result = rig.call(QStringLiteral("list_leads"), arguments);
        QVERIFY(!result.isError);
        QCOMPARE(ids(result.value), expected);
    }

    // Approves a lead and then looks at its list item, so the approved flag has to come from the
    // review state and not from the lead as the account gave it.
    void listLeadsItem()
    {
        BridgeRig rig({ leadAt(QStringLiteral("a"), 4, 1000) });
        // The approval has to finish before the tool is called, or the item could still show the
        // lead as not approved.
        QVERIFY(await(
            rig->reviewController().approve(*rig->reviewQuery().lead(QStringLiteral("a")), QStringLiteral("app"))));
        const JSON item = rig.call(QStringLiteral("list_leads")).value.elements().at(0);
        QCOMPARE(item[u"approved"], JSON(true));
        QCOMPARE(item[u"lead_id"], JSON(QStringLiteral("a")));
        // Pins the number of fields, so adding or dropping one fails here even though only two are
        // checked by value. The size_t is there because QCOMPARE wants the same type on both
        // sides.
        QCOMPARE(item.objectValue()->size(), size_t(12));
    }

    // The tool joins two sources: the send log says what was posted and when, and the loaded lead
    // supplies the counts.
    void listSent()
    {
        QJsonObject answered = leadAt(QStringLiteral("a"), 4, 1000, QStringLiteral("sent"));
        // These are the web service's names. In the tool's answer visitors becomes visits, and the
        // replies nested under comment move up to the top level.
        answered.insert(QStringLiteral("visitors"), 7);
        answered.insert(QStringLiteral("signups"), 2);
        answered.insert(QStringLiteral("comment"), QJsonObject{ { QStringLiteral("replies"), 3 } });
        BridgeRig rig({ answered });
        const QDateTime now = rig.clock->now();
        // Adds a log entry a given number of seconds before the rig's clock, so the expected times
        // stay fixed whenever the test runs.
        auto record = [&](const QString& lead, SendRecord::Outcome outcome, qint64 secondsAgo) {
            SendRecord made = SendRecord::made(outcome, lead, Site::reddit, QStringLiteral("https://r/") + lead,
                QStringLiteral("T"), QStringLiteral("reply"), now.addSecs(-secondsAgo));
            rig->log().add(made);
        };
        // One hour before the rig's 09:00 gives the posted_at of 08:00 expected below.
        record(QStringLiteral("a"), SendRecord::Outcome::posted, 3600);
        record(QStringLiteral("gone"), SendRecord::Outcome::posted, 0);
        // This is recent enough for the default period, so only its outcome keeps it out of the
        // list.
        record(QStringLiteral("failed"), SendRecord::Outcome::failed, 10);
        // Forty days back lies outside the default period but inside the 45 days asked for at the
        // end.
        record(QStringLiteral("old"), SendRecord::Outcome::posted, 40 * 86400);

        const JSON sent = rig.call(QStringLiteral("list_sent")).value;
        QCOMPARE(ids(sent), QStringList({ QStringLiteral("gone"), QStringLiteral("a") }));
        // Compares the whole item as text, so a renamed, added or missing key fails as well as a
        // wrong value.
        QCOMPARE(text(sent.elements()[1]),
            QByteArray("{\"by\":\"you\",\"has_proof\":false,\"lead_id\":\"a\",\"posted_at\":\"2026-03-10T08:00:00Z\","
                       "\"replies\":3,\"signups\":2,\"site\":\"reddit\",\"test_mode\":false,\"thread\":\"https://r/a\","
                       "\"title\":\"T\",\"visits\":7}"));
        // A lead no longer loaded has nothing to count.
        QCOMPARE(sent.elements()[0][u"visits"], JSON(0));
        // Days 0: only what is not earlier than now.
        QCOMPARE(
            ids(rig.call(QStringLiteral("list_sent"), "{\"days\":0}").value), QStringList({ QStringLiteral("gone") }));
        // The three are gone, a and old. The failed attempt would make four, so a longer period
        // does not let it in.
        QCOMPARE(ids(rig.call(QStringLiteral("list_sent"), "{\"days\":45}").value).size(), 3);
    }

    // Checks the totals for each product, which are counted from its leads.
    void listProducts()
    {
        QJsonObject posted = leadAt(QStringLiteral("s"), 4, 1000, QStringLiteral("sent"));
        posted.insert(QStringLiteral("visitors"), 5);
        posted.insert(QStringLiteral("signups"), 1);
        BridgeRig rig({ leadAt(QStringLiteral("a"), 4, 1000), posted });
        // The product joins the account after the rig is built, so the refresh must finish before
        // the model can list it.
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Empty")));
        await(rig->reviewSync().refresh());
        const JSON products = rig.call(QStringLiteral("list_products")).value;
        QCOMPARE(ids(products, u"product_id"), QStringList({ QStringLiteral("p1"), QStringLiteral("p2") }));
        // One lead to review and one sent make two people. The 5 visits and 1 signup come from the
        // sent lead alone.
        QCOMPARE(text(products.elements()[0]),
            QByteArray("{\"approved\":0,\"domain\":\"\",\"name\":\"Tiny CRM\",\"people\":2,\"posted\":1,"
                       "\"product_id\":\"p1\",\"signups\":1,\"to_review\":1,\"visits\":5}"));
        // A product with no leads is still listed, with zeros and not with missing keys.
        QCOMPARE(text(products.elements()[1]),
            QByteArray("{\"approved\":0,\"domain\":\"\",\"name\":\"Empty\",\"people\":0,\"posted\":0,"
                       "\"product_id\":\"p2\",\"signups\":0,\"to_review\":0,\"visits\":0}"));
    }

    // Product ids from Claude reach the web service only for the account's own products, and then
    // as one escaped path segment.
    void productIDs_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("refusal");
        // Four tools with three cases each make twelve rows. A path and an unknown id get the same
        // refusal; only a missing id gets a different one.
        for (const char* tool : { "list_places", "get_voice", "update_voice", "find_people" }) {
            QTest::addRow("%s without product", tool)
                << QString::fromLatin1(tool) << QByteArray("{}") << AssistantTexts::productRequired();
            QTest::addRow("%s with a path", tool)
                << QString::fromLatin1(tool) << QByteArray("{\"product_id\":\"../../api/me\"}")
                << AssistantTexts::noProduct();
            QTest::addRow("%s unknown", tool)
                << QString::fromLatin1(tool) << QByteArray("{\"product_id\":\"p9\"}") << AssistantTexts::noProduct();
        }
    }

    // Checks the refusal text and also that the tool gave up before asking the web service
    // anything.
    void productIDs()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, refusal);
        BridgeRig rig;
        // Forgets the requests made while the rig was being built, so the empty list at the end
        // speaks only of the tool call.
        rig.web->clearRequests();
        const DesktopBridge::ActionResult result = rig.call(tool, arguments);
        QVERIFY(result.isError);
        QCOMPARE(result.value, JSON(refusal));
        QVERIFY(rig.web->requests().isEmpty());
    }

    // Uses an id the account does own, so it passes the ownership check and has to be escaped on
    // its way into the path.
    void escapedSegment()
    {
        BridgeRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("a/b?c"), QStringLiteral("Odd")));
        await(rig->reviewSync().refresh());
        // The refresh has made requests of its own. Without this, the count and the index below
        // would not point at the call for places.
        rig.web->clearRequests();
        const DesktopBridge::ActionResult places
            = rig.call(QStringLiteral("list_places"), "{\"product_id\":\"a/b?c\"}");
        QVERIFY(!places.isError);
        QCOMPARE(rig.web->requests().size(), 1);
        // The slash becomes %2F and the question mark %3F, so the id stays one segment and cannot
        // start another segment or a query.
        QCOMPARE(rig.web->requests()[0].path, QStringLiteral("api/products/a%2Fb%3Fc/sources"));
        QCOMPARE(text(places.value),
            QByteArray("{\"auto_pick\":[\"reddit\"],\"auto_reason\":\"\",\"balance\":40,\"credits_per_person\":1,"
                       "\"places\":[{\"id\":\"reddit\",\"name\":\"Reddit\"},{\"id\":\"hn\",\"name\":\"HN\"}]}"));
    }

    // Goes through a refused value, a search that works and a search the web service turns down,
    // in that order on one rig.
    void findPeople()
    {
        BridgeRig rig;
        rig.web->clearRequests();
        // A max of 20 is not one of the accepted values. It is refused with the text that lists
        // them, before any search is sent.
        QCOMPARE(rig.call(QStringLiteral("find_people"), "{\"product_id\":\"p1\",\"max\":20}").value,
            JSON(AssistantTexts::maxValues()));
        QVERIFY(rig.web->requestsTo(QStringLiteral("api/products/*/leads/find")).isEmpty());

        // The max is given as text and an empty list of places is passed. The request body must
        // then hold the number 10 and no sources key at all.
        const DesktopBridge::ActionResult found
            = rig.call(QStringLiteral("find_people"), "{\"product_id\":\"p1\",\"max\":\"10\",\"places\":[]}");
        QVERIFY(!found.isError);
        QCOMPARE(found.value[u"found"], JSON(1));
        QCOMPARE(found.value[u"note"], JSON(AssistantTexts::foundNote()));
        const QList<FakeRequest> finds = rig.web->requestsTo(QStringLiteral("api/products/*/leads/find"));
        QCOMPARE(finds.size(), 1);
        const JSON body = JSON::parse(finds[0].body);
        QCOMPARE(body[u"max"], JSON(10));
        QVERIFY(!body.member(u"sources"));

        // Makes the search answer with status 402. The tool must then report the same error that
        // the finding model holds for the app's own window.
        rig.web->script("POST", QStringLiteral("api/products/*/leads/find"),
            FakeAnswer::json("{\"error\":\"no_credits\",\"message\":\"Out of credits.\"}", 402));
        const DesktopBridge::ActionResult failed = rig.call(QStringLiteral("find_people"), "{\"product_id\":\"p1\"}");
        QVERIFY(failed.isError);
        QCOMPARE(failed.value, JSON(*rig->finding().findError()));
    }

    // An empty address is refused. A real one answers with the list of products, not just the new
    // one, so p1 from the rig has to be in it.
    void addProduct()
    {
        BridgeRig rig;
        QCOMPARE(rig.call(QStringLiteral("add_product"), "{\"url\":\"\"}").value, JSON(AssistantTexts::urlRequired()));
        const DesktopBridge::ActionResult added
            = rig.call(QStringLiteral("add_product"), "{\"url\":\"https://example.com\"}");
        QVERIFY(!added.isError);
        QVERIFY(ids(added.value[u"products"], u"product_id").contains(QStringLiteral("p1")));
        QVERIFY(added.value[u"products"].elements().size() >= 2);
    }

    // The order matters: the first call needs the account signed in, and everything after signOut
    // runs signed out.
    void setupTools()
    {
        BridgeRig rig;
        QCOMPARE(text(rig.call(QStringLiteral("start_sign_in"), "{\"method\":\"email\"}").value),
            QByteArray("{\"note\":\"Already signed in.\",\"ok\":true}"));
        // Asking to sign in while already signed in must not tell the user to type an email
        // address.
        QVERIFY(rig->notices().toast() != AssistantTexts::typeEmailToast());

        rig->accountController().signOut();
        const DesktopBridge::ActionResult email = rig.call(QStringLiteral("start_sign_in"), "{\"method\":\"email\"}");
        QCOMPARE(email.value[u"note"], JSON(AssistantTexts::emailSignInNote()));
        QCOMPARE(rig->notices().toast(), std::optional<QString>(AssistantTexts::typeEmailToast()));
        // Onboarding cannot be finished while signed out; the answer asks for the sign-in first.
        QCOMPARE(rig.call(QStringLiteral("finish_onboarding")).value, JSON(AssistantTexts::signInFirst()));

        // Sites are given by key, so the display name Reddit is refused.
        QCOMPARE(rig.call(QStringLiteral("open_site_sign_in"), "{\"site\":\"Reddit\"}").value,
            JSON(AssistantTexts::siteValues()));
        const DesktopBridge::ActionResult hn = rig.call(QStringLiteral("open_site_sign_in"), "{\"site\":\"hn\"}");
        QVERIFY(hn.value[u"note"].string()->startsWith(QStringLiteral("Opened Hacker News's sign-in page")));
        // The list holds one entry, which shows that the refused call above opened nothing.
        QCOMPARE(rig.actions->calls, QStringList({ QStringLiteral("openToSignIn ") + signInURL(Site::hn) }));

        QCOMPARE(text(rig.call(QStringLiteral("check_sign_ins")).value), QByteArray("{\"reddit\":\"u/sam\"}"));
        // Both tools hand on the controller's own JSON, so a field changed there changes the
        // tool's answer too.
        QCOMPARE(rig.call(QStringLiteral("get_settings")).value, rig->settingsController().settingsJSON());
        QCOMPARE(rig.call(QStringLiteral("onboarding_status")).value, rig->settingsController().onboardingJSON());
        // A browser name that is not known makes the call an error.
        const DesktopBridge::ActionResult browser
            = rig.call(QStringLiteral("update_settings"), "{\"browser\":\"netscape\"}");
        QVERIFY(browser.isError);
    }

    // Covers both directions: texts the user sends to Claude through the settings controller, and
    // texts Claude posts back through the tool.
    void conversation()
    {
        BridgeRig rig;
        QCOMPARE(
            rig.call(QStringLiteral("post_message"), "{\"text\":\"\"}").value, JSON(AssistantTexts::textRequired()));
        // The refused empty text must not leave an entry in the conversation.
        QVERIFY(rig->claudeBox().value().isEmpty());
        rig->settingsController().sendToClaude(QStringLiteral("first"));
        rig->settingsController().sendToClaude(QStringLiteral("second"));
        const JSON once = rig.call(QStringLiteral("get_messages")).value;
        QCOMPARE(text(once),
            QByteArray("[{\"at\":\"2026-03-10T09:00:00Z\",\"text\":\"first\"},"
                       "{\"at\":\"2026-03-10T09:00:00Z\",\"text\":\"second\"}]"));
        // Reading hands each message over once, so a second call straight after the first finds
        // nothing.
        QCOMPARE(text(rig.call(QStringLiteral("get_messages")).value), QByteArray("[]"));

        QCOMPARE(text(rig.call(QStringLiteral("post_message"), "{\"text\":\"Done: 3 approved.\"}").value),
            QByteArray("{\"ok\":true}"));
        const ClaudeMessage last = rig->claudeBox().value().constLast();
        QCOMPARE(last.from, QStringLiteral("claude"));
        QCOMPARE(last.text, QStringLiteral("Done: 3 approved."));
        // An empty id would pass this comparison, so the length check below is needed too. 36
        // characters is a UUID with its hyphens and without braces.
        QCOMPARE(last.id, last.id.toUpper());
        QCOMPARE(last.id.size(), 36);
    }

    // Reads a voice, changes part of it, then covers an account with no voice and a read that
    // fails.
    void voice()
    {
        BridgeRig rig;
        rig.account->voices.insert(QStringLiteral("p1"),
            QJsonObject{ { QStringLiteral("tone"), QStringLiteral("dry") },
                { QStringLiteral("story"), QStringLiteral("We") },
                { QStringLiteral("dos"), QJsonArray{ QStringLiteral("be brief") } } });
        QCOMPARE(text(rig.call(QStringLiteral("get_voice"), "{\"product_id\":\"p1\"}").value),
            QByteArray("{\"dos\":[\"be brief\"],\"story\":\"We\",\"tone\":\"dry\"}"));

        // Only what is given changes; a list given as a text leaves the list alone.
        QVERIFY(!rig.call(QStringLiteral("update_voice"),
                        "{\"product_id\":\"p1\",\"tone\":\"warm\",\"dos\":\"be kind\",\"phrases\":[\"hey\",3]}")
                     .isError);
        // The tone is replaced and the story kept. The text given for dos is ignored, and the
        // number 3 among the phrases is stored as the text "3".
        QCOMPARE(QJsonValue(rig.account->voices.value(QStringLiteral("p1"))).toObject(),
            (QJsonObject{ { QStringLiteral("tone"), QStringLiteral("warm") },
                { QStringLiteral("story"), QStringLiteral("We") },
                { QStringLiteral("dos"), QJsonArray{ QStringLiteral("be brief") } },
                { QStringLiteral("phrases"), QJsonArray{ QStringLiteral("hey"), QStringLiteral("3") } } }));

        // A product without a voice is a normal answer: the result is null and not an error.
        rig.web->script("GET", QStringLiteral("api/products/*/voice"), FakeAnswer::json("{\"voice\":null}"));
        const DesktopBridge::ActionResult none = rig.call(QStringLiteral("get_voice"), "{\"product_id\":\"p1\"}");
        QVERIFY(!none.isError);
        QCOMPARE(none.value, JSON());

        // The first call fails: nothing is saved.
        rig.web->script("GET", QStringLiteral("api/products/*/voice"), FakeAnswer::json("{}", 500));
        rig.web->clearRequests();
        QVERIFY(rig.call(QStringLiteral("update_voice"), "{\"product_id\":\"p1\",\"tone\":\"x\"}").isError);
        // The tool reads the current voice before saving, so a save would show up as a second
        // request on this path.
        QVERIFY(rig.web->requestsTo(QStringLiteral("api/products/*/voice")).size() == 1);
    }
};

// Supplies main, which creates the application object and runs the private slots. The moc include
// is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestBridgeTools)
#include "tst_bridge_tools.moc"
