// Replies that may already be on their thread: a brain that stopped after working the page holds
// its lead back from every road that posts until the user answers on its card (Claude cannot
// answer for them), and a damaged Needs you list asks about each reply it may have held; a reply
// recorded here as posted never goes twice, whatever the web service says, and the "sent" mark the
// service missed is made again; and what a run, the Send button and an approved reply say about
// leads that are held back.
#include "Assistant/DesktopBridgeImpl.h"
#include "Browser/BrowserError.h"
#include "Core/Clock.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "FakeClaude.h"
#include "Model/ModelStores.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Model/SupportFiles.h"
#include "PostingRig.h"
#include "RepliesOnDisk.h"
#include "Review/ApprovalStore.h"
#include "Sender/RunJournal.h"
#include "Sender/Sender.h"
#include "Views/ReviewScreen/NeedsYouCard.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewActionBar.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/SendButton.h"
#include "Views/ScreenParts.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/LinkButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QString a = QStringLiteral("a");
const QString startedOne = QStringLiteral("Started sending 1 approved reply from Chromium.");
const QString nothingApproved = QStringLiteral("Nothing approved to send.");

// The Send button's own call.
QString pressSend(PostingRig& rig)
{
    return rig.ports().send->sendApproved(std::nullopt, QStringLiteral("you"), rig->review().productFilter());
}

std::optional<NeedsYou> openItemOf(PostingRig& rig, const QString& leadID)
{
    for (const NeedsYou& item : rig->stores().needsYouStore().open())
        if (item.leadID == leadID)
            return item;
    return std::nullopt;
}

// The posted records of the lead, as the file on disk holds them.
QList<SendRecord> postedOnDisk(PostingRig& rig, const QString& leadID)
{
    QList<SendRecord> posted;
    for (const SendRecord& record : SendLog(rig->stores().log().path(), rig.storeWatch).records())
        if (record.leadID == leadID && record.outcome == SendRecord::Outcome::posted)
            posted.append(record);
    return posted;
}

QList<JSON> sentMarks(PostingRig& rig, const QString& leadID)
{
    QList<JSON> marks;
    for (const FakeRequest& request : rig.requests("PATCH", QStringLiteral("api/leads/") + leadID)) {
        const JSON body = JSON::parse(request.body);
        if (body[u"status"] == JSON(QStringLiteral("sent")))
            marks.append(body);
    }
    return marks;
}

QString serverStatus(PostingRig& rig, const QString& leadID)
{
    for (const QJsonObject& lead : rig.account->leads.value(QStringLiteral("p1")))
        if (lead.value(QStringLiteral("id")).toString() == leadID)
            return lead.value(QStringLiteral("status")).toString();
    return {};
}

Theme& theme()
{
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

// The lead of a post, from its thread's address as the fake account makes it.
QString leadPosted(const ClaudePost& post)
{
    const QString& url = post.threadURL;
    return url.contains(u"item?id=") ? url.section(u'=', -1) : url.section(u'/', -2, -2);
}

// The review screen over the rig's model, shown as the window shows it.
std::unique_ptr<ReviewScreen> showReview(PostingRig& rig)
{
    theme();
    AppModel& m = rig.model();
    auto screen = std::make_unique<ReviewScreen>(ScreenParts::of(m));
    screen->resize(1100, 720);
    screen->show();
    rig.settle();
    QApplication::processEvents();
    return screen;
}

// The leads held until the user says whether their reply went up, "-" for a hold naming none.
QStringList heldLeads(PostingRig& rig)
{
    QStringList held;
    for (const NeedsYou& item : rig->stores().needsYouStore().open())
        if (item.kind == NeedsYou::Kind::interrupted)
            held.append(item.leadID.value_or(QStringLiteral("-")));
    held.sort();
    return held;
}

// The card of the reply whose lead has this title, once every card is unfolded.
NeedsYouCard* cardNamed(ReviewScreen& screen, const QString& title)
{
    QApplication::processEvents();
    for (NeedsYouCard* card : screen.notices()->needsYouCards())
        if (card->leadName() == title)
            return card;
    return nullptr;
}

// A Needs you list cut off part way through an item: the hold it held is lost, and whether it named
// a reply (the lead "a") is the caller's.
void damageNeedsYouList(PostingRig& rig, bool namesReply)
{
    const QDir support(supportFolder(rig.services.dataRoot, std::nullopt));
    QVERIFY(support.mkpath(QStringLiteral(".")));
    QFile list(support.filePath(QStringLiteral("needs-you.json")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QByteArray("[{\"at\":1,\"detail\":\"d\",\"id\":\"A\",\"kind\":\"interrupted\",")
        + (namesReply ? "\"leadID\":\"a\"," : "") + "\"resol");
}

} // namespace

class TestHolds : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Claude clicks on the page, then says nothing until the time limit stops it: the reply may
    // be up. Neither the Send button, automatic posting, nor a retry within the run (the browser
    // found closed just then) posts it, until the card's answer says where it stands.
    void aBrainThatMayHavePostedHoldsTheLeadUntilTheUserAnswers_data()
    {
        QTest::addColumn<bool>("browserClosed");
        QTest::addColumn<bool>("onThread");
        QTest::newRow("it is on the thread") << false << true;
        QTest::newRow("browser closed meanwhile, it is on the thread") << true << true;
        QTest::newRow("it is not on the thread") << false << false;
    }
    void aBrainThatMayHavePostedHoldsTheLeadUntilTheUserAnswers()
    {
        QFETCH(bool, browserClosed);
        QFETCH(bool, onThread);
        FakeClaude fake;
        fake.script(QJsonObject{ { QStringLiteral("run"),
            QJsonObject{ { QStringLiteral("stdout"), QJsonArray{ toolLine(QStringLiteral("click")) } },
                { QStringLiteral("hang"), true } } } });
        bool browserUp = true;
        PostingRig rig;
        rig.parts.claudeRun = nullptr;
        rig.parts.browserRunning = [&browserUp](const QString&) { return browserUp; };
        rig.make();
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.ready();
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.autoPost = true; });

        QCOMPARE(pressSend(rig), startedOne);
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.state().runStates().value(a).phase, SendPhase::step(3, QStringLiteral("Clicking on the page")), 10000);
        QTRY_VERIFY(rig.sleeper->waitingFor(420s));
        browserUp = !browserClosed;
        rig.sleeper->advance(420s);
        QVERIFY(rig.waitForRunEnd());

        QCOMPARE(fake.starts().size(), 1);
        const std::optional<NeedsYou> item = openItemOf(rig, a);
        QVERIFY(item);
        QCOMPARE(item->kind, NeedsYou::Kind::interrupted);
        QVERIFY(item->detail.startsWith(QStringLiteral("Claude took too long on this one, so it stopped. The reply "
                                                       "may already be on the thread")));
        QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(0, 1)));
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("Nothing was posted. 1 not posted: Check if this "
                                         "one posted")));
        QVERIFY(rig.ports().queue->sendableApproved().isEmpty());

        // Every road that posts: the Send button, automatic posting 3 s after the run, and
        // Claude's send tool through the bridge (the tray and the menu make the button's call).
        browserUp = true;
        QCOMPARE(pressSend(rig), nothingApproved);
        QVERIFY(rig.sleeper->waitingFor(3s));
        rig.sleeper->advance(3s);
        QTest::qWait(50);
        QVERIFY(!rig.state().isSending());
        DesktopBridgeImpl bridge(rig.model());
        QCOMPARE(await(bridge.sendApproved(std::nullopt)), JSON(nothingApproved));
        QCOMPARE(fake.starts().size(), 1);
        QVERIFY(postedOnDisk(rig, a).isEmpty());
        QVERIFY(rig->stores().approvals().isApproved(*rig->reviewQuery().lead(a)));

        if (onThread) {
            rig.ports().interrupted->markPostedAfterInterruption(*item);
            QVERIFY(rig.settle());
            QCOMPARE(postedOnDisk(rig, a).size(), 1);
            QCOMPARE(sentMarks(rig, a).size(), 1);
            QCOMPARE(openItemOf(rig, a), std::nullopt);
            QCOMPARE(pressSend(rig), nothingApproved);
            QCOMPARE(fake.starts().size(), 1);
        } else {
            fake.script(QJsonObject{ { QStringLiteral("run"),
                QJsonObject{ { QStringLiteral("stdout"),
                    QJsonArray{ resultLine(QStringLiteral("RESULT {\"posted\": true}")) } } } } });
            rig.ports().interrupted->postAgainAfterInterruption(*item);
            QVERIFY(rig.state().isSending());
            QVERIFY(rig.waitForRunEnd());
            QCOMPARE(fake.starts().size(), 2);
            QCOMPARE(postedOnDisk(rig, a).size(), 1);
            QCOMPARE(rig.state().lastRunEnd(), std::optional(RunEnd::finished(1, 1)));
        }
    }

    // Claude's run breaks off while its reply is going up: the reply is held on disk until the user
    // says whether it went up, also once a refresh brings its approval back from the web service.
    void aBrainThatBreaksOffMidPostHoldsItsReply()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.ready();
        rig.claudeAnswer = [](const ClaudePost& post) -> ClaudePostResult {
            if (post.checkOnly)
                return ClaudePostResult::couldNot(QStringLiteral("Couldn't tell."));
            throw BrowserError::refused(QStringLiteral("Claude crashed"));
        };
        QCOMPARE(pressSend(rig), startedOne);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.state().lastRunEnd()->kind, RunEnd::Kind::stopped);
        QCOMPARE(heldLeads(rig), QStringList{ a });
        QCOMPARE(filesNamingReply(rig->stores().supportDir(), a), QStringList{ QStringLiteral("needs-you.json") });

        await(rig->reviewSync().refresh());
        QVERIFY(rig->stores().approvals().isApproved(*rig->reviewQuery().lead(a)));
        QCOMPARE(pressSend(rig), nothingApproved);
        QCOMPARE(rig.claudePosts.size(), 1);
    }

    // Claude may dismiss what needs the user, but not the question whether a reply went up: the
    // call is refused, the hold stays and the reply is not sent.
    void claudeLeavesTheCheckToTheUser_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("sent"); // what a send through the tools posts afterwards
        using K = NeedsYou::Kind;
        QTest::newRow("a reply that may be up") << int(K::interrupted) << "a" << true << "b";
        QTest::newRow("the hold a damaged list leaves") << int(K::interrupted) << "" << true << "";
        QTest::newRow("a page that took no reply") << int(K::recipeBroken) << "a" << false << "a b";
    }
    void claudeLeavesTheCheckToTheUser()
    {
        QFETCH(int, kind);
        QFETCH(QString, lead);
        QFETCH(bool, refused);
        QFETCH(QString, sent);
        PostingRig rig;
        rig.servesMCP = true;
        rig.make();
        rig.seed({ { a, QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") } });
        rig.ready();
        const NeedsYou item(NeedsYou::Kind(kind), lead.isEmpty() ? std::nullopt : std::optional(lead),
            lead.isEmpty() ? std::nullopt : std::optional(Site::reddit), std::nullopt, QStringLiteral("d"),
            rig.clock->now());
        rig->stores().needsYouStore().add(item);
        const JSON approved = rig.callTool(QStringLiteral("status"))[u"structuredContent"][u"approved_not_sent"];

        const JSON answer
            = rig.callTool(QStringLiteral("dismiss_needs_you"), R"({"id":")" + item.id.toUtf8() + R"("})");
        QCOMPARE(answer[u"isError"], JSON(refused));
        QCOMPARE(PostingRig::toolText(answer),
            JSON(refused ? QStringLiteral("Only the user can say whether this reply went up: they answer it on its "
                                          "card in Corvane (It Posted or Post Again). It stays open until they do.")
                         : QStringLiteral("{\"ok\":true}")));
        QCOMPARE(heldLeads(rig).size(), refused ? 1 : 0);
        QCOMPARE(rig.callTool(QStringLiteral("status"))[u"structuredContent"][u"approved_not_sent"], approved);

        rig.callTool(QStringLiteral("send_approved"));
        if (!sent.isEmpty())
            QVERIFY(rig.waitForRunEnd());
        QStringList posted;
        for (const ClaudePost& post : rig.claudePosts)
            posted.append(leadPosted(post));
        QCOMPARE(posted.join(u' '), sent);
    }

    // A run killed while its reply was going up: at the next launch the question whether it went
    // up offers It Posted and Post Again only. There is no Done on its card, what Done calls
    // leaves it open, and no road sends the reply until the user answers: the Send button counts
    // it among the approved replies, and pressing it says nothing is approved to send.
    void onlyTheUsersAnswerSettlesWhetherAReplyWentUp()
    {
        PostingRig rig;
        rig.servesMCP = true;
        {
            RunJournal journal(
                QDir(supportFolder(rig.services.dataRoot, std::nullopt)).filePath("run-journal.json"), rig.storeWatch);
            journal.begin({ a }, QStringLiteral("you"));
            journal.posting(
                RunState::InFlight{ a, Site::reddit, QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/"),
                    QStringLiteral("Thread a"), QStringLiteral("Reply to a"), rig.clock->now() });
        }
        // The look at the thread tells nothing sure.
        rig.claudeAnswer = [](const ClaudePost& post) {
            return post.checkOnly ? ClaudePostResult::couldNot(QStringLiteral("Couldn't tell."))
                                  : ClaudePostResult::posted();
        };
        rig.make();
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.account->addLead(FakeAccount::lead(QStringLiteral("n"), QStringLiteral("p1"), QStringLiteral("hn")));
        await(rig->reviewSync().refresh());
        rig.ready();
        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.settle());
        QCOMPARE(heldLeads(rig), QStringList{ a });

        const std::unique_ptr<ReviewScreen> shown = showReview(rig);
        QTRY_COMPARE(shown->notices()->needsYouCards().size(), 1);
        NeedsYouCard* card = shown->notices()->needsYouCards().first();
        QCOMPARE(card->headline(), QStringLiteral("Check if this one posted"));
        QCOMPARE(card->controls(),
            (QStringList{ QStringLiteral("Open Thread"), QStringLiteral("It Posted"), QStringLiteral("Post Again") }));
        QVERIFY(!card->doneButton()->isVisibleTo(card));

        QVERIFY(!rig.model().reviewController().resolveNeedsYou(card->item()));
        QApplication::processEvents();
        QCOMPARE(heldLeads(rig), QStringList{ a });
        QCOMPARE(shown->sendButton()->title(), QStringLiteral("Send 1 Approved"));
        QCOMPARE(rig.callTool(QStringLiteral("status"))[u"structuredContent"][u"approved_not_sent"], JSON(0));
        shown->sendButton()->button()->click();
        QCOMPARE(rig->notices().toast(), std::optional(nothingApproved));
        QVERIFY(rig->notices().toastIsError());
        QCOMPARE(PostingRig::toolText(rig.callTool(QStringLiteral("send_approved"))), JSON(nothingApproved));
        QVERIFY(!rig.state().isSending());
        for (const ClaudePost& post : rig.claudePosts)
            QVERIFY(post.checkOnly);
    }

    // A damaged Needs you list may have lost holds, and which replies they held cannot be read. Each
    // approved reply that may have gone up is asked about on a card of its own, named, with its
    // site and thread; what this computer's records tell is settled without asking: a reply
    // recorded as posted, one posted only by hand, and one the run cut short never reached, which
    // goes out with the rest of that run.
    void aDamagedNeedsYouListAsksAboutEachReplyThatMayBeUp()
    {
        PostingRig rig;
        const QDir support(supportFolder(rig.services.dataRoot, std::nullopt));
        QVERIFY(support.mkpath(QStringLiteral(".")));
        damageNeedsYouList(rig, true);
        {
            // A run cut short: it finished with b and never reached e.
            RunJournal journal(support.filePath(QStringLiteral("run-journal.json")), rig.storeWatch);
            journal.begin({ QStringLiteral("b"), QStringLiteral("e") }, QStringLiteral("you"));
            journal.finished(QStringLiteral("b"));
        }
        rig.make();
        // The service misses the "sent" mark of c: only this computer's post history knows it went up.
        rig.web->script("PATCH", QStringLiteral("api/leads/c"),
            FakeAnswer::json("{\"error\":\"unavailable\",\"message\":\"Try again later.\"}", 503));
        rig->stores().log().addFound(QStringLiteral("c"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/SaaS/comments/c/"), QStringLiteral("Thread c"),
            QStringLiteral("Reply to c"), rig.clock->now().addSecs(-3600), QStringLiteral("m"));
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        for (const auto& [id, source] : QList<QPair<QString, QString>>{ { a, QStringLiteral("reddit") },
                 { QStringLiteral("b"), QStringLiteral("hn") }, { QStringLiteral("c"), QStringLiteral("reddit") },
                 { QStringLiteral("e"), QStringLiteral("hn") }, { QStringLiteral("x1"), QStringLiteral("x") } }) {
            QJsonObject lead = FakeAccount::lead(
                id, QStringLiteral("p1"), source, QStringLiteral("approved"), QStringLiteral("Reply to ") + id);
            lead.insert(QStringLiteral("title"), QStringLiteral("Thread ") + id);
            rig.account->addLead(lead);
        }
        // One still to review, so the screen shows the reply pane.
        rig.account->addLead(FakeAccount::lead(QStringLiteral("n"), QStringLiteral("p1"), QStringLiteral("hn")));
        rig.signInAndRefresh();
        rig.ready();
        QCOMPARE(heldLeads(rig), QStringList{ QStringLiteral("-") });
        QVERIFY(rig.ports().queue->sendableApproved().isEmpty());

        await(rig.ports().recovery->recoverInterruptedRun());
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 1);
        QCOMPARE(leadPosted(rig.claudePosts[0]), QStringLiteral("e"));
        QCOMPARE(heldLeads(rig), (QStringList{ a, QStringLiteral("b") }));
        QVERIFY(rig.ports().queue->sendableApproved().isEmpty());

        const std::unique_ptr<ReviewScreen> shown = showReview(rig);
        ReviewScreen& screen = *shown;
        QTRY_COMPARE(screen.notices()->needsYouCards().size(), 1);
        screen.notices()->needsYouCards().first()->moreToggle()->click();
        QTRY_COMPARE(screen.notices()->needsYouCards().size(), 2);
        for (const auto& [title, site] :
            { std::pair{ "Thread a", "Reddit" }, std::pair{ "Thread b", "Hacker News" } }) {
            const NeedsYouCard* card = cardNamed(screen, QString::fromUtf8(title));
            QVERIFY2(card, title);
            QCOMPARE(card->siteName(), std::optional(QString::fromUtf8(site)));
            QCOMPARE(card->controls(),
                (QStringList{
                    QStringLiteral("Open Thread"), QStringLiteral("It Posted"), QStringLiteral("Post Again") }));
        }

        cardNamed(screen, QStringLiteral("Thread a"))->control(QStringLiteral("It Posted"))->click();
        QVERIFY(rig.settle());
        QCOMPARE(postedOnDisk(rig, a).size(), 1);
        QCOMPARE(sentMarks(rig, a).size(), 1);
        QTRY_VERIFY(cardNamed(screen, QStringLiteral("Thread b")));
        cardNamed(screen, QStringLiteral("Thread b"))->control(QStringLiteral("Post Again"))->click();
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 2);
        QCOMPARE(leadPosted(rig.claudePosts[1]), QStringLiteral("b"));
        QVERIFY(heldLeads(rig).isEmpty());
        QCOMPARE(pressSend(rig), nothingApproved);
    }

    // Replies asked about after a damaged Needs you list count toward the day's cap until the user
    // answers, but nothing calls them posted: Post Again on one says why its reply still waits,
    // and Send, the posting status and an approval say the site is at its limit.
    void repliesInQuestionHoldTheCapWithoutBeingCalledPosted()
    {
        PostingRig rig;
        damageNeedsYouList(rig, false);
        rig.make();
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        for (const QString& id : { a, QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e") }) {
            QJsonObject lead = FakeAccount::lead(id, QStringLiteral("p1"), QStringLiteral("reddit"),
                id == u"e" ? QStringLiteral("new") : QStringLiteral("approved"), QStringLiteral("Reply to ") + id);
            lead.insert(QStringLiteral("title"), QStringLiteral("Thread ") + id);
            rig.account->addLead(lead);
        }
        rig.signInAndRefresh();
        rig.ready();
        rig->preferences().updatePrefs([](Prefs& prefs) {
            prefs.limits.sites.insert(Site::reddit, SiteLimit{ 2, 0, std::nullopt });
        });
        QCOMPARE(heldLeads(rig), (QStringList{ a, QStringLiteral("c"), QStringLiteral("d") }));

        const std::unique_ptr<ReviewScreen> shown = showReview(rig);
        ReviewScreen& screen = *shown;
        QTRY_COMPARE(screen.notices()->needsYouCards().size(), 1);
        screen.notices()->needsYouCards().first()->moreToggle()->click();
        QTRY_VERIFY(cardNamed(screen, QStringLiteral("Thread a")));
        cardNamed(screen, QStringLiteral("Thread a"))->control(QStringLiteral("Post Again"))->click();
        QVERIFY(!rig.state().isSending());
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("\"Thread a\" waits: Reddit is at today's limit, so it goes tomorrow. The 2 "
                                         "replies that may already be up count toward it until you say whether they "
                                         "went up.")));
        QVERIFY(!rig->notices().toastIsError());

        QCOMPARE(pressSend(rig),
            QStringLiteral("Reddit: 2 that may already be up make your daily max (they count until you say whether "
                           "they went up). 1 more is queued and goes out tomorrow. Nothing to do."));
        QCOMPARE(rig.ports().status->postingStatus().text, QStringLiteral("Reddit: at today's max · 1 queued"));
        QVERIFY(await(
            rig->reviewController().approve(*rig->reviewQuery().lead(QStringLiteral("e")), QStringLiteral("app"))));
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("Approved. Reddit is at today's limit, so this one is queued for tomorrow.")));
        QVERIFY(rig.claudePosts.isEmpty());
    }

    // The questions a damaged Needs you list brings wait until every product's replies have loaded:
    // the replies of a product that fails to load at first stay held, and are asked about once
    // they load.
    void aDamagedListAsksOnceEveryProductHasLoaded()
    {
        PostingRig rig;
        damageNeedsYouList(rig, true);
        rig.make();
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p2"), QStringLiteral("Late Notes")));
        rig.account->addLead(FakeAccount::lead(a, QStringLiteral("p1"), QStringLiteral("reddit"),
            QStringLiteral("approved"), QStringLiteral("Reply to a")));
        rig.account->addLead(FakeAccount::lead(QStringLiteral("z"), QStringLiteral("p2"), QStringLiteral("hn"),
            QStringLiteral("approved"), QStringLiteral("Reply to z")));
        rig.web->script("GET", QStringLiteral("api/products/p2/leads"),
            FakeAnswer::json("{\"error\":\"unavailable\",\"message\":\"Try again later.\"}", 503));
        rig.signInAndRefresh();
        rig.ready();
        QCOMPARE(rig->reviewQuery().allLeads().size(), 1);
        QCOMPARE(heldLeads(rig), QStringList{ QStringLiteral("-") });
        QCOMPARE(pressSend(rig), nothingApproved);

        // The next refresh loads them, though it ends at the same clock time as the one before.
        rig.web->resetScripts();
        await(rig->reviewSync().refresh());
        QCOMPARE(heldLeads(rig), (QStringList{ a, QStringLiteral("z") }));
        QCOMPARE(pressSend(rig), nothingApproved);
        QVERIFY(rig.claudePosts.isEmpty());
    }

    // The web service refuses the "sent" mark after a post. The post is in the local history
    // before the service is asked (a quit while it answers loses nothing), the lead never goes
    // again though the service still shows it approved, and the mark is made at a later refresh,
    // also after a relaunch.
    void aMarkTheServiceMissedNeverLetsTheReplyGoTwice()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { a, QStringLiteral("reddit") } });
        rig.ready();
        rig.web->script("PATCH", QStringLiteral("api/leads/a"),
            FakeAnswer::json("{\"error\":\"unavailable\",\"message\":\"Try again later.\"}", 503));
        // What the files hold when the first mark arrives (the refresh after the run asks again).
        std::optional<QList<SendRecord>> onDiskAtMark;
        RunState journalAtMark;
        QObject::connect(rig.web.get(), &FakeWebService::requestReceived, [&](const FakeRequest& request) {
            if (request.method == "PATCH" && request.path == u"api/leads/a" && !onDiskAtMark) {
                onDiskAtMark = postedOnDisk(rig, a);
                journalAtMark = RunJournal(
                    QDir(rig->stores().supportDir()).filePath(QStringLiteral("run-journal.json")), rig.storeWatch)
                                    .state();
            }
        });

        QCOMPARE(pressSend(rig), startedOne);
        QVERIFY(rig.waitForRunEnd());
        QCOMPARE(rig.claudePosts.size(), 1);
        QVERIFY(onDiskAtMark);
        QCOMPARE(onDiskAtMark->size(), 1);
        QVERIFY(journalAtMark.done.contains(a));
        QVERIFY(!journalAtMark.inFlight);
        const QList<SendRecord> posted = postedOnDisk(rig, a);
        QCOMPARE(posted.size(), 1);
        QVERIFY(posted[0].message.value_or(QString()).startsWith(
            QStringLiteral("Posted, but marking it on the server failed: ")));

        // The service still says approved, so the approval is back after the refresh; the
        // record alone keeps the reply from going twice.
        QCOMPARE(serverStatus(rig, a), QStringLiteral("approved"));
        QVERIFY(rig->stores().approvals().isApproved(*rig->reviewQuery().lead(a)));
        QCOMPARE(pressSend(rig), nothingApproved);
        QVERIFY(rig.ports().queue->sendableApproved().isEmpty());
        QCOMPARE(rig.claudePosts.size(), 1);

        // Relaunched with the service working again: the first refresh makes the mark.
        rig.web->resetScripts();
        rig.web->clearRequests();
        rig.relaunch();
        rig.signInAndRefresh();
        QCOMPARE(sentMarks(rig, a).size(), 1);
        QCOMPARE(sentMarks(rig, a)[0], JSON::parse("{\"status\":\"sent\",\"posted_via\":\"mac\"}"));
        QCOMPARE(serverStatus(rig, a), QStringLiteral("sent"));
        QCOMPARE(postedOnDisk(rig, a).size(), 1);
        // Once made, it is not made again.
        await(rig->reviewSync().refresh());
        QCOMPARE(sentMarks(rig, a).size(), 1);
    }

    // A lead that waits its turn in its community is no part of the next run: the approved reply
    // says why it waits, and Send with nothing else to try says so, not as an error, and starts
    // nothing.
    void whatIsHeldIsSaid()
    {
        PostingRig rig;
        rig.make();
        rig.seed({ { a, QStringLiteral("reddit") }, { QStringLiteral("h"), QStringLiteral("hn") } });
        rig.ready();
        // One still to review, so the screen shows the reply pane rather than the all-done view.
        rig.account->addLead(FakeAccount::lead(QStringLiteral("n"), QStringLiteral("p1"), QStringLiteral("hn")));
        await(rig->reviewSync().refresh());
        // A reply went to the same community a minute ago.
        rig->stores().log().addFound(QStringLiteral("old"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/SaaS/comments/old/"), QStringLiteral("t"), QStringLiteral("r"),
            rig.clock->now().addSecs(-60), QStringLiteral("m"));

        const std::unique_ptr<ReviewScreen> shown = showReview(rig);
        ReviewScreen& screen = *shown;
        QCOMPARE(screen.sendButton()->title(), QStringLiteral("Send 2 Approved"));
        rig->review().setFocusLeadID(a);
        QApplication::processEvents();
        QTRY_VERIFY(screen.detail() && screen.detail()->lead().id == a);
        QTRY_COMPARE(screen.detail()->actionBar()->notes(),
            QStringList{ QStringLiteral("Approved · one reply per r/SaaS every 3 hours, so it goes later") });

        // The other one posted, nothing is left to try.
        rig.account->changeLead(
            QStringLiteral("h"), QJsonObject{ { QStringLiteral("status"), QStringLiteral("sent") } });
        await(rig->reviewSync().refresh());
        QApplication::processEvents();
        QTRY_COMPARE(screen.sendButton()->title(), QStringLiteral("Send 1 Approved"));
        QVERIFY(screen.sendButton()->button()->isEnabled());
        const QString waits
            = QStringLiteral("Nothing to send yet: one reply per r/SaaS every 3 hours, so it goes later.");
        screen.sendButton()->button()->click();
        QVERIFY(!rig.state().isSending());
        QVERIFY(rig.state().sendHeldByLimit());
        QCOMPARE(rig->notices().toast(), std::optional(waits));
        QVERIFY(!rig->notices().toastIsError());
        QVERIFY(rig.claudePosts.isEmpty());
    }
};

QTEST_MAIN(TestHolds)
#include "tst_holds.moc"
