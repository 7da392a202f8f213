// End to end in practice mode: the posting engine posts an approved reply through a separate-
// profile session that the framework's DriverClient runs on our driver, onto a practice thread.
#include "API/APIClient.h"
#include "Browser/ProfileBrowserSession.h"
#include "DaemonProcess.h"
#include "Driver/DriverClient.h"
#include "FakeWebService.h"
#include "PracticeServer.h"
#include "Sender/Sender.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

using namespace corvane;

namespace {

QCoro::Task<Lead> unchanged(Lead lead)
{
    co_return lead;
}

// One line per event, for a failure message: how far a run got, and why it stopped.
QString traced(const SendEvent& event)
{
    const SendPhase& phase = event.phase;
    switch (phase.kind) {
    case SendPhase::Kind::step:
        return QStringLiteral("step %1 %2").arg(phase.number).arg(phase.text);
    case SendPhase::Kind::needsYou:
        return QStringLiteral("needs you: ") + (phase.item ? phase.item->detail : QString());
    case SendPhase::Kind::skipped:
        return QStringLiteral("skipped: ") + phase.text;
    case SendPhase::Kind::posted:
        return QStringLiteral("posted");
    case SendPhase::Kind::waiting:
        return QStringLiteral("waiting");
    }
    return {};
}

// One support folder with real stores, the fake web service, and the engine's dependencies in
// practice mode.
struct Rig {
    QTemporaryDir support;
    test::FakeWebService web;
    QNetworkAccessManager nam;
    std::shared_ptr<APIClient> api;
    std::shared_ptr<ApprovalStore> approvals;
    std::shared_ptr<SendLog> log;
    std::shared_ptr<NeedsYouStore> needsYou;
    std::unique_ptr<SenderDeps> deps;

    Rig(const test::TestHome&, const test::PracticeServer& practice)
        : api(
            std::make_shared<APIClient>(web.base(), &nam, [] { return std::optional<QString>(QStringLiteral("key")); }))
        , approvals(std::make_shared<ApprovalStore>(support.filePath(QStringLiteral("approvals.json"))))
        , log(std::make_shared<SendLog>(support.filePath(QStringLiteral("sent-log.json"))))
        , needsYou(std::make_shared<NeedsYouStore>(support.filePath(QStringLiteral("needs-you.json"))))
    {
        URLPolicy policy;
        policy.testMode = true;
        policy.testBase = QUrl(practice.baseUrl());
        Limits limits;
        for (Site site : allSites)
            limits.sites.insert(site, SiteLimit{ 10, 0, std::nullopt });
        deps = std::make_unique<SenderDeps>(api, approvals, log, needsYou, support.filePath(QStringLiteral("Proof")),
            policy, limits, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")).label());
        deps->settle = 0.6;
        deps->journal = std::make_shared<RunJournal>(support.filePath(QStringLiteral("run-journal.json")));
    }

    std::unique_ptr<Sender> sender(DriverClient& driver)
    {
        return std::make_unique<Sender>(*deps, [&driver]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            auto session = std::make_unique<ProfileBrowserSession>(
                driver, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
            co_await session->start();
            co_return session;
        });
    }

    Lead approvedLead(const QString& thread)
    {
        Lead lead;
        lead.id = QStringLiteral("lead-") + thread;
        lead.source = QStringLiteral("reddit");
        lead.url = QStringLiteral("https://www.reddit.com/r/SaaS/comments/%1/need_a_calendar_tool/").arg(thread);
        lead.title = QStringLiteral("r/SaaS: need a calendar tool");
        lead.status = QStringLiteral("approved");
        lead.reply_draft = QStringLiteral("Corvane syncs two calendars both ways.\n\nIt's free for one calendar.");
        approvals->approve(lead, QStringLiteral("test"), QDateTime::currentDateTimeUtc());
        return lead;
    }
};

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
        Rig rig(*m_home, m_practice);
        const Lead lead = rig.approvedLead(QStringLiteral("e2e1"));
        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());

        QStringList trace;
        const RunEnd end = test::await(rig.sender(driver)->run(
            { SendItem{ lead } }, unchanged, [&trace](const SendEvent& event) { trace.append(traced(event)); }));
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
    // so the engine must not trust the approval any more: a second run after a fresh driver start
    // leaves the thread with exactly one reply.
    void runInterruptedAfterThePressNeverPostsTwice()
    {
        Rig rig(*m_home, m_practice);
        const Lead lead = rig.approvedLead(QStringLiteral("e2e2"));
        const QString path = QStringLiteral("/r/SaaS/comments/e2e2/need_a_calendar_tool");
        {
            DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
                QStringLiteral("com.brimlake.corvane"), true, m_home->path());
            bool killed = false;
            QStringList trace;
            auto onEvent = [&](const SendEvent& event) {
                trace.append(traced(event));
                if (killed || event.phase.kind != SendPhase::Kind::step || event.phase.number != 5)
                    return;
                // Step 5 begins once the press has returned; let the post reach the thread first.
                QDeadlineTimer deadline(15000);
                while (m_practice.postsTo(path).isEmpty() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                const qint64 daemon = test::daemonOf(driver.socketPath());
                killed = daemon > 0 && ::kill(pid_t(daemon), SIGKILL) == 0;
            };
            test::await(rig.sender(driver)->run({ SendItem{ lead } }, unchanged, onEvent));
            QVERIFY2(killed, qPrintable(trace.join(QStringLiteral("\n"))));
            driver.stop();
        }
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        QVERIFY(!rig.approvals->isApproved(lead));
        QVERIFY(!rig.needsYou->open().isEmpty());

        DriverClient restarted(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH),
            QStringLiteral("com.brimlake.corvane"), true, m_home->path());
        QList<SendEvent> events;
        test::await(rig.sender(restarted)->run(
            { SendItem{ lead } }, unchanged, [&events](const SendEvent& event) { events.append(event); }));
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
