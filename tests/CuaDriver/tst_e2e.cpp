// End to end in practice mode: the posting engine posts an approved reply through a separate-
// profile session that the framework's DriverClient runs on our driver, onto a practice thread.
#include "Browser/ProfileBrowserSession.h"
#include "DaemonProcess.h"
#include "Driver/DriverClient.h"
#include "PracticeServer.h"
#include "SenderRig.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <csignal>
#include <sys/types.h>

using namespace corvane;

namespace {

// Sessions on the application's own profile, as the engine makes them for the separate profile.
Sender::BrowserFactory profileSessions(DriverClient& driver)
{
    return [&driver]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
        auto session
            = std::make_unique<ProfileBrowserSession>(driver, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")),
                nullptr, std::make_shared<TimerSleeper>(), SystemClock());
        co_await session->start();
        co_return session;
    };
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        qputenv("CUA_DRIVER_HEADLESS", "1");
        QVERIFY(m_practice.listen());
    }

    void approvedReplyIsPostedOnceWithProof()
    {
        test::SenderRig rig(m_practice, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        const Lead lead = rig.approvedLead(QStringLiteral("e2e1"));
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());

        QStringList trace;
        const RunEnd end
            = test::await(rig.sender(profileSessions(driver))
                              ->run({ SendItem{ lead } }, test::unchanged,
                                  [&trace](const SendEvent& event) { trace.append(test::traced(event)); }));
        QVERIFY2(end == RunEnd::finished(1, 1), qPrintable(trace.join(QStringLiteral("\n"))));

        const QString path = QStringLiteral("/r/SaaS/comments/e2e1/need_a_calendar_tool");
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        QVERIFY(m_practice.postsTo(path).first().text.contains(u"Corvane syncs two calendars both ways."));
        const QList<SendRecord> records = rig.log->records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().outcome, SendRecord::Outcome::posted);
        QCOMPARE(records.first().testMode, true);
        QCOMPARE(records.first().threadURL, m_practice.baseUrl() + path);
        QVERIFY(records.first().proofPath);
        const QImage proof(*records.first().proofPath, "PNG");
        QVERIFY(!proof.isNull() && proof.width() > 100);
        // The web service was told the lead went out.
        bool marked = false;
        for (const auto& request : rig.web.requests())
            marked = marked || (request.path.contains(lead.id) && request.body.contains("sent"));
        QVERIFY(marked);
        driver.stop();
    }

    // The driver dies the hard way right after the post button was pressed. The reply may be live,
    // so it is held until the user says whether it went up: a second run after a fresh driver start
    // leaves the thread with exactly one reply, although the approval still stands.
    void runInterruptedAfterThePressNeverPostsTwice()
    {
        test::SenderRig rig(m_practice, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        const Lead lead = rig.approvedLead(QStringLiteral("e2e2"));
        const QString path = QStringLiteral("/r/SaaS/comments/e2e2/need_a_calendar_tool");
        {
            DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
                QStringLiteral("com.brimlake.corvane"), true, m_home->path());
            bool killed = false;
            QStringList trace;
            auto onEvent = [&](const SendEvent& event) {
                trace.append(test::traced(event));
                if (killed || event.phase.kind != SendPhase::Kind::step || event.phase.number != 5)
                    return;
                // Step 5 begins once the press has returned; let the post reach the thread first.
                QDeadlineTimer deadline(15000);
                while (m_practice.postsTo(path).isEmpty() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                const qint64 daemon = test::daemonOf(driver.socketPath());
                killed = daemon > 0 && ::kill(pid_t(daemon), SIGKILL) == 0;
            };
            test::await(rig.sender(profileSessions(driver))->run({ SendItem{ lead } }, test::unchanged, onEvent));
            QVERIFY2(killed, qPrintable(trace.join(QStringLiteral("\n"))));
            driver.stop();
        }
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        const QList<NeedsYou> open = rig.needsYou->open();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].kind, NeedsYou::Kind::interrupted);
        QCOMPARE(open[0].leadID, std::optional(lead.id));
        QCOMPARE(open[0].seen, std::optional(NeedsYou::Kind::driver));

        DriverClient restarted(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        QList<SendEvent> events;
        test::await(rig.sender(profileSessions(restarted))
                        ->run({ SendItem{ lead } }, test::unchanged,
                            [&events](const SendEvent& event) { events.append(event); }));
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last().phase.kind, SendPhase::Kind::skipped);
        for (const SendRecord& record : rig.log->records())
            QVERIFY(record.outcome != SendRecord::Outcome::posted);
        restarted.stop();
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
