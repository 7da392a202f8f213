// The notices above the list: the two notes, the needs-you cards by kind with their screenshot
// sheet, the site notice cards and the nudge to sign in before the first send.
#include "Core/AutoPostSetting.h"
#include "Core/NeedsYouStore.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "NoTerminalSetUp.h"
#include "ReviewRig.h"
#include "Views/ReviewScreen/NeedsYouCard.h"
#include "Views/ReviewScreen/NoticesArea.h"
#include "Views/ReviewScreen/ReviewNote.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/ReviewScreen/SetupNudge.h"
#include "Views/ReviewScreen/SiteNoticeCard.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/ScreenshotSheet.h"

#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Three leads with an approvable reply source each: a and b on Reddit, c on Hacker News. A row
// that needs a lead which no longer exists uses "gone", which must stay out of this list.
QList<QJsonObject> leads()
{
    return { ReviewRig::lead(QStringLiteral("a"), QStringLiteral("reddit"), 5),
        ReviewRig::lead(QStringLiteral("b"), QStringLiteral("reddit"), 4),
        ReviewRig::lead(QStringLiteral("c"), QStringLiteral("hn"), 3) };
}

// Builds a needs-you item whose detail is the fixed word "detail", so a test can tell a card that
// shows the item's own text from one that shows the advice for its kind.
NeedsYou item(NeedsYou::Kind kind, std::optional<QString> lead, std::optional<Site> site, std::optional<QString> url,
    const QDateTime& at, std::optional<QString> screenshot = std::nullopt)
{
    return NeedsYou(kind, std::move(lead), site, std::move(url), QStringLiteral("detail"), at, std::move(screenshot));
}

// Puts an item on screen. The store is written before the log version is bumped, so whatever
// reacts to the new version reads a list that already holds the item; the settle then lets the
// cards catch up.
void add(ReviewRig& rig, const NeedsYou& need)
{
    rig->needsYouStore().add(need);
    rig->posting().bumpLogVersion();
    rig.settle();
}

// Settles and looks the first card up afresh, which is why the tests call it again for each step
// instead of keeping a reference across changes. At least one card must be up, as first() may not
// be called on an empty list.
NeedsYouCard& firstCard(ReviewRig& rig)
{
    rig.settle();
    return *rig.screen().notices()->needsYouCards().first();
}

// Builds a Reddit notice where only severity and title vary. Two calls with the same arguments
// give notices with equal contents, which the dismissal test relies on.
SiteNotice notice(SiteNotice::Severity severity, const QString& title = QStringLiteral("Reddit is limiting you"))
{
    SiteNotice made;
    made.site = Site::reddit;
    made.title = title;
    made.why = QStringLiteral("New accounts get a short leash.");
    made.todo = QStringLiteral("Wait ten minutes, then send again.");
    made.severity = severity;
    made.seen = QStringLiteral("You're doing that too much. Try again in 9 minutes.");
    return made;
}

} // namespace

// Checks the notices area from both sides: state put into the stores must show up as the right
// cards and notes, and a click on them must reach the model or the recording actions. Each test
// has its own rig and follows the same path of changing state, settling, reading the widgets,
// clicking and comparing. Because rig.actions only records the calls these tests compare, a click
// on such a button doesn't by itself change what is on screen.
class TestNotices : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // The home is made once before the first test and outlives all the rigs built in it.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // One row per kind and variant. An empty url or lead stands for none and is turned into an
    // empty optional by the test. The mark is the red sign, the site's logo or nothing, and
    // controls lists what the card offers from left to right, plain texts and the spinner
    // included.
    void needsYouByKind_data()
    {
        QTest::addColumn<NeedsYou::Kind>("kind");
        QTest::addColumn<bool>("site");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QStringList>("controls");
        using K = NeedsYou::Kind;
        const QString thread = QStringLiteral("https://www.reddit.com/r/SaaS/comments/a/");
        const QString red = QStringLiteral("exclamationmark.circle.fill");
        const QString logo = QStringLiteral("logo-reddit");
        QTest::newRow("captcha") << K::captcha << true << thread << ""
                                 << "" << red << QStringList{ "Open" };
        // The bracket opens a host that never closes, so the address doesn't parse and the card
        // comes without Open; the rest of the card is as in the row above.
        QTest::newRow("captcha, bad link") << K::captcha << true << "http://[bad"
                                           << ""
                                           << "" << red << QStringList();
        // Only addresses the browser opens are offered: no button that would do nothing.
        QTest::newRow("captcha, file link") << K::captcha << true << "file:///etc/passwd"
                                            << ""
                                            << "" << red << QStringList();
        // The app's own scheme is not offered as a link either. The kind's own button stays, since
        // it doesn't depend on the address.
        QTest::newRow("driver, own scheme") << K::driver << false << "corvane://auth?code=AB"
                                            << ""
                                            << "" << red << QStringList{ "Open Posting Settings" };
        // "https:thread" has an accepted scheme but no host, so there is no Open Thread. Both
        // answers remain, as the user must be able to settle the reply without a link.
        QTest::newRow("interrupted, no host") << K::interrupted << true << "https:thread"
                                              << "a"
                                              << "" << logo << QStringList{ "It Posted", "Post Again" };
        // No site means no mark, and a script address means no button, so this card is left with
        // its text alone.
        QTest::newRow("unknown, script") << K::unknown << false << "javascript:alert(1)"
                                         << ""
                                         << ""
                                         << "" << QStringList();
        // With a usable address a kind's own button comes first and Open follows it. Compare the
        // driver row below, which has no address and just its own button.
        QTest::newRow("login") << K::login << true << thread << ""
                               << "" << red << QStringList{ "Check Sign-ins", "Open" };
        QTest::newRow("driver") << K::driver << false << ""
                                << ""
                                << "" << red << QStringList{ "Open Posting Settings" };
        // Here the link is called Open Thread, not Open, and stands before the two answers.
        QTest::newRow("interrupted") << K::interrupted << true << thread << "a"
                                     << "" << logo << QStringList{ "Open Thread", "It Posted", "Post Again" };
        QTest::newRow("interrupted, no link") << K::interrupted << true << ""
                                              << "a"
                                              << "" << logo << QStringList{ "It Posted", "Post Again" };
        // The hold a damaged list leaves names no reply: it is answered reply by reply, on the cards
        // that take its place, never for all of them at once.
        QTest::newRow("interrupted, no lead") << K::interrupted << false << ""
                                              << ""
                                              << ""
                                              << "" << QStringList();
        QTest::newRow("claude") << K::claude << false << ""
                                << ""
                                << "" << red << QStringList{ "Sign In to Claude" };
        // While the sign-in is under way the Sign In to Claude button gives way to a spinner, a
        // hint and a way out if the page didn't open. The red sign stays, as the item is still
        // unsettled.
        QTest::newRow("claude, fixing") << K::claude << false << ""
                                        << ""
                                        << "fixing" << red
                                        << QStringList{ "(spinner)",
                                               "Press Authorize on claude.ai. Sending carries on by itself.",
                                               "Didn't Open?" };
        // The first string is a text beside the button, not a second button.
        QTest::newRow("claude setup") << K::claudeSetup << false << ""
                                      << ""
                                      << "" << red << QStringList{ "Uses your Claude plan", "Set Up Claude" };
        // The install state swaps both the text and the button for progress, so Set Up Claude
        // can't be pressed a second time from the card.
        QTest::newRow("claude setup, installing")
            << K::claudeSetup << false << ""
            << ""
            << "installing" << red
            << QStringList{ "(spinner)", "Installing Claude on this computer (about a minute)\u2026" };
        QTest::newRow("computer access") << K::macAccess << false << ""
                                         << ""
                                         << "" << red
                                         << QStringList{ "One switch in your system settings", "Allow Access" };
        // Copy & Open needs a reply to copy. Lead a is in the list, so it is offered; in the next
        // row the lead is "gone" and plain Open is left for the same address.
        QTest::newRow("recipe broken, reply there") << K::recipeBroken << true << thread << "a"
                                                    << "" << logo << QStringList{ "Copy & Open" };
        QTest::newRow("recipe broken, lead gone") << K::recipeBroken << true << thread << "gone"
                                                  << "" << logo << QStringList{ "Open" };
        // A link is enough for Open even without a site; only the mark and the site name are
        // empty.
        QTest::newRow("unknown, no site") << K::unknown << false << thread << ""
                                          << ""
                                          << "" << QStringList{ "Open" };
    }

    void needsYouByKind()
    {
        QFETCH(NeedsYou::Kind, kind);
        QFETCH(bool, site);
        QFETCH(QString, url);
        QFETCH(QString, lead);
        QFETCH(QString, state);
        QFETCH(QString, mark);
        QFETCH(QStringList, controls);
        ReviewRig rig(leads());
        // Both flags are set before the item is added, so the card comes up in the row's state. An
        // empty state leaves both off.
        rig->posting().setClaudeFixing(state == u"fixing");
        rig->posting().setClaudeInstalling(state == u"installing");
        add(rig,
            item(kind, lead.isEmpty() ? std::nullopt : std::optional<QString>(lead),
                site ? std::optional<Site>(Site::reddit) : std::nullopt,
                url.isEmpty() ? std::nullopt : std::optional<QString>(url), rig.clock->now()));
        NeedsYouCard& card = firstCard(rig);
        // Headline, wash and advice are compared with the functions that define them per kind, so
        // rewording a text needs no change in the table.
        QCOMPARE(card.headline(), headline(kind));
        QCOMPARE(card.siteName(), site ? std::optional<QString>(QStringLiteral("Reddit")) : std::nullopt);
        QCOMPARE(card.mark(), mark);
        QCOMPARE(card.washed(), blocksSending(kind));
        // A reply that may be up already says why it is held: recovery and the engine each write it.
        QCOMPARE(card.toolTip(), kind == NeedsYou::Kind::interrupted ? QStringLiteral("detail") : advice(kind));
        QCOMPARE(card.controls(), controls);
        // A single item has nothing to fold, so there is no "+N more". The height has to be 40 for
        // every row, from the card without controls to the one with a spinner, a long hint and a
        // link.
        QCOMPARE(card.moreText(), std::optional<QString>());
        QCOMPARE(card.height(), 40);
        // Each reply that may be up is named, as several can wait at once.
        const bool interrupted = kind == NeedsYou::Kind::interrupted;
        QCOMPARE(card.leadName(),
            interrupted && lead == u"a" ? std::optional<QString>(QStringLiteral("Thread a")) : std::nullopt);
        // Whether a reply went up is settled by the user's answer alone, never by Done.
        QCOMPARE(card.doneButton()->isVisibleTo(&card), !interrupted);
    }

    // Clicks the buttons of a login card and then of an interrupted one, and follows each to where
    // it ends: navigation, the desktop that opens links, or the recorded actions.
    void theKindsControlsReachTheModel()
    {
        ReviewRig rig(leads());
        add(rig,
            item(NeedsYou::Kind::login, std::nullopt, Site::reddit, QStringLiteral("https://www.reddit.com/login"),
                rig.clock->now()));
        firstCard(rig).control(QStringLiteral("Check Sign-ins"))->click();
        // Check Sign-ins opens the settings on the posting tab and also names the part to bring
        // into view.
        QCOMPARE(rig->navigation().screen(), Screen::settings);
        QCOMPARE(rig->navigation().settingsTab(), SettingsTab::posting);
        QCOMPARE(rig->navigation().settingsFocus(), std::optional<QString>(QStringLiteral("sites")));
        firstCard(rig).control(QStringLiteral("Open"))->click();
        QCOMPARE(rig.desktop->opened.last(), QUrl(QStringLiteral("https://www.reddit.com/login")));
        // The last menu entry asks Claude. Only the start of the recorded call is compared, as
        // what follows is the prompt.
        firstCard(rig).menu()->actions().last()->trigger();
        QVERIFY(rig.actions->calls.last().startsWith(QStringLiteral("askClaude ")));

        // Added a minute later than the login item, which is still open. The interrupted card has
        // to come out first, as the clicks below go to the first card.
        const NeedsYou interrupted = item(
            NeedsYou::Kind::interrupted, QStringLiteral("b"), Site::reddit, std::nullopt, rig.clock->now().addSecs(60));
        add(rig, interrupted);
        firstCard(rig).control(QStringLiteral("It Posted"))->click();
        // The recorded It Posted leaves the item open, so the same card is still first and Post
        // Again can be pressed on it too.
        firstCard(rig).control(QStringLiteral("Post Again"))->click();
        // mid(1) leaves out the askClaude call from above. Both answers carry the item's id, not
        // the lead's, so they settle exactly the reply the card stands for.
        QCOMPARE(rig.actions->calls.mid(1),
            (QStringList{ QStringLiteral("markPostedAfterInterruption ") + interrupted.id,
                QStringLiteral("postAgainAfterInterruption ") + interrupted.id }));
    }

    // The set-up card's Set Up Claude with no terminal program to finish a failed install in: the
    // command to run by hand takes the place of the "Installing…" toast.
    void setUpClaudeWithoutATerminal()
    {
        // The callback gets the rig while it is being put together and joins a posting part that
        // has no terminal to turn to, before the screen is used.
        ReviewRig rig(leads(), true,
            [](ReviewRig& rig) { rig.joinPosting(std::make_shared<NoTerminalSetUp>(rig, rig.actions)); });
        add(rig, item(NeedsYou::Kind::claudeSetup, std::nullopt, std::nullopt, std::nullopt, rig.clock->now()));
        firstCard(rig).control(QStringLiteral("Set Up Claude"))->click();
        // This toast is there as soon as the click returns, which is why it is compared without
        // waiting.
        QCOMPARE(rig->notices().toast(),
            std::optional(QStringLiteral("Installing Claude on this computer. It takes about a minute.")));
        // The install ends on its own time, so the test polls for up to 10 seconds and goes on
        // once the flag drops. The hand command and the cleared toast belong to that end and can't
        // be compared before it.
        QTRY_VERIFY_WITH_TIMEOUT(!rig->posting().claudeInstalling(), 10000);
        QVERIFY(rig->posting().handCommand().has_value());
        QCOMPARE(rig->notices().toast(), std::nullopt);
    }

    // Three items for three leads, a second apart, show as one card with "+2 more", that is 3
    // items less the one in sight. Unfolding shows all three, and the toggle stays on the first
    // card, now reading "Show less".
    void threeItemsFoldUnderTheFirst()
    {
        ReviewRig rig(leads());
        const QDateTime at = rig.clock->now();
        add(rig, item(NeedsYou::Kind::captcha, QStringLiteral("a"), Site::reddit, std::nullopt, at));
        add(rig, item(NeedsYou::Kind::warning, QStringLiteral("b"), Site::reddit, std::nullopt, at.addSecs(1)));
        add(rig, item(NeedsYou::Kind::recipeBroken, QStringLiteral("c"), Site::hn, std::nullopt, at.addSecs(2)));
        QCOMPARE(rig.screen().notices()->needsYouCards().size(), 1);
        QCOMPARE(firstCard(rig).moreText(), std::optional<QString>(QStringLiteral("+2 more")));
        firstCard(rig).moreToggle()->click();
        rig.settle();
        // Taken again after the settle, as the list read while folded held just one card.
        const QList<NeedsYouCard*> cards = rig.screen().notices()->needsYouCards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0)->moreText(), std::optional<QString>(QStringLiteral("Show less")));
        QCOMPARE(cards.at(1)->moreText(), std::optional<QString>());
        QCOMPARE(cards.at(2)->moreText(), std::optional<QString>());
        // Unfolded on a screen already shown: every card is in sight, none cut off below the first.
        for (const NeedsYouCard* card : cards)
            QCOMPARE(card->visibleRegion().boundingRect().height(), 40);
        cards.at(0)->moreToggle()->click();
        rig.settle();
        QCOMPARE(rig.screen().notices()->needsYouCards().size(), 1);
    }

    void doneResolvesEveryItemOfTheLead()
    {
        // Two open items of one lead, as a list written before each item of a lead replaced the
        // ones before it leaves them.
        ReviewRig rig(leads(),
            { { QStringLiteral("needs-you.json"),
                R"([{"at":100,"detail":"d","id":"CAPTCHA-A","kind":"captcha","leadID":"a","resolved":false,)"
                R"("site":"reddit"},{"at":200,"detail":"d","id":"UNKNOWN-A","kind":"unknown","leadID":"a",)"
                R"("resolved":false,"site":"reddit"}])" } });
        // Makes sure that the seeded file was read and that both items count as open; otherwise
        // the empty list at the end would prove nothing.
        QCOMPARE(rig->needsYouStore().open().size(), 2);
        // Done has to work during a run as well, so sending is switched on before the click.
        rig->posting().setIsSending(true);
        const int before = rig->posting().logVersion();
        firstCard(rig).doneButton()->click();
        rig.settle();
        // One click on one card resolves two items but bumps the version once, not once per item.
        QCOMPARE(rig->posting().logVersion(), before + 1);
        QVERIFY(rig->needsYouStore().open().isEmpty());
        QVERIFY(rig.screen().notices()->needsYouCards().isEmpty());
    }

    void theScreenshotSheet()
    {
        ReviewRig rig(leads());
        const QString path = rig.dir.filePath(QStringLiteral("what.png"));
        QImage picture(640, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // The picture has to be on disk before the item names its path, or the sheet would have
        // nothing to load.
        QVERIFY(picture.save(path));
        add(rig,
            item(NeedsYou::Kind::captcha, QStringLiteral("a"), Site::reddit, std::nullopt, rig.clock->now(), path));
        QMenu* menu = firstCard(rig).menu();
        // With a screenshot the menu has two entries: See What Happened first, then the one that
        // asks Claude.
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("See What Happened"));
        menu->actions().first()->trigger();
        // The sheet is reached through the card that opened it. The pointer is tested before
        // isVisible, so a sheet that never came fails the check instead of crashing the test.
        ScreenshotSheet* sheet = firstCard(rig).screenshotSheet();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(sheet->hasImage());
        // The picture is 640 by 400, smaller than the sheet must be, so the minimum of 760 by 560
        // holds whatever the picture's size.
        QVERIFY(sheet->width() >= 760 && sheet->height() >= 560);
        sheet->closeButton()->click();
        rig.settle();
        // After Close the card no longer holds a sheet, so the next See What Happened starts with
        // a new one.
        QVERIFY(!firstCard(rig).screenshotSheet());

        // Without a screenshot the menu only asks Claude; a missing file leaves the Close row.
        ReviewRig other(leads());
        add(other, item(NeedsYou::Kind::captcha, QStringLiteral("a"), Site::reddit, std::nullopt, other.clock->now()));
        QCOMPARE(firstCard(other).menu()->actions().size(), 1);
        // Built directly and never shown: whether an image was found is already known after
        // construction.
        ScreenshotSheet missing(QStringLiteral("/nonexistent/shot.png"), { 760, 560 }, QStringLiteral("Close"),
            ScreenshotSheet::Dismiss::cancel);
        QVERIFY(!missing.hasImage());
    }

    // Two stop notices with the same contents and one info notice, to check that the colour
    // follows severity, that the site's own words fold out, and that one Got It clears both equal
    // notices.
    void siteNotices()
    {
        ReviewRig rig(leads());
        rig->posting().setSiteNotices({ notice(SiteNotice::Severity::stop), notice(SiteNotice::Severity::stop),
            notice(SiteNotice::Severity::info, QStringLiteral("Slow down")) });
        rig.settle();
        QList<SiteNoticeCard*> cards = rig.screen().notices()->siteNoticeCards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0)->fillColor(), Tints::redWash());
        QCOMPARE(cards.at(2)->fillColor(), Tints::secondaryWash());
        QCOMPARE(cards.at(0)->texts(),
            (QStringList{ QStringLiteral("Reddit is limiting you"), QStringLiteral("New accounts get a short leash."),
                QStringLiteral("Wait ten minutes, then send again.") }));
        QCOMPARE(cards.at(0)->seenToggle()->text(), QStringLiteral("What Reddit said"));
        QCOMPARE(cards.at(0)->seenText(), std::optional<QString>());
        // What the site said starts folded away. The toggle changes the card in place, so the same
        // card pointer serves for the next clicks.
        cards.at(0)->seenToggle()->click();
        QCOMPARE(cards.at(0)->seenToggle()->text(), QStringLiteral("Hide what Reddit said"));
        // The curly quotation marks are put on by the card; the notice holds the bare sentence.
        QCOMPARE(cards.at(0)->seenText(),
            std::optional<QString>(QStringLiteral("\u201CYou're doing that too much. Try again in 9 minutes.\u201D")));
        cards.at(0)->seenToggle()->click();
        QCOMPARE(cards.at(0)->seenText(), std::optional<QString>());

        // Got It is pressed on the second of the two equal notices. A single dismissal is
        // recorded, yet both stop cards go: 3 cards become 1, and the one left is "Slow down". The
        // cards are read again since the old pointers belong to the earlier list.
        cards.at(1)->gotIt()->click();
        rig.settle();
        QCOMPARE(rig.actions->dismissed.size(), 1);
        cards = rig.screen().notices()->siteNoticeCards();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first()->notice().title, QStringLiteral("Slow down"));
    }

    // The first row meets all the conditions, and each later row changes exactly one of them, so a
    // failing row names the condition that broke. Shown means no test mode, a chosen browser, no
    // sign-in and an approved reply.
    void theNudge_data()
    {
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("shown");
        QTest::newRow("all hold") << false << true << false << true << true;
        QTest::newRow("practice") << true << true << false << true << false;
        QTest::newRow("no browser yet") << false << false << false << true << false;
        QTest::newRow("signed in") << false << true << true << true << false;
        QTest::newRow("nothing approved") << false << true << false << false << false;
    }

    void theNudge()
    {
        QFETCH(bool, testMode);
        QFETCH(bool, chosen);
        QFETCH(bool, signedIn);
        QFETCH(bool, approved);
        QFETCH(bool, shown);
        ReviewRig rig(leads());
        if (approved)
            await(rig->reviewController().approve(rig.get(QStringLiteral("a")), QStringLiteral("app")));
        // The browser is set to Chromium in every row, also where chosen is false, so "no browser
        // yet" rests on the browserChosen flag alone. The sign-in is entered under "reddit", the
        // site of approved lead a.
        rig->updatePrefs([&](Prefs& prefs) {
            prefs.testMode = testMode;
            prefs.browserChosen = chosen;
            prefs.browser = BrowserChoice::existing(QStringLiteral("Chromium"));
            if (signedIn)
                prefs.signedIn.insert(QStringLiteral("reddit"), QStringLiteral("u/sam"));
        });
        rig.settle();
        SetupNudge* nudge = rig.screen().notices()->setupNudge();
        QCOMPARE(nudge != nullptr, shown);
        // Rows that expect no nudge are done here; the rest of the test would have nothing to
        // read.
        if (!nudge)
            return;
        // The browser's name comes from the preference set above. The nudge must also be the last
        // item, below whatever else the area holds.
        QCOMPARE(nudge->detail(), QStringLiteral("In Chromium. Corvane never sees your password."));
        QCOMPARE(rig.screen().notices()->items().last(), nudge);
        nudge->setUpButton()->click();
        QCOMPARE(rig->navigation().screen(), Screen::settings);
        QCOMPARE(rig->navigation().settingsTab(), SettingsTab::posting);
        // The nudge opens the posting tab as a whole, unlike Check Sign-ins, which also asks for a
        // part of it.
        QCOMPARE(rig->navigation().settingsFocus(), std::optional<QString>());
    }

    // The two notes come from different places, one from a saved preference and one from the
    // posting state, and each has to be cleared at its own source by its own Got It. The auto-post
    // note stands above the interrupted one.
    void theTwoNotes()
    {
        ReviewRig rig(leads());
        rig->updatePrefs([](Prefs& prefs) { prefs.autoPostOffNote = true; });
        rig->posting().setInterruptedNote(QStringLiteral("Corvane was posting a reply to Reddit when it closed."));
        rig.settle();
        NoticesArea& area = *rig.screen().notices();
        QCOMPARE(area.items(), (QList<QWidget*>{ area.autoPostNote(), area.interruptedNote() }));
        QCOMPARE(area.autoPostNote()->text(), AutoPostSetting::offNote());
        QCOMPARE(area.autoPostNote()->buttonTitles(),
            (QStringList{ QStringLiteral("Turn On in Settings"), QStringLiteral("Got It") }));
        // Continue only while something could be sent and nothing is being sent.
        QAbstractButton* resume = area.interruptedNote()->findChild<QAbstractButton*>(QStringLiteral("continue"));
        QVERIFY(resume->isHidden());
        rig.actions->sendable = { rig.get(QStringLiteral("a")) };
        // Changing what can be sent is not noticed by itself; the new log version is what makes
        // the note ask again.
        rig->posting().bumpLogVersion();
        rig.settle();
        QVERIFY(!resume->isHidden());
        // The click is only recorded, so the button stays until sending is switched on by hand
        // below, which shows that the sending flag alone hides it.
        resume->click();
        QCOMPARE(rig.actions->calls, QStringList{ QStringLiteral("continueAfterInterruption") });
        rig->posting().setIsSending(true);
        rig.settle();
        QVERIFY(resume->isHidden());

        // These buttons are picked by their text within one note, as both notes have a Got It. The
        // list of children is fetched once, before the click that clears the note.
        for (QAbstractButton* button : area.interruptedNote()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Got It"))
                button->click();
        QCOMPARE(rig->posting().interruptedNote(), std::optional<QString>());
        for (QAbstractButton* button : area.autoPostNote()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Turn On in Settings"))
                button->click();
        // Going to the settings doesn't dismiss the note: it is still up, and its Got It is
        // pressed next.
        QCOMPARE(rig->navigation().settingsFocus(), std::optional<QString>(QStringLiteral("autoPost")));
        for (QAbstractButton* button : area.autoPostNote()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Got It"))
                button->click();
        // Got It clears the saved preference itself, so the note doesn't come back from it.
        QVERIFY(!rig->prefs().autoPostOffNote);
        // With both notes gone and no run under way nothing is left to show, and the area has to
        // hide instead of leaving an empty strip.
        rig->posting().setIsSending(false);
        rig.settle();
        QVERIFY(area.isHidden());
    }

    // A long note wraps onto the lines it needs: the notices area grows with it rather than cutting
    // it, also when the screen narrows (the Claude panel opening beside it) after it came up.
    void aLongNoteShowsWhole()
    {
        ReviewRig rig(leads());
        // Sized before the note is set, so the first layout is made at a known width and the later
        // narrowing to 700 is a real change.
        rig.screen().resize(1060, 720);
        rig->posting().setInterruptedNote(QStringLiteral(
            "Posting was interrupted (Corvane closed, or the computer slept, restarted or lost power). Its record of "
            "the "
            "run couldn't be read (a copy is kept at /home/sam/.local/share/Corvane/run-journal.json.unreadable-"
            "20261217-121051), so Corvane can't tell which reply was going out and sends nothing by itself. Check your "
            "latest replies on their threads, then press Continue to send the rest."));
        rig.settle();
        // Continue comes once there is something to send, and takes room from the text.
        rig.actions->sendable = { rig.get(QStringLiteral("a")) };
        rig->posting().bumpLogVersion();
        rig.settle();
        ReviewNote* note = rig.screen().notices()->interruptedNote();
        auto* text = note->findChild<TextLabel*>();
        QVERIFY(text);
        // Both halves are needed. The first says the label is as tall as its text needs at its
        // present width; the second says that the note isn't clipped by the area around it, which
        // a label of the right height wouldn't reveal.
        const auto whole = [&] {
            return text->height() >= text->heightForWidth(text->width())
                && note->visibleRegion().boundingRect().height() >= note->height();
        };
        // Wrapped heights can take more than one round of layout to work out, so this polls
        // instead of checking once.
        QTRY_VERIFY(whole());
        rig.screen().resize(700, 720);
        rig.settle();
        // Guards the check after it: at this width the text has to need more than three lines, or
        // a note that never grew could pass. With a line spacing of 16 that means over 48 pixels.
        QVERIFY(text->heightForWidth(text->width()) > 3 * text->fontMetrics().lineSpacing());
        QTRY_VERIFY(whole());
    }
};

// Supplies main for this suite; the moc output included after it belongs to the Q_OBJECT class
// declared above.
QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
