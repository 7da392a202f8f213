// Claude's tools against the one promise of the product: nothing goes out that the user did not
// approve, in exactly the words the user saw. Each step is followed by what would be sent now:
// which leads, in which words, approved by whom, even when the web service answers late.
#include "Assistant/AssistantTexts.h"
#include "BridgeRig.h"
#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/Approval.h"
#include "Review/ApprovalStore.h"
#include "Review/ReviewQueue.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

QJsonObject leadWithReply(const QString& id)
{
    return FakeAccount::lead(
        id, QStringLiteral("p1"), QStringLiteral("reddit"), QStringLiteral("new"), QStringLiteral("Reply to ") + id);
}

// A late answer of the web service to one lead write.
FakeAnswer lateLead(const QString& id, const QString& status, const QString& reply, int delayMs)
{
    const QJsonObject lead = FakeAccount::lead(id, QStringLiteral("p1"), QStringLiteral("reddit"), status, reply);
    return FakeAnswer::json(QJsonDocument(QJsonObject{ { QStringLiteral("lead"), lead } }).toJson()).delayed(delayMs);
}

struct Steps {
    std::shared_ptr<HeldPrompter> prompter = std::make_shared<HeldPrompter>();
    BridgeRig rig;

    Steps()
        : rig({ leadWithReply(QStringLiteral("a")), leadWithReply(QStringLiteral("b")),
                  leadWithReply(QStringLiteral("c")) },
            prompter)
    {
    }

    // What the next send would post, as "lead by whom: words".
    QStringList approvedNow()
    {
        QStringList approved;
        for (const Lead& lead : rig->reviewQuery().allLeads())
            if (rig->approvals().isApproved(lead))
                approved.append(lead.id + QStringLiteral(" by ") + rig->approvals().approval(lead.id)->via
                    + QStringLiteral(": ") + lead.reply_draft.value_or(QString()));
        approved.sort();
        return approved;
    }

    // What Claude is told is approved and not yet sent.
    QStringList listedApproved()
    {
        QStringList ids;
        const JSON listed = await(rig.bridge->listApproved());
        for (const JSON& lead : listed.elements())
            ids.append(lead[u"lead_id"].string().value_or(QString()));
        ids.sort();
        return ids;
    }

    QString serverStatus(const QString& id)
    {
        return rig.account->findLead(id).value(QStringLiteral("status")).toString();
    }
    QString serverReply(const QString& id)
    {
        return rig.account->findLead(id).value(QStringLiteral("reply_draft")).toString();
    }

    // Where the lead stands here, and its words: "skipped: Reply to b".
    QString shownHere(const QString& id)
    {
        const Lead lead = *rig->reviewQuery().lead(id);
        const QSet<QString>& skips = rig->review().localSkips();
        const QString pile = rig->approvals().isApproved(lead)       ? QStringLiteral("approved")
            : ReviewQueue::isSkipped(lead, skips)                    ? QStringLiteral("skipped")
            : ReviewQueue::isToReview(lead, rig->approvals(), skips) ? QStringLiteral("review")
                                                                     : QStringLiteral("neither");
        return pile + QStringLiteral(": ") + lead.reply_draft.value_or(QString());
    }

    // Claude asks to approve; the user presses `button` in the dialog (0 Approve, 1 Not now).
    DesktopBridge::Approval approve(const QString& id, int button)
    {
        std::optional<DesktopBridge::Approval> answer;
        auto ask = [this, &answer](
                       QString leadID) -> QCoro::Task<void> { answer = co_await rig.bridge->askUserToApprove(leadID); };
        ask(id);
        if (!QTest::qWaitFor([&] { return prompter->open() == 1 || answer.has_value(); }))
            return DesktopBridge::Approval{ false, QStringLiteral("no dialog") };
        if (!answer) {
            shown = prompter->asked().last().informative;
            prompter->answer(button);
        }
        if (!QTest::qWaitFor([&] { return answer.has_value(); }))
            return DesktopBridge::Approval{ false, QStringLiteral("no answer") };
        return answer.value_or(DesktopBridge::Approval{ false, QStringLiteral("no answer") });
    }

    // The text of the last dialog shown.
    QString shown;
};

} // namespace

class TestApprovalPromise : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void everyToolStepByStep()
    {
        Steps steps;
        BridgeRig& rig = steps.rig;
        const QStringList none;

        // The dialog shows the lead's own words, and exactly those are approved, by the dialog.
        QVERIFY(steps.approve(QStringLiteral("b"), 0).approved);
        QVERIFY(steps.shown.contains(QStringLiteral("“Reply to b”")));
        QCOMPARE(steps.approvedNow(), QStringList{ "b by dialog: Reply to b" });
        QCOMPARE(steps.listedApproved(), QStringList{ "b" });
        QTRY_COMPARE(steps.serverStatus(QStringLiteral("b")), QStringLiteral("approved"));

        // Not now approves nothing.
        const DesktopBridge::Approval declined = steps.approve(QStringLiteral("a"), 1);
        QVERIFY(!declined.approved);
        QCOMPARE(steps.approvedNow(), QStringList{ "b by dialog: Reply to b" });

        // New words need the user again; the old approval does not carry over to them.
        QVERIFY(!rig.call(QStringLiteral("edit_reply"), "{\"lead_id\":\"b\",\"text\":\"Better words.\"}").isError);
        QCOMPARE(steps.approvedNow(), none);
        QCOMPARE(steps.listedApproved(), none);
        QCOMPARE(steps.serverStatus(QStringLiteral("b")), QStringLiteral("drafted"));
        QVERIFY(steps.approve(QStringLiteral("b"), 0).approved);
        QVERIFY(steps.shown.contains(QStringLiteral("“Better words.”")));
        QCOMPARE(steps.approvedNow(), QStringList{ "b by dialog: Better words." });

        // A rewrite is new words too.
        QVERIFY(!rig.call(QStringLiteral("rewrite_reply"), "{\"lead_id\":\"b\"}").isError);
        QCOMPARE(steps.approvedNow(), none);
        QVERIFY(steps.rig.settle());
        QCOMPARE(steps.serverStatus(QStringLiteral("b")), QStringLiteral("drafted"));

        // Unapproving one lead leaves the others as they are.
        QVERIFY(steps.approve(QStringLiteral("b"), 0).approved);
        QVERIFY(steps.approve(QStringLiteral("c"), 0).approved);
        QCOMPARE(
            steps.approvedNow(), (QStringList{ "b by dialog: Rewritten: Better words.", "c by dialog: Reply to c" }));
        QVERIFY(!rig.call(QStringLiteral("unapprove"), "{\"lead_id\":\"b\"}").isError);
        QCOMPARE(steps.approvedNow(), QStringList{ "c by dialog: Reply to c" });
        QCOMPARE(steps.listedApproved(), QStringList{ "c" });
        QCOMPARE(steps.serverStatus(QStringLiteral("b")), QStringLiteral("drafted"));

        // Moving back through set_status is unapproving too.
        QVERIFY(!rig.call(QStringLiteral("set_status"), "{\"lead_id\":\"c\",\"status\":\"drafted\"}").isError);
        QCOMPARE(steps.approvedNow(), none);
        QCOMPARE(steps.serverStatus(QStringLiteral("c")), QStringLiteral("drafted"));

        // A skipped lead is not sent.
        QVERIFY(steps.approve(QStringLiteral("a"), 0).approved);
        QVERIFY(!rig.call(QStringLiteral("skip"), "{\"lead_id\":\"a\"}").isError);
        QCOMPARE(steps.approvedNow(), none);
        QCOMPARE(steps.serverStatus(QStringLiteral("a")), QStringLiteral("skipped"));

        // Posted by hand: it cannot be approved again, nor put back to review to be.
        QVERIFY(!rig.call(QStringLiteral("set_status"), "{\"lead_id\":\"c\",\"status\":\"posted\"}").isError);
        const DesktopBridge::Approval again = steps.approve(QStringLiteral("c"), 0);
        QVERIFY(!again.approved);
        QCOMPARE(again.message, ModelTexts::nothingToApprove());
        QCOMPARE(
            rig.call(QStringLiteral("unapprove"), "{\"lead_id\":\"c\"}").value, JSON(AssistantTexts::alreadyPosted()));
        QCOMPARE(steps.serverStatus(QStringLiteral("c")), QStringLiteral("sent"));
        QCOMPARE(steps.approvedNow(), none);

        // Sending is started on Claude's behalf, and says so.
        QVERIFY(steps.approve(QStringLiteral("b"), 0).approved);
        QCOMPARE(await(rig.bridge->sendApproved(1)), JSON(QStringLiteral("Sending 1 reply.")));
        QCOMPARE(rig.posting->sends.size(), 1);
        QCOMPARE(rig.posting->sends[0].by, QStringLiteral("claude"));
        QCOMPARE(rig.posting->sends[0].max, std::optional<qint64>(1));
        QCOMPARE(steps.approvedNow(), QStringList{ "b by dialog: Rewritten: Better words." });
    }

    // The tool answers as soon as the user clicks; what the web service says later still counts.
    void lateAnswers_data()
    {
        QTest::addColumn<int>("status"); // of the web service's answer
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("localStatus");
        QTest::newRow("the words changed on the service")
            << 200 << QStringLiteral("Changed on the service.") << ModelTexts::approvalWithdrawn()
            << QStringLiteral("drafted");
        QTest::newRow("the write failed")
            << 500 << QString() << ModelTexts::couldNotSaveOnCorvane() << QStringLiteral("new");
    }

    void lateAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        QFETCH(QString, localStatus);
        Steps steps;
        steps.rig.web->script("PATCH", QStringLiteral("api/leads/*"),
            status == 200 ? lateLead(QStringLiteral("a"), QStringLiteral("approved"), reply, 400)
                          : FakeAnswer::json("{}", status).delayed(400));
        const DesktopBridge::Approval answer = steps.approve(QStringLiteral("a"), 0);
        QVERIFY(answer.approved);
        QCOMPARE(steps.approvedNow(), QStringList{ "a by dialog: Reply to a" });

        QTRY_VERIFY(steps.rig->notices().toast().value_or(QString()).startsWith(toast));
        QVERIFY(steps.rig.settle());
        QCOMPARE(steps.approvedNow(), QStringList());
        QCOMPARE(steps.listedApproved(), QStringList());
        QCOMPARE(steps.rig->reviewQuery().lead(QStringLiteral("a"))->status, std::optional<QString>(localStatus));
    }

    // The user takes an approval back and the service does not hear of it (it fails with 500, or
    // refuses the status): the decision itself (skipped, the new words, back to review) stands
    // here, across a refresh and a relaunch, while the service's "approved" approves nothing;
    // once the service answers again it is told exactly that decision.
    void aDecisionTheServiceMissedIsKeptUntilItHasIt_data()
    {
        QTest::addColumn<QString>("tool"); // "undo": the review screen's Undo of the approve
        QTest::addColumn<QByteArray>("arguments");
        // The service refuses the status (a "bad status") rather than failing with 500.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("toast"); // how the user's toast begins
        QTest::addColumn<QString>("shown"); // the lead here meanwhile: its pile and its words
        QTest::addColumn<QString>("there"); // the lead on the service once told: status and words
        const QByteArray b = "{\"lead_id\":\"b\"}";
        const QString kept = QStringLiteral("Kept on this computer; Corvane didn't take it yet: ");
        QTest::newRow("rewrite") << "rewrite_reply" << b << false << ModelTexts::rewritten()
                                 << "review: Rewritten: Reply to b"
                                 << "drafted: Rewritten: Reply to b";
        QTest::newRow("unapprove") << "unapprove" << b << false << kept << "review: Reply to b"
                                   << "drafted: Reply to b";
        QTest::newRow("skip") << "skip" << b << false << kept << "skipped: Reply to b"
                              << "skipped: Reply to b";
        QTest::newRow("back to review") << "set_status" << QByteArray("{\"lead_id\":\"b\",\"status\":\"drafted\"}")
                                        << false << kept << "review: Reply to b"
                                        << "drafted: Reply to b";
        QTest::newRow("edit") << "edit_reply" << QByteArray("{\"lead_id\":\"b\",\"text\":\"Other words.\"}") << false
                              << kept << "review: Other words."
                              << "drafted: Other words.";
        QTest::newRow("undo") << "undo" << QByteArray() << false << kept << "review: Reply to b"
                              << "new: Reply to b";
        QTest::newRow("unapprove, refused")
            << "unapprove" << b << true << ModelTexts::movedBack() << "review: Reply to b"
            << "drafted: Reply to b";
        QTest::newRow("skip, refused") << "skip" << b << true << ModelTexts::skipped() << "skipped: Reply to b"
                                       << "skipped: Reply to b";
    }

    void aDecisionTheServiceMissedIsKeptUntilItHasIt()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(bool, refused);
        QFETCH(QString, toast);
        QFETCH(QString, shown);
        QFETCH(QString, there);
        Steps steps;
        const QString b = QStringLiteral("b");
        QVERIFY(steps.approve(b, 0).approved);
        QTRY_COMPARE(steps.serverStatus(b), QStringLiteral("approved"));
        // The service holds the approval before its answer is read here; until then the approve's
        // write keeps the lead's turn, and the next write would start after the settle below.
        QVERIFY(steps.rig.settle());
        if (refused)
            steps.rig.account->refusedStatuses = { QStringLiteral("drafted"), QStringLiteral("skipped") };
        else
            steps.rig.web->script("PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json("{}", 500));
        if (tool == u"undo") {
            steps.rig->reviewController().undo();
        } else {
            const DesktopBridge::ActionResult result = steps.rig.call(tool, arguments);
            QVERIFY2(!result.isError, qPrintable(text(result.value)));
        }
        QVERIFY(steps.rig.settle());
        QVERIFY2(steps.rig->notices().toast().value_or(QString()).startsWith(toast),
            qPrintable(steps.rig->notices().toast().value_or(QString())));
        QCOMPARE(steps.serverStatus(b), QStringLiteral("approved"));
        QCOMPARE(steps.shownHere(b), shown);
        QCOMPARE(steps.approvedNow(), QStringList());

        await(steps.rig->reviewSync().refresh());
        QCOMPARE(steps.shownHere(b), shown);
        QCOMPARE(steps.approvedNow(), QStringList());
        QCOMPARE(steps.listedApproved(), QStringList());
        QCOMPARE(steps.serverStatus(b), QStringLiteral("approved"));

        steps.rig.relaunch();
        steps.rig.signInAndRefresh();
        QCOMPARE(steps.shownHere(b), shown);
        QCOMPARE(steps.approvedNow(), QStringList());
        QCOMPARE(steps.serverStatus(b), QStringLiteral("approved"));

        // Told at the next refresh once it answers again, the service has the user's decision.
        steps.rig.web->resetScripts();
        steps.rig.account->refusedStatuses.clear();
        await(steps.rig->reviewSync().refresh());
        QCOMPARE(steps.serverStatus(b) + QStringLiteral(": ") + steps.serverReply(b), there);
        QCOMPARE(steps.shownHere(b), shown);
        QCOMPARE(steps.approvedNow(), QStringList());
        QVERIFY(steps.rig->prefs().decisionsOwed.isEmpty());
    }

    // The user skips while the approval's write is still on its way: the approval's late answer
    // does not bring the approval back, not even until the skip's own answer arrives.
    void lateApprovalAfterSkip()
    {
        Steps steps;
        steps.rig.web->clearRequests();
        steps.rig.web->script("PATCH", QStringLiteral("api/leads/*"),
            QList<FakeAnswer>{
                lateLead(QStringLiteral("a"), QStringLiteral("approved"), QStringLiteral("Reply to a"), 300),
                lateLead(QStringLiteral("a"), QStringLiteral("skipped"), QStringLiteral("Reply to a"), 1500) });
        QVERIFY(steps.approve(QStringLiteral("a"), 0).approved);
        std::optional<DesktopBridge::ActionResult> skipped;
        auto skip = [&steps, &skipped]() -> QCoro::Task<void> {
            skipped = co_await steps.rig.bridge->perform(QStringLiteral("skip"), JSON::parse("{\"lead_id\":\"a\"}"));
        };
        skip();
        QCOMPARE(steps.approvedNow(), QStringList());

        // The approval's answer is in; the skip's is not.
        QTRY_COMPARE(steps.rig.web->requestsTo(QStringLiteral("api/leads/*")).size(), 2);
        QTest::qWait(500);
        QVERIFY(!skipped);
        QCOMPARE(steps.approvedNow(), QStringList());
        QCOMPARE(steps.rig->reviewQuery().lead(QStringLiteral("a"))->status,
            std::optional<QString>(QStringLiteral("skipped")));

        QTRY_VERIFY(skipped.has_value());
        QVERIFY(!skipped->isError);
        QCOMPARE(steps.approvedNow(), QStringList());
        QCOMPARE(steps.rig->reviewQuery().lead(QStringLiteral("a"))->status,
            std::optional<QString>(QStringLiteral("skipped")));
    }
};

QTEST_MAIN(TestApprovalPromise)
#include "tst_approval_promise.moc"
