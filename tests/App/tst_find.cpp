// Account blockers and credits, finding people and adding products.
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Review/ApprovalStore.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds a desk in which only the credits are set, with the other fields left at their defaults.
// Either value may be empty, so a test can put the model in a given credit state without any
// exchange with the fake service.
Desk deskWith(std::optional<bool> enabled, std::optional<double> balance)
{
    Desk desk;
    desk.credits = Credits{ enabled, balance };
    return desk;
}

} // namespace

// Test functions that need a model build their own ModelRig, so scripted answers, recorded
// requests and model state do not carry over from one to the next. Some set model state directly
// to check a rule by itself. Others sign in against the fake service and check both what was sent
// and what the model shows afterwards.
class TestFind : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The home is held by the class rather than by
    // a test, so it outlives the rigs, which are locals of the test functions.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Qt Test matches a row's values to the columns by exact type, which is why the optionals are
    // spelled out: std::optional(0.0) is an optional double, while std::optional(0) would be an
    // optional int and be refused.
    void blocker_data()
    {
        QTest::addColumn<std::optional<bool>>("enabled");
        QTest::addColumn<std::optional<double>>("balance");
        QTest::addColumn<std::optional<EmailCheck>>("check");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<std::optional<QString>>("findError");
        QTest::addColumn<std::optional<Blocker>>("expected");
        // Shared by the rows that expect the confirm-email blocker; only the address in front of
        // it differs.
        const QString detailEnd = QStringLiteral(". Open it (check spam too), then come back here: your credits are "
                                                 "added right away and your first search runs.");
        // Expected both when the email is confirmed and when it is unknown whether it is.
        const Blocker buy{ QStringLiteral("You're out of credits"),
            QStringLiteral(
                "Finding a person and drafting their reply uses credits. Add credits and Corvane carries on."),
            QStringLiteral("Buy Credits"), Blocker::Kind::buyCredits };
        // The waiting credits are rounded down to a whole number, so 2.9 is announced as 2. The
        // address comes from the email check itself, as the account has none here.
        QTest::newRow("2.9 credits waiting")
            << std::optional(true) << std::optional(0.0)
            << std::optional(EmailCheck{ false, QStringLiteral("a@b.c"), 2.9 }) << std::optional<QString>()
            << std::optional<QString>()
            << std::optional(Blocker{ QStringLiteral("Confirm your email to get your 2 free credits"),
                   QStringLiteral("We sent a link to a@b.c") + detailEnd, QStringLiteral("I Confirmed It"),
                   Blocker::Kind::confirmEmail });
        // Half a credit rounds down to 0, and the title then leaves the number out instead of
        // promising 0 credits. The check carries no address, so the account's is used. A balance
        // of 0.99 is still less than one credit and blocks.
        QTest::newRow("half a credit waiting, account address")
            << std::optional(true) << std::optional(0.99) << std::optional(EmailCheck{ false, std::nullopt, 0.5 })
            << std::optional<QString>(QStringLiteral("me@x.io")) << std::optional<QString>()
            << std::optional(Blocker{ QStringLiteral("Confirm your email to get your free credits"),
                   QStringLiteral("We sent a link to me@x.io") + detailEnd, QStringLiteral("I Confirmed It"),
                   Blocker::Kind::confirmEmail });
        // With neither address known the text falls back to "your email", and with no waiting
        // amount the title has no number.
        QTest::newRow("no address at all")
            << std::optional(true) << std::optional(0.0)
            << std::optional(EmailCheck{ false, std::nullopt, std::nullopt }) << std::optional<QString>()
            << std::optional<QString>()
            << std::optional(Blocker{ QStringLiteral("Confirm your email to get your free credits"),
                   QStringLiteral("We sent a link to your email") + detailEnd, QStringLiteral("I Confirmed It"),
                   Blocker::Kind::confirmEmail });
        // Once the email is confirmed, a balance below one credit leads to buying.
        QTest::newRow("confirmed, out of credits")
            << std::optional(true) << std::optional(0.5)
            << std::optional(EmailCheck{ true, std::nullopt, std::nullopt }) << std::optional<QString>()
            << std::optional<QString>() << std::optional(buy);
        // An empty verified value does not count as unconfirmed: the user is sent to buy credits
        // although the check lists 3 waiting.
        QTest::newRow("verified unknown")
            << std::optional(true) << std::optional(0.0) << std::optional(EmailCheck{ std::nullopt, std::nullopt, 3.0 })
            << std::optional<QString>() << std::optional<QString>() << std::optional(buy);
        // The boundary: 1.0 does not block, while 0.99 in an earlier row does.
        QTest::newRow("exactly one credit")
            << std::optional(true) << std::optional(1.0) << std::optional<EmailCheck>() << std::optional<QString>()
            << std::optional<QString>() << std::optional<Blocker>();
        // When credits are not metered, neither the zero balance nor the unconfirmed email blocks.
        // What remains is the error of the last search, whose text is passed on word for word.
        QTest::newRow("not metered, search failed")
            << std::optional(false) << std::optional(0.0) << std::optional(EmailCheck{ false, std::nullopt, 3.0 })
            << std::optional<QString>() << std::optional<QString>(QStringLiteral("You're out of credits."))
            << std::optional(Blocker{ QStringLiteral("The last search didn't run"),
                   QStringLiteral("You're out of credits."), QStringLiteral("Try Again"), Blocker::Kind::other });
    }

    // The blocker is worked out from values held in three parts of the model: the desk's credits,
    // the account's email check and address, and the last search error. They are set directly
    // here, with no sign-in, so the result depends on the row alone. credits() must return the
    // balance as it is, even in the row where credits are not metered.
    void blocker()
    {
        QFETCH(std::optional<bool>, enabled);
        QFETCH(std::optional<double>, balance);
        QFETCH(std::optional<EmailCheck>, check);
        QFETCH(std::optional<QString>, email);
        QFETCH(std::optional<QString>, findError);
        QFETCH(std::optional<Blocker>, expected);
        ModelRig rig;
        AppModel& model = rig.make();
        model.review().setDesk(deskWith(enabled, balance));
        model.account().setEmailCheck(check);
        model.account().setEmail(email);
        model.finding().setLastFindError(findError);
        QCOMPARE(model.accountController().credits(), balance);
        QCOMPARE(model.accountController().blocker(), expected);
    }

    // Follows the confirm button through two presses: the first while there is still no credit,
    // the second after credits have arrived. Only the second may start a search.
    void confirmedEmailRunsTheFirstSearch()
    {
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        rig.account->credits = QJsonObject{ { QStringLiteral("enabled"), true }, { QStringLiteral("balance"), 0 } };
        rig.web->script("GET", QStringLiteral("api/credits/verify-email"), FakeAnswer::json(R"({"verified":false})"));
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // Reading the kind through the pointer relies on the refresh having brought in both the
        // zero balance and the unconfirmed email.
        QCOMPARE(model.accountController().blocker()->kind, Blocker::Kind::confirmEmail);

        // The service still answers that the email is not verified, so this press ends in a notice
        // and sends no search.
        model.accountController().resolveBlocker();
        QTRY_COMPARE(model.notices().toast(),
            std::optional<QString>(QStringLiteral(
                "Not confirmed yet. Open the link in the email from Corvane, then press I Confirmed It.")));
        QVERIFY(rig.requests("POST", QStringLiteral("api/products/*/leads/find")).isEmpty());

        // The credits change on the service only, so the model has to fetch them again during the
        // press to learn of them. With a balance of 5, the search that follows asks for at most 5
        // people.
        rig.account->credits.insert(QStringLiteral("balance"), 5);
        model.accountController().resolveBlocker();
        QTRY_COMPARE(rig.requests("POST", QStringLiteral("api/products/p1/leads/find")).size(), 1);
        QCOMPARE(
            QJsonDocument::fromJson(rig.requests("POST", QStringLiteral("api/products/p1/leads/find")).first().body)
                .object()
                .value(QStringLiteral("max"))
                .toInt(),
            5);
        // Waits for the search to finish before the blocker is read, so the check sees the end
        // state and no work is left running when the rig goes away.
        QVERIFY(rig.settle());
        QCOMPARE(model.accountController().blocker(), std::optional<Blocker>());
    }

    // The counterpart of the test above: a lead is already waiting for review, so pressing the
    // confirm button refreshes the account but must not spend credits on a search.
    void confirmedEmailWithLeadsWaitingSearchesNothing()
    {
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        rig.account->addLead(FakeAccount::lead(QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("reddit")));
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // Overwrites what the refresh brought in, to put the model in the confirm-email state by
        // hand; the service's own figures are untouched.
        model.review().setDesk(deskWith(true, 0));
        model.account().setEmailCheck(EmailCheck{ false, std::nullopt, std::nullopt });
        // Drops the requests made by the sign-in, so the api/me request awaited below can only
        // come from the button.
        rig.web->clearRequests();
        model.accountController().resolveBlocker();
        QTRY_VERIFY(!rig.requests("GET", QStringLiteral("api/me")).isEmpty());
        // The absence of a search means something only once pending work has ended; checked
        // earlier, a late request would be missed.
        QVERIFY(rig.settle());
        QVERIFY(rig.requests("POST", QStringLiteral("api/products/*/leads/find")).isEmpty());
    }

    // The same button acts according to the blocker's kind: it opens the pricing page for
    // buyCredits and the find sheet for other. Addresses go to the rig's desktop, which records
    // them.
    void otherBlockerButtons()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        // With no email check set, a zero balance gives the buyCredits blocker.
        model.review().setDesk(deskWith(true, 0));
        model.accountController().resolveBlocker();
        QCOMPARE(rig.desktop->opened.last().toString(), rig.web->base().toString() + QStringLiteral("#/pricing"));
        model.accountController().resendConfirmEmail();
        QCOMPARE(rig.desktop->opened.last(), rig.web->base());

        // Removing the desk removes the credits too, so the search error is the only thing left to
        // block. Resolving it clears the error and opens the find sheet.
        model.review().setDesk(std::nullopt);
        model.finding().setLastFindError(QStringLiteral("boom"));
        model.accountController().resolveBlocker();
        QCOMPARE(model.accountController().blocker(), std::optional<Blocker>());
        QVERIFY(model.finding().showFind());
    }

    // The product is chosen in this order: the one asked for, then the one the list is filtered
    // by, then the first in the list, and none when the list is empty. The steps below go through
    // these cases from the last to the first.
    void openFindPicksTheProduct()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        // An error left from an earlier search must be gone when the sheet opens again.
        model.finding().setFindError(QStringLiteral("old"));
        model.findController().openFind(std::nullopt);
        QCOMPARE(model.finding().findProductID(), std::optional<QString>());
        QCOMPARE(model.finding().findError(), std::optional<QString>());
        QVERIFY(model.finding().showFind());
        model.review().setProducts({ Product::fromJson(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("A"))),
            Product::fromJson(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("B"))) });
        model.findController().openFind(std::nullopt);
        QCOMPARE(model.finding().findProductID(), std::optional<QString>(QStringLiteral("p1")));
        model.review().setProductFilter(QStringLiteral("p2"));
        model.findController().openFind(std::nullopt);
        QCOMPARE(model.finding().findProductID(), std::optional<QString>(QStringLiteral("p2")));
        // The filter is still p2 here, so getting p1 shows that an explicit request wins over it.
        model.findController().openFind(QStringLiteral("p1"));
        QCOMPARE(model.finding().findProductID(), std::optional<QString>(QStringLiteral("p1")));
        // Four calls to openFind were made, and the one without a product counts too.
        QVERIFY(rig.waitForEvent(QStringLiteral("find_opened"), 4));
    }

    // The wording changes with the count: singular for 1, plural with "each" for 3, and a separate
    // sentence for 0 that mentions no drafted reply.
    void findPeople_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("toast");
        QTest::newRow("one") << 1 << "Found 1 person, with a reply drafted.";
        QTest::newRow("three") << 3 << "Found 3 people, each with a reply drafted.";
        QTest::newRow("none") << 0 << "Nobody new this time. Credits are only charged for people found.";
    }

    // Runs a successful search and checks what it leaves behind: leads, credits, cleared errors,
    // notice, badge and event. These must hold for 0 people found as well, since that is a success
    // and not an error.
    void findPeople()
    {
        QFETCH(int, found);
        QFETCH(QString, toast);
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        rig.account->findCount = found;
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // A leftover error, so that the empty value expected at the end shows the search cleared
        // it.
        model.finding().setLastFindError(QStringLiteral("before"));
        // Changed after the sign-in's refresh, so the 37 expected below has to be fetched again by
        // the search.
        rig.account->credits.insert(QStringLiteral("balance"), 37);
        // The task is kept rather than awaited at once. A QCoro task starts running when called
        // and returns at its first suspension, so the progress can be looked at while the search
        // is still under way. No places are given, which is what makes the request say auto.
        QCoro::Task<std::optional<qint64>> search
            = model.findController().findPeople(QStringLiteral("p1"), std::nullopt, 10);
        QCOMPARE(model.finding().findProgress()->productName, QStringLiteral("Tiny CRM"));
        // A task can only be moved, so it is handed over to await; it must not be used after this.
        QCOMPARE(await(std::move(search)), std::optional<qint64>(found));
        QCOMPARE(model.finding().findProgress(), std::optional<FindProgress>());
        QCOMPARE(model.review().leads().value(QStringLiteral("p1")).size(), found);
        QCOMPARE(model.accountController().credits(), std::optional<double>(37));
        QCOMPARE(model.finding().lastFindError(), std::optional<QString>());
        QCOMPARE(model.notices().toast(), std::optional<QString>(toast));
        QCOMPARE(rig.desktop->badges.last(), found);
        QVERIFY(rig.waitForEvent(QStringLiteral("find_finished")));
        QCOMPARE(rig.events().last().second[u"found"], JSON(found));
        // The sheet's own search: the service chose the places.
        const QJsonObject sent
            = QJsonDocument::fromJson(rig.requests("POST", QStringLiteral("api/products/p1/leads/find")).first().body)
                  .object();
        QCOMPARE(sent.value(QStringLiteral("auto")).toBool(), true);
        QVERIFY(rig.settle());
    }

    // The refusal's text must appear in the sheet, as the last search error and as an error
    // notice, and the account is still refreshed afterwards.
    void aFailedSearchShowsThreeWaysAndStillRefreshes()
    {
        ModelRig rig;
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // The wildcard lets the refusal match the product id "unknown", which is not in the user's
        // list.
        rig.web->script(
            "POST", QStringLiteral("api/products/*/leads/find"), FakeAnswer::json(R"({"error":"no_credits"})", 402));
        // Without this, the api/me request from the sign-in would satisfy the check for a refresh
        // below.
        rig.web->clearRequests();
        const std::optional<qint64> found = await(
            model.findController().findPeople(QStringLiteral("unknown"), QStringList{ QStringLiteral("reddit") }, 5));
        QCOMPARE(found, std::optional<qint64>());
        const std::optional<QString> text(QStringLiteral("You're out of credits."));
        QCOMPARE(model.finding().findError(), text);
        QCOMPARE(model.finding().lastFindError(), text);
        QCOMPARE(model.notices().toast(), text);
        QVERIFY(model.notices().toastIsError());
        // The blocker comes from the stored search error, so its kind is other and the button
        // offers another try, although the text speaks of credits.
        QCOMPARE(model.accountController().blocker()->kind, Blocker::Kind::other);
        QTRY_VERIFY(!rig.requests("GET", QStringLiteral("api/me")).isEmpty());
        QVERIFY(rig.waitForEvent(QStringLiteral("find_failed")));
        // Found by name, since find_started is not the last event. Naming a place in the call
        // turns auto off.
        const JSON started = rig.events().at(rig.eventNames().indexOf(QStringLiteral("find_started"))).second;
        QCOMPARE(started[u"auto"], JSON(false));
        QVERIFY(rig.settle());
    }

    void addProduct_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("sent");
        QTest::newRow("bare domain") << "  tinycrm.io \n"
                                     << "https://tinycrm.io";
        QTest::newRow("capital scheme kept") << "HTTP://Tiny.io"
                                             << "HTTP://Tiny.io";
        QTest::newRow("httpx is still http") << "httpx.dev"
                                             << "httpx.dev";
    }

    // Adding a product also runs its first search, which is where the one lead checked below comes
    // from.
    void addProduct()
    {
        QFETCH(QString, link);
        QFETCH(QString, sent);
        ModelRig rig;
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // Starts with the form open and on another screen, so that closing the form and moving to
        // the review screen are visible effects of the add.
        model.finding().setShowAddProduct(true);
        model.navigation().setScreen(Screen::settings);
        QVERIFY(await(model.findController().addProductAndFind(link)));
        QCOMPARE(QJsonDocument::fromJson(rig.requests("POST", QStringLiteral("api/products")).first().body)
                     .object()
                     .value(QStringLiteral("url"))
                     .toString(),
            sent);
        QCOMPARE(model.review().products().size(), 1);
        QCOMPARE(model.review().productFilter(), std::optional<QString>(model.review().products().first().id));
        QCOMPARE(model.navigation().screen(), Screen::review);
        QVERIFY(!model.finding().showAddProduct());
        QCOMPARE(model.finding().addingProduct(), std::optional<QString>());
        QCOMPARE(model.reviewQuery().allLeads().size(), 1);
        QVERIFY(rig.waitForEvent(QStringLiteral("product_add")));
        QCOMPARE(
            rig.events().at(rig.eventNames().indexOf(QStringLiteral("product_add"))).second[u"existing"], JSON(false));

        // The same link again: the service says it had it, and the list does not grow.
        QVERIFY(await(model.findController().addProductAndFind(link)));
        QCOMPARE(model.review().products().size(), 1);
        QVERIFY(rig.waitForEvent(QStringLiteral("product_add"), 2));
        // Both adds have left an event of this name, so the last one is read; indexOf would find
        // the first again.
        QCOMPARE(rig.events().at(rig.eventNames().lastIndexOf(QStringLiteral("product_add"))).second[u"existing"],
            JSON(true));
    }

    // Three failures at successive stages: before anything is sent, when the service refuses the
    // link, and when the product is added but its search fails. Only the first two make the call
    // return false.
    void addProductFailures()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // White space alone counts as no link, so the form shows a hint and no request goes out.
        QVERIFY(!await(model.findController().addProductAndFind(QStringLiteral("  \n "))));
        QVERIFY(model.finding().addProductError()->startsWith(QStringLiteral("Paste your product's link, like ")));
        QVERIFY(rig.requests("POST", QStringLiteral("api/products")).isEmpty());

        rig.web->script("POST", QStringLiteral("api/products"),
            FakeAnswer::json(R"({"message":"That site would not load."})", 422));
        QVERIFY(!await(model.findController().addProductAndFind(QStringLiteral("tiny.io"))));
        QCOMPARE(
            model.finding().addProductError(), std::optional<QString>(QStringLiteral("That site would not load.")));
        // The mark for an add under way must be cleared on failure too, not just on success.
        QCOMPARE(model.finding().addingProduct(), std::optional<QString>());

        // Added, but the first search failed: the product stays and the error is shown in the form.
        rig.web->resetScripts();
        // Set after the reset, so adding the product works again and only the search is refused.
        rig.web->script(
            "POST", QStringLiteral("api/products/*/leads/find"), FakeAnswer::json(R"({"error":"ai_out"})", 503));
        QVERIFY(await(model.findController().addProductAndFind(QStringLiteral("tiny.io"))));
        QCOMPARE(model.review().products().size(), 1);
        QCOMPARE(model.finding().addProductError(),
            std::optional<QString>(QStringLiteral("Today's AI budget is used up. Try again tomorrow.")));
    }
};

// Runs the tests under a QCoreApplication, which supplies an event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestFind)
#include "tst_find.moc"
