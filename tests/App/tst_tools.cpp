// Onboarding and settings as tool JSON, the Claude panel's messages, navigation and appearance.
#include "Core/FileBox.h"
#include "Core/Settings.h"
#include "Model/AccountState.h"
#include "Model/FindController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "Model/SettingsController.h"
#include "ModelRig.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Turns a raw string literal into the argument that applySettings() takes, so a test can hand over
// wrong types, such as a word where a number belongs, just as they would arrive from a tool call.
JSON args(const QByteArray& json)
{
    return JSON::parse(json);
}

} // namespace

// Drives SettingsController, and a little of FindController, through an AppModel built by
// ModelRig. Outcomes are read in three places: the JSON handed back, the state left in prefs,
// review, notices and navigation, and the requests, events and desktop calls recorded by the rig's
// fakes. Each test makes its own rig, so counts start from nothing; only the TestHome is shared.
class TestTools : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the home is in place before a rig is made.
    // The member keeps it alive until the test object goes away.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Walks next_step through its stages on one model: sign in, finish, add a product, review,
    // done. The order of the steps matters, because the state set by one stays in force for the
    // next.
    void onboardingStatus()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        JSON status = model.settingsController().onboardingJSON();
        // With nobody signed in the keys are still present: a missing account reads as an empty
        // string, and products is a count, not a list.
        QCOMPARE(status[u"signed_in"], JSON(false));
        QCOMPARE(status[u"account"], JSON(QString()));
        QCOMPARE(status[u"server"], JSON(QStringLiteral("127.0.0.1")));
        QCOMPARE(status[u"browser"], JSON(QStringLiteral("Corvane profile")));
        QCOMPARE(status[u"products"], JSON(0));
        QCOMPARE(status[u"finished"], JSON(false));
        QVERIFY(status[u"next_step"].string()->startsWith(QStringLiteral("Sign in: start_sign_in")));

        // Signed in, but no refresh has succeeded yet: the product step is not offered.
        model.account().setApiKey(QStringLiteral("key-1"));
        QCOMPARE(
            model.settingsController().onboardingJSON()[u"next_step"], JSON(QStringLiteral("Call finish_onboarding.")));
        // The time of the last refresh tells a product list that was loaded and is empty from one
        // that was never loaded. Only the first is a reason to ask for a product.
        model.review().setLastRefresh(rig.clock->now());
        QVERIFY(model.settingsController().onboardingJSON()[u"next_step"].string()->startsWith(
            QStringLiteral("Add the user's product")));

        // With one product in place, finishOnboarding() both marks setup as finished and moves to
        // the review screen.
        model.review().setProducts(
            { Product::fromJson(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("A"))) });
        model.settingsController().finishOnboarding();
        QCOMPARE(model.navigation().screen(), Screen::review);
        status = model.settingsController().onboardingJSON();
        QCOMPARE(status[u"finished"], JSON(true));
        QCOMPARE(status[u"products"], JSON(1));
        QVERIFY(status[u"next_step"].string()->startsWith(
            QStringLiteral("Done with setup. Review replies with list_ready")));

        // One recorded site sign-in is enough to change the step from "Done with setup" to the
        // plain "Done."
        model.updatePrefs(
            [](Prefs& prefs) { prefs.signedIn.insert(QStringLiteral("reddit"), QStringLiteral("u/sam")); });
        status = model.settingsController().onboardingJSON();
        QCOMPARE(status[u"next_step"], JSON(QStringLiteral("Done. Use list_ready to review replies.")));
        QCOMPARE(status[u"site_sign_ins"][u"reddit"], JSON(QStringLiteral("u/sam")));
        QVERIFY(rig.waitForEvent(QStringLiteral("onboarding_finished")));
    }

    // Reads the defaults of a fresh model without an account. max_per_day is a ceiling kept apart
    // from the current cap, 30 against 20 for reddit, so a caller can see how far per_day may be
    // raised.
    void settingsJSON()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        const JSON settings = model.settingsController().settingsJSON();
        QCOMPARE(settings[u"auto_post"], JSON(false));
        QCOMPARE(settings[u"test_mode"], JSON(false));
        QCOMPARE(settings[u"enabled_sites"].arrayValue()->size(), size_t(6));
        QCOMPARE(settings[u"sender_name"], JSON(QString()));
        QCOMPARE(settings[u"daily_limits"].objectValue()->size(), size_t(6));
        QCOMPARE(settings[u"daily_limits"][u"reddit"][u"per_day"], JSON(20));
        QCOMPARE(settings[u"daily_limits"][u"reddit"][u"min_minutes_apart"], JSON(3));
        QCOMPARE(settings[u"daily_limits"][u"reddit"][u"max_per_day"], JSON(30));
        QCOMPARE(settings[u"daily_limits"][u"youtube"][u"min_minutes_apart"], JSON(4));
    }

    // Caps, sites and auto-post live on this side and need no account. The call answers with the
    // new settings, or with a plain message and isError set, and no PATCH goes out in the whole
    // test.
    void applyLocalSettings()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        // Without a stored youtube entry the call below has to build one. It gives just a cap, so
        // the spacing must come from Limits::defaults().
        model.updatePrefs([](Prefs& prefs) { prefs.limits.sites.remove(Site::youtube); });
        const auto [result, isError] = await(model.settingsController().applySettings(
            args(R"({"daily_limits":{"reddit":30,"hn":0,"x":"7","youtube":2},)"
                 R"("enabled_sites":["hn","reddit"],"auto_post":"yes","extra":true})")));
        QVERIFY(!isError);
        // Loose input is accepted: the text "7" becomes 7, "yes" becomes true and the unknown key
        // extra is ignored. A cap of 0 is a real value and stays 0, while linkedin, which was not
        // named, keeps its limit.
        QCOMPARE(model.prefs().limits.limit(Site::reddit).perDay, 30);
        QCOMPARE(model.prefs().limits.limit(Site::hn).perDay, 0);
        QCOMPARE(model.prefs().limits.limit(Site::x).perDay, 7);
        QCOMPARE(model.prefs().limits.limit(Site::linkedin), Limits::defaults().limit(Site::linkedin));
        QCOMPARE(
            model.prefs().limits.sites.value(Site::youtube).spacing, Limits::defaults().limit(Site::youtube).spacing);
        QCOMPARE(model.prefs().limits.sites.value(Site::youtube).perDay, 2);
        // The given list replaces the old one and is not merged into it, so the six default sites
        // become two.
        QCOMPARE(model.prefs().enabledSites, (QList<Site>{ Site::hn, Site::reddit }));
        QCOMPARE(rig.posting->autoPostSet, QList<bool>{ true });
        QCOMPARE(result[u"daily_limits"][u"reddit"][u"per_day"], JSON(30));
        QCOMPARE(result[u"enabled_sites"], JSON::array({ JSON(QStringLiteral("hn")), JSON(QStringLiteral("reddit")) }));

        // What cannot be read is left out and a cap is made to fit; an auto_post word that is
        // neither yes nor no stops the call there, after the caps and sites and before the browser.
        const auto [refusal, refused] = await(model.settingsController().applySettings(
            args(R"({"daily_limits":{"reddit":500,"hn":-3,"myspace":4,"linkedin":"many"},)"
                 R"("enabled_sites":["hn","myspace"],"auto_post":"soon","browser":"Arc"})")));
        QVERIFY(refused);
        QCOMPARE(refusal, JSON(QStringLiteral("auto_post must be true or false.")));
        // The caps are bounded at both ends: 500 comes down to reddit's ceiling of 30 and -3 comes
        // up to 0. The unknown site myspace is dropped from both fields, and "many" leaves
        // linkedin at its default.
        QCOMPARE(model.prefs().limits.limit(Site::reddit).perDay, 30);
        QCOMPARE(model.prefs().limits.limit(Site::hn).perDay, 0);
        QCOMPARE(model.prefs().limits.limit(Site::linkedin), Limits::defaults().limit(Site::linkedin));
        QCOMPARE(model.prefs().enabledSites, QList<Site>{ Site::hn });
        // Arc is among the names the tool accepts, as the message in browserChoice() shows, so it
        // is the early stop that leaves the browser unchanged.
        QCOMPARE(model.prefs().browser, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        // Still the single entry from the first call: the refused word never reached the posting
        // fake.
        QCOMPARE(rig.posting->autoPostSet, QList<bool>{ true });
        // An empty list is taken at its word and turns every site off. It is not treated like a
        // field that was left out.
        await(model.settingsController().applySettings(args(R"({"enabled_sites":[]})")));
        QVERIFY(model.prefs().enabledSites.isEmpty());
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/settings")).isEmpty());
    }

    // A browser is either an existing one, held by name, or the app's own profile, for which the
    // tool uses the word corvane_profile.
    void browserChoice()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        await(model.settingsController().applySettings(args(R"({"browser":"Google Chrome"})")));
        QCOMPARE(model.prefs().browser, BrowserChoice::existing(QStringLiteral("Google Chrome")));
        // Setting a browser through this call does not raise browserChosen, so code that reads the
        // flag cannot take it to mean that prefs.browser is still the default.
        QVERIFY(!model.prefs().browserChosen);
        await(model.settingsController().applySettings(args(R"({"browser":"corvane_profile"})")));
        QCOMPARE(model.prefs().browser, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));

        // A browser there is not stops the call there: the cap before it stays set, the account
        // field after it is not sent.
        const auto [result, isError] = await(model.settingsController().applySettings(
            args(R"({"daily_limits":{"hn":2},"browser":"Firefox","sender_name":"Never sent"})")));
        // On an error the result is a message to read, not settings JSON. The message spells out
        // the accepted browsers, so a change to that list has to be made here too.
        QVERIFY(isError);
        QCOMPARE(result,
            JSON(QStringLiteral("browser must be corvane_profile or one of Brave Browser, Google Chrome, "
                                "Arc, Microsoft Edge, Chromium")));
        QCOMPARE(model.prefs().limits.limit(Site::hn).perDay, 2);
        QCOMPARE(model.prefs().browser, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
        // Account fields go out last, after the local ones have been accepted, so a refusal
        // earlier in the call means no request at all.
        QVERIFY(rig.requests("PATCH", QStringLiteral("api/settings")).isEmpty());
    }

    // These fields are kept by the server, so the test signs in and refreshes first:
    // review().settings() then holds the copy that changes are laid over. A successful PATCH
    // updates that copy and a refused one leaves it alone.
    void accountFields()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        rig.signInAndRefresh();
        // A number is sent as its text.
        auto [result, isError] = await(model.settingsController().applySettings(
            args(R"({"sender_name":"Sam Carter","reddit_username":42,"mailing_address":null})")));
        QVERIFY(!isError);
        // The body comes from the request the fake recorded, so this checks what was sent and not
        // what was answered.
        const QJsonObject sent
            = QJsonDocument::fromJson(rig.requests("PATCH", QStringLiteral("api/settings")).first().body).object();
        QCOMPARE(sent.value(QStringLiteral("sender_name")).toString(), QStringLiteral("Sam Carter"));
        QCOMPARE(sent.value(QStringLiteral("reddit_username")).toString(), QStringLiteral("42"));
        // ready is kept out of the body, yet it must still be true in the local copy afterwards:
        // saving the editable fields may not wipe the others.
        QVERIFY(!sent.contains(QStringLiteral("ready")));
        QCOMPARE(result[u"sender_name"], JSON(QStringLiteral("Sam Carter")));
        QCOMPARE(model.review().settings()->reddit_username, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(model.review().settings()->ready, std::optional<bool>(true));

        // Any value given, null too, sends the account's settings, with a field that is no text
        // as it was.
        rig.web->clearRequests();
        // std::tie assigns to the two names bound at the top of the test, which is why that
        // binding is not const.
        std::tie(result, isError)
            = await(model.settingsController().applySettings(args(R"({"mailing_address":null,"sender_name":[]})")));
        QVERIFY(!isError);
        const QList<FakeRequest> again = rig.requests("PATCH", QStringLiteral("api/settings"));
        QCOMPARE(again.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(again.first().body).object().value(QStringLiteral("sender_name")).toString(),
            QStringLiteral("Sam Carter"));

        // The server's message becomes the tool's error word for word. The cap was applied before
        // the request and stays at 4, while the account copy keeps "Sam Carter" and does not take
        // the refused "x".
        rig.web->script(
            "PATCH", QStringLiteral("api/settings"), FakeAnswer::json(R"({"message":"Name too long."})", 422));
        std::tie(result, isError) = await(
            model.settingsController().applySettings(args(R"({"daily_limits":{"reddit":4},"sender_name":"x"})")));
        QVERIFY(isError);
        QCOMPARE(result, JSON(QStringLiteral("Name too long.")));
        QCOMPARE(model.prefs().limits.limit(Site::reddit).perDay, 4);
        QCOMPARE(model.review().settings()->sender_name, std::optional<QString>(QStringLiteral("Sam Carter")));
    }

    // One box holds both directions of the conversation. What Claude has yet to read is flagged on
    // each message, while what the user has yet to see is worked out from a last-seen time.
    void claudeMessages()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        QSignalSpy version(&model.notices(), &NoticeState::messagesVersionChanged);
        // Text is trimmed before it is checked for being empty, so blanks alone add no message and
        // raise no signal.
        model.settingsController().sendToClaude(QStringLiteral("  \n "));
        QCOMPARE(version.size(), 0);
        model.settingsController().sendToClaude(QStringLiteral("  Please look at the HN one\n"));
        model.settingsController().sendToClaude(QStringLiteral("And the second"));
        QCOMPARE(version.size(), 2);
        const ClaudeMessage first = model.claudeBox().value().first();
        QCOMPARE(first.from, QStringLiteral("you"));
        QCOMPARE(first.text, QStringLiteral("Please look at the HN one"));
        // A message from the user starts unread, which is what takeUnreadForClaude() looks for
        // further down.
        QVERIFY(!first.readByClaude);
        QVERIFY(!QUuid::fromString(first.id).isNull());
        QVERIFY(rig.waitForEvent(QStringLiteral("claude_message_sent"), 2));

        // The emoji takes four UTF-16 units, which makes 5004 in all. The stored text is cut to
        // 4000 units, and the toast shows 90 letters after its prefix.
        const QString longText = QString(5000, u'a') + QStringLiteral("👍🏽");
        model.settingsController().postFromClaude(longText);
        QCOMPARE(model.claudeBox().value().last().text.size(), 4000);
        // Claude's own message counts as read from the start, so the take below returns the user's
        // two and not this one.
        QVERIFY(model.claudeBox().value().last().readByClaude);
        QCOMPARE(model.notices().toast(), std::optional<QString>(QStringLiteral("Claude: ") + QString(90, u'a')));

        // Taking marks the messages as read, so each is handed over once and a second take
        // straight after is empty.
        QList<ClaudeMessage> unread = model.settingsController().takeUnreadForClaude();
        QCOMPARE(unread.size(), 2);
        QCOMPARE(unread.at(1).text, QStringLiteral("And the second"));
        QVERIFY(model.settingsController().takeUnreadForClaude().isEmpty());
        // Five signals for five calls: two sends, one post and two takes, the second of which
        // returned nothing.
        QCOMPARE(version.size(), 5);

        model.navigation().setShowClaudePanel(true);
        // The toast from the long message is still up, so it is cleared first; a toast found after
        // the next post could then come only from that post.
        model.notices().setToast(std::nullopt);
        // An empty text from Claude is kept, unlike a blank one from the user: it is the second of
        // the two unseen below and the fourth message in the box.
        model.settingsController().postFromClaude(QString());
        QCOMPARE(model.notices().toast(), std::optional<QString>());
        QCOMPARE(model.settingsController().unreadFromClaude(), 2);
        model.notices().setLastSeenClaude(rig.clock->now());
        QCOMPARE(model.settingsController().unreadFromClaude(), 0);

        // Kept across launches, all of Claude's unseen again until the panel is shown.
        AppModel& again = rig.relaunch();
        QCOMPARE(again.claudeBox().value().size(), 4);
        // The messages were stored but the last-seen time was not, so the count goes from 0 back
        // to 2.
        QCOMPARE(again.settingsController().unreadFromClaude(), 2);
    }

    // The focus is a brief highlight that ends by itself, timed by the rig's sleeper. A newer call
    // must get its full time and not be cut short by the end of an older one.
    void openSettings()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        model.settingsController().openSettings(SettingsTab::posting, QStringLiteral("autoPost"));
        QCOMPARE(model.navigation().screen(), Screen::settings);
        QCOMPARE(model.navigation().settingsTab(), SettingsTab::posting);
        rig.sleeper->advance(2s);
        // Giving no tab keeps the one already open, here posting.
        model.settingsController().openSettings(std::nullopt, QStringLiteral("limits"));
        QCOMPARE(model.navigation().settingsTab(), SettingsTab::posting);
        rig.sleeper->advance(1s);
        // Three seconds have passed since the first call but one since the second, so the focus
        // must still be there. Two seconds later it has had its own three and is gone.
        QCOMPARE(model.navigation().settingsFocus(), std::optional<QString>(QStringLiteral("limits")));
        rig.sleeper->advance(2s);
        QCOMPARE(model.navigation().settingsFocus(), std::optional<QString>());
        QCOMPARE(rig.desktop->broughtToFront, 2);
    }

    // productWebURL() only builds an address, while openProductSection() hands it to the desktop
    // and records an event. An id is percent-encoded as one segment: the slashes in "a/../b?x"
    // become %2F and the question mark %3F, so the section after it stays where the page expects
    // it.
    void productSection()
    {
        ModelRig rig;
        AppModel& model = rig.make();
        const QString base = rig.web->base().toString();
        QCOMPARE(model.findController().productWebURL(QStringLiteral("p1"), ProductSection::voice)->toString(),
            base + QStringLiteral("#/product/p1/voice"));
        model.findController().openProductSection(QStringLiteral("p1"), ProductSection::share);
        QCOMPARE(rig.desktop->opened.last().toString(), base + QStringLiteral("#/product/p1/share"));
        // An id cannot reach past its own part of the address.
        QCOMPARE(model.findController().productWebURL(QStringLiteral("a/../b?x"), ProductSection::about)->toString(),
            base + QStringLiteral("#/product/a%2F..%2Fb%3Fx/about"));
        QVERIFY(rig.waitForEvent(QStringLiteral("product_section_opened")));
        // The event names the section that was opened. Building the addresses for voice and about
        // recorded nothing after it.
        QCOMPARE(rig.events().last().second[u"section"], JSON(QStringLiteral("share")));
    }

    // Qt Test pairs this with appearance() by the _data suffix and runs that test once per row. A
    // forced value beats the saved one, and its case counts: "dark" gives dark, while "Dark" gives
    // light even over a saved dark.
    void appearance_data()
    {
        QTest::addColumn<std::optional<QString>>("forced");
        QTest::addColumn<Appearance>("saved");
        QTest::addColumn<Appearance>("applied");
        QTest::newRow("saved system") << std::optional<QString>() << Appearance::system << Appearance::system;
        QTest::newRow("saved light") << std::optional<QString>() << Appearance::light << Appearance::light;
        QTest::newRow("forced dark") << std::optional<QString>(QStringLiteral("dark")) << Appearance::light
                                     << Appearance::dark;
        QTest::newRow("forced anything else")
            << std::optional<QString>(QStringLiteral("Dark")) << Appearance::dark << Appearance::light;
    }

    void appearance()
    {
        QFETCH(std::optional<QString>, forced);
        QFETCH(Appearance, saved);
        QFETCH(Appearance, applied);
        ModelRig rig;
        // The override is written before make(), so it is there from the model's first moment. An
        // empty optional leaves the key unset, which lets the saved choice through.
        if (forced)
            rig.settings->setValue(QStringLiteral("CVAppearance"), *forced);
        AppModel& model = rig.make();
        model.updatePrefs([saved](Prefs& prefs) { prefs.appearance = saved; });
        model.settingsController().applyAppearance();
        // Comparing the whole list also checks that the desktop was told once in all, from make()
        // to here.
        QCOMPARE(rig.desktop->appearances, QList<Appearance>{ applied });
    }
};

// Runs on a QCoreApplication without a GUI; effects on the desktop are seen through the rig's
// fake. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
