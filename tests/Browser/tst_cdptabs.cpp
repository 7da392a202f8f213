// The tab layer over the driver's own-tab tools, against the fake driver: a tab it opened is
// addressed with the browser and window that hold it, and the driver's refusals keep their cause.
#include "Browser/CdpBrowserTabs.h"
#include "SessionTestSupport.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

QByteArray script(const char* answers)
{
    return QByteArray("{\"answers\": ") + answers + '}';
}

// The tab opened in the browser of pid 88, window 3; then its state: in front, behind another
// tab, and named in front while not showing.
const char* opened = R"({
  "browser_tab_open": [{"structured": {"pid": 88, "window_id": 3, "tab_id": "OWN", "app_name": "Chromium"}}],
  "browser_tab_state": [{"structured": {"active": true, "active_tab_id": "OWN", "loading": false}},
                        {"structured": {"active": false, "active_tab_id": "OTHER"}},
                        {"structured": {"active": false, "active_tab_id": "OWN"}}],
  "browser_navigate": [{"structured": {"status": "ok"}}],
  "browser_tab_close": [{"structured": {"effect": "closed"}}]})";

} // namespace

class TestCdpTabs : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<FakeDriver> fake;
    std::unique_ptr<DriverClient> driver;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }
    void init()
    {
        fake = std::make_unique<FakeDriver>();
        driver = std::make_unique<DriverClient>(DriverMode::installed, FakeDriver::binary(), QStringLiteral("b"), true);
    }
    void cleanup() { driver->stop(); }

    // The tab comes back with the browser and window that hold it, and every later call about it
    // names them beside the tab, so the driver can refuse when they no longer hold it.
    void addressesTheTabWhereItIs()
    {
        fake->setScript(script(opened));
        CdpBrowserTabs tabs(*driver);
        const auto tab = test::await(tabs.openTab(QStringLiteral("Chromium")));
        QVERIFY(tab);
        QCOMPARE(tab->window, 3);
        QCOMPARE(tab->binding, std::optional(TabBinding{ 88, 3, QStringLiteral("OWN") }));

        QCOMPARE(test::await(tabs.activeTab(QStringLiteral("Chromium"), *tab)), std::optional<qint64>(tab->tab));
        const auto other = test::await(tabs.activeTab(QStringLiteral("Chromium"), *tab));
        QVERIFY(other && *other != tab->tab);
        // Its own tab named in front but not showing (a minimised window): not told.
        QCOMPARE(test::await(tabs.activeTab(QStringLiteral("Chromium"), *tab)), std::nullopt);
        test::await(tabs.setURL(QStringLiteral("Chromium"), *tab, QStringLiteral("https://example.com/b")));
        test::await(tabs.closeTab(QStringLiteral("Chromium"), *tab));

        const QJsonObject where{ { "pid", 88 }, { "window_id", 3 }, { "tab_id", "OWN" } };
        const auto calls = toolCalls(*fake);
        QCOMPARE(calls.size(), 6);
        for (qsizetype i = 1; i < calls.size(); ++i) {
            QJsonObject arguments = calls[i].second;
            arguments.remove(QStringLiteral("url"));
            QCOMPARE(arguments, where);
        }
    }

    // Only a missing grant is a matter of permission; the hint is the reason, else the text.
    void refusalsKeepTheirCause_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("permission");
        QTest::newRow("no grant") << QByteArray(
            R"({"isError": true, "text": "t", "structured": {"error": {"code": "not_allowed", "hint": "No grant."}}})")
                                  << "No grant." << true;
        QTest::newRow("browser not reachable") << QByteArray(
            R"({"isError": true, "text": "t", "structured": {"error": {"code": "not_reachable", "hint": "Start it (once)."}}})")
                                               << "Start it (once)." << false;
        QTest::newRow("no code, no hint")
            << QByteArray(R"({"isError": true, "text": "It broke"})") << "It broke" << false;
    }
    void refusalsKeepTheirCause()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        QFETCH(bool, permission);
        fake->setScript(script(QByteArray("{\"browser_tab_open\": [" + answer + "]}").constData()));
        CdpBrowserTabs tabs(*driver);
        try {
            test::await(tabs.openTab(QStringLiteral("Chromium")));
            QFAIL("the refusal was taken for a tab");
        } catch (const BrowserTabsError& error) {
            QCOMPARE(error.reason(), std::optional(reason));
            QCOMPARE(error.cause(), permission ? BrowserTabsError::Cause::notAllowed : BrowserTabsError::Cause::other);
        }
    }
};

QTEST_MAIN(TestCdpTabs)
#include "tst_cdptabs.moc"
