#pragma once

#include "Browser/BrowserChoice.h"

#include <QString>

// Every text the model core shows or hands to Claude, in one place. The Linux rewordings of
// texts that name something only the original platform has are marked as such.
namespace corvane::ModelTexts {

// The posting browser as a sentence names it: the window Corvane opens on its own profile by the
// name the browser question gives it, or the everyday browser by its own name.
inline QString browserInSentence(const BrowserChoice& choice)
{
    if (choice.kind() == BrowserChoice::Kind::corvaneProfile)
        return QStringLiteral("the Corvane window");
    return choice.app();
}

// Claude Code is here but no terminal could be started to run it: said wherever it is opened.
inline QString claudeCodeNoTerminal()
{
    return QStringLiteral("Couldn't open Claude Code: no terminal program could be started.");
}

// Sign-in
inline QString clientName()
{
    return QStringLiteral("Corvane for Mac");
}
inline QString signInCancelled()
{
    return QStringLiteral("Sign-in was cancelled.");
}
inline QString signInExpired()
{
    return QStringLiteral("The sign-in code expired. Start again.");
}
// The Secret Service did not keep the new key: the sign-in ends with this run.
inline QString signInNotKept()
{
    return QStringLiteral("Signed in for now only: the Secret Service didn't keep your sign-in, so Corvane will ask "
                          "again next time it opens. Unlock your keyring, then sign in again.");
}

// Refresh
inline QString signInExpiredToast()
{
    return QStringLiteral("Your sign-in expired. Please sign in again.");
}
inline QString couldNotRefresh()
{
    return QStringLiteral("Couldn't refresh: ");
}

// Start-up. Linux: the login items live in the desktop's startup applications.
inline QString loginItemRefused()
{
    return QStringLiteral("Corvane couldn't add itself to your startup applications. Turn it on in your desktop's "
                          "Startup Applications settings.");
}
inline QString couldNotOpenPort()
{
    return QStringLiteral("Couldn't open port ");
}
// The Secret Service refused the new MCP token: the line works only while this run lasts.
inline QString mcpTokenNotSaved()
{
    return QStringLiteral("Copied, but the Secret Service didn't keep the token: this line works until Corvane quits.");
}

// Settings tool: an auto_post text that is none of the yes and no words.
inline QString autoPostValues()
{
    return QStringLiteral("auto_post must be true or false.");
}

// Update
inline QString updateFailed()
{
    return QStringLiteral("The update didn't finish. Nothing changed. Try again in a minute.");
}
inline QString updateCouldNotStart()
{
    return QStringLiteral("Couldn't start the update. Try again.");
}
inline QString updating(const QString& version)
{
    return QStringLiteral("Updating to ") + version + QStringLiteral("… Corvane reopens in a moment.");
}
inline QString newestVersion()
{
    return QStringLiteral("the newest version");
}

// Founder messages
inline QString previewBody()
{
    return QStringLiteral("Hey, thanks for trying Corvane for Mac. If anything is confusing or broken, hit Reply and "
                          "tell me. I read every message and answer the same day.");
}
inline QString previewLinkLabel()
{
    return QStringLiteral("Watch the setup video");
}
inline QString previewSender()
{
    return QStringLiteral("Corvane team");
}

// Blockers
inline QString notConfirmedYet()
{
    return QStringLiteral("Not confirmed yet. Open the link in the email from Corvane, then press I Confirmed It.");
}

// Finding people and adding products
// "each" only where there is more than one.
inline QString found(qint64 count)
{
    if (count == 1)
        return QStringLiteral("Found 1 person, with a reply drafted.");
    return QStringLiteral("Found ") + QString::number(count) + QStringLiteral(" people, each with a reply drafted.");
}
inline QString nobodyNew()
{
    return QStringLiteral("Nobody new this time. Credits are only charged for people found.");
}
inline QString yourProduct()
{
    return QStringLiteral("your product");
}
inline QString unknownProduct()
{
    return QStringLiteral("That product isn't in your account.");
}
inline QString emptyLink()
{
    return QStringLiteral("Paste your product's link, like https://yourproduct.com");
}

// Review actions
inline QString couldNotSaveOnCorvane()
{
    return QStringLiteral("Couldn't save that on Corvane: ");
}
// The change went out but its answer was cut off: it may well have been made.
inline QString outcomeUnknown()
{
    return QStringLiteral("Corvane couldn't tell whether that was saved: the answer was cut off. It refreshes now to "
                          "show how it stands.");
}
inline QString couldNotSave()
{
    return QStringLiteral("Couldn't save: ");
}
inline QString couldNotRewrite()
{
    return QStringLiteral("Couldn't rewrite: ");
}
inline QString couldNotUpdate()
{
    return QStringLiteral("Couldn't update: ");
}
// The server answered an approval with a reply text other than the one approved.
inline QString approvalWithdrawn()
{
    return QStringLiteral("The reply changed on Corvane while you approved it, so it isn't approved. Read the new "
                          "text and approve it again.");
}
inline QString skipped()
{
    return QStringLiteral("Skipped. Find it under Show: Skipped.");
}
inline QString movedBack()
{
    return QStringLiteral("Moved back to review.");
}
inline QString nothingToUndo()
{
    return QStringLiteral("Nothing to undo.");
}
inline QString alreadyPosted()
{
    return QStringLiteral("That reply is already posted.");
}
inline QString beingPosted()
{
    return QStringLiteral("That reply is being posted right now.");
}
// The run that was posting it was cut off, and the reply may have gone up.
inline QString mayBeUp()
{
    return QStringLiteral("That reply may already be posted: Corvane was posting it when the run was cut off.");
}
// Held under Needs you: only the user's answer on its card settles it.
inline QString heldUntilChecked()
{
    return QStringLiteral("That reply may already be posted: it waits until you say whether it's on the thread.");
}
// A decision that took back an approval, kept here while the web service did not take it. New
// words are approved only once the service has them.
inline QString keptUntilSaved(const QString& reason, bool approveLater = false)
{
    return QStringLiteral("Kept on this computer; Corvane didn't take it yet: ") + reason
        + QStringLiteral(" It goes to Corvane once it answers again.")
        + (approveLater ? QStringLiteral(" Approve it then.") : QString());
}
inline QString saved()
{
    return QStringLiteral("Saved.");
}
inline QString savedApproveAgain()
{
    return QStringLiteral("Saved. Approve it again when you're happy.");
}
inline QString rewritten()
{
    return QStringLiteral("Rewritten in your voice.");
}
inline QString replyCopied()
{
    return QStringLiteral("Reply copied. Paste it in the thread that just opened, then press I posted it.");
}
inline QString postsInAMoment()
{
    return QStringLiteral("Approved. Corvane posts it in a moment.");
}
inline QString notOnX()
{
    return QStringLiteral("Approved. Corvane doesn't post on X (X suspends accounts that post with tools). Copy it and "
                          "post it yourself.");
}
inline QString copyItYourself()
{
    return QStringLiteral("Approved. Copy it and post it yourself when you're ready.");
}

// Approval asked by Claude
inline QString noSuchLead()
{
    return QStringLiteral("No lead with that id.");
}
inline QString nothingToApprove()
{
    return QStringLiteral("That lead has no draft to approve, or it's already posted.");
}
inline QString alreadyApproved()
{
    return QStringLiteral("Already approved.");
}
inline QString claudeAsksApproval()
{
    return QStringLiteral("Claude asks you to approve this reply");
}
inline QString userApproved()
{
    return QStringLiteral("The user approved it in the dialog.");
}
inline QString userDidNotApprove()
{
    return QStringLiteral("The user didn't approve it.");
}
// The user pressed Approve, but the lead had changed while the dialog was up.
inline QString goneWhileAsking()
{
    return QStringLiteral("The user pressed Approve, but the lead is no longer loaded, so nothing was approved.");
}
inline QString postedWhileAsking()
{
    return QStringLiteral("The user pressed Approve, but the reply was posted meanwhile, so nothing was approved.");
}
inline QString editedWhileAsking()
{
    return QStringLiteral("The user pressed Approve, but the reply's text changed meanwhile, so nothing was approved. "
                          "Ask again to approve the new text.");
}
inline QString skippedWhileAsking()
{
    return QStringLiteral("The user pressed Approve, but the lead was skipped meanwhile, so nothing was approved.");
}
inline QString leftReviewWhileAsking(const QString& status)
{
    return QStringLiteral("The user pressed Approve, but the lead's status changed to ") + status
        + QStringLiteral(" meanwhile, so nothing was approved.");
}

// Files that could not be saved or read. `file` is the path inside the support folder.
inline QString storeName(const QString& file)
{
    if (file == u"approvals.json")
        return QStringLiteral("your approvals");
    if (file == u"sent-log.json")
        return QStringLiteral("your post history");
    if (file == u"site-timers.json")
        return QStringLiteral("the waits learned for each site");
    if (file == u"needs-you.json")
        return QStringLiteral("the Needs you list");
    if (file == u"run-journal.json")
        return QStringLiteral("the record of the run in progress");
    if (file == u"prefs.json")
        return QStringLiteral("your preferences");
    if (file == u"Claude/messages.json")
        return QStringLiteral("your messages with Claude");
    if (file == u"settings.ini")
        return QStringLiteral("your settings");
    if (file.startsWith(u"Proof/"))
        return QStringLiteral("a proof screenshot");
    return file;
}
inline QString capsHeldToday()
{
    return QStringLiteral("Some of today's posts may be missing from your post history, so every site counts as at "
                          "its daily limit until midnight. The limits are under Daily limits in Settings › Advanced.");
}
inline QString listLostAt(const QString& aside)
{
    return QStringLiteral("The Needs you list couldn't be read whole")
        + (aside.isEmpty() ? QString() : QStringLiteral(" (a copy is kept at ") + aside + u')');
}
inline QString holdsLost(const QString& aside)
{
    return listLostAt(aside)
        + QStringLiteral(". It may have held replies waiting for you to check whether they went up, so nothing is sent "
                         "until Corvane has asked you about each approved reply that may have gone up. It asks as soon "
                         "as your replies have loaded.");
}
inline QString heldAfterLoss(const QString& aside)
{
    return listLostAt(aside)
        + QStringLiteral(", and it may have held this reply until you had checked whether it went up. Open the thread "
                         "to see if it did, then press It Posted or Post Again. It isn't sent until you do.");
}
// The settings file was damaged where it may have named the profile to open.
inline QString profileMayBeLost()
{
    return QStringLiteral("The name of the profile Corvane should open may have been in what was lost, so it opened "
                          "its main profile.");
}
// The practice-mode setting could not be read; until the user chooses, nothing goes to real sites.
inline QString testModeUnread()
{
    return QStringLiteral("Corvane couldn't read whether practice mode should be on, so it posts nothing to real sites "
                          "until you choose again in Settings › Advanced › Practice mode.");
}
inline QString notSaved(const QString& names, bool diskFull, const QString& error)
{
    const QString why = diskFull
        ? QStringLiteral("The disk is full, so Corvane couldn't save ") + names + u'.'
        : QStringLiteral("Corvane couldn't save ") + names + QStringLiteral(" (") + error + QStringLiteral(").");
    return why
        + QStringLiteral(" Nothing that was already saved is lost, and Corvane keeps the changes while it stays open")
        + (diskFull ? QStringLiteral(": free some space and they're saved with the next change, or when you quit.")
                    : QStringLiteral("."));
}
inline QString keptAside(const QString& name, const QString& path, const QString& aside, int damaged, int kept)
{
    QString what = name;
    what[0] = what[0].toUpper();
    if (aside.isEmpty())
        return what + QStringLiteral(" couldn't be read. Corvane left the file as it is, at ") + path
            + QStringLiteral(", and won't write over it.");
    if (kept == 0)
        return what + QStringLiteral(" couldn't be read, so Corvane started afresh and kept the old file at ") + aside
            + u'.';
    if (damaged == 0)
        return what + QStringLiteral(" couldn't be read whole; Corvane kept the ") + QString::number(kept)
            + QStringLiteral(" entries it could read and a copy of the whole file at ") + aside + u'.';
    return what + QStringLiteral(" had ") + QString::number(damaged)
        + (damaged == 1 ? QStringLiteral(" damaged entry") : QStringLiteral(" damaged entries"))
        + QStringLiteral("; Corvane kept the other ") + QString::number(kept)
        + QStringLiteral(" and a copy of the whole file at ") + aside + u'.';
}

} // namespace corvane::ModelTexts
