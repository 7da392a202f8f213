/*
 * Replaces the brains that a Sender can hand a post to with scripted ones, and checks what it
 * makes of their answers. Claude is asked first and the backup follows if Claude is missing,
 * unavailable or not set; an answer that may mean the page was touched ends the order. The answer,
 * together with whether the internet and the browser are still there, then becomes a posted,
 * skipped or needs-you phase. Each fake brain notes its requests, so a test can tell who was asked
 * as well as what came out.
 */
#include "Core/JSON.h"
#include "Sender/RunJournal.h"
#include "SenderRig.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <tuple>

using namespace corvane;
using namespace corvane::test;

using Result = ClaudePostResult;
using MaybeResult = std::optional<ClaudePostResult>;
// Lets an optional answer be stored as a test data column. An empty one stands for a brain that
// isn't set at all, which is different from one that answers unavailable.
Q_DECLARE_METATYPE(MaybeResult)

// Posting through the brains: the order, the fallbacks, and how each answer is read.
class TestSenderBrains : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

    // Holds the requests each brain received. The fake brains keep pointers to these lists, so the
    // tests declare this before the Sender that may call them.
    struct Brains {
        QList<ClaudePost> claudeRequests;
        QList<ClaudePost> localRequests;
    };

    // Builds a fake brain that notes the request, reports its progress, writes a proof if told to
    // and then gives the fixed answer. Without an answer it returns an empty function, so the
    // Sender sees no brain there.
    static BrainPost brain(
        MaybeResult answer, QList<ClaudePost>* requests, bool writeProof = false, QStringList progress = {})
    {
        if (!answer)
            return {};
        // The captured values stay in the function object and not in the coroutine, so that object
        // has to live until the call is over; the dependencies hold it. The request is taken by
        // value and belongs to the call.
        return [answer, requests, writeProof, progress](ClaudePost request) -> QCoro::Task<Result> {
            requests->append(request);
            // onProgress is empty in a plain ClaudePost and calling it then would throw. With no
            // progress texts it isn't touched.
            for (const QString& text : progress)
                request.onProgress(text);
            if (writeProof) {
                // QFile doesn't create folders, so the proof folder has to exist before a brain is
                // asked. The picture goes to the very path in the request, which is how the Sender
                // finds it later.
                QFile proof(request.proofPath);
                proof.open(QIODevice::WriteOnly);
                proof.write(FakeBrowser::png());
            }
            co_return *answer;
        };
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void posted()
    {
        SenderRig rig;
        Brains brains;
        SenderDeps deps = rig.deps();
        deps.startedBy = QStringLiteral("claude");
        // The steps name the browser as a sentence does; the brain and the record get its label.
        deps.browserName = QStringLiteral("the Corvane window");
        // Unavailable means Claude did nothing on the page, so it is fine for the backup to try
        // the same reply.
        deps.claudePost = brain(Result::unavailable(QStringLiteral("no claude")), &brains.claudeRequests);
        deps.localPost = brain(Result::posted(QStringLiteral("https://x.com/c/1")), &brains.localRequests, true,
            { QStringLiteral("Reading the page") });
        Sender sender(deps, rig.factory());
        const Lead lead = rig.lead(QStringLiteral("L1"));
        const SendPhase phase = await(sender.post(lead, Site::reddit, rig.recorder()));

        QCOMPARE(phase.kind, SendPhase::Kind::posted);
        QCOMPARE(rig.texts(),
            QStringList({ "Claude is posting it in the Corvane window",
                "The backup brain is posting it in the Corvane window", "Reading the page" }));
        // The backup's own progress text is shown as step 3, after the lines that name the two
        // brains.
        QCOMPARE(rig.events[2].phase.number, 3);
        QCOMPARE(brains.claudeRequests.size(), 1);
        const ClaudePost& request = brains.localRequests.first();
        QCOMPARE(request.threadURL, redditThread);
        QCOMPARE(request.text, QStringLiteral("Try a plain notes app."));
        QCOMPARE(request.browser, QStringLiteral("Fake Label"));
        QVERIFY(request.proofPath.endsWith(QStringLiteral("-L1-proof.png")));
        QVERIFY(!request.checkOnly && !request.windowPid && !request.windowID);

        const SendRecord& record = *phase.record;
        // The file was written, so its path goes into the record. The link comes from the brain's
        // answer.
        QCOMPARE(record.proofPath, std::optional(request.proofPath));
        QCOMPARE(record.commentURL, std::optional<QString>(QStringLiteral("https://x.com/c/1")));
        QCOMPARE(record.by, std::optional<QString>(QStringLiteral("claude")));
        QCOMPARE(record.browser, std::optional<QString>(QStringLiteral("Fake Label")));
        QVERIFY(!record.testMode);
        QCOMPARE(rig.log->records(), QList<SendRecord>({ record }));
        // The backup did the posting, yet the server hears claude, because the value follows who
        // started the run.
        QCOMPARE(JSON::parse(rig.web.requestsTo(QStringLiteral("api/leads/*")).first().body),
            JSON::parse("{\"status\":\"sent\",\"posted_via\":\"claude\"}"));
        // A brain works the browser by itself, so the Sender must not open a second session beside
        // it.
        QCOMPARE(rig.browsersMade, 0);
    }

    void answers_data()
    {
        QTest::addColumn<MaybeResult>("claude");
        QTest::addColumn<MaybeResult>("local");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("browserOpen");
        QTest::addColumn<int>("kind"); // SendPhase::Kind
        QTest::addColumn<int>("subKind"); // NeedsYou::Kind when needsYou, SendPhase::Skip when skipped
        QTest::addColumn<QString>("text"); // skip text or needs-you detail
        // Tells a fallback from a stop: 1 means the backup was asked after Claude, or in its
        // place.
        QTest::addColumn<int>("localCalls");

        const auto needs = int(SendPhase::Kind::needsYou);
        const auto skipped = int(SendPhase::Kind::skipped);
        const auto plain = int(SendPhase::Skip::plain);
        const auto retry = int(SendPhase::Skip::retry);
        // The backup would have answered posted, so falling through to it would change the
        // outcome. It isn't asked, since Claude may already have worked on the page.
        QTest::newRow("couldNot stops the order")
            << std::optional(Result::couldNot(QStringLiteral("Timed out"))) << std::optional(Result::posted()) << true
            << true << needs << int(NeedsYou::Kind::unknown) << "Timed out" << 0;
        // Both brains fail. The user is told about the missing Claude, which they can set up, and
        // not about the backup's lack of a model.
        QTest::newRow("claude missing wins")
            << std::optional(Result::claudeMissing()) << std::optional(Result::unavailable(QStringLiteral("no model")))
            << true << true << needs << int(NeedsYou::Kind::claudeSetup) << NeedsYou::claudeMissingDetail << 1;
        QTest::newRow("backup alone judged by its own answer")
            << MaybeResult() << std::optional(Result::claudeMissing()) << true << true << needs
            << int(NeedsYou::Kind::claudeSetup) << NeedsYou::claudeMissingDetail << 1;
        QTest::newRow("sign-in trouble") << std::optional(Result::claudeSignIn(QStringLiteral("Run claude login.")))
                                         << MaybeResult() << true << true << needs << int(NeedsYou::Kind::claude)
                                         << "Run claude login." << 0;
        // Sign-in words are recognised even in an unavailable answer, and the raw error is
        // replaced with the standard detail.
        QTest::newRow("sign-in phrase") << std::optional(
            Result::unavailable(QStringLiteral("Error: Claude Code isn't signed in")))
                                        << MaybeResult() << true << true << needs << int(NeedsYou::Kind::claude)
                                        << NeedsYou::claudeSignInDetail << 0;
        // The trouble travels by type: a marker at the start of a text is only words.
        QTest::newRow("marker text is not a trouble")
            << std::optional(Result::unavailable(NeedsYou::claudeMissingMarker + QStringLiteral("claude not found")))
            << MaybeResult() << true << true << needs << int(NeedsYou::Kind::unknown)
            << NeedsYou::claudeMissingMarker + QStringLiteral("claude not found") << 0;
        QTest::newRow("a retry is never read from words")
            << std::optional(Result::couldNot(QStringLiteral("\x01ratelimit\x01Slow down"))) << MaybeResult() << true
            << true << needs << int(NeedsYou::Kind::unknown) << QStringLiteral("\x01ratelimit\x01Slow down") << 0;
        // With the connection gone, Claude's answer says little about Claude, so the lead waits
        // for a retry and no setup question is raised.
        QTest::newRow("offline wins") << std::optional(Result::claudeMissing()) << MaybeResult() << false << true
                                      << skipped << retry
                                      << "The internet dropped while posting. It goes again when you're back online."
                                      << 0;
        // The word captcha would normally ask for the user. With the window gone there is nothing
        // to solve in it, so the post is retried.
        QTest::newRow("browser closed") << std::optional(Result::couldNot(QStringLiteral("captcha"))) << MaybeResult()
                                        << true << false << skipped << retry
                                        << "The Corvane window was closed while posting. Corvane opens it again and "
                                           "retries."
                                        << 0;
        // A brain that may have pressed post holds the lead for the user, whatever else went away.
        const QString mayBeLive = QStringLiteral("Claude took too long; the reply may already be on the thread.");
        const QString held
            = mayBeLive + QStringLiteral(" It isn't sent again until you press It Posted or Post Again.");
        // The same answer is tried with everything up, offline, and with the browser closed.
        // Offline and closed would otherwise lead to a retry, which could post the reply a second
        // time.
        for (const auto& [name, up, open] :
            { std::tuple("may be live", true, true), std::tuple("may be live, then offline", false, true),
                std::tuple("may be live, then the browser closed", true, false) })
            QTest::newRow(name) << std::optional(Result::mayHavePosted(mayBeLive)) << std::optional(Result::posted())
                                << up << open << needs << int(NeedsYou::Kind::interrupted) << held << 0;
        // couldNot speaks about the site, so its rate-limit words are read and the lead is retried
        // later.
        QTest::newRow("rate limit") << std::optional(
            Result::couldNot(QStringLiteral("Rate limit: try again in 3 minutes")))
                                    << MaybeResult() << true << true << skipped << retry
                                    << "Rate limit: try again in 3 minutes" << 0;
        // Unavailable speaks about the brain, so the same words concern the model. They must not
        // slow down posting on the site.
        QTest::newRow("rate limit words in unavailable are not read")
            << std::optional(Result::unavailable(QStringLiteral("rate limit on the model, try again in 3 minutes")))
            << MaybeResult() << true << true << needs << int(NeedsYou::Kind::unknown)
            << "rate limit on the model, try again in 3 minutes" << 0;
        // Capital letters check that the search for captcha words ignores case.
        QTest::newRow("HUMAN check") << std::optional(Result::couldNot(QStringLiteral("HUMAN check shown")))
                                     << MaybeResult() << true << true << needs << int(NeedsYou::Kind::captcha)
                                     << "HUMAN check shown" << 0;
        QTest::newRow("signed out") << std::optional(Result::couldNot(QStringLiteral("Please log in first")))
                                    << MaybeResult() << true << true << needs << int(NeedsYou::Kind::login)
                                    << "Please log in first" << 0;
        // The browser is still open here, so the answer counts as a thread that takes no replies:
        // a plain skip, with the approval withdrawn and one PATCH, as the test checks below.
        QTest::newRow("closed inside a word")
            << std::optional(Result::couldNot(QStringLiteral("The window was closed"))) << MaybeResult() << true << true
            << skipped << plain << "The window was closed" << 0;
    }
    void answers()
    {
        QFETCH(MaybeResult, claude);
        QFETCH(MaybeResult, local);
        QFETCH(bool, online);
        QFETCH(bool, browserOpen);
        QFETCH(int, kind);
        QFETCH(int, subKind);
        QFETCH(QString, text);
        QFETCH(int, localCalls);
        SenderRig rig;
        Brains brains;
        SenderDeps deps = rig.deps();
        deps.browserName = QStringLiteral("the Corvane window");
        deps.claudePost = brain(claude, &brains.claudeRequests);
        deps.localPost = brain(local, &brains.localRequests);
        deps.isOnline = [online] { return online; };
        deps.browserOpen = [browserOpen] { return browserOpen; };
        QList<QString> notices;
        deps.onSiteLimit = [&](Site, const QString& t) { notices.append(t); };
        Sender sender(deps, rig.factory());
        const Lead lead = rig.lead(QStringLiteral("L1"));
        const SendPhase phase = await(sender.post(lead, Site::reddit, rig.recorder()));
        QCOMPARE(int(phase.kind), kind);
        if (phase.kind == SendPhase::Kind::needsYou) {
            QCOMPARE(int(phase.item->kind), subKind);
            QCOMPARE(phase.item->detail, text);
            // Trouble with Claude concerns the whole computer, so its item names no lead and no
            // site. The other kinds belong to this lead and carry both.
            const bool wholeComputer
                = phase.item->kind == NeedsYou::Kind::claude || phase.item->kind == NeedsYou::Kind::claudeSetup;
            QCOMPARE(phase.item->leadID.has_value(), !wholeComputer);
            QCOMPARE(phase.item->site.has_value(), !wholeComputer);
            QVERIFY(!phase.item->screenshotPath); // the brain saved no proof
        } else {
            QCOMPARE(phase.text, text);
            QCOMPARE(int(phase.skip), subKind);
        }
        QCOMPARE(brains.localRequests.size(), localCalls);
        const bool closed = text == QLatin1String("The window was closed");
        QCOMPARE(rig.approvals->isApproved(lead), !closed);
        QCOMPARE(rig.web.requestsTo(QStringLiteral("api/leads/*")).size(), closed ? 1 : 0);
        // Retry alone isn't enough, since the offline and browser-closed rows are retries too.
        // Just the site's own limit may send a notice and set a gap for Reddit.
        const bool rateLimited = phase.skip == SendPhase::Skip::retry && text.startsWith(QStringLiteral("Rate limit"));
        QCOMPARE(notices.size(), rateLimited ? 1 : 0);
        QCOMPARE(rig.timers->gap(Site::reddit) > 0, rateLimited);
    }

    // The post is in the local history, and its attempt over in the journal, before the web
    // service hears of it: a quit while it is being told loses nothing. A failed mark is noted.
    void theRecordComesBeforeTheMark_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("marked") << 200 << QString();
        QTest::newRow("mark refused") << 500 << QStringLiteral("Posted, but marking it on the server failed: ");
    }
    void theRecordComesBeforeTheMark()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        SenderRig rig;
        Brains brains;
        SenderDeps deps = rig.deps();
        deps.claudePost = brain(Result::posted(), &brains.claudeRequests);
        // The marked row scripts nothing and relies on the web service accepting the PATCH by
        // itself.
        if (status != 200)
            rig.web.script("PATCH", QStringLiteral("api/leads/*"),
                FakeAnswer::json("{\"error\":\"boom\",\"message\":\"Server trouble\"}", status));
        QList<SendRecord> atMark;
        QStringList doneAtMark;
        // At the moment the PATCH arrives, the log and the journal are opened anew from their
        // files. Asking the rig's own objects would show what is in memory, while only what is on
        // disk survives a quit.
        connect(&rig.web, &FakeWebService::requestReceived, this, [&](const FakeRequest& request) {
            if (request.method == "PATCH") {
                atMark = SendLog(rig.log->path(), rig.storeWatch).records();
                doneAtMark
                    = RunJournal(rig.path(QStringLiteral("run-journal.json")), rig.storeWatch, rig.clock).state().done;
            }
        });
        Sender sender(deps, rig.factory());
        const SendPhase phase = await(sender.post(rig.lead(QStringLiteral("L1")), Site::reddit, rig.recorder()));

        QCOMPARE(phase.kind, SendPhase::Kind::posted);
        QCOMPARE(atMark.size(), 1);
        QCOMPARE(atMark[0].outcome, SendRecord::Outcome::posted);
        // The outcome of the mark isn't known yet at this point, so the record can't carry a
        // message in either row.
        QCOMPARE(atMark[0].message, std::nullopt);
        QCOMPARE(doneAtMark, QStringList{ QStringLiteral("L1") });
        const QList<SendRecord> records = SendLog(rig.log->path(), rig.storeWatch).records();
        // The note about a failed mark goes into the record that was already there. The size of 1
        // and the same id rule out a second record, which would count one post twice.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].id, atMark[0].id);
        // Compares just the start, as the rest is the server's error. In the marked row the
        // expected text is empty and this holds for any message, so the next line checks that
        // there is none.
        QCOMPARE(records[0].message.value_or(QString()).left(message.size()), message);
        QCOMPARE(records[0].message.has_value(), !message.isEmpty());
        QCOMPARE(phase.record->message, records[0].message);
    }

    // The brain saved a picture and then failed. Its file serves as the screenshot for the user,
    // whereas the answers test, where nothing is written, expects none.
    void proofBecomesScreenshot()
    {
        SenderRig rig;
        Brains brains;
        SenderDeps deps = rig.deps();
        deps.claudePost = brain(Result::couldNot(QStringLiteral("Something odd")), &brains.claudeRequests, true);
        Sender sender(deps, rig.factory());
        const SendPhase phase = await(sender.post(rig.lead(QStringLiteral("L1")), Site::reddit, rig.recorder()));
        QCOMPARE(phase.item->screenshotPath, std::optional(brains.claudeRequests.first().proofPath));
        QVERIFY(QFileInfo::exists(*phase.item->screenshotPath));
    }

    // The approval is looked at again just before a brain is asked, because once asked, a brain
    // can no longer be held back by the Sender. The stop also comes before the proof folder is
    // made, so it leaves no trace on disk.
    void withdrawnBeforeBrains()
    {
        SenderRig rig;
        Brains brains;
        SenderDeps deps = rig.deps();
        deps.claudePost = brain(Result::posted(), &brains.claudeRequests);
        Sender sender(deps, rig.factory());
        const Lead lead = rig.lead(QStringLiteral("L1"));
        rig.approvals->revoke(lead.id);
        QCOMPARE(await(sender.post(lead, Site::reddit, rig.recorder())),
            SendPhase::skipped(QStringLiteral("Approval was withdrawn while sending")));
        QVERIFY(brains.claudeRequests.isEmpty());
        QVERIFY(!QFileInfo::exists(rig.proofDir()));
    }
};

// Gives these tests a main of their own, so they run as a separate program with a test home of
// their own.
QTEST_MAIN(TestSenderBrains)
#include "tst_senderbrains.moc"
