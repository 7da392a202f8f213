// Refresh, the review-decision sync and the review-queue queries.
#include "Core/Keychain.h"
#include "Core/Telemetry.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Review/ApprovalStore.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Runs the model built by ModelRig against a fake web service and compares the account, review,
// notice and preference state with what a refresh should leave there. Typically a test seeds a
// FakeAccount, calls make(), signs in with a first refresh, then changes the account or scripts an
// answer and awaits a second refresh. The sync tests put approvals straight into the local store,
// so that the PATCH requests they count come from the refresh alone. The query tests set products
// and leads into ReviewState by hand and need no sign-in. Order matters in a rig: what the model
// reads at start is set before make(), and clearRequests() comes right before the step whose
// requests are counted.
Lead leadOf(const QJsonObject& json)
{
    return Lead::fromJson(json);
}

// The product's second argument is the id in upper case, so "p1" is paired with "P1".
Product productOf(const QString& id)
{
    return Product::fromJson(FakeAccount::product(id, id.toUpper()));
}

// One product "p1" with three leads to review on Reddit, HN and X.
void seed(FakeAccount& account)
{
    // The leads go in as a, b, c, and the sync tests expect the pushes in that same order. All
    // three start as "new" with a draft, which is why the badge stands at 3 after the first
    // refresh.
    account.addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
    account.addLead(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit")));
    account.addLead(FakeAccount::lead(QStringLiteral("b"), QStringLiteral("p1"), QStringLiteral("hn")));
    account.addLead(FakeAccount::lead(QStringLiteral("c"), QStringLiteral("p1"), QStringLiteral("x")));
}

// One entry for each matching request, with repeats kept, so comparing the list checks the number
// and the order of the pushes as well as their targets.
QStringList patchedIDs(ModelRig& rig)
{
    QStringList ids;
    // Section 2 runs from the third field to the end: "api/leads/b" splits into "api", "leads" and
    // "b". This relies on paths without a leading slash, which would shift the fields and give
    // "leads/b".
    for (const FakeRequest& request : rig.requests("PATCH", QStringLiteral("api/leads/*")))
        ids.append(request.path.section(u'/', 2));
    return ids;
}

} // namespace

// Each test function builds its own ModelRig on the stack, so accounts, scripts and state do not
// carry over. Only home is shared, and it lives as long as the test object.
class TestRefresh : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the TestHome exists before any
    // rig is made.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Without a key a refresh ends quietly: no request, no busy flag left on and no toast, since
    // being signed out is not an error to report.
    void signedOutAsksNothing()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        // Drops whatever make() may have sent, so that the empty list below speaks for refresh()
        // alone.
        rig.web->clearRequests();
        await(model.reviewSync().refresh());
        QVERIFY(rig.web->requests().isEmpty());
        QCOMPARE(model.review().isRefreshing(), false);
        QCOMPARE(model.notices().toast(), std::optional<QString>());
    }

    void loadsTheAccount()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        QCOMPARE(model.account().me()->id, QStringLiteral("user-1"));
        QCOMPARE(model.account().email(), std::optional<QString>(QStringLiteral("sam@example.com")));
        QCOMPARE(model.review().products().size(), 1);
        QCOMPARE(model.review().leads().value(QStringLiteral("p1")).size(), 3);
        QVERIFY(model.review().receipts().contains(QStringLiteral("p1")));
        QCOMPARE(model.review().settings()->sender_name, std::optional<QString>(QStringLiteral("Sam")));
        // Exact equality works because the time comes from the rig's clock, which this test never
        // moves.
        QCOMPARE(model.review().lastRefresh(), std::optional<QDateTime>(rig.clock->now()));
        QCOMPARE(model.review().isRefreshing(), false);
        // The badge counts the leads waiting for review, here the three that seed() added.
        QCOMPARE(rig.desktop->badges.last(), 3);
        QCOMPARE(rig.telemetry->distinctID(), QStringLiteral("user-1"));
        QCOMPARE(rig.telemetry->authKey(), std::optional<QString>(QStringLiteral("key-1")));
        // Balance 40: no e-mail check was asked.
        QVERIFY(rig.requests("GET", QStringLiteral("api/credits/verify-email")).isEmpty());
    }

    // Two overlapping refreshes must not both fetch: the busy flag set by the first makes the
    // second finish without asking for anything.
    void aSecondCallWhileRunningReturnsAtOnce()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.storeKey();
        // The key is set by hand instead of through signInAndRefresh(), which would run a whole
        // refresh before the overlap is set up.
        model.account().setApiKey(QStringLiteral("key-1"));
        // The 200 ms delay keeps the first refresh suspended on its answer while the second one is
        // called.
        rig.web->script("GET", QStringLiteral("api/me"),
            FakeAnswer::json(R"({"id":"user-1","email":"sam@example.com"})").delayed(200));
        // A QCoro task starts running when it is called and returns at its first real wait, so the
        // busy flag can be checked before anything is awaited.
        QCoro::Task<void> first = model.reviewSync().refresh();
        QVERIFY(model.review().isRefreshing());
        QCoro::Task<void> second = model.reviewSync().refresh();
        // Ready without a turn of the event loop, which shows that the second call did not queue
        // up behind the first.
        QVERIFY(second.isReady());
        await(std::move(first));
        QCOMPARE(rig.requests("GET", QStringLiteral("api/me")).size(), 1);
        QCOMPARE(model.review().isRefreshing(), false);
    }

    // A 401 on api/me ends the session. The key goes from memory and from the keychain, the loaded
    // products and desk are emptied, and the toast is marked as an error.
    void unauthorizedSignsOut()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // Scripted after a good refresh, so that there is a key and account data to clear.
        rig.web->script("GET", QStringLiteral("api/me"), FakeAnswer::json(R"({"error":"unauthorized"})", 401));
        await(model.reviewSync().refresh());
        QCOMPARE(model.account().apiKey(), std::optional<QString>());
        QCOMPARE(rig.keychain->get(QStringLiteral("api-key-production")), std::optional<QString>());
        QVERIFY(model.review().products().isEmpty());
        QVERIFY(!model.review().desk());
        QCOMPARE(model.notices().toast(),
            std::optional<QString>(QStringLiteral("Your sign-in expired. Please sign in again.")));
        QVERIFY(model.notices().toastIsError());
    }

    // A refresh whose api/desk call fails changes nothing but the toast: user, products and the
    // time of the last refresh stay as they were.
    void aFailedDeskKeepsEverything()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        const std::optional<QDateTime> last = model.review().lastRefresh();
        // api/me would now answer with "user-2". Finding "user-1" afterwards shows that a good
        // answer is not applied on its own when the desk call fails.
        rig.account->me.insert(QStringLiteral("id"), QStringLiteral("user-2"));
        rig.web->script("GET", QStringLiteral("api/desk"), FakeAnswer::json(R"({"error":"boom"})", 500));
        // With the clock a minute on, an updated lastRefresh could not equal the old value by
        // accident.
        rig.clock->set(rig.clock->now().addSecs(60));
        await(model.reviewSync().refresh());
        QCOMPARE(model.account().me()->id, QStringLiteral("user-1"));
        QCOMPARE(model.review().products().size(), 1);
        QCOMPARE(model.review().lastRefresh(), last);
        QCOMPARE(model.notices().toast(),
            std::optional<QString>(QStringLiteral("Couldn't refresh: Server said boom (500).")));
        // Unlike a 401, a 500 says nothing about the key, so the user stays signed in.
        QCOMPARE(model.account().apiKey(), std::optional<QString>(QStringLiteral("key-1")));
    }

    // An account answer without "email" leaves the known address in place instead of clearing it.
    void accountWithoutAddressKeepsTheOldOne()
    {
        ModelRig rig;
        rig.account->me.remove(QStringLiteral("email"));
        AppModel& model = rig.make();
        model.account().setEmail(QStringLiteral("kept@example.com"));
        rig.signInAndRefresh();
        QCOMPARE(model.account().email(), std::optional<QString>(QStringLiteral("kept@example.com")));
    }

    // The check is asked for only when metering is known to be on and the balance is below one
    // whole credit: 0.5 asks, exactly 1 does not. An absent "enabled" counts as not metered, even
    // at balance 0.
    void emailCheckOnlyWhenOutOfCredits_data()
    {
        QTest::addColumn<QByteArray>("credits");
        QTest::addColumn<bool>("asked");
        QTest::newRow("metered, half a credit") << QByteArray(R"({"enabled":true,"balance":0.5})") << true;
        QTest::newRow("exactly one") << QByteArray(R"({"enabled":true,"balance":1})") << false;
        QTest::newRow("not metered") << QByteArray(R"({"enabled":false,"balance":0})") << false;
        QTest::newRow("metering unknown") << QByteArray(R"({"balance":0})") << false;
        QTest::newRow("no credits") << QByteArray("null") << false;
    }

    void emailCheckOnlyWhenOutOfCredits()
    {
        QFETCH(QByteArray, credits);
        QFETCH(bool, asked);
        ModelRig rig;
        rig.account->credits = QJsonDocument::fromJson(credits).object();
        // Parsing "null" and taking object() yields an empty object, which is not the same as no
        // credits. This row therefore scripts a desk answer that has no credits field at all.
        if (credits == "null")
            rig.web->script("GET", QStringLiteral("api/desk"), FakeAnswer::json(R"({"products":[]})"));
        rig.web->script("GET", QStringLiteral("api/credits/verify-email"),
            FakeAnswer::json(R"({"verified":false,"email":"sam@example.com","credits_waiting":3})"));
        AppModel& model = rig.make();
        // A check is planted beforehand, so the rows that ask nothing also show that a refresh
        // removes an old result, and the row that asks shows it replaced by the new answer.
        model.account().setEmailCheck(EmailCheck{ true, std::nullopt, std::nullopt });
        rig.signInAndRefresh();
        QCOMPARE(rig.requests("GET", QStringLiteral("api/credits/verify-email")).size(), asked ? 1 : 0);
        QCOMPARE(model.account().emailCheck().has_value(), asked);
        if (asked)
            QCOMPARE(model.account().emailCheck()->verified, std::optional<bool>(false));
    }

    // When the last product goes, its leads remain in the map, but queries no longer show them and
    // a filter on that product is reset.
    void noProductsClearsTheFilterAndKeepsLeads()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        model.review().setProductFilter(QStringLiteral("p1"));
        rig.account->products.clear();
        rig.web->clearRequests();
        await(model.reviewSync().refresh());
        // Leads are fetched for each product the desk lists, so an empty desk leads to no such
        // request.
        QVERIFY(rig.requests("GET", QStringLiteral("api/products/*/leads")).isEmpty());
        QVERIFY(model.review().leads().contains(QStringLiteral("p1")));
        QCOMPARE(model.review().productFilter(), std::optional<QString>());
        // allLeads() goes by the known products, so the entry still stored under "p1" contributes
        // nothing.
        QVERIFY(model.reviewQuery().allLeads().isEmpty());
    }

    // The calls made after the desk fail one by one: a failed leads call keeps the old leads,
    // while the receipts from the same pass are still taken over. Failed settings end up as no
    // settings rather than the earlier ones.
    void aProductsFailedLeadsStay()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        rig.web->script("GET", QStringLiteral("api/products/p1/leads"), FakeAnswer::json("{}", 500));
        rig.web->script("GET", QStringLiteral("api/products/p1/receipts"),
            FakeAnswer::json(R"({"rows":[{"draft_id":"a","visitors":7}]})"));
        rig.web->script("GET", QStringLiteral("api/settings"), FakeAnswer::json("{}", 500));
        // The account itself has no leads left, so the three found below can only be those of the
        // first refresh.
        rig.account->leads[QStringLiteral("p1")].clear();
        await(model.reviewSync().refresh());
        QCOMPARE(model.review().leads().value(QStringLiteral("p1")).size(), 3);
        QCOMPARE(model.review().receipts().value(QStringLiteral("p1")).rows.first().visitors, std::optional<qint64>(7));
        QCOMPARE(model.review().settings(), std::optional<AccountSettings>());
        QVERIFY(model.review().lastRefresh());
    }

    // A refresh arms auto-posting only if a postable lead is not yet in the tried set and posting
    // is not paused.
    void autoPostIsArmedForSomethingNew()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        model.updatePrefs([](Prefs& prefs) {
            prefs.autoPost = true;
            prefs.autoPostChosen = true;
        });
        const Lead postable
            = leadOf(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit")));
        // The fake posting service hands out this list as it stands; the test decides what is
        // postable, not the leads in the account.
        rig.posting->postable = { postable };
        // "a" is the only postable lead and already counts as tried, so the first refresh finds
        // nothing new. Emptying the set below makes the same lead new again.
        model.posting().setAutoTried({ QStringLiteral("a") });
        rig.signInAndRefresh();
        QVERIFY(rig.posting->autoPostArmed.isEmpty());
        model.posting().setAutoTried({});
        await(model.reviewSync().refresh());
        QCOMPARE(rig.posting->autoPostArmed, QList<double>{ 3.0 });
        // The size stays at 1, the entry from the refresh before, so the paused pass added none.
        model.posting().setPaused(true);
        await(model.reviewSync().refresh());
        QCOMPARE(rig.posting->autoPostArmed.size(), 1);
    }

    // replace() updates a lead that is already held and never adds one. A lead with an unknown id,
    // or with a known id but no product to find it under, leaves the approvals version alone.
    void replaceOnlyReplaces()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // Version and badge count are taken after sign-in, because the first refresh may move
        // both.
        const int version = model.review().approvalsVersion();
        const qsizetype badges = rig.desktop->badges.size();
        Lead stranger = leadOf(FakeAccount::lead(QStringLiteral("zz"), QStringLiteral("p1"), QStringLiteral("reddit")));
        model.reviewSync().replace(stranger);
        stranger.id = QStringLiteral("a");
        stranger.product_id.reset();
        model.reviewSync().replace(stranger);
        QCOMPARE(model.review().approvalsVersion(), version);

        Lead changed = *model.reviewQuery().lead(QStringLiteral("a"));
        changed.status = QStringLiteral("skipped");
        // With true as second argument the lead and the version change, but the badge is left for
        // the caller to update.
        model.reviewSync().replace(changed, true);
        QCOMPARE(
            model.reviewQuery().lead(QStringLiteral("a"))->status, std::optional<QString>(QStringLiteral("skipped")));
        QCOMPARE(model.review().approvalsVersion(), version + 1);
        QCOMPARE(rig.desktop->badges.size(), badges);
        // The same call without that argument sets the badge: three leads less the skipped one
        // makes 2.
        model.reviewSync().replace(changed);
        QCOMPARE(rig.desktop->badges.last(), 2);
    }

    // A refresh that was waiting when the user signed out (or switched servers) must not fill
    // the next account's screens with the old account's leads, nor block the next refresh.
    void answersAfterSignOutAreDropped()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.storeKey();
        model.account().setApiKey(QStringLiteral("key-1"));
        // Only the leads answer is slow, so the refresh is caught halfway, with the desk already
        // answered and its results not yet stored.
        rig.web->script("GET", QStringLiteral("api/products/*/leads"),
            FakeAnswer::json(R"({"leads":[{"id":"old","product_id":"p1","reply_draft":"x"}]})").delayed(300));
        QCoro::Task<void> stale = model.reviewSync().refresh();
        // Waiting for the request to arrive guarantees that the switch below hits a refresh in
        // progress and not one that has yet to start.
        QTRY_VERIFY(!rig.requests("GET", QStringLiteral("api/products/*/leads")).isEmpty());
        model.accountController().setTestMode(true);
        // The busy flag drops with the switch itself, before the old task has ended; otherwise the
        // next refresh would return at once as a second call.
        QCOMPARE(model.review().isRefreshing(), false);
        // Runs the old task to its end, giving it every chance to write its lead "old" before the
        // state is checked.
        await(std::move(stale));
        QVERIFY(model.review().products().isEmpty());
        QVERIFY(model.review().leads().isEmpty());
        QVERIFY(!model.review().lastRefresh());

        // Back to production: the next refresh runs at once and loads the account afresh.
        rig.web->resetScripts();
        model.accountController().setTestMode(false);
        // No refresh is called here: leaving test mode starts one by itself. Three leads below,
        // not the single "old" one, show where they came from.
        QTRY_VERIFY(model.review().lastRefresh().has_value());
        QCOMPARE(model.review().leads().value(QStringLiteral("p1")).size(), 3);
    }

    // ---- review-decision sync ----

    void syncPushesPendingApprovalsInOrder()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // The first pass had no approvals to push and still marks the environment as synced.
        QVERIFY(model.prefs().reviewSynced.value(QStringLiteral("production")));
        // Taking the mark away makes the next refresh treat the local approvals as not yet pushed.
        model.updatePrefs([](Prefs& prefs) { prefs.reviewSynced.clear(); });
        // Approving in the store writes locally only, without the controller and its PATCH, so the
        // service still has these leads as "new".
        for (const Lead& lead : model.reviewQuery().allLeads())
            model.approvals().approve(lead, QStringLiteral("app"), rig.clock->now());
        rig.web->clearRequests();
        await(model.reviewSync().refresh());
        QCOMPARE(patchedIDs(rig), (QStringList{ "a", "b", "c" }));
        QCOMPARE(
            model.reviewQuery().lead(QStringLiteral("b"))->status, std::optional<QString>(QStringLiteral("approved")));
        QVERIFY(model.prefs().reviewSynced.value(QStringLiteral("production")));
        QVERIFY(rig.waitForEvent(QStringLiteral("review_synced")));
        // Reads the last event, so it must follow the wait for "review_synced".
        QCOMPARE(rig.events().last().second[u"pushed"], JSON(3));
        QVERIFY(model.approvals().isApproved(*model.reviewQuery().lead(QStringLiteral("c"))));

        // Once synced, nothing is pushed again; the service's word decides.
        rig.web->clearRequests();
        // The store holds an approval for c while the service now says "skipped". After the sync
        // the service wins, so the approval is dropped and not pushed again.
        rig.account->changeLead(
            QStringLiteral("c"), QJsonObject{ { QStringLiteral("status"), QStringLiteral("skipped") } });
        await(model.reviewSync().refresh());
        QVERIFY(patchedIDs(rig).isEmpty());
        QVERIFY(!model.approvals().approval(QStringLiteral("c")));
    }

    // A push that failed in this pass left the service at "new": that is not the user taking the
    // approval back, so the approval stays and the next pass pushes it again.
    void aFailedPushKeepsItsApproval()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        model.updatePrefs([](Prefs& prefs) { prefs.reviewSynced.clear(); });
        for (const Lead& lead : model.reviewQuery().allLeads())
            model.approvals().approve(lead, QStringLiteral("app"), rig.clock->now());
        // Only b's push fails. The second pass below sends b alone, which shows that the first one
        // went on to c after the failure.
        rig.web->script("PATCH", QStringLiteral("api/leads/b"), FakeAnswer::json(R"({"error":"busy"})", 500));
        await(model.reviewSync().refresh());
        QCOMPARE(
            model.reviewQuery().lead(QStringLiteral("a"))->status, std::optional<QString>(QStringLiteral("approved")));
        QCOMPARE(model.reviewQuery().lead(QStringLiteral("b"))->status, std::optional<QString>(QStringLiteral("new")));
        QVERIFY(model.approvals().approval(QStringLiteral("b")));
        // The mark and the event wait until every push has gone through; setting the mark now
        // would keep b from being pushed again.
        QVERIFY(!model.prefs().reviewSynced.value(QStringLiteral("production")));
        QVERIFY(!rig.eventNames().contains(QStringLiteral("review_synced")));

        rig.web->resetScripts();
        rig.web->clearRequests();
        await(model.reviewSync().refresh());
        QCOMPARE(patchedIDs(rig), QStringList{ "b" });
        QVERIFY(model.approvals().isApproved(*model.reviewQuery().lead(QStringLiteral("b"))));
        QVERIFY(model.prefs().reviewSynced.value(QStringLiteral("production")));
    }

    // A status the service refuses is handled differently from a failed request: the pass stops at
    // the first refusal and the store stops relying on the service.
    void aRefusedStatusTurnsTheServerTrustOff()
    {
        ModelRig rig;
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        model.updatePrefs([](Prefs& prefs) { prefs.reviewSynced.clear(); });
        for (const Lead& lead : model.reviewQuery().allLeads())
            model.approvals().approve(lead, QStringLiteral("app"), rig.clock->now());
        rig.account->refusedStatuses.insert(QStringLiteral("approved"));
        rig.web->clearRequests();
        await(model.reviewSync().refresh());
        // b and c are not tried, since they would meet the same refusal. Compare
        // aFailedPushKeepsItsApproval, where the pass carries on.
        QCOMPARE(patchedIDs(rig), QStringList{ "a" });
        QVERIFY(!model.approvals().serverIsTruth());
        QVERIFY(!model.prefs().reviewSynced.value(QStringLiteral("production")));
        // Local approvals alone decide now, and the next pass neither pushes nor drops them.
        QVERIFY(model.approvals().isApproved(*model.reviewQuery().lead(QStringLiteral("b"))));
        rig.web->clearRequests();
        await(model.reviewSync().refresh());
        QVERIFY(patchedIDs(rig).isEmpty());
        QVERIFY(model.approvals().approval(QStringLiteral("c")));
    }

    void approvalsMadeOnTheWebAreAdopted()
    {
        ModelRig rig;
        seed(*rig.account);
        // approved_at is in milliseconds since the epoch, in UTC, and becomes the adopted
        // approval's own time.
        rig.account->changeLead(QStringLiteral("a"),
            QJsonObject{ { QStringLiteral("status"), QStringLiteral("approved") },
                { QStringLiteral("approved_at"), 1'773'000'000'000.0 } });
        AppModel& model = rig.make();
        // The spy is attached before signing in because the approval is adopted during that first
        // refresh.
        QSignalSpy version(&model.review(), &ReviewState::approvalsVersionChanged);
        rig.signInAndRefresh();
        const std::optional<Approval> adopted = model.approvals().approval(QStringLiteral("a"));
        QVERIFY(adopted);
        QCOMPARE(adopted->via, QStringLiteral("server"));
        QCOMPARE(adopted->approvedAt, QDateTime::fromMSecsSinceEpoch(1'773'000'000'000, Qt::UTC));
        QVERIFY(!version.isEmpty());
    }

    // The synced mark is kept for each environment, so having pushed to production does not stop
    // the first push to staging.
    void eachEnvironmentIsPushedOnce()
    {
        ModelRig rig;
        FakeWebService staging;
        FakeAccount stagingAccount(staging);
        seed(stagingAccount);
        // Points the staging address at the second fake service before make() builds the model.
        rig.services.servers.staging = staging.base();
        seed(*rig.account);
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        QVERIFY(model.prefs().reviewSynced.value(QStringLiteral("production")));
        // The staging key has to be stored before the switch, so that the model finds it and
        // refreshes on its own.
        rig.storeKey(QStringLiteral("staging-key"), QStringLiteral("staging"));
        model.accountController().setTestMode(true);
        QTRY_VERIFY(model.review().lastRefresh().has_value());
        model.approvals().approve(
            *model.reviewQuery().lead(QStringLiteral("b")), QStringLiteral("app"), rig.clock->now());
        // The refresh after the switch has already marked staging, so only that entry is removed
        // and production keeps its mark.
        model.updatePrefs([](Prefs& prefs) { prefs.reviewSynced.remove(QStringLiteral("staging")); });
        await(model.reviewSync().refresh());
        // Counted on the staging service itself, which shows that the push went to the environment
        // in use.
        QCOMPARE(staging.requestsTo(QStringLiteral("api/leads/b")).size(), 1);
        QVERIFY(model.prefs().reviewSynced.value(QStringLiteral("staging")));
    }

    // ---- queries ----

    void queriesOnNothing()
    {
        // Leads are stored under a product that the model does not know, so each query has data to
        // find and must still come back empty.
        ModelRig rig;
        AppModel& model = rig.make();
        model.review().setLeads(LeadsByProduct{ { QStringLiteral("ghost"),
            { leadOf(FakeAccount::lead(QStringLiteral("g"), QStringLiteral("ghost"), QStringLiteral("reddit"))) } } });
        QVERIFY(model.reviewQuery().allLeads().isEmpty());
        QVERIFY(model.reviewQuery().reviewList().isEmpty());
        QVERIFY(model.reviewQuery().sentLeads().isEmpty());
        QVERIFY(model.reviewQuery().reviewSendable().isEmpty());
        QVERIFY(model.reviewQuery().sourceChips().isEmpty());
        QCOMPARE(model.reviewQuery().reviewWaitingAll(), 0);
        QCOMPARE(model.reviewQuery().reviewWaitingElsewhere(), 0);
        // A product with an empty id exists now, yet asking with no id must not match it.
        model.review().setProducts({ Product::fromJson(QJsonObject{ { QStringLiteral("id"), QString() } }) });
        QCOMPARE(model.reviewQuery().product(std::nullopt), std::optional<Product>());
    }

    // A lead can be posted if its site is known and switched on; X needs test mode as well. Test
    // mode does not override a switched-off site, as the last row shows.
    void postsTo_data()
    {
        QTest::addColumn<std::optional<Site>>("site");
        QTest::addColumn<QList<Site>>("enabled");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<bool>("posts");
        const QList<Site> all{ allSites.begin(), allSites.end() };
        QTest::newRow("no site") << std::optional<Site>() << all << true << false;
        QTest::newRow("reddit") << std::optional(Site::reddit) << all << false << true;
        QTest::newRow("x outside test mode") << std::optional(Site::x) << all << false << false;
        QTest::newRow("x in test mode") << std::optional(Site::x) << all << true << true;
        QTest::newRow("switched off, test mode")
            << std::optional(Site::hn) << QList<Site>{ Site::reddit } << true << false;
    }

    void postsTo()
    {
        QFETCH(std::optional<Site>, site);
        QFETCH(QList<Site>, enabled);
        QFETCH(bool, testMode);
        QFETCH(bool, posts);
        ModelRig rig;
        AppModel& model = rig.make();
        model.updatePrefs([&](Prefs& prefs) {
            prefs.enabledSites = enabled;
            prefs.testMode = testMode;
        });
        QCOMPARE(model.reviewQuery().postsTo(site), posts);
    }

    // The waiting counts follow the product filter but not the day filter, whereas reviewList()
    // follows both.
    void waitingCountsFollowTheProductOnly()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        model.review().setProducts({ productOf(QStringLiteral("p1")), productOf(QStringLiteral("p2")) });
        LeadsByProduct leads;
        // The rig's time in milliseconds, given to the p1 leads so that they count as found today.
        // The p2 leads keep the default time of FakeAccount::lead().
        const double today = double(rig.clock->now().toMSecsSinceEpoch());
        for (int i = 0; i < 2; ++i)
            leads[QStringLiteral("p1")].append(
                leadOf(FakeAccount::lead(QStringLiteral("one-%1").arg(i), QStringLiteral("p1"),
                    QStringLiteral("reddit"), QStringLiteral("new"), QStringLiteral("Draft"), 3, today)));
        for (int i = 0; i < 3; ++i)
            leads[QStringLiteral("p2")].append(
                leadOf(FakeAccount::lead(QStringLiteral("two-%1").arg(i), QStringLiteral("p2"), QStringLiteral("hn"))));
        leads[QStringLiteral("p2")].append(leadOf(FakeAccount::lead(
            QStringLiteral("web-1"), QStringLiteral("p2"), QStringLiteral("web"), QStringLiteral("approved"))));
        model.review().setLeads(leads);
        // The service's "approved" without an approval here still waits for review.
        QCOMPARE(model.reviewQuery().reviewWaitingAll(), 6);
        // With no product filter nothing is elsewhere. Filtering on p1 splits the six into 2 here
        // and 4 elsewhere: three HN leads and the web one.
        QCOMPARE(model.reviewQuery().reviewWaitingElsewhere(), 0);
        model.review().setProductFilter(QStringLiteral("p1"));
        QCOMPARE(model.reviewQuery().reviewWaitingAll(), 2);
        QCOMPARE(model.reviewQuery().reviewWaitingElsewhere(), 4);
        model.review().setProductFilter(std::nullopt);
        // Only the two p1 leads are from today, so the list shrinks to 2 while the waiting count
        // stays at 6.
        model.review().setReviewDay(ReviewQueue::Day::today);
        QCOMPARE(model.reviewQuery().reviewList().size(), 2);
        QCOMPARE(model.reviewQuery().reviewWaitingAll(), 6);
        // An approved lead of a source that is no site is never sendable.
        model.approvals().setServerIsTruth(false);
        model.approvals().approve(
            *model.reviewQuery().lead(QStringLiteral("web-1")), QStringLiteral("app"), rig.clock->now());
        model.approvals().approve(
            *model.reviewQuery().lead(QStringLiteral("two-0")), QStringLiteral("app"), rig.clock->now());
        // Two leads are approved, but "web" maps to no site, which leaves "two-0". The day filter
        // is still on today and does not hold it back.
        QCOMPARE(model.reviewQuery().reviewSendable().size(), 1);
        QCOMPARE(model.reviewQuery().reviewSendable().first().id, QStringLiteral("two-0"));
    }
};

// No test here touches the clipboard or a window, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestRefresh)
#include "tst_refresh.moc"
