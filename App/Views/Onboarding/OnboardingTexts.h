#pragma once

#include <QString>

// The words of the first-run screen, in one place. Where the original words point at another
// desktop, the nearest true Linux wording stands here.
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

} // namespace corvane::OnboardingTexts
