// The demo account on the local web service, through the application's own model: every state of
// a lead is there to see, the password sign-in works and nothing else does, and the service keeps
// what the application writes: statuses, drafts, voices, and searches that add people after a wait.
#include "Browser/URLPolicy.h"
#include "Core/Pacer.h"
#include "Core/Settings.h"
#include "DemoAccount.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FindController.h"
#include "Model/FounderController.h"
#include "Model/NoticeState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "ModelRig.h"
#include "Platform/TutorialPlayer.h"
#include "Review/ApprovalStore.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <set>

using namespace corvane;
using namespace corvane::test;

namespace {

// Each test builds its own rig, so the writes of one never reach the next. The rig puts the demo's
// people in place of the account the base rig came with and puts the service behind a password;
// the tests then use the application's model through the arrow and look at the service's side
// through account and web.
struct DemoRig : ModelRig {
    explicit DemoRig(int extra = 0)
    {
        // Emptied before seeding, so the totals compared with seededLeads() count the demo's
        // people and nobody else.
        account->products.clear();
        account->leads.clear();
        // Seeded from the rig's own clock, and with extra people on top of the fixed ones when a
        // test asks for them.
        demo::DemoAccount::seed(*account, clock->now(), extra);
        account->requireSignIn(QStringLiteral("right-password"), QStringLiteral("cvm_demo_key"));
        // Searches answer without a wait unless a test sets one of its own.
        account->findDelayMs = 0;
        // Comes last, so what it builds meets an account that is already seeded and locked.
        make();
    }

    // Checks nothing itself, as it serves right and wrong passwords alike: the caller looks at the
    // key or at the sign-in error. Settling after the sign-in matters, since the tests read leads
    // and products straight afterwards.
    void signInWith(const QString& password)
    {
        await(model().accountController().signInWithPassword(demo::DemoAccount::email(), password, false, false));
        settle();
    }

    // Asks the service directly, past the application's model and the key it holds, so a test
    // chooses what credentials are sent. The path has no leading slash because it is appended to
    // the base address. The result is the HTTP status, or 0 when no answer came in time or the
    // connection gave none.
    int status(const QString& path, const QByteArray& key)
    {
        QNetworkRequest request(QUrl(web->base().toString() + path));
        if (!key.isEmpty())
            request.setRawHeader("authorization", "Bearer " + key);
        QNetworkReply* reply = network->get(request);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }))
            return 0;
        // Deletion waits for the event loop, so the status can still be read from the reply on the
        // next line.
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

} // namespace

class TestDemoAccount : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Made once before the first test and held as long as the test object, so the tests share one
    // home while each has its own rig.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void everyStateIsThere()
    {
        DemoRig rig;
        rig.signInWith(QStringLiteral("right-password"));
        QCOMPARE(rig->account().apiKey(), std::optional<QString>(QStringLiteral("cvm_demo_key")));
        QCOMPARE(rig->review().products().size(), 2);
        const QList<Lead> all = rig->reviewQuery().allLeads();
        QCOMPARE(all.size(), demo::DemoAccount::seededLeads());
        QSet<QString> statuses;
        QSet<QString> sources;
        for (const Lead& lead : all) {
            // A lead without a status would add an empty string here and fail the comparison of
            // the whole set below.
            statuses.insert(lead.status.value_or(QString()));
            sources.insert(lead.source.value_or(QString()));
            QVERIFY2(lead.hasDraft(), qPrintable(lead.id));
        }
        // Sets are compared for equality, so a state that is missing fails and so does one that is
        // not listed. The inner parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(statuses,
            (QSet<QString>{ "new", "drafted", "approved", "sent", "replied", "converted", "skipped", "opted_out" }));
        QCOMPARE(sources, (QSet<QString>{ "reddit", "hn", "x", "linkedin", "youtube", "instagram" }));
        QCOMPARE(rig->reviewQuery().readyLeads().size(), 12);
        // The starting balance that the search tests count down from.
        QCOMPARE(rig->accountController().credits(), std::optional<double>(120));
        QVERIFY(!rig->review().receipts().value(QStringLiteral("prod-crm")).rows.isEmpty());
        // The message is fetched by this call, so it has to finish before the notice is
        // dereferenced.
        await(rig->founderController().checkFounderMessages(true));
        QCOMPARE(rig->notices().founderMessage()->id, QStringLiteral("welcome-1"));
    }

    // A newcomer's first practice send posts every approved reply: each has a practice page, and no
    // two share a Reddit community (the second would wait hours for the first).
    void theApprovedRepliesAllPostInPracticeMode()
    {
        DemoRig rig;
        rig.signInWith(QStringLiteral("right-password"));
        // The first argument turns practice mode on; the link test below builds a live policy with
        // false.
        const URLPolicy practice{ true, URLPolicy::practiceBase() };
        QSet<QString> communities;
        int approved = 0;
        for (const Lead& lead : rig->reviewQuery().allLeads()) {
            // A lead with no status compares unequal and is passed over too.
            if (lead.status != QStringLiteral("approved"))
                continue;
            ++approved;
            QVERIFY2(practice.target(lead), qPrintable(lead.id));
            // Empty for a thread that belongs to no community; such leads are not held against
            // each other.
            const std::optional<QString> community = Community::of(siteFromSource(lead.source, lead.url), lead.url);
            if (community) {
                QVERIFY2(!communities.contains(*community), qPrintable(lead.id));
                communities.insert(*community);
            }
        }
        // With one approved lead or none, the check for shared communities would pass without
        // comparing anything.
        QVERIFY(approved >= 2);
    }

    // Every thread link the demo hands out, seeded or found by a search, is one its site could have
    // and one the URL rules open as it is; in practice mode the Reddit and X threads have a page.
    void everyThreadLinkIsOneItsSiteCouldHave()
    {
        // Also the list of sites that must turn up. Numeric ids may not begin with a zero, so
        // item?id=0123 does not match, while the ids of videos and pictures are exactly 11
        // letters, digits, underscores or hyphens.
        const std::map<Site, QString> shapes{
            { Site::reddit, QStringLiteral("https://www\\.reddit\\.com/r/\\w+/comments/[\\w-]+/\\w+/") },
            { Site::x, QStringLiteral("https://x\\.com/\\w+/status/[1-9][0-9]*") },
            { Site::hn, QStringLiteral("https://news\\.ycombinator\\.com/item\\?id=[1-9][0-9]*") },
            { Site::linkedin, QStringLiteral("https://www\\.linkedin\\.com/feed/update/urn:li:activity:[1-9][0-9]*") },
            { Site::youtube, QStringLiteral("https://www\\.youtube\\.com/watch\\?v=[\\w-]{11}") },
            { Site::instagram, QStringLiteral("https://www\\.instagram\\.com/p/[\\w-]{11}/") },
        };
        // The extra people are made as a search finds them.
        DemoRig rig(12);
        rig.signInWith(QStringLiteral("right-password"));
        const URLPolicy live{ false, URLPolicy::practiceBase() };
        const URLPolicy practice{ true, URLPolicy::practiceBase() };
        std::set<Site> seen;
        for (const Lead& lead : rig->reviewQuery().allLeads()) {
            // A lead without a link becomes an empty string, which fits none of the shapes.
            const QString link = lead.url.value_or(QString());
            const std::optional<Site> site = siteFromSource(lead.source, lead.url);
            QVERIFY2(site, qPrintable(lead.id));
            seen.insert(*site);
            // Anchored at both ends, so a correct link with something added before or after it
            // fails. The lookup throws for a site that has no shape.
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(shapes.at(*site))).match(link).hasMatch(),
                qPrintable(link));
            const std::optional<QUrl> opened = live.target(lead);
            // The text is compared after a trip through QUrl, so a link that the policy or the URL
            // class rewrites fails even if it would still open. The order matters: the target is
            // dereferenced only once it is known to exist.
            QVERIFY2(opened && opened->toString() == link && live.allowed(*opened, *site), qPrintable(link));
            if (*site == Site::reddit || *site == Site::x) {
                const std::optional<QUrl> page = practice.target(lead);
                QVERIFY2(page && practice.allowed(*page, *site), qPrintable(link));
            }
        }
        // Each site seen had a shape, or the lookup would have thrown, so equal counts mean that
        // every listed site occurred.
        QCOMPARE(seen.size(), shapes.size());
    }

    void onlyTheAccountsPasswordSignsIn()
    {
        DemoRig rig;
        rig.signInWith(QStringLiteral("wrong"));
        // A refused sign-in must leave no key behind, besides reporting an error.
        QCOMPARE(rig->account().apiKey(), std::nullopt);
        QVERIFY(rig->account().signInError().has_value());
        // Without the key, or with another, the web API answers nothing.
        QCOMPARE(rig.status(QStringLiteral("api/desk"), {}), 401);
        // A key of the wrong value is refused just as a missing one is.
        QCOMPARE(rig.status(QStringLiteral("api/desk"), "key-1"), 401);
        QCOMPARE(rig.status(QStringLiteral("api/desk"), "cvm_demo_key"), 200);
        // The configuration is open without a key, unlike the desk.
        QCOMPARE(rig.status(QStringLiteral("api/config"), {}), 200);
    }

    void writesAreKept()
    {
        DemoRig rig;
        rig.signInWith(QStringLiteral("right-password"));
        // A copy, taken before the approval and so still holding the old status; the result is
        // therefore looked up anew on the service's side.
        const Lead lead = *rig->reviewQuery().lead(QStringLiteral("crm-01"));
        QVERIFY(await(rig->reviewController().approve(lead, QStringLiteral("app"))));
        QCOMPARE(rig.account->findLead(QStringLiteral("crm-01")).value(QStringLiteral("status")).toString(),
            QStringLiteral("approved"));
        QVERIFY(await(rig->reviewController().saveEdit(
            *rig->reviewQuery().lead(QStringLiteral("crm-03")), QStringLiteral("A shorter reply."), false)));

        // A fresh start of the application sees what the last one wrote.
        AppModel& again = rig.relaunch();
        // The relaunched model has to fetch the leads first, so that what is compared came from
        // the service.
        await(again.reviewSync().refresh());
        QCOMPARE(again.reviewQuery().lead(QStringLiteral("crm-01"))->status,
            std::optional<QString>(QStringLiteral("approved")));
        QCOMPARE(again.reviewQuery().lead(QStringLiteral("crm-03"))->reply_draft,
            std::optional<QString>(QStringLiteral("A shorter reply.")));

        std::shared_ptr<APIClient> client = again.api();
        // The whole voice is fetched, one field changed and the whole sent back. The check then
        // fetches it again, since comparing the local copy would prove nothing about the service.
        Voice voice = *await(client->voice(QStringLiteral("prod-notes")));
        voice.tone = QStringLiteral("dry");
        await(client->updateVoice(QStringLiteral("prod-notes"), voice));
        QCOMPARE(
            await(client->voice(QStringLiteral("prod-notes")))->tone, std::optional<QString>(QStringLiteral("dry")));
    }

    void searchAddsPeopleAfterAWaitAndSpendsCredits()
    {
        DemoRig rig;
        // Both values are set on the service before the search starts; the count matches the 3
        // people asked for below.
        rig.account->findDelayMs = 300;
        rig.account->findCount = 3;
        rig.signInWith(QStringLiteral("right-password"));
        const int before = int(rig->reviewQuery().allLeads().size());
        QElapsedTimer took;
        took.start();
        const std::optional<qint64> found
            = await(rig->findController().findPeople(QStringLiteral("prod-crm"), std::nullopt, 3));
        // Only a lower bound, so a slow machine does not fail the test.
        QVERIFY(took.elapsed() >= 300);
        QCOMPARE(found, std::optional<qint64>(3));
        // The new people and the new balance are read from the model after this refresh.
        await(rig->reviewSync().refresh());
        QCOMPARE(int(rig->reviewQuery().allLeads().size()), before + 3);
        // One credit a person: 120 less 3 is 117.
        QCOMPARE(rig->accountController().credits(), std::optional<double>(117));
        QVERIFY(rig->reviewQuery().lead(QStringLiteral("found-1"))->hasDraft());
    }

    // A product added by its site gets people asking about that product, by its name; and however
    // far a search goes, and after the service was started again from what it kept, nobody it finds
    // is someone the account already has.
    void peopleFoundAreNewAndAskAboutTheirProduct()
    {
        DemoRig rig;
        rig.account->findCount = 3;
        rig.signInWith(QStringLiteral("right-password"));
        QVERIFY(await(rig->findController().addProductAndFind(QStringLiteral("budgetpal.app"))));
        // Gives an empty id when no product has the name, which the check below turns into a
        // failure.
        const auto productNamed = [&](const QString& name) {
            for (const Product& product : rig->review().products())
                if (product.name == name)
                    return product.id;
            return QString();
        };
        const QString added = productNamed(QStringLiteral("budgetpal.app"));
        QVERIFY(!added.isEmpty());
        const auto leadsOf = [&](const QString& productID) {
            QList<Lead> found;
            for (const Lead& lead : rig->reviewQuery().allLeads())
                if (lead.product_id == productID)
                    found.append(lead);
            return found;
        };
        // There is no refresh before this, unlike after a plain search: the people must be in the
        // model by the time adding the product is done.
        QCOMPARE(leadsOf(added).size(), 3);
        for (const Lead& lead : leadsOf(added)) {
            // Joined with line breaks, so a word cannot come about where one part meets the next.
            // The text must name the new product and hold nothing of the two seeded ones.
            const QString text = lead.title.value_or(QString()) + u'\n' + lead.quote.value_or(QString()) + u'\n'
                + lead.reply_draft.value_or(QString());
            QVERIFY2(text.contains(QStringLiteral("budgetpal.app")) && !text.contains(QStringLiteral("CRM"))
                    && !text.contains(QStringLiteral("Shipnote")),
                qPrintable(text));
        }

        // Past the seeded people of a product, and again once the service was started anew from
        // what it kept (a demo's restart).
        rig.account->findCount = 20;
        QCOMPARE(await(rig->findController().findPeople(QStringLiteral("prod-crm"), std::nullopt, 20)),
            std::optional<qint64>(20));
        // Put on the same web service, so the application goes on at the same address and its next
        // search is answered by this account.
        FakeAccount restarted(*rig.web);
        QVERIFY(restarted.restore(rig.account->saved()));
        // Served without seeding: its people come from the saved state alone.
        demo::DemoAccount::serve(restarted);
        restarted.findDelayMs = 0;
        restarted.findCount = 5;
        // The same key as before, so the application stays signed in across the restart.
        restarted.requireSignIn(QStringLiteral("right-password"), QStringLiteral("cvm_demo_key"));
        QCOMPARE(await(rig->findController().findPeople(QStringLiteral("prod-notes"), std::nullopt, 5)),
            std::optional<qint64>(5));
        // As the service has them: each one of its own, and those found for Shipnote speak of it.
        QSet<QString> ids;
        QSet<QString> threads;
        QSet<QString> people;
        qsizetype all = 0;
        for (const QList<QJsonObject>& leads : std::as_const(restarted.leads))
            for (const QJsonObject& lead : leads) {
                ++all;
                ids.insert(lead.value(QStringLiteral("id")).toString());
                threads.insert(lead.value(QStringLiteral("url")).toString());
                people.insert(lead.value(QStringLiteral("author")).toString());
            }
        // The seeded people, 3 for the new product, 20 for the CRM and 5 after the restart.
        QCOMPARE(all, qsizetype(demo::DemoAccount::seededLeads() + 3 + 20 + 5));
        // A set drops repeats, so a size equal to the total means no id occurs twice; threads and
        // authors are checked the same way.
        QCOMPARE(ids.size(), all);
        QCOMPARE(threads.size(), all);
        QCOMPARE(people.size(), all);
        for (const QJsonObject& lead : restarted.leads.value(QStringLiteral("prod-notes")))
            if (lead.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("found-")))
                QVERIFY(lead.value(QStringLiteral("reply_draft")).toString().contains(QStringLiteral("Shipnote")));
    }

    // The voice editor offers "i" and "we": the seeded voices are ones it can show.
    void theVoicesAreOnesTheEditorOffers()
    {
        DemoRig rig;
        rig.signInWith(QStringLiteral("right-password"));
        for (const Product& product : rig->review().products()) {
            const std::optional<Voice> voice = await(rig->findController().voice(product.id));
            // Two things may be absent, the product's voice and the choice within it, and both are
            // dereferenced next.
            QVERIFY(voice && voice->voice);
            QVERIFY2(*voice->voice == u"i" || *voice->voice == u"we", qPrintable(*voice->voice));
        }
    }

    // The find sheet reads the balance beside the places to search; the sidebar the account's.
    // Both are the account's, before a search and after it spent credits.
    void theFindSheetsCreditsAreTheAccounts()
    {
        DemoRig rig;
        rig.account->findCount = 2;
        rig.signInWith(QStringLiteral("right-password"));
        // The first round compares the untouched balance, 120; the second compares 118, after 2
        // credits were spent. Its own search leaves the 116 checked at the end.
        for (int round = 0; round < 2; ++round) {
            const SourcesInfo places = await(rig->findController().sources(QStringLiteral("prod-crm")));
            QVERIFY(places.credits && places.credits->balance);
            QCOMPARE(places.credits->balance, rig->accountController().credits());
            await(rig->findController().findPeople(QStringLiteral("prod-crm"), std::nullopt, 2));
            // Brings the account's balance up to date for the comparison in the next round.
            await(rig->reviewSync().refresh());
        }
        QCOMPARE(rig->accountController().credits(), std::optional<double>(116));
    }

    void theTutorialPlaysFromTheDemo()
    {
        DemoRig rig;
        demo::DemoAccount::serveTutorial(*rig.web);
        TutorialPlayer player(rig.network, rig.settings, rig.web->base());
        QVERIFY(await(player.isAvailable()));
        // Waited for apart from the availability check, as the list of lessons may arrive later.
        QVERIFY(QTest::qWaitFor([&] { return player.lessons().size() == 3; }));
        QNetworkRequest part(
            QUrl(rig.web->base().toString() + QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4")));
        // Both ends of a byte range are included, so 0-99 is 100 bytes, and the service must
        // answer 206 for a part instead of sending the whole film.
        part.setRawHeader("range", "bytes=0-99");
        QNetworkReply* reply = rig.network->get(part);
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }));
        reply->deleteLater();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(reply->readAll().size(), 100);
    }

    // The browser's part of a code sign-in, as a user does it on the demo's own pages: Google's
    // page hands over to the approval page, whose form approves the code, and the application
    // signs itself in.
    void aBrowserSignInFinishesOnTheApprovalPage()
    {
        DemoRig rig;
        // The test makes the browser's requests itself, so no real browser is wanted.
        rig.settings->setValue(QStringLiteral("CVNoBrowserOpen"), true);
        // Started but not awaited: it cannot finish until the code is approved, which happens
        // further down in this same function. The task is kept so that its end can be waited for.
        QCoro::Task<void> flow = rig->accountController().startSignIn();
        QVERIFY(QTest::qWaitFor([&] { return rig->account().signInCode().has_value(); }));
        const QString code = rig->account().signInCode()->user_code;
        // The reply is marked for deletion once it has finished, so it must be read before the
        // next wait runs the event loop.
        const auto fetch = [&](QNetworkReply* reply) {
            QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }));
            reply->deleteLater();
        };
        const auto request = [&](const QString& path) {
            QNetworkRequest made(QUrl(rig.web->base().toString() + path));
            // Qt would otherwise follow redirects, and the location and the 303 checked below
            // would never be seen.
            made.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            return made;
        };

        // The next address is percent-encoded so that its own question mark and equals sign stay
        // inside the one parameter: /device?code=A travels as %2Fdevice%3Fcode%3DA. The redirect
        // must give it back decoded.
        QNetworkReply* google = rig.network->get(request(
            QStringLiteral("auth/google?next=") + QUrl::toPercentEncoding(QStringLiteral("/device?code=") + code)));
        fetch(google);
        QCOMPARE(google->rawHeader("location"), (QStringLiteral("/device?code=") + code).toUtf8());
        QNetworkReply* page = rig.network->get(request(QStringLiteral("device?code=") + code));
        fetch(page);
        QVERIFY(page->readAll().contains("value=\"" + code.toUtf8() + "\""));

        QNetworkRequest form = request(QStringLiteral("device/approve"));
        form.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Everything but the password, which each of the two posts adds for itself.
        const QByteArray fields
            = "code=" + QUrl::toPercentEncoding(code) + "&email=" + QUrl::toPercentEncoding(demo::DemoAccount::email());
        QNetworkReply* wrong = rig.network->post(form, fields + "&password=wrong");
        fetch(wrong);
        // A wrong password is refused without using up the code, as the next post approves the
        // same one.
        QCOMPARE(wrong->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        QNetworkReply* approved = rig.network->post(form, fields + "&password=right-password");
        fetch(approved);
        QCOMPARE(approved->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 303);

        // The rig's time is moved on by hand, so the waiting sign-in asks again and finds its code
        // approved.
        rig.sleeper->advance(std::chrono::seconds(2));
        QVERIFY(QTest::qWaitFor([&] { return flow.isReady(); }));
        QCOMPARE(rig->account().apiKey(), std::optional<QString>(QStringLiteral("cvm_demo_key")));
    }

    void manyLeadsForTheBenchmark()
    {
        DemoRig rig(2000);
        rig.signInWith(QStringLiteral("right-password"));
        // The extra people come on top of the seeded ones and replace none.
        QCOMPARE(int(rig->reviewQuery().allLeads().size()), demo::DemoAccount::seededLeads() + 2000);
    }
};

QTEST_MAIN(TestDemoAccount)
#include "tst_demoaccount.moc"
