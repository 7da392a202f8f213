/*
 * Supplies the review screen's wording as small functions that keep no state and build their text
 * at each call. Fixed phrases are returned as they stand, while the others join a count, a name or
 * a time into the sentence. Callers decide when a text applies and pass values ready to show; the
 * functions see to spaces, punctuation and, where it matters, singular or plural. Some texts are
 * fragments made to follow another one, so their leading spaces and lower-case starts are part of
 * the wording.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

// Every text of the review screen in one place. Keys: this desktop has no Command key, so the
// shortcuts that use it are written with Ctrl, and texts that name the original platform's own
// things ("the Mac app", "System Settings", "this Mac") are reworded for Linux; each such text says
// so beside it.
namespace corvane::ReviewTexts {

// ---- Screen ----
inline QString title()
{
    return QStringLiteral("Review");
}
inline QString sendingNow()
{
    return QStringLiteral("Sending now");
}
inline QString caughtUp()
{
    return QStringLiteral("You're caught up");
}
// One form serves every count, as "1 to review" and "3 to review" both read right. Zero is left to
// the caller, and subtitleFor() leaves the part out then.
inline QString toReviewCount(int count)
{
    return QString::number(count) + QStringLiteral(" to review");
}
inline QString approvedCount(int count)
{
    return QString::number(count) + QStringLiteral(" approved");
}
// The middle dot brings a space on each side, so the parts it joins need none: "3 to review" and
// "2 approved" become "3 to review · 2 approved".
inline QString separator()
{
    return QStringLiteral(" \u00B7 ");
}
inline QString findPeople()
{
    return QStringLiteral("Find People");
}
inline QString findPeopleHelp()
{
    return QStringLiteral("Search for more people asking for what you make (uses credits)");
}
inline QString loading()
{
    return QStringLiteral("Loading your replies\u2026");
}
// Not a text of the original: the replies could not be loaded, said where they would show until
// they load, with the time the next refresh tries again once that is known. `error` ends as a
// sentence whether or not it brings its own full stop.
inline QString couldNotLoad(const QString& error, const std::optional<QString>& retryAt)
{
    // The error is trimmed first, because a space or line break at its end would hide its full
    // stop from the test below.
    QString text = QStringLiteral("Couldn't load your replies: ") + error.trimmed();
    // An error of "Timed out" gets a full stop added, while "Timed out." and "Try later!" keep the
    // ending they have.
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    // Without a time the text ends after the error. With "09:30" it goes on " Trying again at
    // 09:30.", the leading space parting the two sentences.
    if (retryAt)
        text += QStringLiteral(" Trying again at ") + *retryAt + u'.';
    return text;
}
// Both the subtitle and the searching page use this text, so a change of wording shows in the two
// places at once. A product called Kites gives "Finding people for Kites…".
inline QString searchingFor(const QString& product)
{
    return QStringLiteral("Finding people for ") + product + QStringLiteral("\u2026");
}
inline QString searchingNote()
{
    return QStringLiteral("They show up here as they are found. It takes a minute or two.");
}
// This line stands in the empty list and ends as a sentence. The placeholder beside it shows
// nothingSkippedTitle() at the same time, which is a title and has no full stop.
inline QString nothingSkippedLine()
{
    return QStringLiteral("Nothing skipped.");
}
inline QString nothingForFilters()
{
    return QStringLiteral("Nothing for these filters.");
}
// showList() picks this over nothingForFilters() when the count of all waiting replies is 0, so
// that no one is sent to change filters that hide nothing.
inline QString nothingLeft()
{
    return QStringLiteral("Nothing left to review.");
}
// Here the count comes last: 4 gives "Approved · 4", where approvedCount() gives "4 approved" for
// the subtitle.
inline QString approvedSection(int count)
{
    return QStringLiteral("Approved \u00B7 ") + QString::number(count);
}
inline QString nothingSkippedTitle()
{
    return QStringLiteral("Nothing skipped");
}
inline QString nothingSkippedDetail()
{
    return QStringLiteral("Replies you skip wait here. You can move any of them back to review.");
}
inline QString nothingMatchesTitle()
{
    return QStringLiteral("Nothing matches these filters");
}
inline QString nothingMatchesDetail()
{
    return QStringLiteral("Try another day or source.");
}

// The hidden single keys, by what they do.
inline QString keyNext()
{
    // buildKeys() sets these titles as the object names of the shortcuts, so rewording one also
    // changes the name its shortcut is found by.
    return QStringLiteral("Next");
}
inline QString keyPrevious()
{
    return QStringLiteral("Previous");
}
inline QString keyApprove()
{
    return QStringLiteral("Approve");
}
inline QString keyEdit()
{
    return QStringLiteral("Edit");
}
inline QString keySkip()
{
    return QStringLiteral("Skip");
}
inline QString keyUndo()
{
    return QStringLiteral("Undo");
}
// Both bindings of "?" carry this one title, so a search by name can find two shortcuts.
inline QString keyKeys()
{
    return QStringLiteral("Keys");
}

// Notes above the list
inline QString turnOnInSettings()
{
    return QStringLiteral("Turn On in Settings");
}
inline QString gotIt()
{
    return QStringLiteral("Got It");
}
inline QString continueRun()
{
    return QStringLiteral("Continue");
}

// ---- Lead row ----
inline QString approvedHelp()
{
    return QStringLiteral("Approved");
}

// ---- Filter bar ----
inline QString listToReview()
{
    return QStringLiteral("To review");
}
inline QString listSkipped()
{
    return QStringLiteral("Skipped");
}
inline QString filterHelp()
{
    return QStringLiteral("Filter");
}
inline QString pickerShow()
{
    return QStringLiteral("Show");
}
inline QString pickerWhere()
{
    return QStringLiteral("Where");
}
inline QString pickerFound()
{
    return QStringLiteral("Found");
}
inline QString everywhere()
{
    return QStringLiteral("Everywhere");
}

// ---- Send button. Linux: Ctrl takes the place of the Command key. ----
inline QString send()
{
    return QStringLiteral("Send");
}
// The count stands inside the label, so 3 gives "Send 3 Approved". It has to be built again
// whenever the count changes.
inline QString sendApproved(int count)
{
    return QStringLiteral("Send ") + QString::number(count) + QStringLiteral(" Approved");
}
// The browser's name ends the sentence, and two spaces set the key apart from it: "… one at a time
// from Firefox  Ctrl+↩".
inline QString sendHelp(const QString& browser)
{
    return QStringLiteral("Posts the approved replies one at a time from ") + browser + QStringLiteral("  Ctrl+\u21A9");
}
// Worded to fit where a browser's name would go, as in sendHelp(), where it reads "from your
// browser". That is why it starts in lower case.
inline QString yourBrowser()
{
    return QStringLiteral("your browser");
}
inline QString approveFirst()
{
    return QStringLiteral("Approve a reply first");
}

// ---- Reply detail ----
inline QString position(int n, int m)
{
    // Both numbers are written as given. A position counted from zero would show the first of
    // seven as "0 of 7", so the caller passes one counted from 1.
    return QString::number(n) + QStringLiteral(" of ") + QString::number(m);
}
inline QString previousHelp()
{
    return QStringLiteral("Previous (K)");
}
inline QString nextHelp()
{
    return QStringLiteral("Next (J)");
}
inline QString openPost()
{
    return QStringLiteral("Open post");
}
inline QString yourReply()
{
    return QStringLiteral("Your reply");
}
// The limit is part of the text and is not compared with the length, so 300 simply gives
// "300/280". The same 280 is written out in tooLongForX(), and the two have to change together.
inline QString xCounter(int length)
{
    return QString::number(length) + QStringLiteral("/280");
}
inline QString postYourself()
{
    return QStringLiteral("You'll post this one yourself: approve it, then copy it.");
}
// Nothing is checked here: a length of 200 would also be called too long. The caller has to ask
// for this text only when the reply is over the limit.
inline QString tooLongForX(int length)
{
    return QString::number(length) + QStringLiteral(" characters: X allows 280. Shorten it before approving.");
}
inline QString wordsChanged()
{
    return QStringLiteral("The words changed after you approved them. Approve the new text to post it.");
}
inline QString rewriteQuestion()
{
    return QStringLiteral("Rewrite this reply?");
}
inline QString rewriteExplained()
{
    // The two literals make one text, and the space after "counts" is what parts the words where
    // they join.
    return QStringLiteral("Corvane drafts a fresh reply in your voice and checks it again. No credits; it counts "
                          "toward today's AI allowance.");
}
inline QString rewrite()
{
    return QStringLiteral("Rewrite");
}

// ---- Action bar and More menu ----
inline QString skippedStays()
{
    return QStringLiteral("Skipped. It stays here until you move it back.");
}
inline QString moveBackToReview()
{
    return QStringLiteral("Move Back to Review");
}
// Linux: Ctrl takes the place of the Command key.
inline QString editingHint()
{
    return QStringLiteral("Ctrl+\u21A9 approve \u00B7 esc stop editing");
}
// The ellipsis follows the desktop custom for a command that asks something more before it acts.
// rewrite() has none.
inline QString rewriteForMe()
{
    return QStringLiteral("Rewrite for Me\u2026");
}
inline QString cancel()
{
    return QStringLiteral("Cancel");
}
inline QString save()
{
    return QStringLiteral("Save");
}
inline QString saving()
{
    return QStringLiteral("Saving\u2026");
}
inline QString approve()
{
    return QStringLiteral("Approve");
}
inline QString approvedPostsWithSend()
{
    return QStringLiteral("Approved \u00B7 posts with the next Send");
}
// An approved reply the next Send will not try, and why.
inline QString approvedHeld(const QString& why)
{
    // The reason runs on after the dot, so it should start in lower case. The text from
    // cantSendNow() has that shape: "Approved · can't send now: " and then the brief reason.
    return QStringLiteral("Approved \u00B7 ") + why;
}
// Not a text of the original: Send would post nothing now, whatever this reply.
inline QString cantSendNow(const QString& brief)
{
    return QStringLiteral("can't send now: ") + brief;
}
inline QString approvedPostYourself()
{
    return QStringLiteral("Approved \u00B7 copy it and post it yourself");
}
inline QString moveBack()
{
    return QStringLiteral("Move Back");
}
inline QString iPostedIt()
{
    return QStringLiteral("I Posted It");
}
// The ampersand is a single one, as in approveAndNext() and copyAndOpen(). A caller that hands
// such a text to a widget which reads & as a mnemonic mark has to double it first.
inline QString copyAndOpenThread()
{
    return QStringLiteral("Copy & Open Thread");
}
inline QString skip()
{
    return QStringLiteral("Skip");
}
inline QString edit()
{
    return QStringLiteral("Edit");
}
inline QString approveAndNext()
{
    return QStringLiteral("Approve & Next");
}
inline QString approveAndNextHelp()
{
    return QStringLiteral("Approve this reply and go to the next one (A)");
}
inline QString more()
{
    return QStringLiteral("More");
}
inline QString rewriteWithAI()
{
    return QStringLiteral("Rewrite with AI\u2026");
}
inline QString copyReplyAndOpenThread()
{
    return QStringLiteral("Copy Reply and Open Thread");
}
inline QString iPostedItMyself()
{
    return QStringLiteral("I Posted It Myself");
}
inline QString notAFit()
{
    return QStringLiteral("Not a Fit (Hide This Person)");
}

// ---- All done and blockers ----
inline QString allDone()
{
    return QStringLiteral("All done for today");
}
// Linux: "the Mac app" is the desktop app here.
inline QString readyToSend(int sendable)
{
    // Only the count given is spoken of. Replies to be posted by hand have a sentence of their own
    // in manualMore(), which can be joined straight on after the full stop.
    return QString::number(sendable)
        + QStringLiteral(" approved. Press Send and the desktop app posts them from your browser, one at a time.");
}
inline QString nothingWaiting()
{
    return QStringLiteral("Nothing waiting.");
}
inline QString waitingElsewhere(int count)
{
    // A count of 1 gives "1 reply is waiting" and 3 gives "3 replies are waiting"; 0 would take
    // the plural as well. The brackets around the choice are needed, because + binds tighter than
    // ?: and the whole sum before it would otherwise become the condition.
    return QStringLiteral("Nothing waiting for this product. ") + QString::number(count) + u' '
        + (count == 1 ? QStringLiteral("reply is") : QStringLiteral("replies are"))
        + QStringLiteral(" waiting in your other products.");
}
inline QString manualMore(int manual)
{
    // Begins with a space so that it can follow a finished sentence. For 1 it reads " 1 more is
    // approved for you to copy and post yourself.", and for 2 it has "are".
    return u' ' + QString::number(manual) + QStringLiteral(" more ")
        + (manual == 1 ? QStringLiteral("is") : QStringLiteral("are"))
        + QStringLiteral(" approved for you to copy and post yourself.");
}
// The leading space lets this sentence be joined to one before it, such as nothingWaiting(). Shown
// alone it would start with a gap.
inline QString foundEveryMorning()
{
    return QStringLiteral(" New people are found every morning.");
}
inline QString showAllProducts(int waiting)
{
    return QStringLiteral("Show All Products (") + QString::number(waiting) + QStringLiteral(" waiting)");
}
inline QString seeApproved()
{
    return QStringLiteral("See the Approved Replies");
}
inline QString seeSkipped()
{
    return QStringLiteral("See Skipped Replies");
}
inline QString whichProduct()
{
    return QStringLiteral("Which product to find people for");
}
inline QString findPeopleFor(const QString& name)
{
    return QStringLiteral("Find people for: ") + name;
}
// In lower case, so it reads on where a product's name would stand: findPeopleFor() with it gives
// "Find people for: no product".
inline QString noProduct()
{
    return QStringLiteral("no product");
}
inline QString pickAProduct()
{
    return QStringLiteral("Pick a product");
}
inline QString addAProduct()
{
    return QStringLiteral("Add a Product\u2026");
}
inline QString findMorePeople()
{
    return QStringLiteral("Find More People");
}
inline QString sendAgainLink()
{
    return QStringLiteral("Didn't get it? Send it again");
}
inline QString sendAgainHelp()
{
    return QStringLiteral("Opens Corvane in your browser, where Send it again is at the top");
}

// ---- Keyboard shortcut sheet. Linux: Ctrl takes the place of the Command key, and the keys are
// written as the menus write them (Ctrl before Shift). ----
inline QString keyboardShortcuts()
{
    return QStringLiteral("Keyboard Shortcuts");
}
inline QString done()
{
    return QStringLiteral("Done");
}
// The keys and what they do, in the sheet's order. Ctrl+Return is the Send button's, which sends
// what is approved in the product shown; the Posting menu's Send All Approved has Ctrl+Shift+Return
// and sends every product's. Both are listed, each written as the menu writes its key.
struct KeyRow {
    // Text to be read and not parsed into a key sequence: "J  or  ↓" names two keys for one
    // action, with double spaces to set them apart.
    QString keys;
    QString meaning;
};
// Describes the keys but binds none of them. J, K, A, E, S, U and "?" are bound in
// ReviewScreen::buildKeys(), so a key changed there has to be changed here by hand. The arrows
// have no binding there; they work because the list is given the keyboard. The rows are built anew
// at each call, and their order here is the order of the sheet.
inline QList<KeyRow> keyRows()
{
    return {
        { QStringLiteral("J  or  \u2193"), QStringLiteral("Next reply") },
        { QStringLiteral("K  or  \u2191"), QStringLiteral("Previous reply") },
        { QStringLiteral("A"), QStringLiteral("Approve") },
        { QStringLiteral("E"), QStringLiteral("Edit the reply") },
        { QStringLiteral("S"), QStringLiteral("Skip (find it later under Skipped)") },
        { QStringLiteral("U"), QStringLiteral("Undo the last approve, skip or move back") },
        { QStringLiteral("Ctrl+Return"), QStringLiteral("Send what's approved here") },
        { QStringLiteral("Ctrl+Shift+Return"), QStringLiteral("Send everything approved") },
        { QStringLiteral("Ctrl+1  Ctrl+2  Ctrl+3"), QStringLiteral("Review, Sent, Product") },
        { QStringLiteral("Ctrl+,"), QStringLiteral("Settings") },
        { QStringLiteral("Ctrl+Shift+F"), QStringLiteral("Find new people") },
        { QStringLiteral("Ctrl+K"), QStringLiteral("Ask Claude") },
        { QStringLiteral("Ctrl+."), QStringLiteral("Pause posting") },
        { QStringLiteral("?"), QStringLiteral("This list") },
    };
}

// ---- Run panel and rows ----
inline QString postedOf(int done, int total)
{
    return QStringLiteral("Posted ") + QString::number(done) + QStringLiteral(" of ") + QString::number(total);
}
// Starts with the spaced dot because it is made to follow another text. After postedOf() for 2 and
// 5 it gives "Posted 2 of 5 · next at 14:05 (spacing posts out)".
inline QString nextAt(const QString& time, const QString& why)
{
    return QStringLiteral(" \u00B7 next at ") + time + QStringLiteral(" (") + why + u')';
}
// The pace is a bare length of time, as "every" is already in the text: "Reddit" and "10 minutes"
// give "Reddit takes one comment every 10 minutes from your account". It has no full stop and so
// fits inside the brackets of nextAt().
inline QString sitePace(const QString& site, const QString& pace)
{
    return site + QStringLiteral(" takes one comment every ") + pace + QStringLiteral(" from your account");
}
inline QString spacingPostsOut()
{
    return QStringLiteral("spacing posts out");
}
// The first number is that of the reply under way, where postedOf() counts the finished ones. With
// two of five done, the two read "Posting 3 of 5" and "Posted 2 of 5".
inline QString postingOf(int k, int n)
{
    return QStringLiteral("Posting ") + QString::number(k) + QStringLiteral(" of ") + QString::number(n);
}
inline QString stopped(const QString& reason)
{
    return QStringLiteral("Stopped: ") + reason;
}
inline QString posted()
{
    return QStringLiteral("Posted");
}
inline QString postedAll(int count)
{
    return QStringLiteral("Posted all ") + QString::number(count);
}
inline QString nothingPosted()
{
    return QStringLiteral("Nothing was posted");
}
inline QString hideDetails()
{
    return QStringLiteral("Hide Details");
}
inline QString details()
{
    return QStringLiteral("Details");
}
inline QString stop()
{
    return QStringLiteral("Stop");
}
inline QString seeInSent()
{
    return QStringLiteral("See in Sent");
}
// The browser's name falls in the middle of the sentence, so it is passed without a full stop or
// spaces of its own.
inline QString keepWorking(const QString& browser)
{
    return QStringLiteral("You can keep working. Just don't click inside ") + browser
        + QStringLiteral(" while a reply is being posted.");
}
// ---- The setup video's card ----
inline QString cardTitle()
{
    return QStringLiteral("New here? Watch the setup video");
}
inline QString cardLine()
{
    return QStringLiteral("A few minutes: finding people, approving replies, and why to use a separate account.");
}
inline QString watch()
{
    return QStringLiteral("Watch");
}
inline QString notNow()
{
    return QStringLiteral("Not Now");
}

// ---- Needs-you card ----
inline QString showLess()
{
    return QStringLiteral("Show less");
}
// The count is of the items not on view: with 5 items and 2 of them shown, the caller passes 3 and
// gets "+3 more".
inline QString moreItems(int count)
{
    return u'+' + QString::number(count) + QStringLiteral(" more");
}
inline QString seeWhatHappened()
{
    return QStringLiteral("See What Happened");
}
inline QString askClaude()
{
    return QStringLiteral("Ask Claude");
}
inline QString checkSignIns()
{
    return QStringLiteral("Check Sign-ins");
}
inline QString open()
{
    return QStringLiteral("Open");
}
inline QString openPostingSettings()
{
    return QStringLiteral("Open Posting Settings");
}
inline QString openThread()
{
    return QStringLiteral("Open Thread");
}
inline QString itPosted()
{
    return QStringLiteral("It Posted");
}
inline QString postAgain()
{
    return QStringLiteral("Post Again");
}
inline QString didntOpen()
{
    return QStringLiteral("Didn't Open?");
}
inline QString signInToClaude()
{
    return QStringLiteral("Sign In to Claude");
}
inline QString authorizeHint()
{
    return QStringLiteral("Press Authorize on claude.ai. Sending carries on by itself.");
}
// Linux: "this Mac" is this computer.
inline QString installingClaude()
{
    return QStringLiteral("Installing Claude on this computer (about a minute)\u2026");
}
inline QString usesClaudePlan()
{
    return QStringLiteral("Uses your Claude plan");
}
inline QString setUpClaude()
{
    return QStringLiteral("Set Up Claude");
}
// Linux: the desktop's own settings in place of System Settings.
inline QString oneSwitch()
{
    return QStringLiteral("One switch in your system settings");
}
inline QString allowAccess()
{
    return QStringLiteral("Allow Access");
}
inline QString copyAndOpen()
{
    return QStringLiteral("Copy & Open");
}
inline QString close()
{
    return QStringLiteral("Close");
}

// ---- Site notice card and setup nudge ----
inline QString whatSiteSaid(const QString& site)
{
    // This and hideWhatSiteSaid() name the two directions of one switch, so rewording one calls
    // for rewording the other. For Reddit they read "What Reddit said" and "Hide what Reddit
    // said".
    return QStringLiteral("What ") + site + QStringLiteral(" said");
}
inline QString hideWhatSiteSaid(const QString& site)
{
    return QStringLiteral("Hide what ") + site + QStringLiteral(" said");
}
// Puts curly quotation marks around the text and changes nothing inside it, so marks already there
// stay and would show doubled at the ends. An empty text gives just the pair of marks.
inline QString quoted(const QString& text)
{
    return u'\u201C' + text + u'\u201D';
}
inline QString nudgeTitle()
{
    return QStringLiteral("One step before sending: sign in to Reddit and X");
}
// Carries on from nudgeTitle(), which has no full stop: after "sign in to Reddit and X" comes "In
// Firefox." as the place to do it. The browser's name needs no ending of its own.
inline QString nudgeDetail(const QString& browser)
{
    return QStringLiteral("In ") + browser + QStringLiteral(". Corvane never sees your password.");
}
inline QString setUp()
{
    return QStringLiteral("Set up");
}

} // namespace corvane::ReviewTexts
