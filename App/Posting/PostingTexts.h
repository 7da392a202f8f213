#pragma once

#include "Core/DayCount.h"

#include <QString>

// Every text posting orchestration shows, returns to Claude or writes into a notification, in
// one place. Texts that name something only the original platform has (the Mac, its System
// Settings, the Command key) are reworded for Linux and marked as such.
namespace corvane::PostingTexts {

// ---- The send's checks ----
inline QString paused()
{
    return QStringLiteral("Sending is paused. Resume first.");
}
inline QString alreadySending(qsizetype count)
{
    return QStringLiteral("Already sending (") + QString::number(count) + QStringLiteral(" in this run).");
}
// Not a text of the original: no run starts before the one a closed or killed copy left is settled.
inline QString settlingInterruptedRun()
{
    return QStringLiteral("Corvane is still settling the run that was cut off last time. Try again in a moment.");
}
// Not texts of the original: why Send refuses, in a word for a menu item or a note. A run whose
// journal or post history cannot be written would leave a kill nothing to stop the same reply
// going up again.
inline QString settlingBrief()
{
    return QStringLiteral("the run cut off last time is still being settled");
}
inline QString practiceUnknownBrief()
{
    return QStringLiteral("practice mode isn't chosen yet");
}
inline QString cannotRecordBrief(bool diskFull)
{
    return diskFull ? QStringLiteral("the disk is full") : QStringLiteral("Corvane can't keep its record of a run");
}
inline QString cannotRecordRun(bool diskFull, const QString& error)
{
    if (diskFull)
        return QStringLiteral("The disk is full, so Corvane can't keep its record of a run and sends nothing until it "
                              "can. Free some space, then send again.");
    return QStringLiteral("Corvane can't keep its record of a run (") + error
        + QStringLiteral("), so it sends nothing until it can.");
}
inline QString nothingApproved()
{
    return QStringLiteral("Nothing approved to send.");
}
inline QString waitingForTerms()
{
    return QStringLiteral("Waiting for the posting terms to be agreed.");
}
inline QString askingForTerms()
{
    return QStringLiteral("Corvane is asking the user to agree to the posting terms first (once). Sending starts when "
                          "they agree.");
}
inline QString askingForBrowser()
{
    return QStringLiteral("Corvane is asking the user which browser to post from (asked once). Sending starts when "
                          "they press Continue and send.");
}
// Linux: "this Mac" is this computer.
inline QString claudeMissing()
{
    return QStringLiteral("Claude isn't on this computer yet, so nothing can be posted. Press Set Up Claude in "
                          "Review: Corvane installs it, you sign in to Claude, and the approved replies go out by "
                          "themselves.");
}
inline QString setUpClaudeTitle()
{
    return QStringLiteral("Set up Claude to start posting");
}
inline QString setUpClaudeBody()
{
    return QStringLiteral("Your approved replies are waiting. Open Corvane and press Set Up Claude.");
}
// Linux: no Accessibility switch in System Settings; the desktop grants access.
inline QString accessMissing()
{
    return QStringLiteral("Your computer hasn't let Corvane click in your browser yet. Press Allow Access in Review, "
                          "and sending starts once it's allowed.");
}
inline QString allowAccessTitle()
{
    return QStringLiteral("Allow Corvane to use your browser");
}
inline QString allowAccessBody()
{
    return QStringLiteral("Your approved replies are waiting. Open Corvane and press Allow Access.");
}
inline QString couldNotStartDriver()
{
    return QStringLiteral("Couldn't start the browser helper: ");
}

// ---- The run ----
inline QString queued()
{
    return QStringLiteral("Queued");
}
inline QString keepAwakeReason()
{
    return QStringLiteral("Corvane is posting your approved replies");
}
inline QString startedSending(qsizetype count, const QString& browser, bool testMode)
{
    return QStringLiteral("Started sending ") + QString::number(count) + QStringLiteral(" approved repl")
        + (count == 1 ? QStringLiteral("y") : QStringLiteral("ies")) + QStringLiteral(" from ") + browser
        + (testMode ? QStringLiteral(" (test mode: local practice pages)") : QString()) + u'.';
}
inline QString leadNotFound()
{
    return QStringLiteral("This lead no longer exists.");
}
inline QString sendingStopped()
{
    return QStringLiteral("Sending stopped");
}
inline QString postedOf(int posted, int total)
{
    return QStringLiteral("Posted ") + QString::number(posted) + QStringLiteral(" of ") + QString::number(total);
}
inline QString nothingPosted()
{
    return QStringLiteral("Nothing was posted");
}
inline QString seeThemInSent()
{
    return QStringLiteral("See them in Sent, each with a screenshot of the posted reply.");
}
inline QString notPosted(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" not posted: ");
}
inline QString otherReasons(qsizetype others)
{
    return QStringLiteral(" (and ") + QString::number(others) + QStringLiteral(" other reason")
        + (others == 1 ? QString() : QStringLiteral("s")) + u')';
}

// ---- Terms, browser question, pause ----
inline QString termsDeclined()
{
    return QStringLiteral("Nothing will post until you agree. You can still copy replies and post them yourself.");
}
inline QString everythingPaused()
{
    return QStringLiteral("Everything is paused.");
}
inline QString resumed()
{
    return QStringLiteral("Resumed.");
}
inline QString stoppedByYou()
{
    return QStringLiteral("Stopped by you");
}
inline QString pausedEverything()
{
    return QStringLiteral("Paused everything");
}

// ---- Pacing and status ----
// What makes a site's count reach its daily max. Only what is known to have gone up is called
// posted.
inline QString postedTodayMax(const DayCount& count)
{
    if (count.unknown)
        return QStringLiteral("some of today's posts may be missing from your post history, so it counts as at your "
                              "daily max until midnight. ");
    const QString posted = QString::number(count.posted) + QStringLiteral(" posted today");
    if (count.mayBeUp == 0)
        return posted + QStringLiteral(", your daily max. ");
    const bool one = count.mayBeUp == 1;
    const QString inDoubt = QString::number(count.mayBeUp) + QStringLiteral(" that may already be up ")
        + (one && count.posted == 0 ? QStringLiteral("makes") : QStringLiteral("make"))
        + QStringLiteral(" your daily max (") + (one ? QStringLiteral("it counts") : QStringLiteral("they count"))
        + QStringLiteral(" until you say whether ") + (one ? QStringLiteral("it") : QStringLiteral("they"))
        + QStringLiteral(" went up). ");
    return count.posted == 0 ? inDoubt : posted + QStringLiteral(" and ") + inDoubt;
}
// The posting status of a site at its daily max when not all of its count is known posts.
inline QString atTodaysMax()
{
    return QStringLiteral("at today's max");
}
inline QString nothingToDo()
{
    return QStringLiteral(" Nothing to do.");
}
inline QString aboutMinutes(qint64 minutes)
{
    return QStringLiteral("about ") + QString::number(minutes) + QStringLiteral(" minutes");
}
inline QString postingPaused()
{
    return QStringLiteral("Posting paused");
}
inline QString notSetUp()
{
    return QStringLiteral("Posting not set up: press Send once to pick your browser");
}
inline QString needsYouHead()
{
    return QStringLiteral("Needs you: ");
}
inline QString postingNowFrom()
{
    return QStringLiteral("Posting now from ");
}
inline QString autoPostingOn()
{
    return QStringLiteral("Auto-posting on · ");
}
inline QString postingOn()
{
    return QStringLiteral("Posting on · ");
}
inline QString claudeKeptSignedIn()
{
    return QStringLiteral("Claude (kept signed in)");
}
inline QString claude()
{
    return QStringLiteral("Claude");
}
inline QString backupBrain()
{
    return QStringLiteral("the backup brain");
}
inline QString practicePages()
{
    return QStringLiteral("the practice pages");
}
inline QString lastPost()
{
    return QStringLiteral(" · last post ");
}

// ---- Brains ----
inline QString driverDidNotStart()
{
    return QStringLiteral("Corvane's browser control couldn't start, so nothing was posted. Quit and reopen Corvane, "
                          "then press Send again.");
}
inline QString ownWindowDidNotOpen()
{
    return QStringLiteral("Corvane couldn't open its own browser window, so nothing was posted. Try Send again. If it "
                          "keeps happening, press Open Posting Settings and choose your everyday browser under Post "
                          "from.");
}
inline QString backupNeedsEverydayBrowser()
{
    return QStringLiteral("The backup brain posts from your own browser. Pick it in Settings › Posting.");
}
inline QString backupNotDownloaded()
{
    return QStringLiteral("The backup brain isn't downloaded yet. Turn it on in Settings › Posting.");
}
inline QString backupCouldNotOpen(const QString& app, const QString& why)
{
    return QStringLiteral("The backup brain couldn't open ") + app + QStringLiteral(": ") + why;
}

// ---- Why an approved lead does not go with the next Send ----
inline QString heldAlreadyPosted()
{
    return QStringLiteral("already posted from this computer");
}
inline QString heldUntilChecked()
{
    return QStringLiteral("waits until you say whether it's already on the thread");
}
inline QString heldByCap(const QString& site)
{
    return site + QStringLiteral(" is at today's limit, so it goes tomorrow");
}
// Not a text of the original: why the reply the user asked to post again is not in the run.
inline QString postAgainWaits(const QString& title, const QString& why)
{
    return QStringLiteral("\"") + title + QStringLiteral("\" waits: ") + why + u'.';
}
// Not a text of the original: what holds a site at today's limit besides the day's posts.
inline QString countsTowardLimit(const DayCount& count)
{
    if (count.unknown)
        return QStringLiteral(" Some of today's posts may be missing from your post history, so the limit counts as "
                              "reached until midnight.");
    if (count.mayBeUp == 1)
        return QStringLiteral(" The reply that may already be up counts toward it until you say whether it went up.");
    if (count.mayBeUp > 1)
        return QStringLiteral(" The ") + QString::number(count.mayBeUp)
            + QStringLiteral(" replies that may already be up count toward it until you say whether they went up.");
    return {};
}
inline QString heldByCommunity(const QString& community)
{
    return QStringLiteral("one reply per ") + community + QStringLiteral(" every 3 hours, so it goes later");
}
// Not texts of the original: the replies ahead of it in the run take what is left of today's
// limit; a check every post of it fails.
inline QString heldBehindCap(const QString& site)
{
    return site + QStringLiteral(" reaches today's limit with the replies ahead of it, so it goes tomorrow");
}
inline QString heldTooLong(const QString& site)
{
    return QStringLiteral("it's too long for ") + site + QStringLiteral(", so it can't go until you shorten it");
}
inline QString heldLinkNotAllowed(const QString& site)
{
    return QStringLiteral("its thread link isn't one Corvane may open on ") + site + QStringLiteral(", so it can't go");
}
inline QString heldNoPracticeThread(const QString& site)
{
    return QStringLiteral("the practice pages have no ") + site
        + QStringLiteral(" threads, so it can't go in practice "
                         "mode");
}
// Not a text of the original: every approved reply waits its community's turn.
inline QString nothingToSendYet(const QString& why)
{
    return QStringLiteral("Nothing to send yet: ") + why + u'.';
}

// ---- Recovery of an interrupted run ----
inline QString foundAfterInterruption()
{
    return QStringLiteral("Found on the thread after Corvane was interrupted");
}
inline QString youSawItPosted()
{
    return QStringLiteral("You found it on the thread and pressed It Posted");
}
// Linux: "the Mac" is the computer.
inline QString interruptedOpening()
{
    return QStringLiteral("Posting was interrupted (Corvane closed, or the computer slept, restarted or lost power). ");
}
inline QString hadGoneUp()
{
    return QStringLiteral("The reply it was posting had gone up. ");
}
inline QString hadNotGoneUp()
{
    return QStringLiteral("The reply it was posting hadn't gone up, so it goes again. ");
}
inline QString checkWhether(const QString& title)
{
    return QStringLiteral("Check whether \"") + title + QStringLiteral("\" went up (it's in Needs you). ");
}
inline QString pickingUp(qsizetype count)
{
    return QStringLiteral("Picking up the other ") + QString::number(count) + QStringLiteral(" now.");
}
inline QString nothingElseWaiting()
{
    return QStringLiteral("Nothing else was waiting.");
}
// Not texts of the original: the rest of the run cannot go now, and why.
inline QString otherWait(qsizetype count)
{
    return QStringLiteral("The other ") + QString::number(count)
        + (count == 1 ? QStringLiteral(" waits for now") : QStringLiteral(" wait for now"));
}
inline QString otherWait(qsizetype count, const QString& why)
{
    return otherWait(count) + QStringLiteral(": ") + why + u'.';
}
inline QString otherWaitRefused(qsizetype count, const QString& refusal)
{
    return otherWait(count) + QStringLiteral(". ") + refusal;
}
inline QString journalDamaged(const QString& aside, bool continues)
{
    return QStringLiteral("Its record of the run couldn't be read")
        + (aside.isEmpty() ? QString() : QStringLiteral(" (a copy is kept at ") + aside + u')')
        + QStringLiteral(", so Corvane can't tell which reply was going out and sends nothing by itself. Check your "
                         "latest replies on their threads")
        + (continues ? QStringLiteral(", then press Continue to send the rest.") : QStringLiteral("."));
}
inline QString pickedUpTitle()
{
    return QStringLiteral("Corvane picked up where it left off");
}
inline QString commentRemoved()
{
    return QStringLiteral("Your comment was removed by Reddit's filters");
}
// Linux: paste is Ctrl+V.
inline QString replyCopied()
{
    return QStringLiteral("Reply copied. Paste it in the thread (Ctrl+V), then press Done.");
}

} // namespace corvane::PostingTexts
