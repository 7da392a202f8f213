// The everyday-browser session on Linux, end to end: AXBrowserSession with the tab layer over
// our driver, against a Chromium that plays the user's browser (remote debugging on a loopback
// port), showing a practice thread.
#include "Browser/AXBrowserSession.h"
#include "Browser/BrowserError.h"
#include "Browser/CdpBrowserTabs.h"
#include "Browser/PageGuard.h"
#include "Browser/Recipes.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace corvane;

// Runs the tab layer and the session against a real driver process, first with no browser, then
// without the grant, then with a Chromium that is up. The setup picks one port and hands it to the
// driver through the environment; the browser is later started on that same port. Qt Test runs the
// slots in the order they are declared, so nothing has been started on the port until the last
// one. Each test makes its own DriverClient and stops it at the end.
class TestEveryday : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    // Declared after m_home, so it is destroyed first: a browser still running after a failed
    // check is killed before the home that holds its profile goes.
    QProcess m_browser;
    int m_port = 0;

    void startBrowser()
    {
        // The profile folder of its own keeps Chromium from handing the launch over to an instance
        // that is already running.
        m_browser.start(QStandardPaths::findExecutable(QStringLiteral("chromium")),
            { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic",
                QStringLiteral("--remote-debugging-port=%1").arg(m_port),
                "--user-data-dir=" + m_home->file(QStringLiteral("everyday")), "about:blank" });
        QVERIFY(m_browser.waitForStarted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe is closed again so that Chromium
        // can bind the number later.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        // A process gets its environment at launch, so both variables are set before any test
        // creates a driver.
        qputenv("CUA_DRIVER_HEADLESS", "1");
        qputenv("CUA_DRIVER_BROWSER_PORT", QByteArray::number(m_port));
    }

    void withoutAReachableBrowserTheTabLayerSaysHowToStartOne()
    {
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        CdpBrowserTabs tabs(driver);
        try {
            test::await(tabs.openTab(QStringLiteral("Google Chrome")));
            QFAIL("opened a tab without a browser");
        } catch (const BrowserTabsError& error) {
            // The reason is optional, so it is tested before it is read. With port 40123 it must
            // contain "--remote-debugging-port=40123".
            QVERIFY2(
                error.reason() && error.reason()->contains(QStringLiteral("--remote-debugging-port=%1").arg(m_port)),
                qPrintable(error.errorDescription()));
            // A browser that isn't running is no matter of permission.
            QCOMPARE(error.cause(), BrowserTabsError::Cause::other);
        }
        driver.stop();
    }

    // Only a driver without the grant refuses for want of permission.
    void withoutTheGrantTheRefusalIsAboutPermission()
    {
        // The false is the one argument that differs from the other tests. No browser has been
        // started here either, so the missing grant must be reported ahead of the missing browser.
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), false, m_home->path());
        CdpBrowserTabs tabs(driver);
        try {
            test::await(tabs.openTab(QStringLiteral("Chromium")));
            QFAIL("opened a tab without the grant");
        } catch (const BrowserTabsError& error) {
            QCOMPARE(error.cause(), BrowserTabsError::Cause::notAllowed);
        }
        driver.stop();
    }

    void postsPageWorkFromTheOwnTab()
    {
        startBrowser();
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        auto tabs = std::make_shared<CdpBrowserTabs>(driver);
        AXBrowserSession session(driver, QStringLiteral("Chromium"), tabs, QGuiApplication::clipboard(),
            std::make_shared<TimerSleeper>(), SystemClock());
        // The browser needs a moment before it answers on its port.
        bool started = false;
        // Up to 40 tries with 250 ms between them give about 10 seconds, plus the time the calls
        // take. The same session is started again after each failure.
        for (int attempt = 0; attempt < 40 && !started; ++attempt) {
            try {
                test::await(session.start());
                started = true;
            } catch (const Error&) {
                QTest::qWait(250);
            }
        }
        QVERIFY(started);

        const QString thread = m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/e1/thread");
        test::await(session.open(QUrl(thread)));
        const PageSnapshot page = test::await(session.snapshot());
        QCOMPARE(page.url, thread);
        QCOMPARE(PageGuard::check(page, std::nullopt), std::nullopt);
        const auto box = recipe(Site::reddit)->composer(page);
        QVERIFY(box);
        QVERIFY(box->richText); // a textarea reads as a multi-line text area
        // The button is only looked up, from the same snapshot as the box; nothing is typed or
        // posted here.
        QVERIFY(recipe(Site::reddit)->submit(page, box));
        // Bytes that don't decode as PNG give a null image, whose width is 0.
        QVERIFY(QImage::fromData(test::await(session.screenshot()), "PNG").width() > 0);

        // The user brings another tab forward: the session stops before touching anything.
        const ToolResult other
            = test::await(driver.call(QStringLiteral("browser_tab_open"), JSON::object({ { "app", "Chromium" } }), 30));
        // The tab is opened through the driver directly, not through the session. Had that failed,
        // the next snapshot would prove nothing.
        QVERIFY(!other.isError);
        try {
            test::await(session.snapshot());
            QFAIL("read a page while another tab was in front");
        } catch (const BrowserError& error) {
            QVERIFY2(error.errorDescription().startsWith(u"You switched tabs in Chromium"),
                qPrintable(error.errorDescription()));
        }
        // The session closes while its driver still runs, and the browser goes last.
        test::await(session.close());
        driver.stop();
        m_browser.terminate();
        m_browser.waitForFinished(10000);
    }
};

// The clipboard needs a QGuiApplication, which the guiless main would not create.
QTEST_MAIN(TestEveryday)
#include "tst_everyday.moc"
