/*
 * Supplies the wording of several sheets as small functions that each build and return a new
 * string. They keep no state and can be called in any order; those with parameters put the
 * caller's names and numbers into a fixed sentence as they are, with no check for empty values. A
 * returned text is a snapshot, so a label showing a changing value has to be given a new one. The
 * functions are inline so that many sources can include the header without defining them twice.
 */
#pragma once

#include <QList>
#include <QString>

// Every text of the find-people, add-product, browser-question and posting-terms sheets in one
// place. The browser texts name the everyday browsers this desktop has (no Arc on Linux; Chromium
// hosts the separate window as Chrome and Edge do); each such text says so beside it.
namespace corvane::SheetTexts {

// ---- Find-people sheet ----
inline QString findTitle()
{
    return QStringLiteral("Find New People");
}
inline QString findIntro()
{
    return QStringLiteral(
        "Corvane looks for people asking for what you make and drafts a reply for each. You approve every one.");
}
inline QString product()
{
    return QStringLiteral("Product");
}
inline QString whereToLook()
{
    return QStringLiteral("Where to look");
}
inline QString autoRecommended()
{
    return QStringLiteral("Auto (recommended)");
}
inline QString pickPlaces()
{
    return QStringLiteral("Pick the places");
}
inline QString loadingPlaces()
{
    // Characters outside ASCII are written as escapes here and below, so the text doesn't depend
    // on how the source is encoded.
    return QStringLiteral("Loading places\u2026");
}
inline QString howMany()
{
    return QStringLiteral("How many people");
}
inline QString upTo(qint64 n)
{
    // The number is written without digit grouping: 5 gives "Up to 5" and 1000 gives "Up to 1000".
    return QStringLiteral("Up to ") + QString::number(n);
}
// Both amounts come as finished text, so a caller can pass unknownAmount() for one it doesn't
// have. Five people at a cost of 2 each, with 42 credits left, reads "At most 10 credits · you
// have 42." followed by the note on charging.
inline QString creditsLine(const QString& ceiling, const QString& balance)
{
    return QStringLiteral("At most ") + ceiling + QStringLiteral(" credits \u00B7 you have ") + balance
        + QStringLiteral(". You're only charged for people found.");
}
inline QString unknownAmount()
{
    return QStringLiteral("\u2026");
}
inline QString bestPlaces()
{
    return QStringLiteral("The places that worked best for this product.");
}
// The caller joins the names and must have at least one: "Reddit, X" gives "Right now: Reddit,
// X.", while an empty string would leave just the colon and the full stop.
inline QString rightNow(const QString& names)
{
    return QStringLiteral("Right now: ") + names + u'.';
}
// Ends in a colon and a space because it is the first half of a message; the reason is appended
// straight after it.
inline QString couldNotLoadPlaces()
{
    return QStringLiteral("Couldn't load the places: ");
}
inline QString buyCredits()
{
    return QStringLiteral("Buy credits");
}
inline QString cancel()
{
    return QStringLiteral("Cancel");
}
inline QString close()
{
    return QStringLiteral("Close");
}
inline QString searchKeepsGoing()
{
    return QStringLiteral("The search keeps going; new replies appear in Review.");
}
inline QString find()
{
    return QStringLiteral("Find");
}
inline QString findingPeopleFor(const QString& name)
{
    return QStringLiteral("Finding people for ") + name + QStringLiteral("\u2026");
}
// In lower case because it fits inside a sentence: passed to findingPeopleFor in place of a name,
// it reads "Finding people for your product…".
inline QString yourProduct()
{
    return QStringLiteral("your product");
}
// Only the number moves. The estimate is fixed wording, so 42 gives "About a minute (42s so far)"
// and 130 still starts with "About a minute".
inline QString aboutAMinute(qint64 seconds)
{
    return QStringLiteral("About a minute (") + QString::number(seconds)
        + QStringLiteral("s so far). You can close this; the replies appear in Review when they're ready.");
}
// Steps count from 0. The last text is the default case, so 3, a higher number or a negative one
// gives it too, and the result is never empty.
inline QString findStep(int step)
{
    switch (step) {
    case 0:
        return QStringLiteral("Picking the best places to look");
    case 1:
        return QStringLiteral("Reading recent posts");
    case 2:
        return QStringLiteral("Checking who is really asking");
    default:
        return QStringLiteral("Drafting a reply for each person");
    }
}

// ---- Add-product form ----
inline QString pasteLink()
{
    return QStringLiteral("Paste your product link.");
}
// Unlike findingPeopleFor this ends without an ellipsis, so the two can't be swapped without
// changing what is shown.
inline QString findingFor(const QString& name)
{
    return QStringLiteral("Finding people for ") + name;
}
inline QString addIntro()
{
    return QStringLiteral(
        "Corvane reads your site, finds people asking for what it does, and drafts a reply for each one.");
}
inline QString addRunning()
{
    return QStringLiteral("About a minute. Replies appear in Review as soon as they're ready.");
}
// The same example as the model's message for an empty link.
inline QString linkPlaceholder()
{
    return QStringLiteral("https://yourproduct.com");
}
inline QString findPeople()
{
    return QStringLiteral("Find people");
}
// Only the credits are passed in. The 5 people are part of the wording, so a different number of
// people means editing this sentence as well; with 10 it reads "Finds up to 5 people and uses at
// most 10 of your credits."
inline QString addCredits(qint64 n)
{
    return QStringLiteral("Finds up to 5 people and uses at most ") + QString::number(n)
        + QStringLiteral(" of your credits. You can change how many later.");
}
// This form has three stages where findStep has four steps, so the numbers of one don't fit the
// other: 2 is drafting here but checking there. Any number other than 0 and 1 gives the drafting
// text.
inline QString addStage(int stage)
{
    switch (stage) {
    case 0:
        return QStringLiteral("Reading your site");
    case 1:
        return QStringLiteral("Looking on Reddit, X, Hacker News and more");
    default:
        return QStringLiteral("Drafting a reply for each person");
    }
}
inline QString appName()
{
    return QStringLiteral("Corvane");
}
inline QString signOut()
{
    return QStringLiteral("Sign Out");
}

// ---- Browser choice ----
inline QString separateWindow()
{
    return QStringLiteral("A separate Corvane window (recommended)");
}
inline QString separateWindowDetail()
{
    return QStringLiteral(
        "Its own browser profile, kept apart from your everyday browser. Sign in to Reddit and X there once.");
}
inline QString everydayBrowser()
{
    return QStringLiteral("My everyday browser");
}
// Linux: the everyday browsers offered here are Brave, Chrome, Edge and Chromium, and each runs for
// Corvane on a profile of its own (see the notes below).
inline QString everydayBrowserDetail()
{
    return QStringLiteral(
        "Brave, Chrome, Edge or Chromium, on a profile you sign in to once. Corvane opens one new tab there.");
}
// Linux: Chromium hosts the separate window too.
inline QString noProfileEngine()
{
    // Brave is left out here although everydayBrowserDetail lists it: this sentence names the
    // browsers that can host the separate window, which is a shorter list. A change in what is
    // supported has to be made in each list by itself.
    return QStringLiteral(
        "The separate window runs on Google Chrome, Microsoft Edge or Chromium. Install one, or pick your everyday "
        "browser.");
}
inline QString signInOnce()
{
    return QStringLiteral("Sign in once:");
}
inline QString reddit()
{
    return QStringLiteral("Reddit");
}
inline QString x()
{
    return QStringLiteral("X");
}
// Linux: Arc does not exist here; Chromium does.
inline QString noSupportedBrowser()
{
    return QStringLiteral("No supported browser found. Install Chrome, Edge, Brave or Chromium.");
}
// Linux: the driver reaches an everyday browser only over its DevTools port, which current
// browsers open only on a profile other than the default one; there is no "Allow" prompt and no
// switch inside the browser that does it.
inline QString debuggingReachable(const QString& name)
{
    // The name opens the sentence, so it should be the browser's display name with its capital
    // letter.
    return name
        + QStringLiteral(" is running with remote debugging on its own profile, so Corvane can open its tab there.");
}
inline QString debuggingUnreachable(const QString& name)
{
    // The name is used twice, in the middle of the first sentence and at the start of the second,
    // so it has to read well in both places.
    return QStringLiteral("On Linux, Corvane can post from ") + name
        + QStringLiteral(" only while it runs with remote debugging on a profile of its own, where you sign in to the "
                         "sites once. ")
        + name
        + QStringLiteral(
            " warns this lets apps control that whole browser, so we recommend the separate window instead.");
}
// Linux: another browser holds the debugging port and the profile the chosen one would run on.
inline QString otherBrowserOnPort(const QString& other, const QString& name)
{
    // The order of the arguments matters and the compiler can't check it, as both are strings:
    // first the browser that is running, then the chosen one. With Chrome and Brave it reads
    // "Chrome is the browser running for Corvane now, so Brave can't: quit Chrome first."
    return other + QStringLiteral(" is the browser running for Corvane now, so ") + name
        + QStringLiteral(" can't: quit ") + other + QStringLiteral(" first.");
}
// For a port held by a program that can't be named; otherBrowserOnPort is the wording when the
// browser is known. The port is shown as plain digits, so 9222 appears as "(9222)".
inline QString somethingOnPort(int port, const QString& name)
{
    return QStringLiteral("Another program answers on Corvane's debugging port (") + QString::number(port)
        + QStringLiteral("), so ") + name + QStringLiteral(" can't run there: quit it first.");
}
inline QString startForCorvane(const QString& name)
{
    return QStringLiteral("Open ") + name + QStringLiteral(" for Corvane");
}
inline QString neverDoes()
{
    return QStringLiteral("What Corvane never does");
}
inline QString neverDoesDetail()
{
    return QStringLiteral(
        "Read your other tabs, cookies, history or passwords. Delete anything. Send DMs. Post anything you didn't "
        "approve.");
}
inline QString whichBrowser()
{
    return QStringLiteral("Post from which browser?");
}
inline QString askedOnce()
{
    return QStringLiteral(
        "Asked once, the first time you press Send. Corvane posts only the replies you approved, signed in as you.");
}
inline QString changeInSettings()
{
    return QStringLiteral("You can change this in Settings \u203A Posting.");
}
// Differs from notNow() only in its capitals. They are kept apart because the posting-terms sheet
// uses the other form, so merging them would change a button's text.
inline QString notNowLower()
{
    return QStringLiteral("Not now");
}
inline QString continueAndSend()
{
    return QStringLiteral("Continue and send");
}

// ---- Posting terms ----
inline QString termsTitle()
{
    return QStringLiteral("Before Corvane posts for you");
}
inline QString termsIntro()
{
    return QStringLiteral(
        "Corvane posts the replies you approve from your own accounts, in your own browser, using Claude to control "
        "it. Please read this once.");
}
inline QString readTerms()
{
    return QStringLiteral("Read the full Terms of Service");
}
inline QString understand()
{
    // This is the sentence the user agrees to by ticking the box. It cites a section by number, so
    // it has to stay in step with the numbering of the terms that the sheet's link opens.
    return QStringLiteral(
        "I understand and agree to the Terms, including section 4a on automatic posting and my accounts.");
}
inline QString notNow()
{
    return QStringLiteral("Not Now");
}
inline QString agreeAndContinue()
{
    return QStringLiteral("Agree and Continue");
}
// One row of the posting-terms sheet. All three fields are strings filled by position, so
// reordering them would still compile but put texts in the wrong place.
struct TermsPoint {
    // The name of an icon, handed to SymbolView and not shown as text, so it must not be
    // translated or reworded.
    QString symbol;
    QString title;
    QString text;
};
// The sheet makes one row for each entry, in this order, so points can be added, removed or moved
// here without touching the sheet's code.
inline QList<TermsPoint> termsPoints()
{
    return {
        { QStringLiteral("checkmark.seal"), QStringLiteral("You approve every reply."),
            QStringLiteral("Each one goes out as you, as if you pressed Post yourself.") },
        { QStringLiteral("exclamationmark.triangle"), QStringLiteral("Sites can limit or ban accounts."),
            QStringLiteral("Some sites' rules restrict tool-assisted posting (for example LinkedIn, X, Instagram, "
                           "YouTube, Hacker News and some subreddits). They may hide or remove posts, slow you down, "
                           "or restrict or ban the account.") },
        { QStringLiteral("person.2"), QStringLiteral("Use a separate account for your product."),
            QStringLiteral("We recommend it, so a limit never touches your personal account. Only where the site "
                           "allows it, say who you are, and never use extra accounts to fake support or get around a "
                           "ban.") },
        { QStringLiteral("shield.lefthalf.filled"), QStringLiteral("The risk to your accounts is yours."),
            QStringLiteral("Corvane isn't liable for limits, removals, suspensions or bans, or for lost reach, karma "
                           "or sales. It adds daily caps, gaps between posts and pauses when a site warns you, which "
                           "lower the risk but don't remove it.") },
    };
}

} // namespace corvane::SheetTexts
