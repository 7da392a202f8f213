// The everyday-browser session against our driver and a Chromium that plays the user's browser
// (with windows on the test's own display, remote debugging on a loopback port). The session must
// read, type and click in the user's browser only, even beside Corvane's own profile browser of
// the same name; typing goes through the desktop clipboard, pasted by the browser itself. The
// page guard and the posting engine read the page's words on this road as on the other.
#include "Browser/AXBrowserSession.h"
#include "Browser/CdpBrowserTabs.h"
#include "Browser/PageGuard.h"
#include "Browser/ProfileBrowserSession.h"
#include "Browser/Recipes.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "SenderRig.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace corvane;

class TestEverydayInput : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_browser;
    int m_port = 0;

    std::unique_ptr<DriverClient> driver()
    {
        return std::make_unique<DriverClient>(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
    }

    // The user's browser, with windows on the test's display, once it answers on its port.
    bool startUsersBrowser()
    {
        m_browser.start(QStandardPaths::findExecutable(QStringLiteral("chromium")),
            { "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic", "--window-size=1200,900",
                QStringLiteral("--remote-debugging-port=%1").arg(m_port),
                "--user-data-dir=" + m_home->file(QStringLiteral("everyday")), "about:blank" });
        if (!m_browser.waitForStarted())
            return false;
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QTest::qWait(100)) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(250))
                return true;
        }
        return false;
    }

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

    // A failed check leaves the user's browser behind, or the practice pages in another look; both
    // go before the next check.
    void cleanup()
    {
        m_practice.setMode(test::PracticeServer::Mode::normal);
        if (m_browser.state() != QProcess::NotRunning) {
            m_browser.terminate();
            m_browser.waitForFinished(10000);
        }
    }

    void worksInTheUsersBrowserOnly()
    {
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        ProfileBrowserSession own(driver, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")), nullptr,
            std::make_shared<TimerSleeper>(), SystemClock());
        test::await(own.start());

        QVERIFY(startUsersBrowser());

        auto tabs = std::make_shared<CdpBrowserTabs>(driver);
        QClipboard* clipboard = QGuiApplication::clipboard();
        AXBrowserSession session(
            driver, QStringLiteral("Chromium"), tabs, clipboard, std::make_shared<TimerSleeper>(), SystemClock());
        test::await(session.start());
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

    // The page's own words, not only its controls' names: what the guard looks for is mostly
    // plain text (a heading that asks to sign in, a line that asks to prove one is human).
    void theGuardReadsThePagesWords_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("a thread") << int(test::PracticeServer::Mode::normal) << ""
                                  << "is there a tool that does this? i've tried a few and none fit.";
        QTest::newRow("a human check") << int(test::PracticeServer::Mode::captcha) << "captcha"
                                       << "verify you are human";
        QTest::newRow("signed out") << int(test::PracticeServer::Mode::signedOut) << "login"
                                    << "log in to reddit";
    }

    void theGuardReadsThePagesWords()
    {
        QFETCH(int, mode);
        QFETCH(QString, kind);
        QFETCH(QString, words);
        QVERIFY(startUsersBrowser());
        auto client = driver();
        AXBrowserSession session(*client, QStringLiteral("Chromium"), std::make_shared<CdpBrowserTabs>(*client),
            QGuiApplication::clipboard(), std::make_shared<TimerSleeper>(), SystemClock());
        test::await(session.start());
        m_practice.setMode(test::PracticeServer::Mode(mode));
        test::await(session.open(QUrl(m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/g1/thread"))));
        const PageSnapshot page = test::await(session.snapshot());
        QVERIFY2(page.text.contains(words), qPrintable(page.text));
        const auto seen = PageGuard::check(page, std::nullopt);
        QCOMPARE(seen ? rawValue(*seen) : QString(), kind);
        if (!kind.isEmpty())
            QCOMPARE(PageGuard::why(page), QStringLiteral(" (saw \"%1\")").arg(words));
        test::await(session.close());
        client->stop();
    }

    // A whole post on the everyday road: the engine opens the thread in the user's browser, pastes
    // the reply, presses Comment and sees the reply live on the thread, then takes its proof.
    void anEverydayPostIsConfirmedLive()
    {
        QVERIFY(startUsersBrowser());
        auto client = driver();
        const BrowserChoice everyday = BrowserChoice::existing(QStringLiteral("Chromium"));
        test::SenderRig rig(m_practice, everyday);
        const Lead lead = rig.approvedLead(QStringLiteral("u2"));
        DriverClient& shared = *client;
        auto sender = rig.sender([&shared]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            auto session = std::make_unique<AXBrowserSession>(shared, QStringLiteral("Chromium"),
                std::make_shared<CdpBrowserTabs>(shared), QGuiApplication::clipboard(),
                std::make_shared<TimerSleeper>(), SystemClock());
            co_await session->start();
            co_return session;
        });
        QStringList trace;
        const RunEnd end = test::await(sender->run({ SendItem{ lead } }, test::unchanged,
            [&trace](const SendEvent& event) { trace.append(test::traced(event)); }));
        QVERIFY2(end == RunEnd::finished(1, 1), qPrintable(trace.join(QLatin1Char('\n'))));
        const QString path = QStringLiteral("/r/SaaS/comments/u2/need_a_calendar_tool");
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        const QList<SendRecord> records = rig.log->records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().outcome, SendRecord::Outcome::posted);
        QVERIFY(records.first().proofPath);
        QVERIFY(QImage(*records.first().proofPath, "PNG").width() > 100);
        client->stop();
    }
};

CORVANE_TEST_MAIN_ON_XVFB(TestEverydayInput)

#include "tst_everydayinput.moc"
