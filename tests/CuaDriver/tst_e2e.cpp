// End to end in practice mode: the posting engine posts an approved reply through a separate-
// profile session that the framework's DriverClient runs on our driver, onto a practice thread.
#include "API/APIClient.h"
#include "Driver/DriverClient.h"
#include "FakeWebService.h"
#include "PracticeServer.h"
#include "Sender/ProfileBrowserSession.h"
#include "Sender/Sender.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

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
        QTemporaryDir support;
        test::FakeWebService web;
        QNetworkAccessManager nam;
        auto api = std::make_shared<APIClient>(web.base(), &nam, [] { return std::optional<QString>(QStringLiteral("key")); });
        auto approvals = std::make_shared<ApprovalStore>(support.filePath(QStringLiteral("approvals.json")));
        auto log = std::make_shared<SendLog>(support.filePath(QStringLiteral("sent-log.json")));
        auto needsYou = std::make_shared<NeedsYouStore>(support.filePath(QStringLiteral("needs-you.json")));
        URLPolicy policy;
        policy.testMode = true;
        policy.testBase = QUrl(m_practice.baseUrl());
        Limits limits;
        for (Site site : allSites)
            limits.sites.insert(site, SiteLimit{10, 0, std::nullopt});
        SenderDeps deps(api, approvals, log, needsYou, support.filePath(QStringLiteral("Proof")), policy, limits,
            BrowserChoice::corvaneProfile(QStringLiteral("Corvane")).label());
        deps.settle = 0.6;
        deps.journal = std::make_shared<RunJournal>(support.filePath(QStringLiteral("run-journal.json")));

        DriverClient driver(DriverMode::embedded, QStringLiteral(CUA_DRIVER_PATH), QStringLiteral("com.brimlake.corvane"), true,
            m_home->path());
        Sender sender(deps, [&driver]() -> QCoro::Task<std::unique_ptr<BrowserSession>> {
            auto session = std::make_unique<ProfileBrowserSession>(driver, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
            co_await session->start();
            co_return session;
        });

        Lead lead;
        lead.id = QStringLiteral("lead-e2e-1");
        lead.source = QStringLiteral("reddit");
        lead.url = QStringLiteral("https://www.reddit.com/r/SaaS/comments/e2e1/need_a_calendar_tool/");
        lead.title = QStringLiteral("r/SaaS: need a calendar tool");
        lead.status = QStringLiteral("approved");
        lead.reply_draft = QStringLiteral("Corvane syncs two calendars both ways.\n\nIt's free for one calendar.");
        approvals->approve(lead, QStringLiteral("test"), QDateTime::currentDateTimeUtc());

        QList<SendEvent> events;
        const RunEnd end = test::await(sender.run({SendItem{lead}}, [](Lead l) -> QCoro::Task<Lead> { co_return l; },
            [&events](const SendEvent& event) { events.append(event); }));
        QCOMPARE(end, RunEnd::finished(1, 1));

        const QString path = QStringLiteral("/r/SaaS/comments/e2e1/need_a_calendar_tool");
        QCOMPARE(m_practice.postsTo(path).size(), 1);
        QVERIFY(m_practice.postsTo(path).first().text.contains(u"Corvane syncs two calendars both ways."));
        const QList<SendRecord> records = log->records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().outcome, SendRecord::Outcome::posted);
        QCOMPARE(records.first().testMode, true);
        QCOMPARE(records.first().threadURL, m_practice.baseUrl() + path);
        QVERIFY(records.first().proofPath);
        const QImage proof(*records.first().proofPath, "PNG");
        QVERIFY(!proof.isNull() && proof.width() > 100);
        // The web service was told the lead went out.
        bool marked = false;
        for (const auto& request : web.requests())
            marked = marked || (request.path.contains(lead.id) && request.body.contains("sent"));
        QVERIFY(marked);
        driver.stop();
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
