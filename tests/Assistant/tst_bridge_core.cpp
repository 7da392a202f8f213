// The bridge's core operations and the action tools that act on one lead or on the run, over a
// real model on the fake web service.
#include "Assistant/AssistantTexts.h"
#include "BridgeRig.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "Model/ModelTexts.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/Approval.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"

#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Runs the bytes through the app's own JSON type before Lead::fromJson reads them. A row can
// therefore leave a field out entirely, and what leadJSON puts in its place is part of what gets
// tested.
Lead leadFrom(const QByteArray& json)
{
    return Lead::fromJson(JSON::parse(json).toQJson());
}

// Builds a log record of a Reddit post for any lead id. The thread address and title are derived
// from the id, so a test can tell from the answer which record was picked. The time is the
// caller's, because both the daily counts and the choice of proof depend on it.
SendRecord posted(const QString& leadID, const QDateTime& at, const std::optional<QString>& proof)
{
    SendRecord record = SendRecord::made(SendRecord::Outcome::posted, leadID, Site::reddit,
        QStringLiteral("https://www.reddit.com/r/SaaS/comments/") + leadID, QStringLiteral("Thread ") + leadID,
        QStringLiteral("reply"), at);
    // The proof is set after the record is made. Without a value the record still counts as a post
    // but has no screenshot to show.
    record.proofPath = proof;
    return record;
}

} // namespace

// Each test builds its own rig and calls the bridge directly or runs a tool by name through
// rig.call. It then compares the answer with what the model, the fake account and the recorded
// requests hold. Tests with a _data twin run once per row. No rig outlives its test or row, so no
// test relies on another's leads; only the test home is shared.
class TestBridgeCore : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Runs once, before the first test. The home is a member rather than a local so that it
    // outlives the rig of every test that follows.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Expected records are written as exact bytes, with the keys in alphabetical order and no
    // spaces. A renamed, added or dropped key fails every row, and so does null where an empty
    // string was expected.
    void leadRecord_data()
    {
        QTest::addColumn<QByteArray>("lead");
        QTest::addColumn<QByteArray>("expected");
        // The link decides the site: the source says twitter, but the x.com address makes it "x".
        // The time is in milliseconds, so 1735689600000 becomes 2025-01-01T00:00:00Z. The missing
        // title gets a placeholder, while the missing product id becomes an empty string and the
        // missing risk becomes null.
        QTest::newRow("known site from the link")
            << QByteArray(
                   "{\"id\":\"a\",\"source\":\"twitter\",\"url\":\"https://x.com/u/status/1\",\"fit\":4,"
                   "\"created_at\":1735689600000,\"status\":\"new\",\"reply_draft\":\"Hi\",\"posted_via\":\"manual\"}")
            << QByteArray(
                   "{\"fit\":4,\"found_at\":\"2025-01-01T00:00:00Z\",\"lead_id\":\"a\",\"posted_via\":\"manual\","
                   "\"product_id\":\"\",\"reply\":\"Hi\",\"risk\":null,\"site\":\"x\",\"status\":\"new\","
                   "\"thread\":\"https://x.com/u/status/1\",\"title\":\"Untitled thread\"}");
        // With no link and a source that matches no known site, the source text itself is passed
        // on as the site. A missing fit reads as 0 and a missing time as null, while status,
        // thread and reply become empty strings.
        QTest::newRow("unknown site keeps its source")
            << QByteArray("{\"id\":\"b\",\"product_id\":\"p1\",\"source\":\"forum\",\"title\":\"Need a CRM\"}")
            << QByteArray("{\"fit\":0,\"found_at\":null,\"lead_id\":\"b\",\"posted_via\":null,\"product_id\":\"p1\","
                          "\"reply\":\"\",\"risk\":null,\"site\":\"forum\",\"status\":\"\",\"thread\":\"\",\"title\":"
                          "\"Need a CRM\"}");
        // With neither a source nor a link, the site is an empty string rather than null, so a
        // reader of the record can count on a string there.
        QTest::newRow("no source at all")
            << QByteArray("{\"id\":\"c\",\"title\":\"T\"}")
            << QByteArray(
                   "{\"fit\":0,\"found_at\":null,\"lead_id\":\"c\",\"posted_via\":null,\"product_id\":\"\","
                   "\"reply\":\"\",\"risk\":null,\"site\":\"\",\"status\":\"\",\"thread\":\"\",\"title\":\"T\"}");
    }

    void leadRecord()
    {
        QFETCH(QByteArray, lead);
        QFETCH(QByteArray, expected);
        QCOMPARE(text(DesktopBridgeImpl::leadJSON(leadFrom(lead))), expected);
    }

    // Sixty waiting: the list stops at fifty, best first, and the count does not.
    void statusAndReady()
    {
        // Fits run from 0 to 9, six leads each. Best first, the fits 9 down to 2 fill 48 places
        // and two leads of fit 1 fill the rest, which is why the fiftieth has fit 1. The ids are
        // padded to two digits, l00 to l59.
        QList<QJsonObject> leads;
        for (int i = 0; i < 60; ++i)
            leads.append(BridgeRig::lead(QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')), i % 10));
        BridgeRig rig(leads);
        const JSON ready = await(rig.bridge->listReady());
        QCOMPARE(ready.elements().size(), size_t(50));
        QCOMPARE(ready.elements().front()[u"fit"], JSON(9));
        QCOMPARE(ready.elements().back()[u"fit"], JSON(1));

        // The record carries the rig's current time so that it falls on today and turns Reddit's
        // count into 1. It doesn't take l00 out of the review count, which is still 60 below.
        rig->log().add(posted(QStringLiteral("l00"), rig.clock->now(), std::nullopt));
        // Leaves Reddit as the one enabled site, so the six entries checked below can't come from
        // the enabled list.
        rig->updatePrefs([](Prefs& prefs) { prefs.enabledSites = { Site::reddit }; });
        const JSON status = await(rig.bridge->status());
        QCOMPARE(status[u"ready_for_review"], JSON(60));
        QCOMPARE(status[u"signed_in"], JSON(true));
        QCOMPARE(status[u"paused"], JSON(false));
        // An empty JSON value is null: before any run has been queued, the run is reported as null
        // rather than as an empty object.
        QCOMPARE(status[u"run"], JSON());
        QCOMPARE(status[u"credits"], JSON(40));
        // Every site, enabled or not, with what went out today over its own cap.
        const JSON::Object& limits = *status[u"today_limits"].objectValue();
        QCOMPARE(limits.size(), size_t(6));
        QCOMPARE(limits.at(QStringLiteral("reddit")),
            JSON(QStringLiteral("1/") + QString::number(rig->prefs().limits.limit(Site::reddit).perDay)));
        QCOMPARE(limits.at(QStringLiteral("hn")),
            JSON(QStringLiteral("0/") + QString::number(rig->prefs().limits.limit(Site::hn).perDay)));
    }

    // Practice mode posts under its own caps; the status counts against those, not the user's.
    void todayLimitsAreTheCapsInForce()
    {
        // Goes into practice mode and back on one rig. Reddit's cap goes from the user's 20 to 5
        // and Hacker News's from 5 to 3, then both return, so practice mode must not overwrite the
        // saved limits. The one logged post counts the same in both modes.
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")) });
        rig->log().add(posted(QStringLiteral("a"), rig.clock->now(), std::nullopt));
        rig->updatePrefs([](Prefs& prefs) {
            // The first number is the daily cap, the part that shows in the answer as "1/20". Both
            // values differ from the practice caps, so the two modes can't give the same text by
            // chance.
            prefs.limits.sites.insert(Site::reddit, SiteLimit{ 20, 180, std::nullopt });
            prefs.limits.sites.insert(Site::hn, SiteLimit{ 5, 600, std::nullopt });
            prefs.testMode = true;
        });
        JSON status = await(rig.bridge->status());
        QCOMPARE(status[u"today_limits"][u"reddit"], JSON(QStringLiteral("1/5")));
        QCOMPARE(status[u"today_limits"][u"hn"], JSON(QStringLiteral("0/3")));
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = false; });
        status = await(rig.bridge->status());
        QCOMPARE(status[u"today_limits"][u"reddit"], JSON(QStringLiteral("1/20")));
        QCOMPARE(status[u"today_limits"][u"hn"], JSON(QStringLiteral("0/5")));
    }

    // Checks how each phase of a run is put into words for the assistant. The queue and the states
    // are written straight into the posting state, so no sender has to run to reach a given phase.
    void runItems()
    {
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")), BridgeRig::lead(QStringLiteral("b")),
            BridgeRig::lead(QStringLiteral("c")), BridgeRig::lead(QStringLiteral("d")),
            BridgeRig::lead(QStringLiteral("e")) });
        PostingState& posting = rig->posting();
        // The queue takes the model's own copies of the leads. Each lookup is dereferenced
        // unchecked, so every id here must be one the rig was built with.
        QList<Lead> queue;
        for (const QString& id : QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                 QStringLiteral("d"), QStringLiteral("e") })
            queue.append(*rig->reviewQuery().lead(id));
        posting.setRunQueue(queue);
        // Lead a gets no state at all and b gets step 0; both must read as "queued", since the
        // first real step hasn't begun. Step 3 reads as "step 3 of 5: Pasting", and a skip carries
        // its reason.
        RunStates states;
        states.insert(QStringLiteral("b"), LeadRunState{ SendPhase::step(0, QStringLiteral("Starting")), {} });
        states.insert(QStringLiteral("c"), LeadRunState{ SendPhase::step(3, QStringLiteral("Pasting")), {} });
        states.insert(QStringLiteral("d"), LeadRunState{ SendPhase::skipped(QStringLiteral("Thread closed")), {} });
        states.insert(QStringLiteral("e"), LeadRunState{ SendPhase::posted(SendRecord()), {} });
        posting.setRunStates(states);
        // The run has ended and nothing is sending, yet status must still describe its items, with
        // sending false.
        posting.setLastRunEnd(RunEnd::finished(1, 5));

        const JSON run = await(rig.bridge->status())[u"run"];
        QCOMPARE(run[u"sending"], JSON(false));
        // The states are collected in the order the answer lists them and compared as a whole, so
        // the items must also follow the queue's order.
        QStringList read;
        for (const JSON& item : run[u"items"].elements())
            read.append(*item[u"state"].string());
        QCOMPARE(read,
            QStringList({ QStringLiteral("queued"), QStringLiteral("queued"), QStringLiteral("step 3 of 5: Pasting"),
                QStringLiteral("skipped: Thread closed"), QStringLiteral("posted") }));
    }

    // Covers three cases in turn: an empty log, a choice between several records, and a record
    // whose file is gone. Each must give a usable text or a missing image rather than fail.
    void proof()
    {
        BridgeRig rig;
        DesktopBridge::Proof none = await(rig.bridge->proof(std::nullopt));
        QCOMPARE(none.text, AssistantTexts::noProof());
        QVERIFY(!none.png);

        // A few plain bytes stand in for an image, since the bridge is expected to hand over the
        // file's content unchanged. The file is closed before any call so that the bytes are on
        // disk when the bridge reads it.
        const QString png = rig.dir.filePath(QStringLiteral("proof.png"));
        QFile file(png);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNGBYTES");
        file.close();
        const QDateTime at = rig.clock->now();
        // By time the order is old, new, noproof, a minute apart. The newest record has no proof,
        // so picking the latest first and then looking for its file would find nothing; records
        // without a proof have to be passed over.
        SendRecord older = posted(QStringLiteral("old"), at.addSecs(-60), png);
        SendRecord latest = posted(QStringLiteral("new"), at, png);
        // Marks the record as a practice post, which must show in the text so that the screenshot
        // isn't taken for a real post.
        latest.testMode = true;
        rig->log().add(older);
        rig->log().add(posted(QStringLiteral("noproof"), at.addSecs(60), std::nullopt));
        rig->log().add(latest);

        // A lead without a proof gets the latest posted one of any lead; no browser reads "browser".
        const DesktopBridge::Proof shown = await(rig.bridge->proof(QStringLiteral("noproof")));
        QCOMPARE(shown.png, std::optional<QByteArray>("PNGBYTES"));
        const QStringList lines = shown.text.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Reddit · Thread new"));
        QVERIFY(lines[1].startsWith(QStringLiteral("Posted ")));
        QVERIFY(lines[1].endsWith(QStringLiteral(" from browser (TEST MODE, local practice page)")));
        QCOMPARE(lines[2], QStringLiteral("Thread: https://www.reddit.com/r/SaaS/comments/new"));
        // A lead that has a proof of its own gets that one, even though a later post of another
        // lead has one too.
        QVERIFY(await(rig.bridge->proof(QStringLiteral("old"))).text.contains(QStringLiteral("Thread old")));

        // The file went away: no screenshot, not an empty one.
        QFile::remove(png);
        QVERIFY(!await(rig.bridge->proof(std::nullopt)).png);
    }

    // A model that is gone answers every call without touching anything.
    void modelGone()
    {
        // Uses the plain model rig because the test has to destroy the model itself while the
        // bridge lives on. The bridge is given a reference, so it must notice the model's end
        // before each use instead of reaching through it.
        ModelRig rig;
        auto model = std::make_unique<AppModel>(rig.services);
        DesktopBridgeImpl bridge(*model);
        model.reset();
        // Each call keeps its usual shape when the model is gone: an object with an error, an
        // empty list, a paused flag, or a message. Callers can read the answer as they would any
        // other.
        QCOMPARE(text(await(bridge.status())), QByteArray("{\"error\":\"app closed\"}"));
        QCOMPARE(text(await(bridge.listReady())), QByteArray("[]"));
        QCOMPARE(text(await(bridge.pause(false))), QByteArray("{\"paused\":false}"));
        QCOMPARE(await(bridge.askUserToApprove(QStringLiteral("a"))).message, QStringLiteral("App closed"));
        QCOMPARE(text(await(bridge.sendApproved(std::nullopt))), QByteArray("\"App closed\""));
        const DesktopBridge::ActionResult performed = await(bridge.perform(QStringLiteral("refresh"), JSON()));
        QVERIFY(performed.isError);
        QCOMPARE(performed.value, JSON(QStringLiteral("App closed")));
        // The pause call above returned an answer, but nothing may have reached the posting side.
        QVERIFY(rig.posting->pauses.isEmpty());
    }

    // Checks what the bridge passes on. The 3 goes through as the maximum, not as the number of
    // replies reported, and the sender is recorded as "claude" so that the run can be told from
    // one the user started.
    void sendAndPause()
    {
        BridgeRig rig;
        QCOMPARE(await(rig.bridge->sendApproved(3)), JSON(QStringLiteral("Sending 1 reply.")));
        QCOMPARE(rig.posting->sends.size(), 1);
        QCOMPARE(rig.posting->sends[0].by, QStringLiteral("claude"));
        QCOMPARE(rig.posting->sends[0].max, std::optional<qint64>(3));
        QCOMPARE(text(await(rig.bridge->pause(true))), QByteArray("{\"paused\":true}"));
        QCOMPARE(rig.posting->pauses, QList<bool>({ true }));
    }

    // Two approvals asked at once: one dialog, then the other; other calls are served meanwhile.
    void approvalsQueue()
    {
        // This prompter keeps a dialog open until the test answers it. Answer 0 approves and
        // answer 1 declines.
        auto prompter = std::make_shared<HeldPrompter>();
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")), BridgeRig::lead(QStringLiteral("b")) }, prompter);
        std::optional<DesktopBridge::Approval> first;
        std::optional<DesktopBridge::Approval> second;
        // The coroutine is still suspended after the call returns. The lambda and both results
        // must therefore outlive it, because captures and reference parameters aren't copied into
        // its frame; the id is taken by value for the same reason.
        auto ask = [&rig](QString id, std::optional<DesktopBridge::Approval>& into) -> QCoro::Task<void> {
            into = co_await rig.bridge->askUserToApprove(id);
        };
        // A QCoro task starts at once, so both requests are under way without being awaited.
        // Awaiting the first here would block the test, as the dialog is answered further down.
        ask(QStringLiteral("a"), first);
        ask(QStringLiteral("b"), second);
        QVERIFY(QTest::qWaitFor([&] { return prompter->open() == 1; }));
        // Gives a second dialog time to open wrongly. Without the wait, the next check would pass
        // merely because the second request hadn't got that far.
        QTest::qWait(50);
        QCOMPARE(prompter->open(), 1);
        QCOMPARE(await(rig.bridge->status())[u"ready_for_review"], JSON(2));
        const DesktopBridge::ActionResult listed = rig.call(QStringLiteral("list_leads"));
        QCOMPARE(listed.value.elements().size(), size_t(2));

        // Declining the first request must not affect the second: its dialog opens next, and it
        // has no result until it is answered itself.
        prompter->answer(1);
        QVERIFY(QTest::qWaitFor([&] { return first.has_value(); }));
        QCOMPARE(first->message, QStringLiteral("The user didn't approve it."));
        QVERIFY(QTest::qWaitFor([&] { return prompter->open() == 1; }));
        QVERIFY(!second);
        prompter->answer(0);
        QVERIFY(QTest::qWaitFor([&] { return second.has_value(); }));
        QVERIFY(second->approved);
        // The approval has to be in the store, for the lead as it stands now, and not just in the
        // message returned.
        QVERIFY(rig->approvals().isApproved(*rig->reviewQuery().lead(QStringLiteral("b"))));
        QCOMPARE(prompter->asked().size(), 2);
    }

    // The dialog holds nothing else up. What the user did meanwhile stands, and the click
    // approves only the text that was shown, on a lead still waiting for review.
    void answerAfterTheLeadChanged_data()
    {
        // Each row names what happens to the lead while the dialog is open. The via column is
        // compared just for rows that end approved, so the others leave it empty. The last column
        // is the status expected both in the model and on the fake service.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("serverStatus");
        QTest::newRow("nothing changed") << QString() << true << ModelTexts::userApproved() << QStringLiteral("dialog")
                                         << QStringLiteral("approved");
        QTest::newRow("skipped in the window") << QStringLiteral("skip") << false << ModelTexts::skippedWhileAsking()
                                               << QString() << QStringLiteral("skipped");
        QTest::newRow("marked posted by hand") << QStringLiteral("sent") << false << ModelTexts::postedWhileAsking()
                                               << QString() << QStringLiteral("sent");
        QTest::newRow("opted out") << QStringLiteral("opted_out") << false
                                   << ModelTexts::leftReviewWhileAsking(QStringLiteral("opted_out")) << QString()
                                   << QStringLiteral("opted_out");
        // Editing leaves the lead new and in review, so its status alone wouldn't reveal the
        // change. The click is refused because the text is no longer the one that was shown.
        QTest::newRow("reply edited") << QStringLiteral("edit") << false << ModelTexts::editedWhileAsking() << QString()
                                      << QStringLiteral("new");
        // The earlier approval stands and keeps its own origin, "app". The dialog's click must not
        // record it again as "dialog", though the answer still counts as approved.
        QTest::newRow("approved in the window") << QStringLiteral("approve") << true << ModelTexts::alreadyApproved()
                                                << QStringLiteral("app") << QStringLiteral("approved");
    }

    // Opens the dialog, changes the lead behind it, then clicks approve. The click is the same in
    // every row, so any difference in the outcome comes from the change alone.
    void answerAfterTheLeadChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, approved);
        QFETCH(QString, message);
        QFETCH(QString, via);
        QFETCH(QString, serverStatus);
        auto prompter = std::make_shared<HeldPrompter>();
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")) }, prompter);
        std::optional<DesktopBridge::Approval> answer;
        auto ask = [&rig, &answer]() -> QCoro::Task<void> {
            answer = co_await rig.bridge->askUserToApprove(QStringLiteral("a"));
        };
        ask();
        QVERIFY(QTest::qWaitFor([&] { return prompter->open() == 1; }));

        // Copied before the change, so each action works on the lead the dialog is showing. An
        // empty change matches no branch below and leaves the lead alone.
        const Lead shown = *rig->reviewQuery().lead(QStringLiteral("a"));
        if (change == u"skip")
            QVERIFY(await(rig->reviewController().skip(shown)));
        else if (change == u"sent")
            QVERIFY(await(rig->reviewController().setStatus(shown, LeadStatus::sent, QStringLiteral("manual"))));
        else if (change == u"opted_out")
            QVERIFY(await(rig->reviewController().setStatus(shown, LeadStatus::optedOut, std::nullopt)));
        else if (change == u"edit")
            QVERIFY(await(rig->reviewController().saveEdit(shown, QStringLiteral("Other words."), false)));
        else if (change == u"approve")
            QVERIFY(await(rig->reviewController().approve(shown, QStringLiteral("app"))));
        prompter->answer(0);
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }));
        QCOMPARE(answer->approved, approved);
        QCOMPARE(answer->message, message);

        // Lets outstanding work finish before the stores are compared, then reads the lead afresh,
        // since the copy taken earlier still has the old status and text.
        QVERIFY(rig.settle());
        const Lead now = *rig->reviewQuery().lead(QStringLiteral("a"));
        QCOMPARE(rig->approvals().isApproved(now), approved);
        if (approved) {
            QCOMPARE(rig->approvals().approval(QStringLiteral("a"))->via, via);
            // The approval is tied to the hash of the words shown. Comparing it with the hash of
            // the original draft proves which text was approved.
            QCOMPARE(
                rig->approvals().approval(QStringLiteral("a"))->textHash, sha256(QStringLiteral("A drafted reply.")));
        }
        QCOMPARE(now.status, std::optional<QString>(serverStatus));
        QCOMPARE(rig.account->findLead(QStringLiteral("a")).value(QStringLiteral("status")).toString(), serverStatus);
    }

    // A posted reply is final: the tools that would put it back to review, or change its words,
    // refuse with what is true of it, and nothing is written anywhere. Posted is what any record
    // says: the service's status or the send log (while the service still shows it approved);
    // the run posting it now, past its last look; a run cut off while posting it; or a needs-you
    // item holding it until the user says whether it went up.
    void postedLeadsStayPosted_data()
    {
        // Crosses five tools with seven kinds of evidence that the reply is or may be up, giving
        // 35 rows, plus two rows for the run. The record column tells the test where to plant the
        // evidence; the status column is what the service shows.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("answer");
        const QList<std::pair<QString, QByteArray>> tools{ { QStringLiteral("skip"), "{\"lead_id\":\"p\"}" },
            { QStringLiteral("unapprove"), "{\"lead_id\":\"p\"}" },
            { QStringLiteral("set_status"), "{\"lead_id\":\"p\",\"status\":\"drafted\"}" },
            { QStringLiteral("edit_reply"), "{\"lead_id\":\"p\",\"text\":\"Post me again.\"}" },
            { QStringLiteral("rewrite_reply"), "{\"lead_id\":\"p\"}" } };
        // Four rows share the status approved, so that status alone can't explain a refusal. Each
        // of the four needs a different source to be consulted, and all but the send log have an
        // answer of their own.
        const QList<std::tuple<const char*, const char*, QString>> records{ { "sent", "service",
                                                                                AssistantTexts::alreadyPosted() },
            { "replied", "service", AssistantTexts::alreadyPosted() },
            { "converted", "service", AssistantTexts::alreadyPosted() },
            { "approved", "send log", AssistantTexts::alreadyPosted() },
            { "approved", "run", AssistantTexts::beingPosted() },
            { "approved", "cut-off run", AssistantTexts::mayBeUp() },
            { "approved", "needs-you item", AssistantTexts::heldUntilChecked() } };
        for (const auto& [tool, arguments] : tools)
            for (const auto& [status, record, answer] : records)
                QTest::addRow("%s %s by the %s", qPrintable(tool), status, record)
                    << tool << arguments << QString::fromLatin1(status) << QString::fromLatin1(record) << answer;
        // While the run posts it, no other status is written either: the run settles it.
        QTest::newRow("set_status posted, by the run")
            << "set_status" << QByteArray("{\"lead_id\":\"p\",\"status\":\"posted\"}") << "approved"
            << "run" << AssistantTexts::beingPosted();
        QTest::newRow("set_status opted_out, by the run")
            << "set_status" << QByteArray("{\"lead_id\":\"p\",\"status\":\"opted_out\"}") << "approved"
            << "run" << AssistantTexts::beingPosted();
    }

    void postedLeadsStayPosted()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, status);
        QFETCH(QString, record);
        QFETCH(QString, answer);
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("p"), 3, QStringLiteral("reddit"), status) });
        const SendRecord post = posted(QStringLiteral("p"), rig.clock->now(), std::nullopt);
        if (record == u"send log")
            rig->log().add(post);
        // Matches both "run" and "cut-off run", which leave the same journal entry: a run begun,
        // then this lead marked as being posted. The sending flag alone separates them. Set, the
        // reply is being posted now; clear, the run stopped midway and the reply may be up.
        if (record.endsWith(u"run")) {
            rig->journal().begin({ post.leadID }, QStringLiteral("you"));
            rig->journal().posting({ post.leadID, post.site, post.threadURL, post.title, post.text, post.at });
            rig->posting().setIsSending(record == u"run");
        }
        if (record == u"needs-you item")
            rig->needsYouStore().add(NeedsYou(NeedsYou::Kind::interrupted, post.leadID, post.site, post.threadURL,
                advice(NeedsYou::Kind::interrupted), rig.clock->now()));
        // Drops the requests made while the rig was set up, so the empty lists checked below speak
        // for the tool call alone.
        rig.web->clearRequests();
        const DesktopBridge::ActionResult result = rig.call(tool, arguments);
        QVERIFY(result.isError);
        QCOMPARE(result.value, JSON(answer));
        // A refusal must leave no trace: the same status and draft in the model, nothing to undo,
        // and no request to change the lead or draft it anew.
        QCOMPARE(rig->reviewQuery().lead(QStringLiteral("p"))->status, std::optional<QString>(status));
        QCOMPARE(rig->reviewQuery().lead(QStringLiteral("p"))->reply_draft,
            std::optional<QString>(QStringLiteral("A drafted reply.")));
        QVERIFY(rig->reviewController().undoStack().isEmpty());
        QVERIFY(rig.web->requestsTo(QStringLiteral("api/leads/*")).isEmpty());
        QVERIFY(rig.web->requestsTo(QStringLiteral("api/leads/*/draft")).isEmpty());
        // Still posted, it cannot be asked for again either, and the approval's answer says why.
        const QString notAgain = record == u"service" ? ModelTexts::nothingToApprove()
            : record == u"send log"                   ? ModelTexts::alreadyPosted()
            : record == u"run"                        ? ModelTexts::beingPosted()
            : record == u"cut-off run"                ? ModelTexts::mayBeUp()
                                                      : ModelTexts::heldUntilChecked();
        const DesktopBridge::Approval approval = await(rig.bridge->askUserToApprove(QStringLiteral("p")));
        QVERIFY(!approval.approved);
        QCOMPARE(approval.message, notAgain);
        // The refusal must come before the user is asked, so no dialog may have opened.
        QVERIFY(rig.prompter->asked().isEmpty());
    }

    // Follows one lead through the dispatcher. Tool names are matched by exact case, so "Skip" is
    // unknown while "skip" works.
    void dispatch()
    {
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("42")) });
        const DesktopBridge::ActionResult wrongCase = rig.call(QStringLiteral("Skip"), "{\"lead_id\":\"42\"}");
        QVERIFY(wrongCase.isError);
        QCOMPARE(wrongCase.value, JSON(QStringLiteral("Unknown tool.")));

        // A number where a text is expected is read as its text.
        const DesktopBridge::ActionResult skipped = rig.call(QStringLiteral("skip"), "{\"lead_id\":42}");
        QVERIFY(!skipped.isError);
        QCOMPARE(text(skipped.value), QByteArray("{\"lead_id\":\"42\",\"ok\":true,\"status\":\"skipped\"}"));
        QCOMPARE(rig.account->findLead(QStringLiteral("42")).value(QStringLiteral("status")).toString(),
            QStringLiteral("skipped"));
        QCOMPARE(rig.call(QStringLiteral("skip"), "{\"lead_id\":\"nope\"}").value, JSON(AssistantTexts::noLead()));

        // The lead is skipped at this point, not approved, and unapprove still brings it back as
        // drafted. That also gives the refused skip below a status to change.
        const DesktopBridge::ActionResult back = rig.call(QStringLiteral("unapprove"), "{\"lead_id\":\"42\"}");
        QCOMPARE(text(back.value), QByteArray("{\"lead_id\":\"42\",\"ok\":true,\"status\":\"drafted\"}"));

        // The web service refuses: the tool says so.
        rig.web->script("PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json("{}", 500));
        const DesktopBridge::ActionResult refused = rig.call(QStringLiteral("skip"), "{\"lead_id\":\"42\"}");
        QVERIFY(refused.isError);
        QCOMPARE(refused.value, JSON(QStringLiteral("Couldn't save that on Corvane.")));
    }

    void editAndRewrite()
    {
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")) });
        // Clears the setup's requests first, so the check after the empty edit proves that it was
        // turned down before anything was sent.
        rig.web->clearRequests();
        const DesktopBridge::ActionResult empty
            = rig.call(QStringLiteral("edit_reply"), "{\"lead_id\":\"a\",\"text\":\"\"}");
        QCOMPARE(empty.value, JSON(AssistantTexts::editRequired()));
        QVERIFY(rig.web->requestsTo(QStringLiteral("api/leads/*")).isEmpty());
        const DesktopBridge::ActionResult saved
            = rig.call(QStringLiteral("edit_reply"), "{\"lead_id\":\"a\",\"text\":\"New words\"}");
        QVERIFY(!saved.isError);
        QCOMPARE(rig->reviewQuery().lead(QStringLiteral("a"))->reply_draft,
            std::optional<QString>(QStringLiteral("New words")));

        // The fake service builds its answer from the draft it holds. "Rewritten: New words"
        // therefore shows that the edit was saved there before the rewrite was asked for.
        const DesktopBridge::ActionResult rewritten = rig.call(QStringLiteral("rewrite_reply"), "{\"lead_id\":\"a\"}");
        QCOMPARE(text(rewritten.value), QByteArray("{\"ok\":true,\"reply\":\"Rewritten: New words\"}"));

        // A refused rewrite is a failure, not the old draft passed off as new.
        rig.web->script("POST", QStringLiteral("api/leads/*/draft"), FakeAnswer::json("{}", 500));
        const DesktopBridge::ActionResult failed = rig.call(QStringLiteral("rewrite_reply"), "{\"lead_id\":\"a\"}");
        QVERIFY(failed.isError);
        QCOMPARE(failed.value, JSON(AssistantTexts::couldNotRewrite()));
    }

    // Answers are compared as serialised JSON, so a plain message carries its own quotes. The
    // stored column is the status of lead a in every row, including those that name another lead
    // or none, where it must stay new.
    void setStatus_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("stored");
        // The tool's word and the stored word differ: "posted" goes in, "sent" is stored, and the
        // answer reports the stored one.
        QTest::newRow("posted is stored as sent")
            << QByteArray("{\"lead_id\":\"a\",\"status\":\"posted\"}") << false
            << QByteArray("{\"lead_id\":\"a\",\"ok\":true,\"status\":\"sent\"}") << QStringLiteral("sent");
        QTest::newRow("drafted moves it back")
            << QByteArray("{\"lead_id\":\"a\",\"status\":\"drafted\"}") << false
            << QByteArray("{\"lead_id\":\"a\",\"ok\":true,\"status\":\"drafted\"}") << QStringLiteral("drafted");
        QTest::newRow("skipped is not a status to set")
            << QByteArray("{\"lead_id\":\"a\",\"status\":\"skipped\"}") << true
            << QByteArray("\"status must be posted, replied, converted, opted_out or drafted.\"")
            << QStringLiteral("new");
        QTest::newRow("unknown lead") << QByteArray("{\"lead_id\":\"zz\",\"status\":\"posted\"}") << true
                                      << QByteArray("\"No lead with that id.\"") << QStringLiteral("new");
        QTest::newRow("no lead") << QByteArray("{\"status\":\"posted\"}") << true
                                 << QByteArray("\"lead_id and status are required.\"") << QStringLiteral("new");
        QTest::newRow("refused by the web service")
            << QByteArray("{\"lead_id\":\"a\",\"status\":\"replied\"}") << true
            << QByteArray("\"Couldn't update the status on Corvane.\"") << QStringLiteral("new");
    }

    void setStatus()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(bool, isError);
        QFETCH(QByteArray, answer);
        QFETCH(QString, stored);
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")) });
        // The fake service refuses this one status, so just the "replied" row meets a failure and
        // the other rows are unaffected.
        rig.account->refusedStatuses.insert(QStringLiteral("replied"));
        const DesktopBridge::ActionResult result = rig.call(QStringLiteral("set_status"), arguments);
        QCOMPARE(result.isError, isError);
        QCOMPARE(text(result.value), answer);
        const QJsonObject lead = rig.account->findLead(QStringLiteral("a"));
        QCOMPARE(lead.value(QStringLiteral("status")).toString(), stored);
        // A status set through the tool is recorded as posted by hand, which keeps it apart from a
        // post made by the app.
        if (stored == u"sent")
            QCOMPARE(lead.value(QStringLiteral("posted_via")).toString(), QStringLiteral("manual"));
    }

    // An ftp link and the lead from an unknown site both get the answer that there is no thread
    // link. The desktop's list is checked after all the refusals, so none of them may have opened
    // anything.
    void openThread()
    {
        QJsonObject ftp = BridgeRig::lead(QStringLiteral("f"));
        ftp.insert(QStringLiteral("url"), QStringLiteral("ftp://example.com/thread"));
        QJsonObject bare = BridgeRig::lead(QStringLiteral("n"), 3, QStringLiteral("forum"));
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")), ftp, bare });
        for (const QByteArray& id : { QByteArray("f"), QByteArray("n") }) {
            const DesktopBridge::ActionResult refused
                = rig.call(QStringLiteral("open_thread"), "{\"lead_id\":\"" + id + "\"}");
            QCOMPARE(refused.value, JSON(AssistantTexts::noThreadLink()));
        }
        QCOMPARE(rig.call(QStringLiteral("open_thread"), "{\"lead_id\":\"zz\"}").value, JSON(AssistantTexts::noLead()));
        QVERIFY(rig.desktop->opened.isEmpty());
        const DesktopBridge::ActionResult opened = rig.call(QStringLiteral("open_thread"), "{\"lead_id\":\"a\"}");
        QCOMPARE(opened.value[u"opened"], JSON(QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/")));
        QCOMPARE(
            rig.desktop->opened, QList<QUrl>({ QUrl(QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/")) }));
    }

    void runTools()
    {
        BridgeRig rig({ BridgeRig::lead(QStringLiteral("a")) });
        // The item's own text differs from the standard advice for its kind. The listing is
        // expected to give the standard headline and advice.
        const NeedsYou item(NeedsYou::Kind::captcha, QStringLiteral("a"), Site::reddit, std::nullopt,
            QStringLiteral("A captcha is up."), rig.clock->now());
        rig->needsYouStore().add(item);

        const JSON listed = rig.call(QStringLiteral("list_needs_you")).value;
        QCOMPARE(listed.elements().size(), size_t(1));
        QCOMPARE(listed.elements()[0][u"lead_id"], JSON(QStringLiteral("a")));
        QCOMPARE(listed.elements()[0][u"at"], JSON(QStringLiteral("2026-03-10T09:00:00Z")));
        QCOMPARE(listed.elements()[0][u"what"], JSON(headline(NeedsYou::Kind::captcha)));
        QCOMPARE(listed.elements()[0][u"advice"], JSON(advice(NeedsYou::Kind::captcha)));

        // A hold from what showed right after the press tells Claude that, not that the app closed.
        NeedsYou held(NeedsYou::Kind::interrupted, QStringLiteral("b"), Site::reddit, std::nullopt,
            QStringLiteral("A captcha appeared (seen right after pressing Comment)."), rig.clock->now());
        held.seen = NeedsYou::Kind::captcha;
        rig->needsYouStore().add(held);
        QString heldAdvice;
        const JSON withHold = rig.call(QStringLiteral("list_needs_you")).value;
        // Finds the entry by its lead rather than by position, so the check doesn't depend on the
        // order of the list. If the entry is missing, the advice stays empty and the next check
        // fails.
        for (const JSON& entry : withHold.elements())
            if (entry[u"lead_id"] == JSON(QStringLiteral("b")))
                heldAdvice = entry[u"advice"].string().value_or(QString());
        QVERIFY2(heldAdvice.contains(QStringLiteral("when the post button was pressed")), qPrintable(heldAdvice));
        QVERIFY(!heldAdvice.contains(QStringLiteral("closed")));
        // Removed before the version is read, so the counts below cover the dismissals alone and
        // the list can be empty once the first item goes.
        rig->needsYouStore().resolve(held.id);

        const int version = rig->posting().logVersion();
        // An id that names no item is said so; nothing changes.
        QCOMPARE(rig.call(QStringLiteral("dismiss_needs_you"), "{\"id\":\"other\"}").value,
            JSON(AssistantTexts::noNeedsYouItem()));
        QCOMPARE(rig->posting().logVersion(), version);
        QCOMPARE(rig.call(QStringLiteral("dismiss_needs_you")).value, JSON(AssistantTexts::idRequired()));
        rig.call(QStringLiteral("dismiss_needs_you"), "{\"id\":\"" + item.id.toUtf8() + "\"}");
        QVERIFY(rig->needsYouStore().open().isEmpty());
        // Exactly one step up: the unknown id and the missing id changed nothing, and the one real
        // dismissal counts once.
        QCOMPARE(rig->posting().logVersion(), version + 1);

        QCOMPARE(text(rig.call(QStringLiteral("stop_sending")).value), QByteArray("{\"ok\":true}"));
        QCOMPARE(rig.actions->calls, QStringList({ QStringLiteral("stopSending") }));

        // Added to the account behind the model's back. The count of 2 shows that refresh fetched
        // the leads again instead of counting those already loaded.
        rig.account->addLead(BridgeRig::lead(QStringLiteral("b")));
        QCOMPARE(text(rig.call(QStringLiteral("refresh")).value), QByteArray("{\"leads\":2,\"ok\":true}"));
    }
};

// Supplies main with a Qt application, whose event loop the coroutines and waits above depend on.
// The moc file is included below because the Q_OBJECT class is defined in this source file, and
// QtTest finds the test slots through its meta-object.
QTEST_MAIN(TestBridgeCore)
#include "tst_bridge_core.moc"
