// What Send would post now: the one answer the send itself takes its replies from, as the
// assistant's status tells it and an approved reply's note says why it waits, followed through
// every input of a run: a hold or a post that comes later, a community's wait ending, midnight,
// practice mode's own caps, a send log cut short and replies that may have gone up during a kill.
// The Send buttons count the approved replies, whatever waits: pressing one says why nothing went.
#include "Assistant/Assistant.h"
#include "Core/FileWrite.h"
#include "Core/Keychain.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "MCP/LocalMCPServer.h"
#include "Model/FounderController.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "Model/StartupController.h"
#include "Posting/ClaudeDriver.h"
#include "PostingRig.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"
#include "SmallDisk.h"
#include "Views/ReviewScreen/NeedsYouCard.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/Shell/TrayIcon.h"
#include "Views/Theme/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <cerrno>
#include <ctime>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QString a = QStringLiteral("a");
const QString c = QStringLiteral("c");
const QString d = QStringLiteral("d");
const QString h = QStringLiteral("h");

Theme& theme()
{
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

// The model with the real posting service as the application joins them, the review screen and
// the tray over it, and the assistant's local MCP server on a port of its own.
struct CountRig : PostingRig {
    std::unique_ptr<ReviewScreen> screen;
    std::unique_ptr<TrayIcon> tray;

    // `dataRoot`: a folder of the test's own for the application's data; none: the rig's.
    explicit CountRig(const QString& dataRoot = {})
    {
        if (!dataRoot.isEmpty())
            services.dataRoot = dataRoot;
        const QString support = AppModel::supportFolder(services.dataRoot, services.profile);
        services.assistant = std::make_shared<Assistant>(
            support, ClaudeDriver::terminal(ClaudeDriver::makeContext(services, support, URLPolicy())));
        make();
        // Practice mode reads its own environment's key.
        storeKey(QStringLiteral("key-1"), QStringLiteral("staging"));
    }

    // Drops the screens and builds the model again on the same folders, signed in and loaded.
    void relaunchSignedIn()
    {
        screen.reset();
        tray.reset();
        relaunch();
        signInAndRefresh();
    }

    void show()
    {
        theme();
        AppModel& m = model();
        screen = std::make_unique<ReviewScreen>(m.review(), m.finding(), m.posting(), m.navigation(), m.preferences(),
            m.notices(), m.services(), m.accountController(), m.reviewQuery(), m.reviewNavigation(),
            m.reviewController(), m.findController(), m.settingsController());
        screen->resize(1100, 720);
        screen->show();
        tray = std::make_unique<TrayIcon>(m.posting(), m.finding(), m.notices(), m.navigation(), m.services(),
            m.reviewQuery(), m.founderController(), m.settingsController(), TrayIcon::Hooks{});
        m.updatePrefs([](Prefs& prefs) {
            prefs.mcpEnabled = true;
            prefs.mcpPort = 0;
        });
        m.startupController().startMCP();
        settle();
        QApplication::processEvents();
    }

    QString sendTitle() const { return screen->sendButton()->title(); }
    QAction* traySend() const { return tray->sendItem(); }
    // Presses the review screen's Send; the toast it leaves.
    std::optional<QString> pressSend()
    {
        model().notices().setToast(std::nullopt);
        screen->sendButton()->button()->click();
        QApplication::processEvents();
        return model().notices().toast();
    }
    // Shows the approved reply in the reply detail.
    void showApproved(const QString& leadID)
    {
        model().review().setPeekApproved(true);
        model().review().setFocusLeadID(leadID);
        QApplication::processEvents();
        screen->refreshNow();
    }
    // The approved reply's note of whether the next Send takes it.
    QString note() const
    {
        const ReviewDetail* detail = screen->detail();
        return detail ? detail->actionBar()->notes().value(0) : QString();
    }

    // One tool call to the local MCP server, as Claude makes it; the tool's structured result.
    JSON call(const QString& tool, const QJsonObject& arguments = {})
    {
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(model().mcpServer()->listeningPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Accept", "application/json, text/event-stream");
        request.setRawHeader(
            "Authorization", "Bearer " + keychain->get(AppModel::mcpTokenAccount()).value_or(QString()).toUtf8());
        const QJsonObject body{ { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), 1 },
            { QStringLiteral("method"), QStringLiteral("tools/call") },
            { QStringLiteral("params"),
                QJsonObject{ { QStringLiteral("name"), tool }, { QStringLiteral("arguments"), arguments } } } };
        QNetworkReply* answer = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        const bool answered = QTest::qWaitFor([answer] { return answer->isFinished(); }, 10000);
        const JSON result = answered ? JSON::parse(answer->readAll())[u"result"][u"structuredContent"] : JSON();
        answer->deleteLater();
        return result;
    }
    JSON status() { return call(QStringLiteral("status")); }
    QString todayOn(const QString& site) { return status()[u"today_limits"][site].string().value_or(QString()); }
    qint64 wouldPostNow() { return status()[u"would_post_now"].integer().value_or(-1); }

    // Moves the clock on to `at`, as time passes.
    void passTo(const QDateTime& at)
    {
        sleeper->advance(std::chrono::milliseconds(clock->now().msecsTo(at)));
        QApplication::processEvents();
    }
    // The first moment of the next day on the user's wall clock.
    QDateTime midnight() const
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        return clock->now().toTimeZone(zone).date().addDays(1).startOfDay(zone);
    }
    void capAt(Site site, qint64 perDay)
    {
        model().updatePrefs([=](Prefs& prefs) {
            prefs.limits.sites.insert(site, SiteLimit{ perDay, 0, std::nullopt });
        });
    }
    // The lead's thread is at `url` from the next refresh on.
    void moveThread(const QString& leadID, const QString& url)
    {
        account->changeLead(leadID, QJsonObject{ { QStringLiteral("url"), url } });
        await(model().reviewSync().refresh());
    }
    // Posts of today on Reddit, in communities of their own, made an hour ago.
    void postedToday(int count, bool practice = false)
    {
        for (int i = 0; i < count; ++i) {
            SendRecord record = SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("old%1").arg(i),
                Site::reddit, QStringLiteral("https://www.reddit.com/r/other%1/comments/x/").arg(i),
                QStringLiteral("t"), QStringLiteral("r"), clock->now().addSecs(-3600 - i));
            record.testMode = practice;
            model().log().add(record);
        }
    }
    // The replies the brain was asked to post, leaving out its looks at a thread.
    int posts() const
    {
        return int(std::count_if(
            claudePosts.begin(), claudePosts.end(), [](const ClaudePost& post) { return !post.checkOnly; }));
    }
};

// What a send answers, and the count says, when the disk has no room for the record of a run.
const QString diskFull = QStringLiteral("The disk is full, so Corvane can't keep its record of a run and sends nothing "
                                        "until it can. Free some space, then send again.");

} // namespace

class TestSendCount : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void cleanup() { setFileWriteFault(nullptr); }
    void initTestCase()
    {
        // The user's day is their wall clock's: midnight here is five hours after UTC's.
        qputenv("TZ", "America/New_York");
        tzset();
        home = std::make_unique<TestHome>();
    }

    // The count changes with what a run would try, also when nothing the review shows changed, and
    // an approved reply's note follows it. The Send button counts every approved reply meanwhile.
    void theCountFollowsWhatARunWouldTry()
    {
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") }, { c, QStringLiteral("reddit") }, { d, QStringLiteral("reddit") },
            { h, QStringLiteral("hn") } });
        rig.ready();
        // "c" and "d" share r/SaaS: a run posts one of them, and the other waits its turn.
        rig.moveThread(a, QStringLiteral("https://www.reddit.com/r/startups/comments/a/"));
        rig.show();
        QCOMPARE(rig.wouldPostNow(), 3);
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 4 Approved"));
        const QString waitsItsTurn = QStringLiteral("Approved · one reply per r/SaaS every 3 hours, so it goes later");
        const QString goesNext = QStringLiteral("Approved · posts with the next Send");
        rig.showApproved(d);
        QCOMPARE(rig.note(), waitsItsTurn);

        // A later hold: the launch finds the reply to "a" was going out when Corvane was cut off,
        // and Claude cannot look whether it went up. It waits for the user and counts on Reddit's
        // cap.
        rig.claudeAnswer = [](const ClaudePost& post) {
            return post.checkOnly ? ClaudePostResult::unavailable(QStringLiteral("Claude is busy"))
                                  : ClaudePostResult::posted();
        };
        RunJournal& journal = rig->journal();
        journal.begin({ c, d, h, a }, QStringLiteral("you"));
        for (const QString& done : { c, d, h })
            journal.finished(done);
        const Lead flying = *rig->reviewQuery().lead(a);
        journal.posting({ a, Site::reddit, *flying.url, flying.cleanTitle(), *flying.reply_draft, rig.clock->now() });
        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.settle());
        QCOMPARE(rig.wouldPostNow(), 2);
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("1/10"));
        QTRY_COMPARE(rig.traySend()->text(), QStringLiteral("Send 3"));

        // A later post, which the web service does not hear of: the lead still reads approved,
        // but it is posted, and the next reply to its community waits three hours.
        rig.web->script("PATCH", QStringLiteral("api/leads/c"),
            FakeAnswer::json("{\"error\":\"unavailable\",\"message\":\"Try again later.\"}", 503));
        QCOMPARE(rig.call(QStringLiteral("send_approved"), { { QStringLiteral("max"), 1 } })[u"value"],
            JSON(QStringLiteral("Started sending 1 approved reply from Chromium.")));
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.last().text, QStringLiteral("Reply to c"));
        QVERIFY(!rig.claudePosts.last().checkOnly);
        QCOMPARE(rig.wouldPostNow(), 1);
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("2/10"));
        QTRY_COMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        rig.showApproved(d);
        QTRY_COMPARE(rig.note(), waitsItsTurn);

        // The community's wait ends.
        const QDateTime posted = rig->log().lastPosted()->at;
        rig.passTo(posted.addSecs(10800 - 1));
        QCOMPARE(rig.note(), waitsItsTurn);
        QCOMPARE(rig.wouldPostNow(), 1);
        rig.passTo(posted.addSecs(10800));
        QTRY_COMPARE(rig.note(), goesNext);
        QCOMPARE(rig.wouldPostNow(), 2);

        // Reddit's cap is reached (the post and the open question) until the user's midnight.
        rig.capAt(Site::reddit, 2);
        const QString capped = QStringLiteral("Approved · Reddit is at today's limit, so it goes tomorrow");
        QTRY_COMPARE(rig.note(), capped);
        QCOMPARE(rig.wouldPostNow(), 1);
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 4 Approved"));
        QVERIFY(rig.screen->sendButton()->button()->isEnabled());
        const QDateTime midnight = rig.midnight();
        rig.passTo(midnight.addSecs(-60));
        QCOMPARE(rig.note(), capped);
        QCOMPARE(rig.wouldPostNow(), 1);
        rig.passTo(midnight);
        QTRY_COMPARE(rig.note(), goesNext);
        QCOMPARE(rig.wouldPostNow(), 2);
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("0/2"));
    }

    // A check that names no reply (what a damaged needs-you list leaves) holds every one back,
    // so nothing counts until it is settled, and Send says nothing is approved to send.
    void aCheckThatNamesNoReplyHoldsEveryOne()
    {
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") }, { h, QStringLiteral("hn") } });
        rig.ready();
        const NeedsYou check(NeedsYou::Kind::interrupted, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("The Needs you list couldn't be read whole."), rig.clock->now());
        rig->needsYouStore().add(check);

        rig.relaunchSignedIn();
        rig.show();
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 2 Approved"));
        QCOMPARE(rig.wouldPostNow(), 0);
        QVERIFY(!rig.traySend()->isVisible());
        QCOMPARE(rig.pressSend(), QStringLiteral("Nothing approved to send."));
        QVERIFY(rig->notices().toastIsError());

        // Once the replies have loaded the check asks about each of them; answered on each card,
        // both count again.
        QCOMPARE(rig->needsYouStore().open().size(), 2);
        for (const NeedsYou& item : rig->needsYouStore().open())
            rig->needsYouStore().resolve(item.id);
        rig->posting().bumpLogVersion();
        QCOMPARE(rig.wouldPostNow(), 2);
        QTRY_COMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        QVERIFY(rig.traySend()->isVisible());
    }

    // Practice runs post under practice mode's caps (Reddit: 5 a day), so the Send of practice
    // mode counts and takes what they allow, whatever the user's own caps say.
    void practiceModeSendsUnderItsOwnCaps_data()
    {
        QTest::addColumn<int>("userCap");
        QTest::addColumn<int>("postedToday");
        QTest::addColumn<int>("wouldPost");
        QTest::addColumn<QString>("answer");
        QTest::newRow("practice allows what the user's cap would not")
            << 1 << 2 << 1 << "Started sending 1 approved reply from Chromium (test mode: local practice pages).";
        QTest::newRow("practice holds what the user's cap would allow")
            << 20 << 5 << 0
            << "Reddit: 5 posted today, your daily max. 1 more is queued and goes out tomorrow. Nothing to do.";
    }
    void practiceModeSendsUnderItsOwnCaps()
    {
        QFETCH(int, userCap);
        QFETCH(int, postedToday);
        QFETCH(int, wouldPost);
        QFETCH(QString, answer);
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.ready();
        rig.capAt(Site::reddit, userCap);
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        for (int i = 0; i < postedToday; ++i) {
            SendRecord record = SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("old%1").arg(i),
                Site::reddit, QStringLiteral("https://www.reddit.com/r/other%1/comments/x/").arg(i),
                QStringLiteral("t"), QStringLiteral("r"), rig.clock->now().addSecs(-3600 - i));
            record.testMode = true;
            rig->log().add(record);
        }
        rig.show();
        QCOMPARE(rig.wouldPostNow(), wouldPost);

        QCOMPARE(rig.call(QStringLiteral("send_approved"))[u"value"], JSON(answer));
        QCOMPARE(rig.state().isSending(), wouldPost > 0);
        if (rig.state().isSending()) {
            rig.ports().send->stopSending();
            QVERIFY(rig.waitForRunEnd());
        }
    }

    // A run posts what is left under a site's cap today and one reply to a community (the next
    // one there waits three hours): the count is that, and a Send posts that many. The Send
    // buttons count every approved reply; pressed once the rest wait, Send says why, not as an
    // error.
    void theCountIsWhatTheRunPosts_data()
    {
        QTest::addColumn<int>("postedToday");
        QTest::addColumn<QStringList>("communities");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("the room left under the day's cap")
            << 4 << QStringList{ "a", "b", "c" } << 1
            << "Reddit: 5 posted today, your daily max. 2 more are queued and go out tomorrow. Nothing to do.";
        QTest::newRow("one reply to a community in a run")
            << 0 << QStringList{ "SaaS", "SaaS", "a", "saas", "b", "c" } << 4
            << "Nothing to send yet: one reply per r/SaaS every 3 hours, so it goes later.";
    }
    void theCountIsWhatTheRunPosts()
    {
        QFETCH(int, postedToday);
        QFETCH(QStringList, communities);
        QFETCH(int, posts);
        QFETCH(QString, afterwards);
        CountRig rig;
        QList<QPair<QString, QString>> leads;
        for (int i = 0; i < communities.size(); ++i)
            leads.append({ QStringLiteral("r%1").arg(i), QStringLiteral("reddit") });
        rig.seed(leads);
        rig.ready();
        rig.capAt(Site::reddit, 5);
        for (int i = 0; i < communities.size(); ++i)
            rig.moveThread(QStringLiteral("r%1").arg(i),
                QStringLiteral("https://www.reddit.com/r/%1/comments/r%2/").arg(communities.at(i)).arg(i));
        rig.postedToday(postedToday);
        rig.show();
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send %1 Approved").arg(communities.size()));
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send %1").arg(communities.size()));
        QCOMPARE(rig.wouldPostNow(), posts);

        QCOMPARE(rig.call(QStringLiteral("send_approved"))[u"value"],
            JSON(QStringLiteral("Started sending %1 approved repl%2 from Chromium.")
                     .arg(posts)
                     .arg(posts == 1 ? u"y" : u"ies")));
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.posts(), posts);
        QTRY_COMPARE(rig.sendTitle(), QStringLiteral("Send %1 Approved").arg(communities.size() - posts));
        QCOMPARE(rig.wouldPostNow(), 0);
        QCOMPARE(rig.pressSend(), afterwards);
        QVERIFY(!rig->notices().toastIsError());
        QVERIFY(!rig.state().isSending());
        QCOMPARE(rig.posts(), posts);
    }

    // A reply whose every post would be refused (its link is not on its site) is no reply Send
    // would post: it is not counted as such, before a run or after it, its note says why, and Send
    // says it too, not as an error.
    void aReplyEveryRunRefusesIsNotCounted()
    {
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") }, { h, QStringLiteral("hn") } });
        rig.ready();
        rig.moveThread(a, QStringLiteral("https://reddit.example.com/r/SaaS/comments/a/"));
        rig.show();
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 2 Approved"));
        QCOMPARE(rig.wouldPostNow(), 1);
        QCOMPARE(rig.ports().status->heldReason(*rig->reviewQuery().lead(a), std::nullopt),
            QStringLiteral("its thread link isn't one Corvane may open on Reddit, so it can't go"));

        rig.traySend()->trigger();
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.posts(), 1);
        QTRY_COMPARE(rig.sendTitle(), QStringLiteral("Send 1 Approved"));
        QCOMPARE(rig.wouldPostNow(), 0);
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 1"));
        rig.showApproved(a);
        QCOMPARE(rig.note(),
            QStringLiteral("Approved · its thread link isn't one Corvane may open on Reddit, so it can't go"));
        QCOMPARE(rig.pressSend(),
            QStringLiteral("Nothing to send yet: its thread link isn't one Corvane may open on Reddit, so it can't "
                           "go."));
        QVERIFY(!rig->notices().toastIsError());
        QCOMPARE(rig.posts(), 1);
    }

    // Send refuses while the record of a run cannot be written: pressed, it says why as an error,
    // and pressed in the tray while the window is away, in a notification. The assistant is told
    // nothing would go. Once the record can be written, Send posts again.
    void aRunThatCannotBeRecordedIsToldWhenSendIsPressed()
    {
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") }, { h, QStringLiteral("hn") } });
        rig.ready();
        rig.show();
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        QVERIFY(rig.traySend()->isEnabled());
        const QString history = rig->log().path();
        setFileWriteFault([&](const QString& path) { return path == history ? ENOSPC : 0; });

        rig.traySend()->trigger();
        QVERIFY(!rig.state().isSending());
        QCOMPARE(rig.notifier->posted.value(0), qMakePair(QStringLiteral("Nothing was sent"), diskFull));
        QCOMPARE(rig->notices().toast(), std::optional(diskFull));
        QApplication::processEvents();
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        QVERIFY(rig.traySend()->isEnabled());
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 2 Approved"));
        QCOMPARE(rig.pressSend(), diskFull);
        QVERIFY(rig->notices().toastIsError());
        QCOMPARE(rig.wouldPostNow(), 0);
        QCOMPARE(rig.call(QStringLiteral("send_approved"))[u"value"], JSON(diskFull));
        // A reply approved meanwhile is ready with the others; Send says why none goes.
        rig.account->addLead(
            FakeAccount::lead(c, QStringLiteral("p1"), QStringLiteral("hn"), QStringLiteral("new"), "Reply to c"));
        await(rig->reviewSync().refresh());
        QVERIFY(await(rig->reviewController().approve(*rig->reviewQuery().lead(c), QStringLiteral("app"))));
        QCOMPARE(rig->notices().toast(), QStringLiteral("Approved. 3 ready to send."));

        setFileWriteFault(nullptr);
        rig.passTo(rig.clock->now().addSecs(10));
        QTRY_COMPARE(rig.sendTitle(), QStringLiteral("Send 3 Approved"));
        QTRY_COMPARE(rig.traySend()->text(), QStringLiteral("Send 3"));
        QTRY_COMPARE(rig.wouldPostNow(), 3);
        QVERIFY(rig.claudePosts.isEmpty());
    }

    // Automatic posting refused for the same reason says why where the user is: a desktop
    // notification, as the tray's Send, while the window is out of sight; the toast alone in sight.
    void anAutoPostRefusedIsToldWhereTheUserIs_data()
    {
        QTest::addColumn<bool>("inSight");
        QTest::newRow("the window out of sight") << false;
        QTest::newRow("the window in sight") << true;
    }
    void anAutoPostRefusedIsToldWhereTheUserIs()
    {
        QFETCH(bool, inSight);
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.ready();
        rig.show();
        AppModel& m = rig.model();
        rig.tray = std::make_unique<TrayIcon>(m.posting(), m.finding(), m.notices(), m.navigation(), m.services(),
            m.reviewQuery(), m.founderController(), m.settingsController(),
            TrayIcon::Hooks{ {}, {}, [inSight] { return inSight; } });
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        rig.notifier->posted.clear();
        const QString history = rig->log().path();
        setFileWriteFault([&](const QString& path) { return path == history ? ENOSPC : 0; });

        rig.ports().autoPosting->scheduleAutoPost(1);
        rig.sleeper->advance(1s);
        QTRY_VERIFY(rig.state().autoTried().contains(a));
        setFileWriteFault(nullptr);
        QVERIFY(!rig.state().isSending());
        QCOMPARE(rig->notices().toast(), std::optional(diskFull));
        using Posted = QList<QPair<QString, QString>>;
        const Posted told = inSight ? Posted() : Posted{ qMakePair(QStringLiteral("Nothing was sent"), diskFull) };
        QCOMPARE(rig.notifier->posted, told);
        QVERIFY(rig.claudePosts.isEmpty());
    }

    // A launch on a disk with no room says so before anything is pressed or written: the assistant
    // is told nothing would go, and an approved reply's note says why.
    void aFullDiskIsToldBeforeSendIsPressed()
    {
        SmallDisk disk;
        if (const QString why = disk.mount("1m"); !why.isEmpty())
            QSKIP(qPrintable(why));
        CountRig rig(disk.folder());
        rig.seed({ { a, QStringLiteral("reddit") }, { h, QStringLiteral("hn") } });
        rig.ready();
        disk.fill();
        rig.relaunchSignedIn();
        rig.show();
        QCOMPARE(rig.wouldPostNow(), 0);
        rig.showApproved(a);
        QCOMPARE(rig.note(), QStringLiteral("Approved · can't send now: the disk is full"));
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 2 Approved"));
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));

        disk.free();
        rig.passTo(rig.clock->now().addSecs(10));
        QTRY_COMPARE(rig.note(), QStringLiteral("Approved · posts with the next Send"));
        QCOMPARE(rig.wouldPostNow(), 2);
    }

    // The tray counts and sends the approved replies of every product, also while the review
    // screen shows one product.
    void theTrayCountsEveryProductWhileTheScreenShowsOne()
    {
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Other")));
        rig.account->addLead(
            FakeAccount::lead(h, QStringLiteral("p2"), QStringLiteral("hn"), QStringLiteral("approved"), "Reply to h"));
        await(rig->reviewSync().refresh());
        rig->approvals().approve(*rig->reviewQuery().lead(h), QStringLiteral("test"), rig.clock->now());
        rig.ready();
        rig.show();
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));

        rig->review().setProductFilter(QStringLiteral("p1"));
        QTRY_COMPARE(rig.sendTitle(), QStringLiteral("Send 1 Approved"));
        QApplication::processEvents();
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        rig.traySend()->trigger();
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 2);
    }

    // A send log cut off part way (the records after the cut are gone) may have lost posts of
    // today on any site: until midnight every site is at its cap, and the user is told where the
    // caps are.
    void aCutSendLogHoldsEverySiteUntilMidnight()
    {
        CountRig rig;
        rig.seed({ { a, QStringLiteral("reddit") }, { h, QStringLiteral("hn") } });
        rig.ready();
        for (int i = 0; i < 5; ++i)
            rig->log().add(SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("old%1").arg(i), Site::reddit,
                QStringLiteral("https://www.reddit.com/r/other%1/comments/x/").arg(i), QStringLiteral("t"),
                QStringLiteral("r"), rig.clock->now().addSecs(-3600 + i)));
        const QString path = rig->log().path();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() * 6 / 10));
        QVERIFY(file.setFileTime(rig.clock->now(), QFileDevice::FileModificationTime));
        file.close();

        rig.relaunchSignedIn();
        rig.show();
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("10/10"));
        QCOMPARE(rig.todayOn(QStringLiteral("hn")), QStringLiteral("5/5"));
        QCOMPARE(rig.todayOn(QStringLiteral("youtube")), QStringLiteral("10/10"));
        QCOMPARE(rig.wouldPostNow(), 0);
        QCOMPARE(rig.sendTitle(), QStringLiteral("Send 2 Approved"));
        QCOMPARE(rig.traySend()->text(), QStringLiteral("Send 2"));
        const QString notice = rig->notices().storeNotice().value_or(QString());
        QVERIFY2(notice.endsWith(QStringLiteral("Some of today's posts may be missing from your post history, so "
                                                "every site counts as at its daily limit until midnight. The limits "
                                                "are under Daily limits in Settings › Advanced.")),
            qPrintable(notice));
        QCOMPARE(rig.call(QStringLiteral("send_approved"))[u"value"],
            JSON(QStringLiteral("Reddit: some of today's posts may be missing from your post history, so it counts "
                                "as at your daily max until midnight. 1 more is queued and goes out tomorrow. Hacker "
                                "News: some of today's posts may be missing from your post history, so it counts as "
                                "at your daily max until midnight. 1 more is queued and goes out tomorrow. Nothing to "
                                "do.")));
        QVERIFY(rig.claudePosts.isEmpty());

        rig.passTo(rig.midnight());
        QCOMPARE(rig.wouldPostNow(), 2);
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("0/10"));
    }

    // A killed practice run left five replies that may be on their threads: until the user says,
    // they fill Reddit's practice cap of five, and an answer that records the post counts it once.
    void repliesThatMayBeUpCountUntilTheUserAnswers()
    {
        CountRig rig;
        QList<QPair<QString, QString>> leads{ { a, QStringLiteral("reddit") } };
        for (int i = 1; i <= 5; ++i)
            leads.append({ QStringLiteral("q%1").arg(i), QStringLiteral("reddit") });
        rig.seed(leads);
        rig.ready();
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        for (int i = 1; i <= 5; ++i)
            rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::interrupted, QStringLiteral("q%1").arg(i), Site::reddit,
                QStringLiteral("https://www.reddit.com/r/SaaS/comments/q%1/").arg(i),
                advice(NeedsYou::Kind::interrupted), rig.clock->now().addSecs(-600)));

        rig.relaunchSignedIn();
        rig.show();
        QCOMPARE(rig.wouldPostNow(), 0);
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("5/5"));
        QCOMPARE(rig.call(QStringLiteral("send_approved"))[u"value"],
            JSON(QStringLiteral("Reddit: 5 that may already be up make your daily max (they count until you say "
                                "whether they went up). 1 more is queued and goes out tomorrow. Nothing to do.")));
        QVERIFY(!rig.state().isSending());

        NeedsYouCard* card = rig.screen->notices()->needsYouCards().value(0);
        QVERIFY(card);
        QAbstractButton* itPosted = card->control(QStringLiteral("It Posted"));
        QVERIFY(itPosted);
        itPosted->click();
        QVERIFY(rig.settle());
        QTRY_COMPARE(rig->needsYouStore().open().size(), 4);
        QCOMPARE(rig.todayOn(QStringLiteral("reddit")), QStringLiteral("5/5"));
        QCOMPARE(rig.wouldPostNow(), 0);
    }
};

QTEST_MAIN(TestSendCount)
#include "tst_sendcount.moc"
