/*
 * Supplies the wording of the settings screen as inline functions, so the header can be included
 * in several sources without duplicate definitions. Fixed texts are literals built at compile
 * time; those with parameters join the given value in as it stands, without checking or
 * reformatting it. Nothing here keeps state or depends on call order. Several sentences quote a
 * button or setting by its caption, so a renamed caption has to be changed in those sentences too.
 */
#pragma once

#include <QString>

// Every text of the settings screen in one place. Texts that name the original platform's own
// things ("this Mac", Terminal, System Settings, the menu bar) are reworded for Linux; each such
// text says so beside it.
namespace corvane::SettingsTexts {

// ---- Frame ----
inline QString back()
{
    return QStringLiteral("Back");
}
inline QString windowTitle()
{
    return QStringLiteral("Settings");
}

// ---- Posting page ----
inline QString postFrom()
{
    return QStringLiteral("Post from");
}
// Says what posting does to the user's tabs, so the wording has to follow any change in that
// behaviour. postFromSeparate is the counterpart for the window of its own.
inline QString postFromEveryday()
{
    return QStringLiteral("One new tab in your browser, closed when it's done. Your other tabs are never touched.");
}
inline QString postFromSeparate()
{
    return QStringLiteral("A separate browser window just for Corvane.");
}
inline QString separateWindow()
{
    return QStringLiteral("A separate window");
}
inline QString clickAndType()
{
    return QStringLiteral("Click and type in your browser");
}
inline QString accessAllowed()
{
    return QStringLiteral("Allowed. Corvane can post the replies you approve.");
}
// Linux: nothing opens a settings pane here; Turn On grants the access at once.
inline QString accessNotAllowed()
{
    // Quotes the caption from turnOn(); the two must stay the same, or the user is sent to a
    // button that is not there.
    return QStringLiteral("Not allowed yet, so nothing can be posted. Press Turn On to let Corvane use your browser.");
}
// Linux: an everyday browser is reached only while it runs with remote debugging for Corvane.
inline QString accessChecking(const QString& browser)
{
    // The name goes in the middle of the sentence, so it is given bare: "Firefox" yields "Checking
    // whether Firefox is running for Corvane…".
    return QStringLiteral("Checking whether ") + browser + QStringLiteral(" is running for Corvane…");
}
// The browser's name appears twice, once opening the sentence, so it needs the capital letter it
// should have there. The button named is again the one from turnOn().
inline QString accessBrowserNotRunning(const QString& browser)
{
    return browser
        + QStringLiteral(" isn't running for Corvane, so nothing can be posted from it. Press Turn On: Corvane opens ")
        + browser
        + QStringLiteral(" with remote debugging on a profile of its own, where you sign in to the sites once.");
}
inline QString proofScreenshots()
{
    return QStringLiteral("Proof screenshots (optional)");
}
inline QString screenshotsAllowed()
{
    return QStringLiteral("Allowed. A screenshot of each reply Corvane posts is saved under Sent.");
}
inline QString turnOn()
{
    return QStringLiteral("Turn On");
}
inline QString allowed()
{
    return QStringLiteral("Allowed");
}
inline QString postAutomatically()
{
    return QStringLiteral("Post automatically");
}
// Explains both positions of the switch in one text, so it need not change when the switch does.
// The adjacent literals join into one string, and each piece but the last must keep its closing
// space or two words run together.
inline QString postAutomaticallyNote()
{
    return QStringLiteral("Off: approved replies wait until you press Send. On: Corvane posts each reply you approve "
                          "from your own browser by itself, within your daily limits. Some sites don't allow tool "
                          "posting; use a separate account.");
}
inline QString openAtLogin()
{
    return QStringLiteral("Open at login");
}
// Linux: "when you log in" and "the tray" for "with your Mac" and "the menu bar".
inline QString openAtLoginNote()
{
    // Refers to the other setting by the caption in postAutomatically(), which has to match.
    return QStringLiteral("Corvane starts when you log in and stays in the tray. With Post automatically on, replies "
                          "you approve on your phone still go out.");
}
// Only an installed copy registers itself: one run from a build or unpacked folder would leave an
// entry pointing at a place that may be gone tomorrow.
inline QString openAtLoginNotInstalled(const QString& folder)
{
    // The folder is followed directly by a full stop, so it is passed without punctuation:
    // "/opt/demo" gives "runs from /opt/demo. Install it, then turn this on."
    return QStringLiteral("Only an installed Corvane can open when you log in, and this one runs from ") + folder
        + QStringLiteral(". Install it, then turn this on.");
}
inline QString openAtLoginProfile()
{
    return QStringLiteral("A copy started with a profile doesn't open at login; only the main one does.");
}
inline QString pausePosting()
{
    return QStringLiteral("Pause posting");
}
// Names both the user and Claude, so the pause reads as covering posts sent by hand as well as
// automatic ones.
inline QString pausePostingNote()
{
    return QStringLiteral("Nothing is posted while this is on, by you or by Claude.");
}

// ---- Site rows ----
inline QString whereToPost()
{
    return QStringLiteral("Where to post");
}
inline QString signIn()
{
    return QStringLiteral("Sign In");
}
inline QString siteOff()
{
    return QStringLiteral("Off");
}
inline QString siteOn()
{
    return QStringLiteral("On");
}
// Has the same words as notSignedInAccount() on the General page. They are separate functions, so
// a site's state and the account's can be reworded independently.
inline QString notSignedIn()
{
    return QStringLiteral("Not signed in");
}
inline QString signedIn()
{
    return QStringLiteral("Signed in");
}
inline QString checking()
{
    return QStringLiteral("Checking\u2026");
}
inline QString notPosted()
{
    return QStringLiteral("Not posted");
}

// ---- Claude and backup-brain rows ----
inline QString claudePostsForMe()
{
    return QStringLiteral("Claude posts for me");
}
inline QString claudeFound()
{
    return QStringLiteral("Claude looks at the screen and posts, free on your Claude plan.");
}
// Linux: "this computer" for "this Mac".
inline QString claudeInstalling()
{
    return QStringLiteral("Installing Claude on this computer (about a minute)\u2026");
}
inline QString claudeMissing()
{
    // Quotes the caption from setUpClaude(), so both change together.
    return QStringLiteral("Claude isn't on this computer yet. Set Up Claude installs it and signs you in.");
}
inline QString setUpClaude()
{
    return QStringLiteral("Set Up Claude");
}
inline QString keepClaudeSignedIn()
{
    return QStringLiteral("Keep Claude signed in");
}
inline QString codeSaved()
{
    return QStringLiteral("Saved on this computer. Claude keeps posting for a year without signing in again.");
}
// Linux: "a terminal" for Terminal.
inline QString codeMissing()
{
    // The command is split across two literals. The space closing the first piece belongs to it:
    // without that space the user would read and type a single wrong word.
    return QStringLiteral("Your Claude sign-in runs out now and then, and posting stops when it does. Type claude "
                          "setup-token in a terminal, then paste the code it shows here.");
}
inline QString pasteTheCode()
{
    return QStringLiteral("Paste the code");
}
inline QString save()
{
    return QStringLiteral("Save");
}
inline QString remove()
{
    return QStringLiteral("Remove");
}
// Speaks of the terminal because codeMissing() sends the user there for the code; the two texts
// make one set of instructions.
inline QString codeTooShort()
{
    return QStringLiteral("That doesn't look like the whole code. Copy all of it from the terminal.");
}
// Confirms a save that went through. codeNotStored() is its counterpart for a refusal, so the
// choice between them has to wait for the store's answer.
inline QString codeStored()
{
    return QStringLiteral("Saved. Claude stays signed in for posting.");
}
// The Secret Service refused the code: nothing claims it was saved.
inline QString codeNotStored()
{
    return QStringLiteral("Couldn't save the code: the Secret Service didn't take it. Unlock your keyring, then try "
                          "again.");
}
// The Secret Service refused to delete the code: it would be back at the next launch.
inline QString codeNotRemoved()
{
    // Says what failed and what to do next in the same pattern as codeNotStored(), as a locked
    // keyring is handled alike in both cases.
    return QStringLiteral("Couldn't remove the code: the Secret Service didn't take the change. Unlock your keyring, "
                          "then try again.");
}
inline QString backupBrain()
{
    return QStringLiteral("Backup brain on this computer");
}
// The download size is written out here and again in brainDownloading(), so a model of another
// size means changing both. brainReady() is given its size instead.
inline QString brainOff()
{
    return QStringLiteral("A small AI that runs on this computer when Claude can't. 0.8 GB, only if you turn it on.");
}
// The size comes as finished text with its unit: "0.8 GB" gives "Takes 0.8 GB." The full stop is
// added here.
inline QString brainReady(const QString& size)
{
    return QStringLiteral("Ready. Used only when Claude can't post. Takes ") + size + u'.';
}
inline QString brainDownloading()
{
    return QStringLiteral("Downloading (0.8 GB)\u2026");
}
inline QString brainNotDownloaded()
{
    return QStringLiteral("Not downloaded yet.");
}
// A short announcement, while brainReady() is the longer description with the use and the space
// taken.
inline QString brainIsReady()
{
    return QStringLiteral("Backup brain is ready.");
}

// ---- General page ----
inline QString notSignedInAccount()
{
    return QStringLiteral("Not signed in");
}
// The domain is given bare, since the full stop is added after it. For a service without a domain
// name, sameAccountAt() words the sentence differently.
inline QString sameAccount(const QString& domain)
{
    return QStringLiteral("Same account, products and credits as ") + domain + u'.';
}
// A web service that has an address but no domain name.
inline QString sameAccountAt(const QString& address)
{
    // Says "the web service at" first, because a bare address would not read as the name of a
    // service.
    return QStringLiteral("Same account, products and credits as the web service at ") + address + u'.';
}
inline QString signOut()
{
    return QStringLiteral("Sign Out");
}
inline QString credits()
{
    return QStringLiteral("Credits");
}
// QString::number writes plain digits with no grouping, whatever the locale: 12000 becomes "12000
// credits".
inline QString creditCount(qint64 count)
{
    return QString::number(count) + QStringLiteral(" credits");
}
// Sets the two activities apart, so a user short of credits can see that posting is not affected.
inline QString creditsNote()
{
    return QStringLiteral("Finding people uses credits. Posting from this app is free.");
}
inline QString buyCredits()
{
    return QStringLiteral("Buy Credits");
}
inline QString forEmails()
{
    return QStringLiteral("For emails to people");
}
inline QString yourName()
{
    return QStringLiteral("Your name");
}
inline QString namePlaceholder()
{
    return QStringLiteral("Name");
}
inline QString mailingAddress()
{
    return QStringLiteral("Mailing address");
}
inline QString mailingNote()
{
    return QStringLiteral("Goes at the end of emails, as the law asks.");
}
inline QString addressPlaceholder()
{
    return QStringLiteral("Address");
}
inline QString redditUsername()
{
    return QStringLiteral("Your Reddit username");
}
inline QString redditNote()
{
    return QStringLiteral("So Corvane can find your comments and count results.");
}
inline QString usernamePlaceholder()
{
    return QStringLiteral("username");
}
inline QString saved()
{
    return QStringLiteral("Saved.");
}
// Gives no cause, so it fits a failure of whichever field was being saved. saved() is the matching
// success text.
inline QString couldNotSave()
{
    return QStringLiteral("Couldn't save.");
}

// ---- Claude page ----
inline QString letClaudeHelp()
{
    return QStringLiteral("Let Claude help");
}
// States a limit on what Claude may do: approval stays with the user. The sentence must hold for
// whatever Claude is allowed to call.
inline QString letClaudeHelpNote()
{
    return QStringLiteral("Claude can find people, edit drafts and send what you approved. Only you can approve.");
}
inline QString openClaude()
{
    return QStringLiteral("Open Claude");
}
inline QString allSetUp()
{
    return QStringLiteral("Everything is already set up for it.");
}
// The time is a finished phrase that fits mid-sentence: "5 minutes ago" gives "Last helped 5
// minutes ago."
inline QString lastHelped(const QString& when)
{
    return QStringLiteral("Last helped ") + when + u'.';
}
inline QString open()
{
    return QStringLiteral("Open");
}

// ---- Appearance page ----
inline QString theme()
{
    return QStringLiteral("Theme");
}
// The first of three theme choices; light() and dark() are the fixed ones.
inline QString system()
{
    return QStringLiteral("System");
}
inline QString light()
{
    return QStringLiteral("Light");
}
inline QString dark()
{
    return QStringLiteral("Dark");
}

// ---- Advanced page ----
inline QString dailyLimits()
{
    return QStringLiteral("Daily limits");
}
// Tells the user that their own limits are set aside rather than overwritten while practice mode
// is on.
inline QString practiceLimits()
{
    return QStringLiteral("Practice mode keeps to these limits of its own. Yours are back when it's off.");
}
// A count of 20 reads "20 a day"; the name of what is counted is left to the place that shows it.
inline QString perDay(qint64 count)
{
    return QString::number(count) + QStringLiteral(" a day");
}
// Takes whole minutes and converts nothing, so a value held in seconds must be divided first. For
// 3 and 8 it gives "3 to 8 minutes apart, at random". The bounds are printed in the order given,
// so lo has to be the smaller.
inline QString minutesApartAtRandom(qint64 lo, qint64 hi)
{
    return QString::number(lo) + QStringLiteral(" to ") + QString::number(hi)
        + QStringLiteral(" minutes apart, at random");
}
// For a gap with a lower bound alone: 5 gives "At least 5 minutes apart", with no mention of
// chance.
inline QString atLeastMinutesApart(qint64 lo)
{
    return QStringLiteral("At least ") + QString::number(lo) + QStringLiteral(" minutes apart");
}
// The same sentence in seconds, for gaps too short to state in whole minutes: 90 seconds would
// otherwise have to be shown as 1 or 2 minutes.
inline QString secondsApartAtRandom(qint64 lo, qint64 hi)
{
    return QString::number(lo) + QStringLiteral(" to ") + QString::number(hi)
        + QStringLiteral(" seconds apart, at random");
}
inline QString atLeastSecondsApart(qint64 lo)
{
    return QStringLiteral("At least ") + QString::number(lo) + QStringLiteral(" seconds apart");
}
inline QString practiceMode()
{
    return QStringLiteral("Practice mode");
}
// Linux: "this computer" for "this Mac".
inline QString practiceModeNote()
{
    return QStringLiteral("Posts only to practice pages on this computer. Nothing real is touched.");
}
// Not texts of the original: the choice offered once the setting could not be read.
inline QString practiceModeUnread()
{
    // A third state beside on and off. It promises that real sites stay untouched until the user
    // picks, and choosePractice() and choosePostForReal() caption the two answers.
    return QStringLiteral("Corvane couldn't read whether this was on, so nothing goes to real sites until you choose.");
}
inline QString choosePractice()
{
    return QStringLiteral("Practice");
}
inline QString choosePostForReal()
{
    return QStringLiteral("Post for Real");
}
inline QString helpImprove()
{
    return QStringLiteral("Help improve Corvane");
}
// Lists what is shared and what is not, so it has to be kept in line with the data sent.
inline QString helpImproveNote()
{
    return QStringLiteral("Shares counts and crash reports. Never your replies or leads.");
}
inline QString connectClaude()
{
    return QStringLiteral("Connect Claude in another folder");
}
// Promises a single line, so the text put on the clipboard must not contain a line break.
inline QString connectClaudeNote()
{
    return QStringLiteral("Copies one line to paste into Claude.");
}
inline QString copy()
{
    return QStringLiteral("Copy");
}
// The past form of copy(), for feedback once the line is on the clipboard.
inline QString copied()
{
    return QStringLiteral("Copied");
}

} // namespace corvane::SettingsTexts
