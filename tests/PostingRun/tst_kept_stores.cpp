// What the user had is not lost: a full disk or a failing write leaves every file as it was and
// tells the user once; a damaged file is kept aside, said so, and costs no more than the damage.
// A damaged send log holds the caps, a damaged needs-you list holds every reply it may have held,
// a damaged journal makes recovery ask.
#include "Core/FileWrite.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Core/Settings.h"
#include "Model/FounderController.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/SettingsController.h"
#include "Model/StartupController.h"
#include "PostingRig.h"
#include "RepliesOnDisk.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        qFatal("cannot write %s", qPrintable(path));
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
}

QString supportFile(PostingRig& rig, const QString& name)
{
    return QDir(AppModel::supportFolder(rig.services.dataRoot, std::nullopt)).filePath(name);
}

QString notice(PostingRig& rig)
{
    return rig->notices().storeNotice().value_or(QString());
}

// What a send answers, and tells, when the disk has no room for the record of a run.
const QString cannotRecordRun = QStringLiteral("The disk is full, so Corvane can't keep its record of a run and sends "
                                               "nothing until it can. Free some space, then send again.");

// The support folder on a small disk of the test's own; Reddit's "a" and Hacker News's "b"
// approved, and everything a send checks in place.
void onSmallDisk(PostingRig& rig, const SmallDisk& disk)
{
    rig.services.dataRoot = disk.folder();
    rig.make();
    rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
    rig.ready();
}

// The threads the brain posted to, leaving out its looks at a thread.
QStringList posted(const PostingRig& rig)
{
    QStringList threads;
    for (const ClaudePost& post : rig.claudePosts)
        if (!post.checkOnly)
            threads.append(post.threadURL);
    return threads;
}

QString threadOf(PostingRig& rig, const QString& leadID)
{
    const std::optional<Lead> lead = rig->reviewQuery().lead(leadID);
    return lead ? lead->url.value_or(QString()) : QString();
}

// The disk fills as the first reply goes up: its record has no room, and the service refuses to
// mark the lead sent.
void fillAsTheFirstReplyGoesUp(PostingRig& rig, SmallDisk& disk)
{
    rig.web->script("PATCH", QStringLiteral("api/leads/a"),
        FakeAnswer::json("{\"error\":\"unavailable\",\"message\":\"Try again later.\"}", 503));
    rig.claudeAnswer = [&disk](const ClaudePost& post) {
        if (!post.checkOnly)
            disk.fill();
        return ClaudePostResult::posted();
    };
    rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
    QVERIFY(rig.waitForRunEnd());
    QCOMPARE(posted(rig).size(), 1);
    const std::optional<RunEnd> end = rig.state().lastRunEnd();
    QVERIFY(end && end->kind == RunEnd::Kind::stopped);
    QCOMPARE(end->reason,
        QStringLiteral("The disk is full, so Corvane couldn't keep its record of the run and stopped before the next "
                       "post. Your approvals are kept."));
}

QString asideOf(const QString& path)
{
    const QFileInfo info(path);
    const QStringList found = info.absoluteDir().entryList({ info.fileName() + QStringLiteral(".unreadable-*") });
    return found.size() == 1 ? info.absoluteDir().filePath(found.first()) : QString();
}

} // namespace

class TestKeptStores : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }
    void cleanup() { setFileWriteFault(nullptr); }

    void fullDiskLosesNothingAndTellsOnce()
    {
        SmallDisk disk;
        if (const QString why = disk.mount("1m"); !why.isEmpty())
            QSKIP(qPrintable(why));
        PostingRig rig;
        rig.services.dataRoot = disk.folder();
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.account->addLead(FakeAccount::lead(QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("hn"),
            QStringLiteral("new"), QStringLiteral("B")));
        await(rig->reviewSync().refresh());
        rig->settingsController().sendToClaude(QStringLiteral("first"));
        const QString approvals = supportFile(rig, QStringLiteral("approvals.json"));
        const QString messages = supportFile(rig, QStringLiteral("Claude/messages.json"));
        const QByteArray approvalsBefore = fileBytes(approvals);
        const QByteArray messagesBefore = fileBytes(messages);
        QVERIFY(approvalsBefore.contains("\"a\""));
        QSignalSpy changes(&rig->notices(), &NoticeState::storeNoticeChanged);

        disk.fill();
        QVERIFY(await(
            rig->reviewController().approve(*rig->reviewQuery().lead(QStringLiteral("b")), QStringLiteral("app"))));
        rig->settingsController().sendToClaude(QStringLiteral("second"));
        QCOMPARE(fileBytes(approvals), approvalsBefore);
        QCOMPARE(fileBytes(messages), messagesBefore);
        QVERIFY(rig->approvals().approval(QStringLiteral("b"))); // kept in memory
        QCOMPARE(notice(rig),
            QStringLiteral("The disk is full, so Corvane couldn't save your approvals and your messages with Claude. "
                           "Nothing that was already saved is lost, and Corvane keeps the changes while it stays "
                           "open: free some space and they're saved with the next change, or when you quit."));
        const qsizetype told = changes.size();
        rig->approvals().revoke(QStringLiteral("nobody"));
        rig->settingsController().sendToClaude(QStringLiteral("third"));
        QCOMPARE(changes.size(), told); // once, not at every write

        // The first write that has room again takes what the others kept in memory with it.
        disk.free();
        rig->approvals().revoke(QStringLiteral("nobody"));
        QVERIFY(ApprovalStore(approvals, rig.storeWatch).approval(QStringLiteral("b")));
        QCOMPARE(FileBox<QList<ClaudeMessage>>(messages, {}, rig.storeWatch).value().size(), 3);
        QCOMPARE(rig->notices().storeNotice(), std::nullopt);
    }

    // With no room for the run's journal or the post history, no door starts a run, and each
    // says why.
    void aFullDiskStartsNoRun_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("Send") << "you";
        QTest::newRow("Claude's send_approved") << "claude";
        QTest::newRow("automatic posting") << "auto";
    }
    void aFullDiskStartsNoRun()
    {
        QFETCH(QString, by);
        SmallDisk disk;
        if (const QString why = disk.mount("1m"); !why.isEmpty())
            QSKIP(qPrintable(why));
        PostingRig rig;
        onSmallDisk(rig, disk);
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });
        disk.fill();
        if (by == u"auto") {
            rig.ports().autoPosting->scheduleAutoPost(3);
            rig.sleeper->advance(std::chrono::seconds(3));
            QTRY_VERIFY(rig->notices().toast());
        } else {
            QCOMPARE(rig.ports().send->sendApproved(std::nullopt, by, std::nullopt), cannotRecordRun);
        }
        QCOMPARE(rig->notices().toast(), cannotRecordRun);
        QVERIFY(rig->notices().toastIsError());
        QVERIFY(!rig.state().isSending());
        QVERIFY(rig.claudePosts.isEmpty());
        QVERIFY(!rig->journal().state().active);
    }

    // The disk fills as a reply goes up: the run stops before the next post, and a kill while the
    // disk is still full leaves the reply in the journal, so the next launch checks its thread
    // rather than post it again; nothing goes until there is room.
    void aDiskThatFillsMidRunPostsNothingTwice()
    {
        SmallDisk disk;
        if (const QString why = disk.mount("1m"); !why.isEmpty())
            QSKIP(qPrintable(why));
        PostingRig rig;
        onSmallDisk(rig, disk);
        fillAsTheFirstReplyGoesUp(rig, disk);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt), cannotRecordRun);
        const RunState onDisk
            = RunJournal(supportFile(rig, QStringLiteral("run-journal.json")), rig.storeWatch).state();
        QVERIFY(onDisk.active);
        QVERIFY(onDisk.inFlight);
        QCOMPARE(onDisk.inFlight->leadID, QStringLiteral("a"));

        rig.relaunch();
        await(rig->reviewSync().refresh());
        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.settle());
        QVERIFY(!rig.state().isSending());
        // The note says nothing is picked up, and why.
        QVERIFY2(
            rig.state().interruptedNote().value_or(QString()).endsWith(
                QStringLiteral("The reply it was posting had gone up. The other 1 waits for now. ") + cannotRecordRun),
            qPrintable(rig.state().interruptedNote().value_or(QString())));
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt), cannotRecordRun);
        QCOMPARE(posted(rig).size(), 1);

        disk.free();
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(posted(rig), (QStringList{ threadOf(rig, QStringLiteral("a")), threadOf(rig, QStringLiteral("b")) }));
    }

    // One file alone refuses writes from the moment a run reloads its first reply: the support
    // folder names the reply that may be up at every write and when the run has ended, so a kill
    // then, with the file writable again at the next launch, leaves the launch to ask about the
    // reply rather than send it again; the other reply goes once.
    void aFileThatAloneRefusesWritesPostsNothingTwice_data()
    {
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<bool>("live"); // the brain says it posted; else that it may have
        QTest::newRow("the post history") << "sent-log.json" << true;
        QTest::newRow("the needs-you list") << "needs-you.json" << false;
        QTest::newRow("the journal") << "run-journal.json" << true;
    }
    void aFileThatAloneRefusesWritesPostsNothingTwice()
    {
        QFETCH(QString, refusing);
        QFETCH(bool, live);
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        const QMap<QString, QString> leadOf{ { threadOf(rig, QStringLiteral("a")), QStringLiteral("a") },
            { threadOf(rig, QStringLiteral("b")), QStringLiteral("b") } };
        ReplyWatch watch(AppModel::supportFolder(rig.services.dataRoot, std::nullopt), refusing);
        const QMetaObject::Connection reload = QObject::connect(
            rig.web.get(), &FakeWebService::requestReceived, rig.web.get(), [&](const FakeRequest& r) {
                if (rig.state().isSending() && r.method == "GET" && r.path.endsWith(u"/leads"))
                    watch.armed = true;
            });
        // The look at the thread at the next launch tells nothing sure.
        rig.claudeAnswer = [&](const ClaudePost& post) {
            if (post.checkOnly)
                return ClaudePostResult::couldNot(QStringLiteral("Couldn't tell."));
            watch.goesUp(leadOf.value(post.threadURL));
            return live ? ClaudePostResult::posted()
                        : ClaudePostResult::mayHavePosted(QStringLiteral("Claude stopped after clicking."));
        };
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        watch.check(QStringLiteral("after the run"));
        QCOMPARE(watch.unnamed(), QStringList());
        QCOMPARE(posted(rig).size(), refusing == u"run-journal.json" ? 0 : 1);

        // Killed here; the file takes writes again at the next launch.
        QObject::disconnect(reload);
        rig.relaunch();
        watch.armed = false;
        await(rig->reviewSync().refresh());
        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Nothing approved to send."));
        QCOMPARE(watch.unnamed(), QStringList());
        QStringList threads = posted(rig);
        threads.sort();
        QCOMPARE(threads, QStringList(leadOf.keys()));
    }

    // What the stores kept in memory reaches the disk with the first write that has room, or at
    // quit; the next launch then knows the reply went up.
    void whatMemoryKeptIsWrittenOnceThereIsRoom_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("the next write") << false;
        QTest::newRow("a quit") << true;
    }
    void whatMemoryKeptIsWrittenOnceThereIsRoom()
    {
        QFETCH(bool, quit);
        SmallDisk disk;
        if (const QString why = disk.mount("1m"); !why.isEmpty())
            QSKIP(qPrintable(why));
        PostingRig rig;
        onSmallDisk(rig, disk);
        fillAsTheFirstReplyGoesUp(rig, disk);
        if (QTest::currentTestFailed())
            return;

        disk.free();
        if (quit)
            await(rig->startupController().shutDown());
        else
            rig->approvals().revoke(QStringLiteral("nobody"));
        QVERIFY(SendLog(supportFile(rig, QStringLiteral("sent-log.json")), rig.storeWatch)
                    .hasPosted(QStringLiteral("a"), false));
        QVERIFY(!RunJournal(supportFile(rig, QStringLiteral("run-journal.json")), rig.storeWatch).state().active);

        rig.relaunch();
        await(rig->reviewSync().refresh());
        await(rig.ports().recovery->recoverInterruptedRun());
        QCOMPARE(rig.state().interruptedNote(), std::nullopt);
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(posted(rig).size(), 2);
        QCOMPARE(posted(rig).last(), threadOf(rig, QStringLiteral("b")));
    }

    void failedWriteKeepsTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("what");
        QTest::newRow("approving") << "approvals.json"
                                   << "your approvals";
        QTest::newRow("a message to Claude") << "Claude/messages.json"
                                             << "your messages with Claude";
        QTest::newRow("a setting") << "prefs.json"
                                   << "your preferences";
    }
    void failedWriteKeepsTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, what);
        PostingRig rig;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } }, false);
        rig->settingsController().sendToClaude(QStringLiteral("first"));
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPost = false; });
        const QString path = supportFile(rig, file);
        const QByteArray before = fileBytes(path);
        QVERIFY(!before.isEmpty());
        setFileWriteFault([&](const QString& target) { return target == path ? EIO : 0; });
        QVERIFY(await(
            rig->reviewController().approve(*rig->reviewQuery().lead(QStringLiteral("a")), QStringLiteral("app"))));
        rig->settingsController().sendToClaude(QStringLiteral("second"));
        rig->updatePrefs([](Prefs& prefs) { prefs.shareUsage = false; });
        QCOMPARE(fileBytes(path), before);
        QVERIFY2(notice(rig).startsWith(QStringLiteral("Corvane couldn't save ") + what), qPrintable(notice(rig)));
        // Nothing in memory was thrown away.
        QVERIFY(rig->approvals().approval(QStringLiteral("a")));
        QVERIFY(!rig->prefs().shareUsage);

        rig->dismissStoreNotice();
        rig->settingsController().sendToClaude(QStringLiteral("third"));
        QCOMPARE(rig->notices().storeNotice(), std::nullopt); // told once
    }

    void damagedFileIsToldWhenFound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("told");
        QTest::newRow("approvals, one entry bad")
            << "approvals.json"
            << QByteArray(R"({"a":{"approvedAt":1,"leadID":"a","textHash":"h","via":"app"},"b":{"leadID":"b"}})")
            << "Your approvals had 1 damaged entry; Corvane kept the other 1 and a copy of the whole file at ";
        QTest::newRow("post history, cut off")
            << "sent-log.json" << QByteArray(R"([{"id":"x","leadID":"l","site":"reddit")")
            << "Your post history couldn't be read, so Corvane started afresh and kept the old file at ";
        QTest::newRow("preferences, not JSON") << "prefs.json" << QByteArray("{\"testMode\":tr")
                                               << "Your preferences couldn't be read, so Corvane started afresh and "
                                                  "kept the old file at ";
        QTest::newRow("settings, garbage lines")
            << "settings.ini" << QByteArray("[General]\nCVProfile=work\n\x01\x02 garbage\ncv.install-id=abc\n")
            << "Your settings had 1 damaged entry; Corvane kept the other ";
    }
    void damagedFileIsToldWhenFound()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, told);
        PostingRig rig;
        QString path = supportFile(rig, file);
        if (file == u"settings.ini") {
            path = rig.dir.filePath(QStringLiteral("config/damaged.ini"));
            writeFile(path, bytes);
            rig.settings = std::make_shared<Settings>(path, rig.storeWatch);
            rig.settings->setValue(
                QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("update.json"));
            rig.services.settings = rig.settings;
        } else {
            writeFile(path, bytes);
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadWrite));
            QVERIFY(written.setFileTime(rig.clock->now(), QFileDevice::FileModificationTime));
        }
        rig.make();
        const QString aside = asideOf(path);
        QVERIFY(!aside.isEmpty());
        QCOMPARE(fileBytes(aside), bytes);
        QVERIFY2(notice(rig).contains(told), qPrintable(notice(rig)));
        QVERIFY2(notice(rig).contains(aside), qPrintable(notice(rig)));
        // Found once: the next launch has nothing to say of it. A post history cut off today
        // may have lost posts of today, so the day's caps stay held, and that is said again.
        rig.relaunch();
        const QString capsHeld = QStringLiteral("Some of today's posts may be missing from your post history, so "
                                                "every site counts as at its daily limit until midnight. The limits "
                                                "are under Daily limits in Settings › Advanced.");
        if (file == u"sent-log.json")
            QCOMPARE(rig->notices().storeNotice(), std::optional(capsHeld));
        else if (file != u"settings.ini")
            QCOMPARE(rig->notices().storeNotice(), std::nullopt);
    }

    void damagedSendLogHoldsTheCaps()
    {
        PostingRig rig;
        writeFile(supportFile(rig, QStringLiteral("sent-log.json")), QByteArray("\0\0\0\0", 4), rig.clock->now());
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } });
        rig.ready();
        // None of the day's posts is known: none is said to be.
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt),
            QStringLiteral("Reddit: some of today's posts may be missing from your post history, so it counts as at "
                           "your daily max until midnight. 1 more is queued and goes out tomorrow. Nothing to do."));
        QCOMPARE(rig.ports().status->postingStatus().text, QStringLiteral("Reddit: at today's max · 1 queued"));
        QVERIFY(rig.state().sendHeldByLimit());
        QVERIFY(!rig.state().isSending());
        QVERIFY(rig.claudePosts.isEmpty());
        // The day the log was last written is the only day in doubt.
        rig.clock->advance(std::chrono::hours(48));
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 1);
    }

    // The posts of a damaged log that could not be read count toward the caps after the log was
    // written again and Corvane relaunched: they are only in the copy kept aside by then.
    void damagedPostsStillCountAfterARelaunch()
    {
        PostingRig rig;
        const QString path = supportFile(rig, QStringLiteral("sent-log.json"));
        const QDateTime earlier = rig.clock->now().addSecs(-3600);
        QList<SendRecord> posts;
        for (int i = 1; i <= 9; ++i)
            posts.append(SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("old-%1").arg(i), Site::reddit,
                QStringLiteral("https://www.reddit.com/r/other/comments/%1/").arg(i), QStringLiteral("t"),
                QStringLiteral("r"), earlier));
        // The tenth of today's posts on Reddit, the day's cap once ready, is damaged.
        const QByteArray good = encodeJsonBytes(posts);
        writeFile(path,
            good.left(good.size() - 1) + R"(,{"at":)" + QByteArray::number(referenceSeconds(earlier), 'f', 3)
                + R"(,"outcome":"posted","site":"reddit"}])");
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 1);
        QCOMPARE(rig.claudePosts.first().site, Site::hn);
        QCOMPARE(rig->log().records().size(), 10);
        QVERIFY(!asideOf(path).isEmpty());

        rig.relaunch();
        await(rig->reviewSync().refresh());
        rig.ready();
        const QString answer = rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        QVERIFY2(answer.contains(u"Reddit"), qPrintable(answer));
        QVERIFY(rig.state().sendHeldByLimit());
        QVERIFY(!rig.state().isSending());
        QCOMPARE(rig.claudePosts.size(), 1);
    }

    // A setting that cannot be saved leaves the file as it was, and the user hears of it.
    void settingsNotSavedAreTold_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("write fails") << false;
    }
    void settingsNotSavedAreTold()
    {
        QFETCH(bool, fullDisk);
        SmallDisk disk;
        PostingRig rig;
        QString path = rig.settings->filePath();
        if (fullDisk) {
            if (const QString why = disk.mount("256k"); !why.isEmpty())
                QSKIP(qPrintable(why));
            path = disk.path(QStringLiteral("settings.ini"));
            rig.settings = std::make_shared<Settings>(path, rig.storeWatch);
            rig.settings->setValue(
                QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("update.json"));
            rig.services.settings = rig.settings;
        }
        rig.make();
        rig->founderController().openTutorialDock();
        const QByteArray before = fileBytes(path);
        QVERIFY(before.contains("CVTutorialDockClosed=false"));

        if (fullDisk)
            disk.fill();
        else
            setFileWriteFault([&](const QString& target) { return target == path ? EIO : 0; });
        rig->founderController().closeTutorialDock();
        QCOMPARE(fileBytes(path), before);
        const QString told = fullDisk ? QStringLiteral("The disk is full, so Corvane couldn't save your settings.")
                                      : QStringLiteral("Corvane couldn't save your settings (");
        QVERIFY2(notice(rig).startsWith(told), qPrintable(notice(rig)));
        QCOMPARE(rig.settings->boolean(QStringLiteral("CVTutorialDockClosed")), true); // kept in memory

        if (fullDisk)
            disk.free();
        else
            setFileWriteFault(nullptr);
        rig->founderController().openTutorialDock();
        QCOMPARE(rig->notices().storeNotice(), std::nullopt);
        QCOMPARE(Settings(path, nullptr).boolean(QStringLiteral("CVTutorialDockClosed")), false);
    }

    void damagedNeedsYouListHoldsEveryReplyItMayHaveHeld_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The leads held before the leads have loaded ("-" for the hold that names none), and after.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // Which reply the lost item held cannot be told: each approved one is asked about.
        QTest::newRow("cut off") << QByteArray(
            "[{\"at\":1,\"detail\":\"d\",\"id\":\"A\",\"kind\":\"interrupted\",\"leadID\":\"a\",\"resol")
                                 << QStringList{ "-" } << QStringList{ "a", "b" };
        // The lost item still names its reply: only that one is held, as before.
        QTest::newRow("item without a time")
            << QByteArray(R"([{"detail":"d","id":"A","kind":"interrupted","leadID":"a","resolved":false}])")
            << QStringList{ "a" } << QStringList{ "a" };
    }
    void damagedNeedsYouListHoldsEveryReplyItMayHaveHeld()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const auto held = [](PostingRig& rig) {
            QStringList leads;
            for (const NeedsYou& item : rig.ports().status->needsYou()) {
                if (item.kind != NeedsYou::Kind::interrupted)
                    return QStringList{ QStringLiteral("not a hold") };
                leads.append(item.leadID.value_or(QStringLiteral("-")));
            }
            leads.sort();
            return leads;
        };
        PostingRig rig;
        const QString path = supportFile(rig, QStringLiteral("needs-you.json"));
        writeFile(path, bytes);
        rig.make();
        QCOMPARE(held(rig), before);
        for (const NeedsYou& item : rig.ports().status->needsYou())
            QVERIFY2(item.detail.contains(asideOf(path)), qPrintable(item.detail));

        // Kept across a relaunch until the replies have loaded.
        rig.relaunch();
        QCOMPARE(held(rig), before);
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        QCOMPARE(held(rig), after);
        const QList<Lead> sendable = rig.ports().queue->sendableApproved();
        QCOMPARE(sendable.size(), 2 - after.size());
        rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt);
        if (!sendable.isEmpty())
            QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), sendable.size());
    }

    void damagedJournalMakesRecoveryAsk_data()
    {
        QTest::addColumn<bool>("killedOnce");
        QTest::newRow("found at this launch") << false;
        // A launch that found it damaged was killed before its recovery ran.
        QTest::newRow("found at a launch killed before") << true;
    }
    void damagedJournalMakesRecoveryAsk()
    {
        QFETCH(bool, killedOnce);
        PostingRig rig;
        const QString path = supportFile(rig, QStringLiteral("run-journal.json"));
        writeFile(path, R"({"active":true,"by":"auto","done":[],"leadIDs":["a","b"],"inFlight":{"at":1,"leadID":"a")");
        if (killedOnce) {
            const RunJournal opened(path, rig.storeWatch);
        }
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        await(rig.ports().recovery->recoverInterruptedRun());
        const QString note = rig.state().interruptedNote().value_or(QString());
        QVERIFY2(note.startsWith(u"Posting was interrupted"), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("Its record of the run couldn't be read (a copy is kept at ")
                     + asideOf(path) + u')'),
            qPrintable(note));
        QCOMPARE(rig.notifier->posted.size(), 1);
        QVERIFY(rig.settle());
        QVERIFY(!rig.state().isSending());
        QVERIFY(rig.claudePosts.isEmpty());
        QVERIFY(!rig->journal().state().active);

        // The user has looked and goes on.
        rig.ports().interrupted->continueAfterInterruption();
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 2);
    }

    // The recovery holds the cut-off reply back; when the needs-you list cannot be written, the
    // journal goes on naming the run (even where it could be written), so a kill leaves the next
    // launch to hold the reply again instead of neither file knowing it may be up. No run starts
    // until the hold is on disk.
    void aHoldThatCouldNotBeWrittenKeepsTheRunInTheJournal()
    {
        PostingRig rig;
        const QString journalPath = supportFile(rig, QStringLiteral("run-journal.json"));
        const QString needsPath = supportFile(rig, QStringLiteral("needs-you.json"));
        QDir().mkpath(QFileInfo(journalPath).absolutePath());
        {
            RunJournal journal(journalPath, rig.storeWatch);
            journal.begin({ QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("you"));
            journal.posting(RunState::InFlight{ QStringLiteral("a"), Site::reddit,
                QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/"), QStringLiteral("Thread a"),
                QStringLiteral("Reply to a"), rig.clock->now() });
        }
        // The look at the thread tells nothing sure.
        rig.claudeAnswer = [](const ClaudePost& post) {
            return post.checkOnly ? ClaudePostResult::couldNot(QStringLiteral("The thread was removed."))
                                  : ClaudePostResult::posted();
        };
        setFileWriteFault([&](const QString& target) { return target == needsPath ? ENOSPC : 0; });
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.settle());
        QVERIFY(RunJournal(journalPath, rig.storeWatch).state().active);
        QCOMPARE(rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), std::nullopt), cannotRecordRun);
        QVERIFY(posted(rig).isEmpty());

        // Killed here; the next launch holds the reply again and sends only the other one.
        setFileWriteFault(nullptr);
        rig.relaunch();
        await(rig->reviewSync().refresh());
        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(posted(rig), QStringList{ threadOf(rig, QStringLiteral("b")) });
        QVERIFY(!rig.ports().queue->sendableApproved().contains(*rig->reviewQuery().lead(QStringLiteral("a"))));
        QVERIFY(!RunJournal(journalPath, rig.storeWatch).state().active);
        QVERIFY(!NeedsYouStore(needsPath, rig.storeWatch).open().isEmpty());
    }
};

QTEST_MAIN(TestKeptStores)
#include "tst_kept_stores.moc"
