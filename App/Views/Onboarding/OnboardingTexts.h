#pragma once

#include <QString>

// The words of the first-run screen, the tutorial and the founder's messages, in one place. Where
// the original words point at another desktop, the nearest true Linux wording stands here.
namespace corvane::OnboardingTexts {

// Sign-in step
inline QString welcome()
{
    return QStringLiteral("Welcome to Corvane");
}
inline QString createTitle()
{
    return QStringLiteral("Create your account");
}
inline QString createSubtitle()
{
    return QStringLiteral("Free to start. It takes a minute, and nothing is posted until you approve it.");
}
inline QString signInSubtitle(const QString& domain)
{
    return QStringLiteral("Use your ") + domain
        + QStringLiteral(" account. Your products, leads and credits come with you.");
}
// A site with an address but no domain name (the demo's, on this computer).
inline QString signInSubtitleAt(const QString& address)
{
    return QStringLiteral("Use your account on the web service at ") + address
        + QStringLiteral(". Your products, leads and credits come with you.");
}
inline QString continueWithGoogle()
{
    return QStringLiteral("Continue with Google");
}
inline QString orWord()
{
    return QStringLiteral("or");
}
inline QString emailPlaceholder()
{
    return QStringLiteral("Email");
}
inline QString passwordPlaceholder(bool creating)
{
    return creating ? QStringLiteral("Password (8+ characters)") : QStringLiteral("Password");
}
inline QString agreeBefore()
{
    return QStringLiteral("I agree to the ");
}
inline QString terms()
{
    return QStringLiteral("Terms");
}
inline QString agreeBetween()
{
    return QStringLiteral(" and ");
}
inline QString privacy()
{
    return QStringLiteral("Privacy Policy");
}
inline QString signingIn()
{
    return QStringLiteral("Signing in…");
}
inline QString createAccount()
{
    return QStringLiteral("Create account");
}
inline QString continueWithEmail()
{
    return QStringLiteral("Continue with email");
}
inline QString finishWithGoogle()
{
    return QStringLiteral("Finish signing in with Google…");
}
inline QString finishInBrowser()
{
    return QStringLiteral("Finish signing in in your browser…");
}
inline QString haveAccount()
{
    return QStringLiteral("I already have an account");
}
inline QString newHere()
{
    return QStringLiteral("New here? Create an account");
}
// Calls off the wait for the browser; the page there may stay open, so the word is ours.
inline QString cancelBrowserSignIn()
{
    return QStringLiteral("Cancel");
}
inline QString hide()
{
    return QStringLiteral("Hide");
}
inline QString otherWays()
{
    return QStringLiteral("Other ways");
}
inline QString setUpWithClaude()
{
    return QStringLiteral("Set up with Claude Code");
}
inline QString claudeWalks()
{
    return QStringLiteral("Claude walks you through each step. You still sign in yourself.");
}
inline QString claudePrompt()
{
    return QStringLiteral("Help me set up Corvane for Linux. Call onboarding_status and guide me one step at a time.");
}
inline QString claudeMissing()
{
    return QStringLiteral("Claude isn't on this computer yet. Installing it now; it opens when it's ready.");
}
inline QString codeShown()
{
    return QStringLiteral("Code shown in your browser: ");
}
// When no browser could show the page for the code; the address and the code follow, each on a
// line of its own.
inline QString browserDidNotOpen()
{
    return QStringLiteral("Your browser didn't open. Go to this address and enter this code:");
}
inline QString defaultBrowserInstead()
{
    return QStringLiteral("Sign in with my default browser instead");
}
inline QString testMode()
{
    return QStringLiteral("Test mode · ");
}

// Brand panel
inline QString brandName()
{
    return QStringLiteral("Corvane");
}
inline QString promise()
{
    return QStringLiteral("Find the people asking for what you built.");
}
inline QString promiseLine()
{
    return QStringLiteral("Corvane finds them, drafts a reply in your voice, and posts the ones you approve.");
}
inline QString nothingPosted()
{
    return QStringLiteral("Nothing is posted until you approve it.");
}
inline QString fit()
{
    return QStringLiteral("fit 5/5");
}
inline QString replyCaption()
{
    return QStringLiteral("Your reply, in your voice");
}
inline QString youApproved()
{
    return QStringLiteral("You approved");
}
inline QString postedFromBrowser()
{
    return QStringLiteral("Posted from your browser");
}
inline QString results(int visits, int signups)
{
    return u'+' + QString::number(visits) + QStringLiteral(" visits · +") + QString::number(signups)
        + QStringLiteral(" signups");
}
inline QString example()
{
    return QStringLiteral("Example");
}

// Founder message sheet
inline QString fromCorvane(const QString& ago)
{
    return QStringLiteral("Corvane · ") + ago;
}
inline QString sentConfirmation(const QString& firstName)
{
    return QStringLiteral("Sent. ") + firstName + QStringLiteral(" reads every reply and answers the same day.");
}
inline QString replyPlaceholder(const QString& firstName)
{
    return QStringLiteral("Write your reply. It goes straight to ") + firstName + u'.';
}
inline QString yourReply()
{
    return QStringLiteral("Your reply");
}
inline QString close()
{
    return QStringLiteral("Close");
}
inline QString sending()
{
    return QStringLiteral("Sending…");
}
inline QString sendReply()
{
    return QStringLiteral("Send reply");
}
inline QString reply()
{
    return QStringLiteral("Reply");
}
inline QString writeFirst()
{
    return QStringLiteral("Write your reply first.");
}
inline QString couldNotSend()
{
    return QStringLiteral("Could not send. Try again.");
}

// Tutorial
inline QString gettingStarted()
{
    return QStringLiteral("Getting started");
}
inline QString progress(int done, int total, const QString& title)
{
    return QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" lessons · ")
        + title;
}
inline QString showLessons()
{
    return QStringLiteral("Show the lessons");
}
inline QString makeSmaller()
{
    return QStringLiteral("Make it smaller");
}
inline QString watchBig()
{
    return QStringLiteral("Watch big");
}
inline QString closeDock()
{
    return QStringLiteral("Close. Help › Watch the Setup Video brings it back.");
}
inline QString play()
{
    return QStringLiteral("Play");
}
inline QString pause()
{
    return QStringLiteral("Pause");
}
inline QString speed()
{
    return QStringLiteral("Speed");
}
inline QString mute()
{
    return QStringLiteral("Mute");
}
inline QString unmute()
{
    return QStringLiteral("Unmute");
}
inline QString fullScreen()
{
    return QStringLiteral("Full Screen");
}
inline QString exitFullScreen()
{
    return QStringLiteral("Exit Full Screen");
}
inline QString position()
{
    return QStringLiteral("Position");
}
// Linux: the video plays through Qt Multimedia, loaded when the video is first shown; the
// distribution's package of it is what is missing when it does not load.
inline QString videoPlayerMissing()
{
    return QStringLiteral(
        "The video can't play on this computer: its video player (Qt Multimedia, the libqt6multimedia6 package) "
        "didn't load. Install it and open Corvane again.");
}
// Linux: GLib ends any program that asks for settings it has no schema for, and the video's player
// asks for the desktop's proxy settings.
inline QString videoNeedsSettingsSchemas()
{
    return QStringLiteral(
        "The video can't play on this computer: its player needs the desktop's settings schemas (the "
        "gsettings-desktop-schemas package), and none were found. Install it, or make sure XDG_DATA_DIRS includes "
        "/usr/share, and open Corvane again.");
}
inline QString videoCannotPlay(const QString& detail)
{
    return detail.isEmpty() ? QStringLiteral("The video couldn't be played.")
                            : QStringLiteral("The video couldn't be played: ") + detail;
}
inline QString howItWorks()
{
    return QStringLiteral("How Corvane works");
}
inline QString howItWorksLine()
{
    return QStringLiteral("Download, sign in, find people, approve replies, and keep your accounts safe.");
}
inline QString done()
{
    return QStringLiteral("Done");
}
inline QString tip()
{
    return QStringLiteral("Tip: post from a separate account for your product, and say who you are in replies.");
}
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

} // namespace corvane::OnboardingTexts
