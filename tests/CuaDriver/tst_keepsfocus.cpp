// The posting browser keeps out of the user's way: on a desktop with a window manager, a practice
// post from Corvane's own browser window leaves the keyboard focus with the window the user was
// working in, from the browser's start to the reply going live.
#include "Browser/ProfileBrowserSession.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "SenderRig.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTest>

using namespace corvane;

class TestKeepsFocus : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_windowManager;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        // The browser draws real windows here, and a window manager decides who has the focus.
        qunsetenv("CUA_DRIVER_HEADLESS");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        QVERIFY2(!openbox.isEmpty(), "openbox is not installed (scripts/install-deps.sh)");
        m_windowManager.start(openbox, { QStringLiteral("--sm-disable") });
        QVERIFY(m_windowManager.waitForStarted());
        QTest::qWait(1000);
    }

    void cleanupTestCase()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }

    void aPracticePostLeavesTheFocusWhereItWas()
    {
        QRasterWindow work;
        work.setTitle(QStringLiteral("the user's work"));
        work.setGeometry(0, 0, 1200, 900);
        work.show();
        work.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &work, 10000);

        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        test::SenderRig rig(m_practice, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        const Lead lead = rig.approvedLead(QStringLiteral("f1"));
        auto sender = rig.sender([&driver]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            auto session = std::make_unique<ProfileBrowserSession>(
                driver, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
            co_await session->start();
            co_return session;
        });
        QStringList trace;
        QStringList lost;
        const RunEnd end = test::await(sender->run({ SendItem{ lead } }, test::unchanged, [&](const SendEvent& event) {
            trace.append(test::traced(event));
            // Let the window manager's word on the focus arrive before it is read.
            QTest::qWait(300);
            if (QGuiApplication::focusWindow() != &work)
                lost.append(trace.last());
        }));
        QVERIFY2(end == RunEnd::finished(1, 1), qPrintable(trace.join(QLatin1Char('\n'))));
        QCOMPARE(m_practice.postsTo(QStringLiteral("/r/SaaS/comments/f1/need_a_calendar_tool")).size(), 1);
        QTest::qWait(1000);
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("focus lost at: ") + lost.join(QStringLiteral("; "))));
        QCOMPARE(QGuiApplication::focusWindow(), &work);
        driver.stop();
    }
};

CORVANE_TEST_MAIN_ON_XVFB(TestKeepsFocus)
#include "tst_keepsfocus.moc"
