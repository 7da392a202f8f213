// Claude's calls as they reach the running application, over the loopback endpoint with its token:
// an argument of a type the tool's schema rules out is refused when reading it as left out would
// do more than was asked (send every approved reply, search where Auto picks), and nothing starts.
#include "PostingRig.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestToolArguments : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void argumentsThatWouldDoMoreAreRefused_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("refused");
        const QString badMax = QStringLiteral(
            "max must be a whole number of 1 or more; leave it out to send every approved reply. Nothing was sent.");
        const QString badPlaces
            = QStringLiteral("places must be a list of place ids from list_places; leave it out for Auto.");
        const QString started = QStringLiteral("Started sending 1 approved reply from Chromium · your profile.");
        const QString send = QStringLiteral("send_approved");
        const QString find = QStringLiteral("find_people");
        QTest::newRow("max a word") << send << QByteArray(R"({"max":"lots"})") << badMax << true;
        QTest::newRow("max negative") << send << QByteArray(R"({"max":-3})") << badMax << true;
        QTest::newRow("max zero") << send << QByteArray(R"({"max":0})") << badMax << true;
        QTest::newRow("max a fraction") << send << QByteArray(R"({"max":2.5})") << badMax << true;
        QTest::newRow("max a fraction in words") << send << QByteArray(R"({"max":"2.5"})") << badMax << true;
        QTest::newRow("max true") << send << QByteArray(R"({"max":true})") << badMax << true;
        QTest::newRow("max null") << send << QByteArray(R"({"max":null})") << badMax << true;
        QTest::newRow("max a list") << send << QByteArray(R"({"max":[1]})") << badMax << true;
        QTest::newRow("max 1") << send << QByteArray(R"({"max":1})") << started << false;
        // Numbers in text are read as every tool reads them.
        QTest::newRow("max 1 in text") << send << QByteArray(R"({"max":"1"})") << started << false;
        QTest::newRow("places a text") << find << QByteArray(R"({"product_id":"p1","places":"r/saas"})") << badPlaces
                                       << true;
        QTest::newRow("places of objects")
            << find << QByteArray(R"({"product_id":"p1","places":[{"id":"r/saas"}]})") << badPlaces << true;
        QTest::newRow("places a list of ids")
            << find << QByteArray(R"({"product_id":"p1","places":["r/saas"]})") << QString() << false;
    }
    void argumentsThatWouldDoMoreAreRefused()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QFETCH(bool, refused);
        PostingRig rig;
        rig.servesMCP = true;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") },
            { QStringLiteral("c"), QStringLiteral("reddit") } });
        rig.ready();

        const JSON result = rig.callTool(tool, arguments);
        QCOMPARE(result[u"isError"], JSON(refused));
        if (!answer.isEmpty())
            QCOMPARE(PostingRig::toolText(result), JSON(answer));
        const QList<FakeRequest> searches = rig.requests("POST", QStringLiteral("api/products/p1/leads/find"));
        if (refused) {
            QVERIFY(!rig.state().isSending());
            QVERIFY(searches.isEmpty());
        } else if (tool == u"send_approved") {
            QVERIFY(rig.waitForRunEnd());
            QCOMPARE(rig.claudePosts.size(), 1);
        } else {
            QCOMPARE(searches.size(), 1);
            QCOMPARE(JSON::parse(searches[0].body)[u"sources"], JSON::parse(R"(["r/saas"])"));
        }
        QVERIFY(rig.settle());
        QCOMPARE(rig.claudePosts.size(), tool == u"send_approved" && !refused ? 1 : 0);
    }
};

QTEST_MAIN(TestToolArguments)
#include "tst_tool_arguments.moc"
