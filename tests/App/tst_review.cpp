// Review actions with undo, and the approval Claude asks the user for.
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Review/ApprovalStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Exercises the review actions of a signed-in model: approve, skip, edit, rewrite, set status,
// copy and undo, and the dialog in which the user confirms an approval that Claude asks for. An
// approve or skip first changes the lead and the store, pushes an undo step and shows a toast, and
// then sends a PATCH that waits for earlier writes of the same lead. The answer decides what
// stands: success keeps the change, a failure puts it back or keeps it as an owed decision, and a
// refused status moves decisions to local storage. Tests therefore look at the state twice, before
// and after awaiting the returned task.
QJsonObject bodyOf(const FakeRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The bodies of the PATCH requests for one lead, in the order of the request log, so a comparison
// covers the number, order and content of the writes.
QList<QJsonObject> patchesTo(ModelRig& rig, const QString& id)
{
    QList<QJsonObject> bodies;
    for (const FakeRequest& request : rig.requests("PATCH", QStringLiteral("api/leads/") + id))
        bodies.append(bodyOf(request));
    return bodies;
}

// Compared as a whole object, so a write that carries further fields beside the status does not
// match.
QJsonObject statusBody(const char* status)
{
    return QJsonObject{ { QStringLiteral("status"), QString::fromLatin1(status) } };
}

// A signed-in model over one product with a Reddit, an HN, an X and a "web" lead.
struct ReviewRig : ModelRig {
    // The account, the clipboard and the shared posting service are set up before make(), so the
    // model starts with them. The request log is emptied last, which leaves a test with only the
    // requests of its own actions.
    ReviewRig()
    {
        account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        account->addLead(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit")));
        account->addLead(FakeAccount::lead(QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("hn")));
        account->addLead(FakeAccount::lead(QStringLiteral("x1"), QStringLiteral("p1"), QStringLiteral("x")));
        account->addLead(FakeAccount::lead(QStringLiteral("w"), QStringLiteral("p1"), QStringLiteral("web")));
        services.clipboard = QGuiApplication::clipboard();
        // One posting service answers the model and the screens, as in the application.
        joinPosting(posting);
        make();
        signInAndRefresh();
        web->clearRequests();
    }
    // The lead must exist, as the result is dereferenced unchecked. It returns a copy that does
    // not follow later changes, so tests call get() again after each action.
    Lead get(const QString& id) { return *model().reviewQuery().lead(id); }
};

} // namespace

// Every test function makes its own ReviewRig and so begins after a finished refresh, with four
// "new" leads and an empty undo stack.
class TestReview : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The review screen redraws on one signal: each thing it draws, query or not, reaches it
    // there, and says whether the query's rows need setting again.
    void whatTheReviewScreenDrawsComesInOneSignal()
    {
        ReviewRig rig;
        AppModel& model = rig.model();
        // Each row names a change and says whether the signal's first argument must be true for
        // it. Only the source filter alters which rows the query returns; the others merely change
        // how the screen is drawn.
        const struct {
            const char* what;
            std::function<void()> change;
            bool queryChanged;
        } cases[] = {
            { "source filter", [&] { model.review().setReviewSource(QStringLiteral("hn")); }, true },
            { "focus", [&] { model.review().setFocusLeadID(QStringLiteral("b")); }, false },
            { "edit", [&] { model.review().setEditingLeadID(QStringLiteral("a")); }, false },
            { "pause", [&] { model.posting().setPaused(true); }, false },
            { "keys overlay", [&] { model.navigation().setShowKeys(true); }, false },
            { "screen", [&] { model.navigation().setScreen(Screen::sent); }, false },
            { "find sheet", [&] { model.finding().setShowFind(true); }, false },
            { "address", [&] { model.account().setEmail(QStringLiteral("new@example.com")); }, false },
        };
        for (const auto& row : cases) {
            // A new spy for each row ignores signals from earlier rows, although the changes
            // themselves pile up on the same model.
            QSignalSpy shown(&model.reviewQuery(), &ReviewQuery::shownChanged);
            row.change();
            QVERIFY2(!shown.isEmpty(), row.what);
            // One change may emit the signal more than once, so a single call with true is enough
            // to count as a changed query.
            bool query = false;
            for (const QList<QVariant>& call : shown)
                query = query || call.at(0).toBool();
            QVERIFY2(query == row.queryChanged, row.what);
        }
    }

    void approveShowsAtOnceThenWrites()
    {
        ReviewRig rig;
        // The number in the toast comes from this list, which the fake returns as it stands: two
        // leads give "2 ready to send".
        rig.posting->sendable = { rig.get(QStringLiteral("a")), rig.get(QStringLiteral("b")) };
        // The task runs up to its first wait as soon as it is called, so everything down to the
        // undo stack is checked before the service has answered.
        QCoro::Task<bool> write = rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"));
        QCOMPARE(rig.get(QStringLiteral("a")).status, std::optional<QString>(QStringLiteral("approved")));
        QCOMPARE(rig->approvals().approval(QStringLiteral("a"))->via, QStringLiteral("app"));
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Approved. 2 ready to send.")));
        QVERIFY(rig->notices().toastUndo());
        QCOMPARE(rig.posting->autoPostArmed, QList<double>{ 8.0 });
        // An undo step holds the lead's id, the status and the approval it had before, and the
        // word that the undo toast later repeats. Here the earlier status is "new" and there was
        // no approval.
        QCOMPARE(rig->reviewController().undoStack().last(),
            (ReviewUndo{ QStringLiteral("a"), QStringLiteral("new"), std::nullopt, QStringLiteral("Approved") }));
        // From here on the write is complete, and the approval must still hold with the service's
        // answer in place.
        QVERIFY(await(std::move(write)));
        QCOMPARE(patchesTo(rig, QStringLiteral("a")), QList<QJsonObject>{ statusBody("approved") });
        QVERIFY(rig->approvals().isApproved(rig.get(QStringLiteral("a"))));
        QVERIFY(rig.waitForEvent(QStringLiteral("reply_approved")));
        QCOMPARE(rig.events().last().second[u"site"], JSON(QStringLiteral("reddit")));
        QCOMPARE(rig.events().last().second[u"via"], JSON(QStringLiteral("app")));
    }

    // "ready to send" counts what the tray's Send and Send All Approved take: the approved replies
    // of every product that a run may take, also while the review shows one product.
    void theApproveToastCountsEveryProduct()
    {
        ReviewRig rig;
        // A copy of b under another id and product. Only the posting fake knows it, which is
        // enough because the count is taken from there.
        Lead other = rig.get(QStringLiteral("b"));
        other.id = QStringLiteral("c");
        other.product_id = QStringLiteral("p2");
        rig.posting->sendable = { rig.get(QStringLiteral("a")), rig.get(QStringLiteral("b")), other };
        // The review now shows p1 alone, but the lead of p2 is still counted, giving 3 and not 2.
        rig->review().setProductFilter(QStringLiteral("p1"));
        await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app")));
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Approved. 3 ready to send.")));
    }

    // The toast tells what happens next to the approved reply, and armed says whether posting is
    // scheduled. Site leads are armed even at the cap, where the reply is queued; X and leads
    // without a site are left to the user.
    void approveToasts_data()
    {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("via");
        QTest::addColumn<int>("usedToday");
        QTest::addColumn<bool>("autoPost");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("armed");
        QTest::newRow("reddit at its cap") << "a"
                                           << "app" << 20 << false
                                           << "Approved. Reddit already had its 20 posts today, so this one is queued "
                                              "for tomorrow."
                                           << true;
        QTest::newRow("auto-post on") << "a"
                                      << "app" << 0 << true << "Approved. Corvane posts it in a moment." << true;
        QTest::newRow("x") << "x1"
                           << "app" << 0 << false
                           << "Approved. Corvane doesn't post on X (X suspends accounts that post with tools). Copy it "
                              "and post it yourself."
                           << false;
        QTest::newRow("no site") << "w"
                                 << "dialog" << 0 << false
                                 << "Approved. Copy it and post it yourself when you're ready." << false;
    }

    void approveToasts()
    {
        QFETCH(QString, lead);
        QFETCH(QString, via);
        QFETCH(int, usedToday);
        QFETCH(bool, autoPost);
        QFETCH(QString, toast);
        QFETCH(bool, armed);
        ReviewRig rig;
        // Sets the number of posts already used today on Reddit, which matters only in the row
        // that reaches the cap of 20. The other rows set 0.
        rig.posting->used.insert(Site::reddit, usedToday);
        rig->updatePrefs([autoPost](Prefs& prefs) {
            prefs.autoPost = autoPost;
            prefs.autoPostChosen = autoPost;
        });
        await(rig->reviewController().approve(rig.get(lead), via));
        QCOMPARE(rig->notices().toast(), std::optional<QString>(toast));
        // An approval given in the dialog offers no undo in its toast, unlike one made in the app.
        QCOMPARE(rig->notices().toastUndo(), via != u"dialog");
        // approve() is called once, so at most one entry can be there.
        QCOMPARE(rig.posting->autoPostArmed.size(), armed ? 1 : 0);
    }

    // On a plain server error the change shown in advance is taken back: the lead returns to "new"
    // and the stored approval is removed.
    void aFailedWritePutsTheLeadBack()
    {
        ReviewRig rig;
        rig.web->script("PATCH", QStringLiteral("api/leads/a"), FakeAnswer::json(R"({"error":"boom"})", 500));
        QVERIFY(!await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"))));
        QCOMPARE(rig.get(QStringLiteral("a")).status, std::optional<QString>(QStringLiteral("new")));
        QVERIFY(!rig->approvals().approval(QStringLiteral("a")));
        QCOMPARE(rig->notices().toast(),
            std::optional<QString>(QStringLiteral("Couldn't save that on Corvane: Server said boom (500).")));
        QVERIFY(rig->notices().toastIsError());
        // The step pushed by approve() remains on the undo stack after the failure; only the lead
        // and the approval are put back.
        QCOMPARE(rig->reviewController().undoStack().size(), 1);
    }

    // The service made the change but the answer was cut off on the way back: the user is told
    // the outcome is unknown, not that it failed, and the refresh that follows shows the truth.
    void aCutAnswerIsAnUnknownOutcome_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::newRow("approve") << "approve"
                                 << "approved";
        QTest::newRow("skip") << "skip"
                              << "skipped";
    }
    void aCutAnswerIsAnUnknownOutcome()
    {
        QFETCH(QString, action);
        QFETCH(QString, status);
        ReviewRig rig;
        // The handler applies the change to the account first and then cuts its answer short, so
        // service and client disagree until the next refresh. The lead in the answer is not read,
        // which lets both rows share it.
        rig.web->handle("PATCH", QStringLiteral("api/leads/a"), [&rig](const FakeRequest& request) {
            rig.account->changeLead(QStringLiteral("a"), bodyOf(request));
            return FakeAnswer::json(R"({"lead":{"id":"a","status":"approved"}})").cutAfter(4);
        });
        const Lead lead = rig.get(QStringLiteral("a"));
        // Both actions report false, because an outcome that is not known does not count as
        // success.
        QVERIFY(!await(action == u"approve" ? rig->reviewController().approve(lead, QStringLiteral("app"))
                                            : rig->reviewController().skip(lead)));
        QCOMPARE(rig->notices().toast(),
            std::optional<QString>(QStringLiteral("Corvane couldn't tell whether that was saved: the answer was cut "
                                                  "off. It refreshes now to show how it stands.")));
        // The refresh is started by the action itself, so the test only waits for the lead to show
        // the status that the service holds.
        QVERIFY(QTest::qWaitFor([&] { return rig.get(QStringLiteral("a")).status == status; }, 5000));
        QVERIFY(rig.settle());
        // After the refresh an approve counts as approved even though its own call returned false;
        // a skip leaves no approval.
        QCOMPARE(rig->approvals().isApproved(rig.get(QStringLiteral("a"))), action == u"approve");
    }

    // The service answered the approval with a reply other than the one the user read: that
    // text was never approved, so the approval is withdrawn here and there, and the user told.
    void anApprovalOfChangedTextIsWithdrawn()
    {
        ReviewRig rig;
        // The answer is built from the account's own lead with only the status and the draft
        // altered, so the changed text is the one reason to withdraw.
        QJsonObject changed = rig.account->findLead(QStringLiteral("a"));
        changed.insert(QStringLiteral("status"), QStringLiteral("approved"));
        changed.insert(QStringLiteral("reply_draft"), QStringLiteral("A text the user never saw."));
        rig.web->script("PATCH", QStringLiteral("api/leads/a"),
            FakeAnswer::json(QJsonDocument(QJsonObject{ { QStringLiteral("lead"), changed } }).toJson()));
        QVERIFY(!await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"))));
        QVERIFY(!rig->approvals().approval(QStringLiteral("a")));
        const Lead now = rig.get(QStringLiteral("a"));
        // The lead takes over the new text and goes back to "drafted", so the user can read it and
        // decide again.
        QCOMPARE(now.status, std::optional<QString>(QStringLiteral("drafted")));
        QCOMPARE(now.reply_draft, std::optional<QString>(QStringLiteral("A text the user never saw.")));
        QVERIFY(!rig->approvals().isApproved(now));
        // Two writes: the approval, then the one that withdraws it. Without the second, the
        // service would keep an approval for words nobody agreed to.
        QCOMPARE(
            patchesTo(rig, QStringLiteral("a")), (QList<QJsonObject>{ statusBody("approved"), statusBody("drafted") }));
        QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("The reply changed on Corvane")));
        QVERIFY(rig->notices().toastIsError());
    }

    // Approve then skip at once: the service must see the approve first and the skip last.
    void writesForOneLeadKeepTheirOrder()
    {
        ReviewRig rig;
        QJsonObject approvedLead = rig.account->findLead(QStringLiteral("a"));
        approvedLead.insert(QStringLiteral("status"), QStringLiteral("approved"));
        QJsonObject skippedLead = approvedLead;
        skippedLead.insert(QStringLiteral("status"), QStringLiteral("skipped"));
        // The two answers are used in turn. The first is held for 300 ms, long enough for a skip
        // that did not wait to overtake it.
        rig.web->script("PATCH", QStringLiteral("api/leads/a"),
            { FakeAnswer::json(QJsonDocument(QJsonObject{ { QStringLiteral("lead"), approvedLead } }).toJson())
                    .delayed(300),
                FakeAnswer::json(QJsonDocument(QJsonObject{ { QStringLiteral("lead"), skippedLead } }).toJson()) });
        QCoro::Task<bool> approving
            = rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"));
        bool skipSentEarly = false;
        // Looks at the approve task at the very moment the skip reaches the service: if the task
        // is not ready by then, the skip was sent too soon.
        QObject::connect(
            rig.web.get(), &FakeWebService::requestReceived, rig.web.get(), [&](const FakeRequest& request) {
                if (request.body.contains("skipped"))
                    skipSentEarly = !approving.isReady();
            });
        QCoro::Task<bool> skipping = rig->reviewController().skip(rig.get(QStringLiteral("a")));
        // Only the skip is awaited. As it waits for the approve before it, both writes are done
        // once it returns.
        QVERIFY(await(std::move(skipping)));
        QVERIFY(!skipSentEarly);
        QCOMPARE(
            patchesTo(rig, QStringLiteral("a")), (QList<QJsonObject>{ statusBody("approved"), statusBody("skipped") }));
        // The delayed answer says "approved" and must not overwrite the skip that the user made
        // after it.
        QCOMPARE(rig.get(QStringLiteral("a")).status, std::optional<QString>(QStringLiteral("skipped")));
    }

    // A skip still waiting behind the approve when the model goes ends with it, rather than
    // staying suspended (and its memory held) for the rest of the run.
    void aWriteWaitingWhenTheModelGoesEnds()
    {
        ReviewRig rig;
        // The answer takes 5 seconds and the wait below only 2, so the tasks cannot end by being
        // answered; the model's teardown has to end them.
        rig.web->script("PATCH", QStringLiteral("api/leads/a"), FakeAnswer::json("{}").delayed(5000));
        QCoro::Task<bool> approving
            = rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"));
        QCoro::Task<bool> skipping = rig->reviewController().skip(rig.get(QStringLiteral("a")));
        // Makes sure that the approve is on its way and the skip is queued behind it before the
        // model is replaced.
        QVERIFY(QTest::qWaitFor([&] { return !rig.requests("PATCH", QStringLiteral("api/leads/a")).isEmpty(); }));
        QVERIFY(!skipping.isReady());
        rig.relaunch();
        QVERIFY(QTest::qWaitFor([&] { return approving.isReady() && skipping.isReady(); }, 2000));
        // Ended, not sent: the skip belonged to a model that is gone.
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/leads/a")).isEmpty());
    }

    // A decision the service did not take is told to it before any later write of the lead: an
    // approval of the new words reaches the service after the words themselves, or not at all.
    // One the service overtook by other means (the reply posted from the web) is let go.
    void anOwedDecisionGoesBeforeTheNextWrite()
    {
        ReviewRig rig;
        const QString a = QStringLiteral("a");
        // Both leads are brought to approved on the service while it still answers; b gets there
        // by way of a skip. The later edit and skip therefore each take back an approval.
        QVERIFY(await(rig->reviewController().approve(rig.get(a), QStringLiteral("app"))));
        QVERIFY(await(rig->reviewController().skip(rig.get(QStringLiteral("b")))));
        QVERIFY(await(rig->reviewController().approve(rig.get(QStringLiteral("b")), QStringLiteral("app"))));
        // One scripted answer serves every PATCH to a lead until resetScripts() is called, so the
        // service stays down for the next three actions.
        rig.web->script("PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json(R"({"error":"boom"})", 500));
        // Returns true although the write fails: the new words are kept here and owed to the
        // service. The approval of the old words must not stand, whatever the service says.
        QVERIFY(await(rig->reviewController().saveEdit(rig.get(a), QStringLiteral("New words."), false)));
        QCOMPARE(rig->notices().toast(),
            std::optional<QString>(QStringLiteral("Kept on this computer; Corvane didn't take it yet: Server said boom "
                                                  "(500). It goes to Corvane once it answers again.")));
        // Skipping the approved b is likewise kept and reported as done, which leaves a second
        // owed decision, used at the end.
        QVERIFY(await(rig->reviewController().skip(rig.get(QStringLiteral("b")))));

        // Still down: the approval of the new words does not stand, the words do.
        QVERIFY(!await(rig->reviewController().approve(rig.get(a), QStringLiteral("app"))));
        // Approving needs the service, so this one is taken back, but only as far as the edit: the
        // new words stay and the lead is up for review again.
        QVERIFY(!rig->approvals().approval(a));
        QCOMPARE(rig.get(a).reply_draft, std::optional<QString>(QStringLiteral("New words.")));
        QVERIFY(rig->reviewQuery().reviewList().contains(rig.get(a)));

        rig.web->resetScripts();
        rig.web->clearRequests();
        QVERIFY(await(rig->reviewController().approve(rig.get(a), QStringLiteral("app"))));
        // One approve leads to two writes, the owed edit first. In the other order the service
        // would hold an approval for the old words and then lose it to "drafted".
        QCOMPARE(patchesTo(rig, a),
            (QList<QJsonObject>{ QJsonObject{ { QStringLiteral("status"), QStringLiteral("drafted") },
                                     { QStringLiteral("reply_draft"), QStringLiteral("New words.") } },
                statusBody("approved") }));
        QCOMPARE(
            rig.account->findLead(a).value(QStringLiteral("reply_draft")).toString(), QStringLiteral("New words."));
        QVERIFY(rig->approvals().isApproved(rig.get(a)));

        // b's skip is still owed; the reply went up from the web meanwhile.
        rig.account->changeLead(
            QStringLiteral("b"), QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") } });
        rig.web->clearRequests();
        // The refresh sees b as "sent" and lets the owed skip go without a PATCH; pushing it would
        // mark a posted reply as skipped.
        await(rig->reviewSync().refresh());
        QVERIFY(patchesTo(rig, QStringLiteral("b")).isEmpty());
        QVERIFY(rig->prefs().decisionsOwed.isEmpty());
        QCOMPARE(rig.get(QStringLiteral("b")).status, std::optional<QString>(QStringLiteral("sent")));
        // Settling b leaves a's approval alone, since its decision was already delivered.
        QVERIFY(rig->approvals().isApproved(rig.get(a)));
    }

    // The service refuses the status itself, so the skip is kept in localSkips and reported as
    // done. The lead's own status stays "new", and the review list leaves it out because of the
    // local entry.
    void aRefusedSkipStaysLocally()
    {
        ReviewRig rig;
        rig.account->refusedStatuses.insert(QStringLiteral("skipped"));
        QVERIFY(await(rig->reviewController().skip(rig.get(QStringLiteral("b")))));
        QVERIFY(!rig->approvals().serverIsTruth());
        // Local skips are a set of ids beside the leads, so they do not depend on the status that
        // a refresh brings.
        QVERIFY(rig->review().localSkips().contains(QStringLiteral("b")));
        QCOMPARE(rig.get(QStringLiteral("b")).status, std::optional<QString>(QStringLiteral("new")));
        QVERIFY(!rig->reviewQuery().reviewList().contains(rig.get(QStringLiteral("b"))));

        // From now on nothing is sent: skips live here and approvals in the store.
        rig.web->clearRequests();
        QVERIFY(await(rig->reviewController().skip(rig.get(QStringLiteral("a")))));
        QVERIFY(await(rig->reviewController().approve(rig.get(QStringLiteral("x1")), QStringLiteral("app"))));
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/leads/*")).isEmpty());
        QVERIFY(rig->review().localSkips().contains(QStringLiteral("a")));
        QVERIFY(rig->approvals().isApproved(rig.get(QStringLiteral("x1"))));
    }

    void undo()
    {
        ReviewRig rig;
        // An empty stack gives a toast and nothing else.
        rig->reviewController().undo();
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Nothing to undo.")));

        // An approve taken back leaves no approval behind: a stored one would be pushed to the
        // service again, or count on its own once decisions are kept here.
        QVERIFY(await(rig->reviewController().approve(rig.get(QStringLiteral("w")), QStringLiteral("app"))));
        rig.web->clearRequests();
        rig->reviewController().undo();
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Undone: approved.")));
        QVERIFY(!rig->approvals().approval(QStringLiteral("w")));
        QVERIFY(rig->reviewQuery().reviewList().contains(rig.get(QStringLiteral("w"))));
        // undo() returns nothing to await, so the test polls until the write arrives. It sends
        // "new", the status noted in the step.
        QTRY_COMPARE(patchesTo(rig, QStringLiteral("w")), QList<QJsonObject>{ statusBody("new") });
        QVERIFY(rig.settle());

        // A lead that was already approved and is approved again goes back to "drafted", with
        // the approval it had before.
        rig->approvals().setServerIsTruth(false);
        // The earlier approval differs from a new one in its source, "server", and in its time, a
        // day back, so the final comparison can tell whether that very approval was restored.
        rig->approvals().approve(rig.get(QStringLiteral("b")), QStringLiteral("server"), rig.clock->now().addDays(-1));
        const Approval before = *rig->approvals().approval(QStringLiteral("b"));
        rig->approvals().setServerIsTruth(true);
        Lead approvedB = rig.get(QStringLiteral("b"));
        approvedB.status = QStringLiteral("approved");
        // Puts the approved status into the model without a request, so the next approve meets a
        // lead that is approved already.
        rig->reviewSync().replace(approvedB);
        QVERIFY(await(rig->reviewController().approve(approvedB, QStringLiteral("app"))));
        // The stack now holds b's approve with a's skip on top, so the first undo below takes a
        // and the second takes b.
        QVERIFY(await(rig->reviewController().skip(rig.get(QStringLiteral("a")))));
        rig.web->clearRequests();

        rig->reviewController().undo();
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Undone: skipped.")));
        // Undo also moves the focus to the lead it brought back.
        QCOMPARE(rig->review().focusLeadID(), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(rig.get(QStringLiteral("a")).status, std::optional<QString>(QStringLiteral("new")));
        QVERIFY(rig.waitForEvent(QStringLiteral("review_undo")));

        rig->reviewController().undo();
        QTRY_COMPARE(patchesTo(rig, QStringLiteral("b")).size(), 1);
        // The status before was "approved", but undo sends "drafted", as the rule above says,
        // while the store gets the old approval back.
        QCOMPARE(patchesTo(rig, QStringLiteral("b")).first(), statusBody("drafted"));
        QCOMPARE(rig->approvals().approval(QStringLiteral("b")), std::optional<Approval>(before));
        QVERIFY(rig->reviewController().undoStack().isEmpty());

        // A step whose lead is gone is used up with the same answer.
        QVERIFY(await(rig->reviewController().moveBack(rig.get(QStringLiteral("x1")))));
        rig->review().setLeads({});
        rig->reviewController().undo();
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Nothing to undo.")));
        QVERIFY(rig->reviewController().undoStack().isEmpty());
    }

    // A lead may come without a status. Undo then has no status to restore and must still remove
    // the local skip, or the lead would stay hidden.
    void undoASkipOfALeadWithoutStatus()
    {
        ReviewRig rig;
        // With decisions kept locally, the skip goes into localSkips and needs no answer from the
        // service.
        rig->approvals().setServerIsTruth(false);
        Lead bare = rig.get(QStringLiteral("a"));
        bare.status.reset();
        rig->reviewSync().replace(bare);
        QVERIFY(await(rig->reviewController().skip(bare)));
        QVERIFY(rig->review().localSkips().contains(QStringLiteral("a")));
        rig->reviewController().undo();
        QVERIFY(!rig->review().localSkips().contains(QStringLiteral("a")));
        QVERIFY(rig->reviewQuery().reviewList().contains(rig.get(QStringLiteral("a"))));
    }

    void saveEdit()
    {
        ReviewRig rig;
        QVERIFY(await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"))));
        rig.web->clearRequests();
        // With false the edit is saved and not approved. The status and the words travel in one
        // write, so the service never holds the new text under the old approval.
        QVERIFY(await(
            rig->reviewController().saveEdit(rig.get(QStringLiteral("a")), QStringLiteral("Better words."), false)));
        QCOMPARE(patchesTo(rig, QStringLiteral("a")).first(),
            (QJsonObject{ { QStringLiteral("status"), QStringLiteral("drafted") },
                { QStringLiteral("reply_draft"), QStringLiteral("Better words.") } }));
        QCOMPARE(rig.get(QStringLiteral("a")).reply_draft, std::optional<QString>(QStringLiteral("Better words.")));
        QVERIFY(!rig->approvals().approval(QStringLiteral("a")));
        QCOMPARE(rig->notices().toast(),
            std::optional<QString>(QStringLiteral("Saved. Approve it again when you're happy.")));

        // With true the edit is followed by an approval of the new text, and the toast is the one
        // that approve shows.
        QVERIFY(await(rig->reviewController().saveEdit(rig.get(QStringLiteral("b")), QStringLiteral("Fine."), true)));
        QVERIFY(rig->approvals().isApproved(rig.get(QStringLiteral("b"))));
        QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("Approved.")));

        // A "message" in the answer is shown as it is, whereas an "error" code is wrapped as
        // "Server said". x1 has no approval to take back, and this refused edit returns false.
        rig.web->script("PATCH", QStringLiteral("api/leads/x1"), FakeAnswer::json(R"({"message":"Too long."})", 400));
        QVERIFY(!await(rig->reviewController().saveEdit(rig.get(QStringLiteral("x1")), QStringLiteral("…"), false)));
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Couldn't save: Too long.")));
    }

    void rewrite()
    {
        ReviewRig rig;
        QVERIFY(await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app"))));
        rig.web->clearRequests();
        // The service writes the new draft. As the lead was approved, the approval is dropped and
        // a PATCH sets "drafted", so new words always need a new decision.
        await(rig->reviewController().rewrite(rig.get(QStringLiteral("a"))));
        QCOMPARE(rig.get(QStringLiteral("a")).reply_draft,
            std::optional<QString>(QStringLiteral("Rewritten: A drafted reply.")));
        QCOMPARE(rig.get(QStringLiteral("a")).status, std::optional<QString>(QStringLiteral("drafted")));
        QVERIFY(!rig->approvals().approval(QStringLiteral("a")));
        QCOMPARE(patchesTo(rig, QStringLiteral("a")), QList<QJsonObject>{ statusBody("drafted") });
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("Rewritten in your voice.")));

        // The code "ai_cap" gets a sentence of its own instead of the general server error.
        rig.web->script("POST", QStringLiteral("api/leads/b/draft"), FakeAnswer::json(R"({"error":"ai_cap"})", 429));
        await(rig->reviewController().rewrite(rig.get(QStringLiteral("b"))));
        QCOMPARE(rig->notices().toast(),
            std::optional<QString>(
                QStringLiteral("Couldn't rewrite: Today's AI budget is used up. Try again tomorrow.")));
    }

    void setStatus()
    {
        ReviewRig rig;
        QVERIFY(await(rig->reviewController().approve(rig.get(QStringLiteral("x1")), QStringLiteral("app"))));
        rig.web->clearRequests();
        // The third argument goes out as posted_via in the same write as the status; the call for
        // lead a further down passes none.
        await(rig->reviewController().setStatus(
            rig.get(QStringLiteral("x1")), LeadStatus::sent, QStringLiteral("manual")));
        QCOMPARE(patchesTo(rig, QStringLiteral("x1")).first(),
            (QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") },
                { QStringLiteral("posted_via"), QStringLiteral("manual") } }));
        QCOMPARE(rig.get(QStringLiteral("x1")).status, std::optional<QString>(QStringLiteral("sent")));
        // Once the reply is sent its approval is used up; the lead moves to the sent list.
        QVERIFY(!rig->approvals().approval(QStringLiteral("x1")));
        QVERIFY(rig->reviewQuery().sentLeads().contains(rig.get(QStringLiteral("x1"))));

        rig.web->script("PATCH", QStringLiteral("api/leads/a"), FakeAnswer::json(R"({"error":"gone"})", 404));
        await(rig->reviewController().setStatus(rig.get(QStringLiteral("a")), LeadStatus::optedOut, std::nullopt));
        QCOMPARE(
            rig->notices().toast(), std::optional<QString>(QStringLiteral("Couldn't update: Server said gone (404).")));
        // The failed update leaves the lead at "new", so the screen does not show a status that
        // the service did not take.
        QCOMPARE(rig.get(QStringLiteral("a")).status, std::optional<QString>(QStringLiteral("new")));
    }

    void copyAndOpen()
    {
        ReviewRig rig;
        rig->reviewController().copyAndOpen(rig.get(QStringLiteral("a")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A drafted reply."));
        // For Reddit the clipboard holds the reply as plain text and as HTML, so an editor can
        // take either form.
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
        QCOMPARE(rig.desktop->opened.last(), QUrl(QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/")));
        QCOMPARE(rig->notices().toast(),
            std::optional<QString>(
                QStringLiteral("Reply copied. Paste it in the thread that just opened, then press I posted it.")));
        // The service is told about the copy in the background, after the clipboard and the
        // browser have been served.
        QTRY_COMPARE(rig.requests("POST", QStringLiteral("api/leads/a/copied")).size(), 1);

        // X takes plain text only; a lead without an address still copies and opens nothing.
        rig->reviewController().copyAndOpen(rig.get(QStringLiteral("x1")));
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasHtml());
        // Emptied so that the next check sees only what the "web" lead opens, which is nothing.
        rig.desktop->opened.clear();
        rig->reviewController().copyAndOpen(rig.get(QStringLiteral("w")));
        QVERIFY(rig.desktop->opened.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A drafted reply."));
    }

    // ---- approval asked by Claude ----

    void claudeCannotApproveWithoutTheUser()
    {
        ReviewRig rig;
        // An unknown id is answered without a dialog; the prompter's empty list confirms that the
        // user was not disturbed.
        QCOMPARE(await(rig->reviewController().confirmApproval(QStringLiteral("nope"))),
            (ApprovalAnswer{ false, QStringLiteral("No lead with that id.") }));
        QVERIFY(rig.prompter->asked().isEmpty());

        // b is still "new" on the service, so its approval counts only while local decisions alone
        // are used. The setting is turned back on afterwards for the remaining steps.
        rig->approvals().setServerIsTruth(false);
        rig->approvals().approve(rig.get(QStringLiteral("b")), QStringLiteral("app"), rig.clock->now());
        QCOMPARE(await(rig->reviewController().confirmApproval(QStringLiteral("b"))),
            (ApprovalAnswer{ true, QStringLiteral("Already approved.") }));
        rig->approvals().setServerIsTruth(true);

        // The sent status is set in the model only. It makes the lead one that has nothing left to
        // approve, so again no question is asked.
        Lead sent = rig.get(QStringLiteral("x1"));
        sent.status = QStringLiteral("sent");
        rig->reviewSync().replace(sent);
        QCOMPARE(await(rig->reviewController().confirmApproval(QStringLiteral("x1"))).message,
            QStringLiteral("That lead has no draft to approve, or it's already posted."));
        QVERIFY(rig.prompter->asked().isEmpty());

        // Closed without pressing Approve: nothing changes.
        QCOMPARE(await(rig->reviewController().confirmApproval(QStringLiteral("a"))),
            (ApprovalAnswer{ false, QStringLiteral("The user didn't approve it.") }));
        QVERIFY(!rig->approvals().approval(QStringLiteral("a")));
        // Exactly one: the window came forward for this question and not for the three requests
        // answered before it.
        QCOMPARE(rig.desktop->broughtToFront, 1);
        const PromptQuestion asked = rig.prompter->asked().last();
        QCOMPARE(asked.message, QStringLiteral("Claude asks you to approve this reply"));
        // The position in this list is the answer's number, so the 0 given to setNextAnswer()
        // below presses Approve.
        QCOMPARE(asked.buttons, (QStringList{ "Approve", "Not now" }));
        QCOMPARE(asked.informative,
            QStringLiteral(
                "Reddit · Looking for a tool like this\n\n“A drafted reply.”\n\nIt will be posted from the Corvane "
                "window the next time you (or Claude) send approved replies."));

        rig.prompter->setNextAnswer(0);
        QCOMPARE(await(rig->reviewController().confirmApproval(QStringLiteral("w"))),
            (ApprovalAnswer{ true, QStringLiteral("The user approved it in the dialog.") }));
        QVERIFY(rig.prompter->asked().last().informative.startsWith(QStringLiteral("Web · ")));
        // The closing sentence depends on the source. The Reddit lead above is announced as posted
        // by a later send, while a lead without a site is left for the user to copy.
        QVERIFY(rig.prompter->asked().last().informative.endsWith(QStringLiteral(
            "Web isn't posted automatically. Approving marks it ready for you to copy and post yourself.")));
        // The source "dialog" keeps approvals given here apart from those made in the app, and it
        // is why the toast offers no undo.
        QCOMPARE(rig->approvals().approval(QStringLiteral("w"))->via, QStringLiteral("dialog"));
        QVERIFY(!rig->notices().toastUndo());
    }
};

// The copy test uses the real clipboard, which needs a GUI application object, so the variant
// without a GUI would not do.
QTEST_MAIN(TestReview)
#include "tst_review.moc"
