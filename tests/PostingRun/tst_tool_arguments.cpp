// Claude's calls as they reach the running application, over the loopback endpoint with its token.
// An argument that is wrong (a type the tool's schema rules out, an id that names nothing, a number
// out of range, a text its site would not take) is refused with a text that names it, and nothing
// happens: no send, no search, no write to the web service, no setting changed. The settings tool
// instead takes what it can read of its arguments, leaves out the rest and answers the settings in
// force. And status tells the replies approved and not yet sent apart from those Send would post
// now.
#include "Core/FileBox.h"
#include "Core/NeedsYouStore.h"
#include "Core/SendLog.h"
#include "MCP/LocalMCPServer.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "PostingRig.h"
#include "Review/ApprovalStore.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The model serving Claude's tools as the application does, with four approved replies: two on
// Reddit (one community), one on Hacker News and one on X.
void start(PostingRig& rig)
{
    rig.servesMCP = true;
    rig.make();
    rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") },
        { QStringLiteral("c"), QStringLiteral("reddit") }, { QStringLiteral("x1"), QStringLiteral("x") } });
    rig.ready();
}

// What a refused call leaves as it was.
struct Kept {
    QStringList leads;
    Prefs prefs;
    QStringList approved;
    qsizetype needsYou = 0;
    qsizetype messages = 0;
    bool paused = false;

    bool operator==(const Kept&) const = default;
};

Kept kept(PostingRig& rig)
{
    Kept state;
    for (const QString& id :
        QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x1") }) {
        state.leads.append(QString::fromUtf8(QJsonDocument(rig.account->findLead(id)).toJson(QJsonDocument::Compact)));
        if (const std::optional<Lead> lead = rig->reviewQuery().lead(id); lead && rig->approvals().isApproved(*lead))
            state.approved.append(id);
    }
    state.prefs = rig->prefs();
    state.needsYou = rig->needsYouStore().open().size();
    state.messages = rig->claudeBox().value().size();
    state.paused = rig.state().paused();
    return state;
}

// The requests that would change something on the web service.
QStringList writes(PostingRig& rig)
{
    QStringList sent;
    for (const FakeRequest& request : rig.web->requests())
        if (request.method != "GET" && request.path.startsWith(u"api/"))
            sent.append(QString::fromLatin1(request.method) + u' ' + request.path);
    return sent;
}

JSON structured(const JSON& result)
{
    return result[u"structuredContent"];
}

// What a settings call leaves in force, written out so that a difference shows.
struct InForce {
    QMap<Site, qint64> caps;
    QList<Site> sites;
    bool autoPost = false;
    QString browser;
    QString senderName;

    QString written() const
    {
        QStringList parts;
        for (auto it = caps.begin(); it != caps.end(); ++it)
            parts.append(id(it.key()) + u' ' + QString::number(it.value()));
        QStringList on;
        for (const Site site : sites)
            on.append(id(site));
        return parts.join(u", ") + QStringLiteral(" | on: ") + on.join(u", ") + QStringLiteral(" | auto post: ")
            + (autoPost ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(" | browser: ") + browser
            + QStringLiteral(" | sender: ") + senderName;
    }
};
using Change = std::function<void(InForce&)>;

InForce inForce(PostingRig& rig)
{
    InForce held;
    const Prefs& prefs = rig->prefs();
    for (const Site site : allSites)
        held.caps.insert(site, prefs.limits.limit(site).perDay);
    held.sites = prefs.enabledSites;
    held.autoPost = prefs.autoPost;
    held.browser = prefs.browser.label();
    held.senderName = rig->review().settings().value_or(AccountSettings()).sender_name.value_or(QString());
    return held;
}

} // namespace

Q_DECLARE_METATYPE(Change)

// Kept out of moc's sight: it does not read raw string literals reliably.
#ifndef Q_MOC_RUN
// Exactly as long as X takes.
const QString fullReply = QString(280, u'a');
const QByteArray fullReplyArguments = R"({"lead_id":"x1","text":")" + fullReply.toUtf8() + R"("})";
const QByteArray settingsArguments
    = R"({"daily_limits":{"reddit":"7","hn":0},"enabled_sites":["reddit","hn"],"auto_post":"yes"})";

void argumentsThatWouldDoMoreAreRefusedCases()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("refused");
    const QString badMax = QStringLiteral(
        "max must be a whole number of 1 or more; leave it out to send every approved reply. Nothing was sent.");
    const QString badPlaces = QStringLiteral("places must be a list of strings. Nothing was done.");
    const QString started = QStringLiteral("Started sending 1 approved reply from Chromium.");
    const QString send = QStringLiteral("send_approved");
    const QString find = QStringLiteral("find_people");
    QTest::newRow("max a word") << send << QByteArray(R"({"max":"lots"})") << badMax << true;
    QTest::newRow("max negative") << send << QByteArray(R"({"max":-3})") << badMax << true;
    QTest::newRow("max zero") << send << QByteArray(R"({"max":0})") << badMax << true;
    QTest::newRow("max a fraction") << send << QByteArray(R"({"max":2.5})") << badMax << true;
    QTest::newRow("max a fraction in words") << send << QByteArray(R"({"max":"2.5"})") << badMax << true;
    QTest::newRow("max true") << send << QByteArray(R"({"max":true})") << badMax << true;
    QTest::newRow("max null") << send << QByteArray(R"({"max":null})") << badMax << true;
    QTest::newRow("max a list") << send << QByteArray(R"({"max":[1]})") << badMax << true;
    // Arguments that are no object, or a cap under another name, read as "no cap".
    QTest::newRow("arguments a list")
        << send << QByteArray(R"([{"max":1}])")
        << QStringLiteral(
               "The arguments of send_approved must be an object of named values, not a list. Nothing was done.")
        << true;
    QTest::newRow("a cap under another name")
        << send << QByteArray(R"({"limit":1})")
        << QStringLiteral("send_approved has no argument \"limit\"; its arguments are max. Nothing was done.") << true;
    QTest::newRow("max 1") << send << QByteArray(R"({"max":1})") << started << false;
    // Numbers in text are read as every tool reads them.
    QTest::newRow("max 1 in text") << send << QByteArray(R"({"max":"1"})") << started << false;
    QTest::newRow("places a text") << find << QByteArray(R"({"product_id":"p1","places":"r/saas"})") << badPlaces
                                   << true;
    QTest::newRow("places of objects") << find << QByteArray(R"({"product_id":"p1","places":[{"id":"r/saas"}]})")
                                       << badPlaces << true;
    QTest::newRow("places a list of ids")
        << find << QByteArray(R"({"product_id":"p1","places":["r/saas"]})") << QString() << false;
}
void settingsTakeWhatTheyCanReadCases()
{
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("error");
    const Change none = [](InForce&) {};
    const auto cap = [](Site site, qint64 perDay) { return Change([=](InForce& held) { held.caps[site] = perDay; }); };

    // A cap reads as a whole number cut toward zero, then comes within 0 and the site's most.
    QTest::newRow("a cap in a text") << QByteArray(R"({"daily_limits":{"reddit":"12"}})") << cap(Site::reddit, 12)
                                     << QString();
    QTest::newRow("a fraction") << QByteArray(R"({"daily_limits":{"x":7.9}})") << cap(Site::x, 7) << QString();
    QTest::newRow("true as a cap") << QByteArray(R"({"daily_limits":{"hn":true}})") << cap(Site::hn, 1) << QString();
    QTest::newRow("a cap over the site's most")
        << QByteArray(R"({"daily_limits":{"reddit":500}})") << cap(Site::reddit, 30) << QString();
    QTest::newRow("a negative cap") << QByteArray(R"({"daily_limits":{"hn":-3}})") << cap(Site::hn, 0) << QString();

    // What reads as no whole number, or names no site, is left out; the other caps still apply.
    QTest::newRow("a cap in words") << QByteArray(R"({"daily_limits":{"reddit":"abc","x":3}})") << cap(Site::x, 3)
                                    << QString();
    QTest::newRow("a null cap") << QByteArray(R"({"daily_limits":{"reddit":null}})") << none << QString();
    QTest::newRow("a cap in a list") << QByteArray(R"({"daily_limits":{"reddit":[5]}})") << none << QString();
    QTest::newRow("a cap in an object") << QByteArray(R"({"daily_limits":{"reddit":{"per_day":5}}})") << none
                                        << QString();
    QTest::newRow("caps beyond 64 bits") << QByteArray(R"({"daily_limits":{"reddit":1e19,"x":-1e19,"hn":"9.3e18"}})")
                                         << none << QString();
    QTest::newRow("a cap for no site") << QByteArray(R"({"daily_limits":{"myspace":3,"x":4}})") << cap(Site::x, 4)
                                       << QString();
    QTest::newRow("daily limits a word") << QByteArray(R"({"daily_limits":"lots","enabled_sites":["x"]})")
                                         << Change([](InForce& held) { held.sites = { Site::x }; }) << QString();

    // The sites named replace those turned on, in their order; anything else in the list is dropped.
    QTest::newRow("one site as a text") << QByteArray(R"({"enabled_sites":"reddit"})") << none << QString();
    QTest::newRow("no sites") << QByteArray(R"({"enabled_sites":[]})")
                              << Change([](InForce& held) { held.sites.clear(); }) << QString();
    QTest::newRow("names that are no site")
        << QByteArray(R"({"enabled_sites":["hn","myspace",3,"reddit"]})") << Change([](InForce& held) {
               held.sites = { Site::hn, Site::reddit };
           })
        << QString();
    QTest::newRow("an argument the tool does not have")
        << QByteArray(R"({"limits":{"reddit":2},"daily_limits":{"hn":2}})") << cap(Site::hn, 2) << QString();
    QTest::newRow("a browser in a list") << QByteArray(R"({"browser":["Arc"]})") << none << QString();
    QTest::newRow("a number for a name") << QByteArray(R"({"sender_name":7,"daily_limits":{"hn":1}})")
                                         << Change([](InForce& held) {
                                                held.caps[Site::hn] = 1;
                                                held.senderName = QStringLiteral("7");
                                            })
                                         << QString();
    QTest::newRow("auto post yes") << QByteArray(R"({"auto_post":"yes"})")
                                   << Change([](InForce& held) { held.autoPost = true; }) << QString();

    // A browser or an auto_post word that names nothing stops the call at its step: the steps
    // before it stay, those after it do not happen.
    QTest::newRow("a browser there is not, after a cap")
        << QByteArray(R"({"daily_limits":{"reddit":2},"browser":"Netscape","sender_name":"Never sent"})")
        << cap(Site::reddit, 2)
        << QStringLiteral("browser must be corvane_profile or one of ")
            + BrowserChoice::chromiumApps().join(QStringLiteral(", "));
    QTest::newRow("auto post on") << QByteArray(
        R"({"daily_limits":{"reddit":2},"auto_post":"on","browser":"Google Chrome"})")
                                  << cap(Site::reddit, 2) << QStringLiteral("auto_post must be true or false.");
}
void wrongArgumentsChangeNothingCases()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("answer");
    const QString noLead = QStringLiteral("No lead with that id.");
    const QString edit = QStringLiteral("edit_reply");

    // A reply is a text with words in it, that its site takes, of a lead there is.
    QTest::newRow("a number for a reply") << edit << QByteArray(R"({"lead_id":"a","text":7})")
                                          << QStringLiteral("text must be a string. Nothing was done.");
    QTest::newRow("true for a reply") << edit << QByteArray(R"({"lead_id":"a","text":true})")
                                      << QStringLiteral("text must be a string. Nothing was done.");
    QTest::newRow("a blank reply")
        << edit << QByteArray(R"({"lead_id":"a","text":"   \n "})")
        << QStringLiteral("text is blank: give the whole new reply (or skip the lead). Nothing was saved.");
    QTest::newRow("a reply too long for X")
        << edit << R"({"lead_id":"x1","text":")" + QByteArray(281, 'a') + R"("})"
        << QStringLiteral("text is too long. This reply is 281 characters; X allows 280. Nothing was saved.");
    QTest::newRow("a reply for an unknown lead") << edit << QByteArray(R"({"lead_id":"zz","text":"Hi"})") << noLead;
    QTest::newRow("approve an unknown lead")
        << QStringLiteral("approve") << QByteArray(R"({"lead_id":"zz"})") << noLead;
    QTest::newRow("skip an unknown lead") << QStringLiteral("skip") << QByteArray(R"({"lead_id":"zz"})") << noLead;
    QTest::newRow("set the status of an unknown lead")
        << QStringLiteral("set_status") << QByteArray(R"({"lead_id":"zz","status":"posted"})") << noLead;
    QTest::newRow("the proof of an unknown lead")
        << QStringLiteral("proof") << QByteArray(R"({"lead_id":"zz"})") << noLead;
    QTest::newRow("dismiss an unknown item")
        << QStringLiteral("dismiss_needs_you") << QByteArray(R"({"id":"zz"})")
        << QStringLiteral("No Needs-you item with that id. list_needs_you lists them.");

    // Filters and choices the tools do not know are not left out.
    QTest::newRow("a day that is no day")
        << QStringLiteral("list_leads") << QByteArray(R"({"day":"tomorrow"})")
        << QStringLiteral("day must be today, yesterday, week or all. Nothing was listed.");
    QTest::newRow("a status leads do not have")
        << QStringLiteral("list_leads") << QByteArray(R"({"status":"pending"})")
        << QStringLiteral("status must be open, all, posted, new, drafted, approved, skipped, sent, replied, "
                          "converted or opted_out. Nothing was listed.");
    QTest::newRow("a product there is not") << QStringLiteral("list_leads") << QByteArray(R"({"product_id":"p9"})")
                                            << QStringLiteral("No product with that id.");
    QTest::newRow("fewer than no days") << QStringLiteral("list_sent") << QByteArray(R"({"days":-1})")
                                        << QStringLiteral(
                                               "days must be a whole number of 0 or more. Nothing was listed.");
    QTest::newRow("a sign-in method there is not")
        << QStringLiteral("start_sign_in") << QByteArray(R"({"method":"phone"})")
        << QStringLiteral("method must be google or email. Nothing was opened.");
    QTest::newRow("a blank message") << QStringLiteral("post_message") << QByteArray(R"({"text":"  "})")
                                     << QStringLiteral("text is required.");
    QTest::newRow("a voice neither i nor we")
        << QStringLiteral("update_voice") << QByteArray(R"({"product_id":"p1","voice":"they"})")
        << QStringLiteral("voice must be i or we. Nothing was saved.");
    QTest::newRow("do's as one text") << QStringLiteral("update_voice")
                                      << QByteArray(R"({"product_id":"p1","dos":"be kind"})")
                                      << QStringLiteral("dos must be a list of strings. Nothing was done.");
    QTest::newRow("pause a word") << QStringLiteral("pause") << QByteArray(R"({"paused":"later"})")
                                  << QStringLiteral("paused must be true or false. Nothing was done.");
}
#endif

class TestToolArguments : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void argumentsThatWouldDoMoreAreRefused_data() { argumentsThatWouldDoMoreAreRefusedCases(); }
    void argumentsThatWouldDoMoreAreRefused()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        QFETCH(bool, refused);
        PostingRig rig;
        rig.servesMCP = true;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") }, { QStringLiteral("b"), QStringLiteral("hn") },
            { QStringLiteral("c"), QStringLiteral("reddit") } });
        rig.ready();

        const JSON result = rig.callTool(tool, arguments);
        QCOMPARE(result[u"isError"], JSON(refused));
        if (!answer.isEmpty())
            QCOMPARE(PostingRig::toolText(result), JSON(answer));
        const QList<FakeRequest> searches = rig.requests("POST", QStringLiteral("api/products/p1/leads/find"));
        if (refused) {
            QVERIFY(!rig.state().isSending());
            QVERIFY(searches.isEmpty());
        } else if (tool == u"send_approved") {
            QVERIFY(rig.waitForRunEnd());
            QCOMPARE(rig.claudePosts.size(), 1);
        } else {
            QCOMPARE(searches.size(), 1);
            QCOMPARE(JSON::parse(searches[0].body)[u"sources"], JSON::parse(R"(["r/saas"])"));
        }
        QVERIFY(rig.settle());
        QCOMPARE(rig.claudePosts.size(), tool == u"send_approved" && !refused ? 1 : 0);
    }

    void wrongArgumentsChangeNothing_data() { wrongArgumentsChangeNothingCases(); }
    void wrongArgumentsChangeNothing()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        PostingRig rig;
        start(rig);
        const Kept before = kept(rig);

        const JSON result = rig.callTool(tool, arguments);
        QCOMPARE(PostingRig::toolText(result), JSON(answer));
        QCOMPARE(result[u"isError"], JSON(true));
        QVERIFY(rig.settle());
        QCOMPARE(writes(rig), QStringList());
        QVERIFY(kept(rig) == before);
        QVERIFY(!rig.state().isSending());
    }

    // The answer is the settings in force; the sender's name shows what the web service was told.
    void settingsTakeWhatTheyCanRead_data() { settingsTakeWhatTheyCanReadCases(); }
    void settingsTakeWhatTheyCanRead()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(Change, change);
        QFETCH(QString, error);
        PostingRig rig;
        rig.servesMCP = true;
        rig.make();
        rig.seed({ { QStringLiteral("a"), QStringLiteral("reddit") } }, false);
        rig.ready();
        InForce expected = inForce(rig);
        change(expected);

        const JSON result = rig.callTool(QStringLiteral("update_settings"), arguments);
        QCOMPARE(result[u"isError"], JSON(!error.isEmpty()));
        if (error.isEmpty())
            QCOMPARE(structured(result), structured(rig.callTool(QStringLiteral("get_settings"))));
        else
            QCOMPARE(PostingRig::toolText(result), JSON(error));
        QCOMPARE(inForce(rig).written(), expected.written());
    }

    // The same tools with arguments that are right still do what they are asked.
    void rightArgumentsApply()
    {
        PostingRig rig;
        start(rig);
        const JSON edited = rig.callTool(QStringLiteral("edit_reply"), fullReplyArguments);
        QCOMPARE(edited[u"isError"], JSON(false));
        QCOMPARE(
            rig.account->findLead(QStringLiteral("x1")).value(QStringLiteral("reply_draft")).toString(), fullReply);

        const JSON applied = rig.callTool(QStringLiteral("update_settings"), settingsArguments);
        QCOMPARE(applied[u"isError"], JSON(false));
        QCOMPARE(rig->prefs().limits.limit(Site::reddit).perDay, 7);
        QCOMPARE(rig->prefs().limits.limit(Site::hn).perDay, 0);
        QCOMPARE(rig->prefs().enabledSites, QList<Site>({ Site::reddit, Site::hn }));
        QVERIFY(rig->prefs().autoPost);
        QCOMPARE(structured(applied)[u"daily_limits"][u"reddit"][u"per_day"], JSON(7));

        // No arguments at all are none.
        QCOMPARE(rig.callTool(QStringLiteral("list_needs_you"), "null")[u"isError"], JSON(false));
    }

    // "approved_not_sent" counts what the user approved and is not yet posted, also while caps or
    // a community's wait hold every one back; "would_post_now" is what Send would post now.
    void statusTellsWhatWaitsFromWhatWouldGoNow()
    {
        PostingRig rig;
        start(rig);
        const auto status = [&rig] { return structured(rig.callTool(QStringLiteral("status"))); };
        // X replies go up by hand: neither count holds x1. a and c share a community, so one run
        // posts only one of them.
        QCOMPARE(status()[u"approved_not_sent"], JSON(3));
        QCOMPARE(status()[u"would_post_now"], JSON(2));

        // A Reddit reply went up a minute ago: the other two of its community wait three hours.
        // Then Hacker News takes none today.
        rig->log().add(SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("earlier"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/SaaS/comments/earlier/"), QStringLiteral("t"), QStringLiteral("r"),
            rig.clock->now().addSecs(-60)));
        rig->posting().bumpLogVersion();
        QCOMPARE(status()[u"approved_not_sent"], JSON(3));
        QCOMPARE(status()[u"would_post_now"], JSON(1));
        rig->updatePrefs([](Prefs& prefs) { prefs.limits.sites[Site::hn].perDay = 0; });
        const JSON waiting = status();
        QCOMPARE(waiting[u"approved_not_sent"], JSON(3));
        QCOMPARE(waiting[u"would_post_now"], JSON(0));
        QCOMPARE(waiting[u"today_limits"][u"reddit"], JSON(QStringLiteral("1/10")));

        // The tool's description tells the two apart.
        const QString description
            = (*LocalMCPServer::catalogueTool(QStringLiteral("status")))[u"description"].string().value_or(QString());
        QVERIFY(description.contains(u"approved but not yet sent (approved_not_sent"));
        QVERIFY(description.contains(u"Send would post if started now (would_post_now"));
    }
};

QTEST_MAIN(TestToolArguments)
#include "tst_tool_arguments.moc"
