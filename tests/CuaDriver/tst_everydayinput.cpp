// The everyday-browser session against our driver and two browsers of one name: Corvane's own
// profile browser, started first, and a Chromium that plays the user's browser (with windows,
// remote debugging on a loopback port). The session must read, type and click in the user's
// browser only; typing goes through the desktop clipboard, pasted by the browser itself.
#include "Browser/AXBrowserSession.h"
#include "Browser/CdpBrowserTabs.h"
#include "Browser/PageGuard.h"
#include "Browser/ProfileBrowserSession.h"
#include "Browser/Recipes.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <cstdio>

using namespace corvane;

class TestEverydayInput : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_browser;
    int m_port = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        // Corvane's own profile browser needs no windows here; the user's does.
        qputenv("CUA_DRIVER_HEADLESS", "1");
        qputenv("CUA_DRIVER_BROWSER_PORT", QByteArray::number(m_port));
    }

    // A failed check leaves the user's browser behind; it goes before the next one.
    void cleanup()
    {
        if (m_browser.state() != QProcess::NotRunning) {
            m_browser.terminate();
            m_browser.waitForFinished(10000);
        }
    }

    void worksInTheUsersBrowserOnly()
    {
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        ProfileBrowserSession own(driver, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        test::await(own.start());

        m_browser.start(QStandardPaths::findExecutable(QStringLiteral("chromium")),
            { "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic", "--window-size=1200,900",
                QStringLiteral("--remote-debugging-port=%1").arg(m_port),
                "--user-data-dir=" + m_home->file(QStringLiteral("everyday")), "about:blank" });
        QVERIFY(m_browser.waitForStarted());

        auto tabs = std::make_shared<CdpBrowserTabs>(driver);
        QClipboard* clipboard = QGuiApplication::clipboard();
        AXBrowserSession session(driver, QStringLiteral("Chromium"), tabs, clipboard);
        // The browser needs a moment before it answers on its port.
        bool started = false;
        for (int attempt = 0; attempt < 40 && !started; ++attempt) {
            try {
                test::await(session.start());
                started = true;
            } catch (const Error&) {
                QTest::qWait(250);
            }
        }
        QVERIFY(started);
        // Both browsers are "Chromium", and Corvane's own is listed first.
        const ToolResult listed
            = test::await(driver.call(QStringLiteral("list_windows"), JSON::object({ { "app", "Chromium" } }), 30));
        QCOMPARE(listed.structured[u"windows"].elements().front()[u"pid"].integer(), std::optional(own.pid()));
        QCOMPARE(session.pid(), m_browser.processId());

        const QString path = QStringLiteral("/r/SaaS/comments/u1/thread");
        test::await(session.open(QUrl(m_practice.baseUrl() + path)));
        PageSnapshot page = test::await(session.snapshot());
        QCOMPARE(PageGuard::check(page, std::nullopt), std::nullopt);
        const auto recipe = corvane::recipe(Site::reddit);
        const auto box = recipe->composer(page);
        QVERIFY(box);

        clipboard->setText(QStringLiteral("the user's own clipboard"));
        const QString reply = QStringLiteral("Pasted through the desktop clipboard, in the user's own tab.");
        test::await(session.type(*box, reply));
        QCOMPARE(clipboard->text(), QStringLiteral("the user's own clipboard"));
        page = test::await(session.snapshot());
        const auto filled = recipe->composer(page);
        QVERIFY(filled);
        QCOMPARE(filled->value.value_or(QString()), reply);

        const auto button = recipe->submit(page, *filled);
        QVERIFY(button);
        test::await(session.click(*button));
        QTRY_COMPARE_WITH_TIMEOUT(m_practice.postsTo(path).size(), 1, 20000);
        QCOMPARE(m_practice.postsTo(path).first().text, reply);
        // Corvane's own window saw none of it.
        const ToolResult ownWindows
            = test::await(driver.call(QStringLiteral("list_windows"), JSON::object({ { "pid", own.pid() } }), 30));
        for (const JSON& window : ownWindows.structured[u"windows"].elements())
            QVERIFY(!window[u"title"].string().value_or(QString()).contains(u"SaaS"));

        test::await(session.close());
        test::await(own.close());
        driver.stop();
    }
};

int main(int argc, char** argv)
{
    test::XvfbDisplay display;
    if (!display.ready()) {
        std::fputs("Couldn't start Xvfb for the browser and the clipboard.\n", stderr);
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestEverydayInput tests;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_everydayinput.moc"
