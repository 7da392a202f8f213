// A practice-mode send end to end: from the one door of the send through the real engine and our
// browser driver into headless Chromium on the practice pages, with the journal, the panel, the
// toasts, the events and the closing refresh; then auto-posting, re-armed by the run's end, sends
// the next approved reply by itself on the real timer. And a reply that lands while the page then
// shows a captcha, or the driver fails, goes up once whatever door is used afterwards.
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Driver/DriverClient.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "PostingRig.h"
#include "PracticeServer.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The posting rig on the real driver and the system's time, with the practice pages.
struct PracticeRig : PostingRig {
    // `mcp`: Claude's tools are served over the loopback endpoint as well.
    explicit PracticeRig(const PracticeServer& practice, bool mcp = false)
    {
        servesMCP = mcp;
        services.clock = std::make_shared<SystemClock>();
        services.sleeper = std::make_shared<TimerSleeper>();
        QFile::remove(programDir.filePath(QStringLiteral("Driver/cua-driver")));
        QFile::link(QStringLiteral(CUA_DRIVER_PATH), programDir.filePath(QStringLiteral("Driver/cua-driver")));
        parts.practiceBase = QUrl(practice.baseUrl());
        make();
        storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
        model().updatePrefs([](Prefs& prefs) {
            prefs.testMode = true;
            prefs.browserChosen = true;
            prefs.autoPost = true;
            prefs.browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
        });
    }
};

} // namespace

class TestPractice : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    PracticeServer m_practice;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        qputenv("CUA_DRIVER_HEADLESS", "1");
        QVERIFY(m_practice.listen());
    }

    void aPracticeSendFromTheDoorToTheThread()
    {
        PracticeRig rig(m_practice);
        rig.seed(
            { { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("reddit") } });
        // Another community, so the community rule does not hold the second reply back.
        rig.account->changeLead(QStringLiteral("b"),
            QJsonObject{ { QStringLiteral("url"), QStringLiteral("https://www.reddit.com/r/startups/comments/b/") } });
        await(rig->reviewSync().refresh());
        rig->approvals().approve(
            *rig->reviewQuery().lead(QStringLiteral("b")), QStringLiteral("test"), QDateTime::currentDateTimeUtc());
        rig.web->clearRequests();

        QCOMPARE(rig.ports().send->sendApproved(1, QStringLiteral("you"), std::nullopt),
            QStringLiteral(
                "Started sending 1 approved reply from the Corvane window (test mode: local practice pages)."));
        QVERIFY(rig->journal().state().active);
        QVERIFY(QTest::qWaitFor([&] { return !rig.state().isSending(); }, 120000));
        QVERIFY(rig.settle());

        const QString first = QStringLiteral("/r/SaaS/comments/a/thread");
        QCOMPARE(m_practice.postsTo(first).size(), 1);
        QVERIFY(m_practice.postsTo(first).first().text.contains(QStringLiteral("Reply to a")));
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(1, 1)));
        QVERIFY(!rig->journal().state().active);
        QCOMPARE(rig.inhibitor->calls,
            (QStringList{
                QStringLiteral("hold Corvane is posting your approved replies"), QStringLiteral("release") }));
        // The panel followed the browser's steps and was gone when the run ended.
        QVERIFY(rig.panel->calls.first().startsWith(QStringLiteral("show Reddit|Looking for a tool like this|")));
        // The separate window by the name the browser question gives it, in the steps too.
        QVERIFY(rig.panel->calls.first().endsWith(QStringLiteral("|the Corvane window")));
        QVERIFY2(rig.panel->calls.contains(QStringLiteral(
                     "show Reddit|Looking for a tool like this|Opening the Corvane window|the Corvane window")),
            qPrintable(rig.panel->calls.join(u'\n')));
        QVERIFY(rig.panel->calls.size() >= 5);
        QCOMPARE(rig.panel->calls.last(), QStringLiteral("hide"));
        QCOMPARE(rig->notices().toast(),
            std::optional(
                QStringLiteral("Posted 1 of 1. See them in Sent, each with a screenshot of the posted reply.")));
        const SendRecord record = rig->log().records().first();
        QVERIFY(record.testMode);
        QVERIFY(record.proofPath && QImage(*record.proofPath).width() > 100);
        QVERIFY(rig.waitForEvent(QStringLiteral("reply_posted")));
        QVERIFY(!rig.requests("PATCH", QStringLiteral("api/leads/a")).isEmpty());
        QVERIFY(!rig.requests("GET", QStringLiteral("api/products/p1/leads")).isEmpty());
        // The own profile's driver is let go after the run.
        QVERIFY(!rig.posting().engine().driver());

        // Three seconds after the run, automatic posting sends the other approved reply.
        QVERIFY(QTest::qWaitFor([&] { return rig.state().isSending(); }, 15000));
        QCOMPARE(rig.posting().send().sender()->deps.startedBy, QStringLiteral("auto"));
        QVERIFY(QTest::qWaitFor([&] { return !rig.state().isSending(); }, 120000));
        QVERIFY(rig.settle());
        QCOMPARE(m_practice.postsTo(QStringLiteral("/r/startups/comments/b/thread")).size(), 1);
        QCOMPARE(m_practice.postsTo(first).size(), 1);
    }

    // Right after the press the reply lands, and then the page shows a captcha, or the browser
    // driver fails. The run stops and says which, as either would before a press, and the reply is
    // held until the user answers whether it went up: not a refresh that finds it still approved
    // on the web service, a relaunch, Send, automatic posting or Claude's send_approved posts it
    // a second time.
    void whatShowsRightAfterThePressHoldsTheReply_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<int>("seen");
        QTest::newRow("a captcha") << "c1" << int(NeedsYou::Kind::captcha);
        QTest::newRow("the driver fails") << "d1" << int(NeedsYou::Kind::driver);
    }
    void whatShowsRightAfterThePressHoldsTheReply()
    {
        QFETCH(QString, lead);
        QFETCH(int, seen);
        const NeedsYou::Kind kind = NeedsYou::Kind(seen);
        PracticeRig rig(m_practice, true);
        rig.seed({ { lead, QStringLiteral("reddit") } });
        const QString thread = QStringLiteral("/r/SaaS/comments/") + lead + QStringLiteral("/thread");
        QObject whileHere;
        QObject::connect(&m_practice, &PracticeServer::posted, &whileHere, [&](const QString& path) {
            if (path != thread)
                return;
            if (kind == NeedsYou::Kind::captcha)
                m_practice.setMode(PracticeServer::Mode::captcha);
            else
                rig.posting().engine().driver()->stop();
        });
        const auto pressSend
            = [&rig] { return rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt); };

        QVERIFY(pressSend().startsWith(QStringLiteral("Started sending 1 approved reply")));
        QVERIFY(QTest::qWaitFor([&] { return !rig.state().isSending(); }, 120000));
        QVERIFY(rig.settle());
        m_practice.setMode(PracticeServer::Mode::normal);
        QCOMPARE(m_practice.postsTo(thread).size(), 1);
        const QString stopped = headline(kind) + QStringLiteral(". Your approvals are kept.");
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::stopped(stopped)));
        QCOMPARE(rig->notices().toast(), std::optional(QStringLiteral("Sending stopped. ") + stopped));
        QCOMPARE(rig.ports().status->postingStatus().text, QStringLiteral("Needs you: ") + headline(kind));
        const QList<NeedsYou> open = NeedsYouStore(rig->needsYouStore().path(), rig.storeWatch).open();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].kind, NeedsYou::Kind::interrupted);
        QCOMPARE(open[0].leadID, std::optional(lead));
        QCOMPARE(open[0].seen, std::optional(kind));
        QVERIFY(open[0].detail.endsWith(
            QStringLiteral("it may or may not have posted; check the thread. It isn't sent again until you press It "
                           "Posted or Post Again."),
            Qt::CaseInsensitive));

        // The web service still says approved: the refresh keeps the approval, not the reply's way out.
        await(rig->reviewSync().refresh());
        QCOMPARE(rig.account->findLead(lead).value(QStringLiteral("status")).toString(), QStringLiteral("approved"));
        const QString nothing = QStringLiteral("Nothing approved to send.");
        QCOMPARE(pressSend(), nothing);
        rig.ports().autoPosting->scheduleAutoPost(0);
        QTest::qWait(300);
        QVERIFY(!rig.state().isSending());
        QCOMPARE(PostingRig::toolText(rig.callTool(QStringLiteral("send_approved"))), JSON(nothing));

        rig.relaunch();
        rig.signInAndRefresh();
        await(rig.ports().recovery->recoverInterruptedRun());
        QCOMPARE(pressSend(), nothing);
        rig.ports().autoPosting->scheduleAutoPost(0);
        QTest::qWait(300);
        QVERIFY(!rig.state().isSending());
        QCOMPARE(PostingRig::toolText(rig.callTool(QStringLiteral("send_approved"))), JSON(nothing));
        QCOMPARE(m_practice.postsTo(thread).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPractice)
#include "tst_practice.moc"
