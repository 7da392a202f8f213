/*
 * Runs Telemetry against a local HttpSink and checks the requests that arrive: method, path,
 * headers and JSON body. A test calls configure, then capture or error, waits in settle until the
 * replies are gone, and reads the recorded requests. The sink and the Telemetry object are new for
 * each test function and data row, while the TestHome is made once and kept for the whole run. The
 * executable also has a second role: started with childFlag it prints the install id and exits,
 * which lets a test ask a separate process for the id.
 */
#include "Core/Settings.h"
#include "Core/Telemetry.h"
#include "HttpSink.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <cstdio>

using namespace corvane;
using test::HttpSink;

namespace {

// Shared by the test that starts this executable again and by main, which looks for it as the
// first argument.
const QString childFlag = QStringLiteral("--print-install-id");

// Counts the replies found in the object tree under the Telemetry object. A request shows up here
// as soon as it is started, so a call that should send nothing can be checked right after it
// returns, without waiting for the network.
int inFlight(const Telemetry& telemetry)
{
    return int(telemetry.findChildren<QNetworkReply*>().size());
}

JSON bodyOf(const test::RecordedRequest& request)
{
    return JSON::parse(request.body);
}

} // namespace

class TestTelemetry : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> home;
    // Declared before telemetry, so that destruction in reverse order also ends the client before
    // the server it talks to.
    std::unique_ptr<HttpSink> sink;
    std::unique_ptr<Telemetry> telemetry;

    QUrl base() const { return sink->url(QStringLiteral("/svc/")); }

    // Sets the values most tests share. The version given here comes back as "release" in error
    // reports, and the last argument, false here, is true in the test that expects
    // "test_mode":true.
    void configured(const std::optional<QString>& key = QStringLiteral("phc_test"))
    {
        telemetry->configure(base(), key, true, QStringLiteral("1.4.2"), false);
    }

    // Waits for what was sent so far to arrive and be done with, so that a following check of
    // `inFlight` sees only what the next call starts.
    void settle(qsizetype expected)
    {
        QVERIFY(test::await(sink->waitForRequests(expected)));
        QTRY_COMPARE(inFlight(*telemetry), 0);
        // The count is the total since init, not since the previous settle. Comparing it after the
        // replies are gone also catches a request too many, which waiting for a minimum number
        // could miss.
        QCOMPARE(sink->requests().size(), expected);
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<test::TestHome>(); }

    // QtTest runs this before each data row too. The first three rows of errorReport all report
    // "boom" as APIError, and a single Telemetry would send that once, so the rows need separate
    // objects.
    void init()
    {
        sink = std::make_unique<HttpSink>();
        telemetry = std::make_unique<Telemetry>();
    }

    void cleanup()
    {
        telemetry.reset();
        sink.reset();
    }

    void captureSendsTheExactEvent()
    {
        telemetry->configure(base(), QStringLiteral("phc_test"), true, QStringLiteral("1.4.2"), true);
        telemetry->identify(QStringLiteral("user-7"));
        // The timestamp is sent in whole seconds and can lie before the moment it was taken. With
        // a start at 12:00:05.900 the stamp may read 12:00:05; the second taken off here and the
        // one taken off in the comparison put the lower bound at 12:00:03.900.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
        // Two of these names clash with common properties and end differently: "app" keeps the
        // event's "custom", while "$lib" goes back to "corvane-mac".
        telemetry->capture(QStringLiteral("lead_approved"),
            { { QStringLiteral("app"), QStringLiteral("custom") }, { QStringLiteral("$lib"), QStringLiteral("other") },
                { QStringLiteral("count"), 3 }, { QStringLiteral("link"), QStringLiteral("https://a.example/b") } });
        telemetry->capture(QStringLiteral("app_opened"));
        settle(2);
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const test::RecordedRequest& first = sink->requests().at(0);
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path(), QStringLiteral("/svc/ingest/capture/"));
        QCOMPARE(first.header("content-type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(first.header("user-agent"), std::optional<QByteArray>("Corvane-Mac"));
        QCOMPARE(first.header("authorization"), std::nullopt);
        QCOMPARE(first.header("cookie"), std::nullopt);

        // Read from the body first, since it goes back into the expected bytes below; its format
        // and range are checked separately.
        const QString stamp = *bodyOf(first)[u"timestamp"].string();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(stamp).hasMatch(),
            qPrintable(stamp));
        const QDateTime at = QDateTime::fromString(stamp, Qt::ISODate);
        QVERIFY(at >= before.addSecs(-1) && at <= after);

        // The product name depends on the machine. Passing it through JSON adds the same quotes
        // and escapes that the body has.
        const QByteArray os = JSON(QSysInfo::prettyProductName()).data();
        // Compares bytes, so key order counts: names are sorted at both levels, with "$lib" ahead
        // of the letters, and slashes stay unescaped.
        QCOMPARE(first.body,
            "{\"api_key\":\"phc_test\",\"distinct_id\":\"user-7\",\"event\":\"lead_approved\",\"properties\":"
            "{\"$lib\":\"corvane-mac\",\"app\":\"custom\",\"app_version\":\"1.4.2\",\"count\":3,"
            "\"link\":\"https://a.example/b\",\"os\":"
                + os + ",\"test_mode\":true},\"timestamp\":\"" + stamp.toUtf8() + "\"}");
        // The event's own "app" replaced the common one for that event only.
        const JSON second = bodyOf(sink->requests().at(1));
        QCOMPARE(second[u"event"], JSON(QStringLiteral("app_opened")));
        QCOMPARE(second[u"properties"][u"app"], JSON(QStringLiteral("mac")));
        QCOMPARE(second[u"properties"][u"$lib"], JSON(QStringLiteral("corvane-mac")));
    }

    void errorReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("stack");
        QTest::addColumn<std::optional<QString>>("auth");
        QTest::addColumn<QString>("sentMessage");
        QTest::addColumn<std::optional<QString>>("sentStack");
        const QString stack5000(5000, QLatin1Char('s'));
        // The letter changes exactly at the limit of 8000, so a cut one unit too late would let a
        // "b" through and a cut too early would lose an "a".
        const QString stack9000 = QString(8000, QLatin1Char('a')) + QString(1000, QLatin1Char('b'));
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four UTF-16 units
        QString thumbs1200;
        for (int i = 0; i < 1200; ++i)
            thumbs1200 += thumbs;
        QTest::newRow("no stack") << QStringLiteral("boom") << std::optional<QString>() << std::optional<QString>()
                                  << QStringLiteral("boom") << std::optional<QString>();
        // The one row with a key, which must arrive as "Bearer key-1"; in the other rows the
        // authorization header must be absent.
        QTest::newRow("stack of 5000") << QStringLiteral("boom") << std::optional<QString>(stack5000)
                                       << std::optional<QString>(QStringLiteral("key-1")) << QStringLiteral("boom")
                                       << std::optional<QString>(stack5000);
        QTest::newRow("stack of 9000") << QStringLiteral("boom") << std::optional<QString>(stack9000)
                                       << std::optional<QString>() << QStringLiteral("boom")
                                       << std::optional<QString>(stack9000.left(8000));
        QTest::newRow("long message") << QString(1500, QLatin1Char('m')) << std::optional<QString>()
                                      << std::optional<QString>() << QString(1000, QLatin1Char('m'))
                                      << std::optional<QString>();
        // The message limit is 1000 characters, not UTF-16 units. The input has 1200 characters in
        // 4800 units, and 1000 of them take 4000 units; a cut at 1000 units would leave 250
        // characters.
        QTest::newRow("cut by characters") << thumbs1200 << std::optional<QString>() << std::optional<QString>()
                                           << thumbs1200.left(4000) << std::optional<QString>();
    }

    void errorReport()
    {
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, stack);
        QFETCH(std::optional<QString>, auth);
        QFETCH(QString, sentMessage);
        QFETCH(std::optional<QString>, sentStack);
        configured();
        telemetry->setAuth(auth);
        telemetry->error(message, QStringLiteral("APIError"), QStringLiteral("refresh/leads"), stack);
        settle(1);

        const test::RecordedRequest& request = sink->requests().at(0);
        QCOMPARE(request.path(), QStringLiteral("/svc/api/err"));
        QCOMPARE(request.header("user-agent"), std::optional<QByteArray>("Corvane-Mac"));
        QCOMPARE(request.header("authorization"),
            auth ? std::optional<QByteArray>("Bearer " + auth->toUtf8()) : std::nullopt);
        JSON expected = JSON::object(
            { { QStringLiteral("message"), sentMessage }, { QStringLiteral("type"), QStringLiteral("APIError") },
                { QStringLiteral("url"), QStringLiteral("corvane-mac://refresh/leads") },
                { QStringLiteral("release"), QStringLiteral("1.4.2") },
                { QStringLiteral("client"), QStringLiteral("mac") } });
        // Without a stack the key is left out altogether rather than sent as null.
        if (sentStack)
            expected.insert(QStringLiteral("stack"), *sentStack);
        QCOMPARE(request.body, expected.data());
    }

    // A report counts as repeated when its type and the first 200 characters of its message match
    // an earlier one. Of the four calls, "b" is dropped because it matches "a"; "c" differs in
    // type, and "d" differs at the 200th character, so both are sent.
    void errorReportsAreSentOncePerTypeAndMessageStart()
    {
        configured();
        const QString start(200, QLatin1Char('x'));
        telemetry->error(start + QStringLiteral(" first ending"), QStringLiteral("APIError"), QStringLiteral("a"));
        telemetry->error(start + QStringLiteral(" other ending"), QStringLiteral("APIError"), QStringLiteral("b"));
        telemetry->error(start + QStringLiteral(" first ending"), QStringLiteral("BrowserError"), QStringLiteral("c"));
        telemetry->error(
            QString(199, QLatin1Char('x')) + QStringLiteral("y"), QStringLiteral("APIError"), QStringLiteral("d"));
        settle(3);
        QStringList places;
        for (const auto& request : sink->requests())
            places << *bodyOf(request)[u"url"].string();
        // Requests may arrive in another order than they were sent, so the places are sorted
        // before the comparison.
        places.sort();
        QCOMPARE(places,
            (QStringList{ QStringLiteral("corvane-mac://a"), QStringLiteral("corvane-mac://c"),
                QStringLiteral("corvane-mac://d") }));
    }

    void nothingIsSentWhileOffOrUnconfigured()
    {
        // Before `configure` both kinds are dropped, and the dropped report is not remembered.
        telemetry->capture(QStringLiteral("early"));
        telemetry->error(QStringLiteral("early failure"), QStringLiteral("APIError"), QStringLiteral("start"));
        QCOMPARE(inFlight(*telemetry), 0);

        // Without an analytics key events are dropped while error reports still go.
        configured(QString());
        telemetry->capture(QStringLiteral("no_key"));
        QCOMPARE(inFlight(*telemetry), 0);
        telemetry->error(QStringLiteral("early failure"), QStringLiteral("APIError"), QStringLiteral("start"));
        // Lets the report finish, or its reply would still be counted by the next inFlight check.
        settle(1);
        QCOMPARE(sink->requests().at(0).path(), QStringLiteral("/svc/api/err"));

        configured();
        telemetry->setEnabled(false);
        telemetry->capture(QStringLiteral("while_off"));
        telemetry->error(QStringLiteral("while off"), QStringLiteral("APIError"), QStringLiteral("off"));
        QCOMPARE(inFlight(*telemetry), 0);

        telemetry->setEnabled(true);
        telemetry->capture(QStringLiteral("back_on"));
        // Repeats the report that was dropped while off. It must go out now, which shows that a
        // dropped report does not count as already sent.
        telemetry->error(QStringLiteral("while off"), QStringLiteral("APIError"), QStringLiteral("off"));
        // One report from before plus the event and the report just sent. The two reports share a
        // path, so the set below has two entries.
        settle(3);
        QSet<QString> paths;
        for (const auto& request : sink->requests())
            paths.insert(request.path());
        QCOMPARE(paths, (QSet<QString>{ QStringLiteral("/svc/api/err"), QStringLiteral("/svc/ingest/capture/") }));
    }

    // The id is fixed when capture is called. Nothing waits between these calls, so "one" is still
    // on its way when identify runs, yet it keeps the install id. Passing nullopt returns later
    // events to that id.
    void identifyChoosesWhoEventsBelongTo()
    {
        configured();
        telemetry->capture(QStringLiteral("one"));
        telemetry->identify(QStringLiteral("user-42"));
        telemetry->capture(QStringLiteral("two"));
        telemetry->identify(std::nullopt);
        telemetry->capture(QStringLiteral("three"));
        settle(3);
        // Keyed by event name, which makes the check independent of arrival order.
        QMap<QString, QString> who;
        for (const auto& request : sink->requests()) {
            const JSON body = bodyOf(request);
            who.insert(*body[u"event"].string(), *body[u"distinct_id"].string());
        }
        QCOMPARE(who.value(QStringLiteral("one")), Telemetry::installID());
        QCOMPARE(who.value(QStringLiteral("two")), QStringLiteral("user-42"));
        QCOMPARE(who.value(QStringLiteral("three")), Telemetry::installID());
    }

    void installIDIsMadeOnceAndKept()
    {
        const QString id = Telemetry::installID();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^mac-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(id)
                .hasMatch(),
            qPrintable(id));
        QCOMPARE(Settings::shared().string(QStringLiteral("cv.install-id")), std::optional<QString>(id));
        // The next launch reads the same id from the same settings file.
        QProcess next;
        // A new process has no id in memory, so an equal answer has to come from what was stored.
        next.start(QCoreApplication::applicationFilePath(), { childFlag });
        QVERIFY(next.waitForFinished(30000));
        QCOMPARE(next.exitCode(), 0);
        // An exact comparison, which works because fputs in main adds no newline.
        QCOMPARE(QString::fromUtf8(next.readAllStandardOutput()), id);
    }
};

// Written by hand because the flag has to be handled before qExec, which would take it as an
// argument of its own. The child returns before a test object exists, so it runs no tests.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == childFlag) {
        std::fputs(Telemetry::installID().toUtf8().constData(), stdout);
        return 0;
    }
    TestTelemetry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_telemetry.moc"
