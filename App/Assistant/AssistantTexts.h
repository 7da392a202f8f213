#pragma once

#include <QString>

// Every text the assistant connection hands to Claude, in one place; the Claude panel's own are
// in ClaudeTexts. The Linux rewordings of texts that name something only the original platform
// has are marked as such.
namespace corvane::AssistantTexts {

// ---- Bridge answers ----
inline QString appClosed()
{
    return QStringLiteral("App closed");
}
inline QString appClosedStatus()
{
    return QStringLiteral("app closed");
}
inline QString noProof()
{
    return QStringLiteral("No proof screenshot yet.");
}
inline QString testModeProof()
{
    return QStringLiteral(" (TEST MODE, local practice page)");
}
inline QString unknownTool()
{
    return QStringLiteral("Unknown tool.");
}
inline QString noLead()
{
    return QStringLiteral("No lead with that id.");
}
// Not in the catalogue's behaviour: an id the user's account does not hold never goes to the
// web service.
inline QString noProduct()
{
    return QStringLiteral("No product with that id.");
}
inline QString couldNotSaveOnCorvane()
{
    return QStringLiteral("Couldn't save that on Corvane.");
}
// A posted reply is final: back in review it could be approved and posted a second time.
inline QString alreadyPosted()
{
    return QStringLiteral(
        "That reply is already posted. A posted lead can't be skipped, moved back to review or edited.");
}
// The run is past its last look at the approval: the reply goes up whatever is decided now.
inline QString beingPosted()
{
    return QStringLiteral("That reply is being posted right now. It can't be skipped, moved back to review or edited.");
}
inline QString mayBeUp()
{
    return QStringLiteral("That reply may already be posted: Corvane was posting it when the run was cut off. It "
                          "can't be skipped, moved back to review or edited.");
}
inline QString editRequired()
{
    return QStringLiteral("lead_id and text are required.");
}
inline QString editSaved()
{
    return QStringLiteral(
        "Saved. Any approval was cleared; the user approves the new text in the app (or via approve).");
}
inline QString couldNotSave()
{
    return QStringLiteral("Couldn't save.");
}
// Not in the catalogue's behaviour: a rewrite the web service refused is reported as a failure.
inline QString couldNotRewrite()
{
    return QStringLiteral("Couldn't rewrite it. The reply is unchanged.");
}
inline QString statusRequired()
{
    return QStringLiteral("lead_id and status are required.");
}
inline QString statusValues()
{
    return QStringLiteral("status must be posted, replied, converted, opted_out or drafted.");
}
// Not in the catalogue's behaviour: a status the web service refused is reported as a failure.
inline QString couldNotSetStatus()
{
    return QStringLiteral("Couldn't update the status on Corvane.");
}
inline QString noThreadLink()
{
    return QStringLiteral("No thread link.");
}
inline QString idRequired()
{
    return QStringLiteral("id is required.");
}
inline QString userAnswersOnCard()
{
    return QStringLiteral("Only the user can say whether this reply went up: they answer it on its card in Corvane "
                          "(It Posted or Post Again). It stays open until they do.");
}
inline QString productRequired()
{
    return QStringLiteral("product_id is required.");
}
inline QString maxValues()
{
    return QStringLiteral("max must be 5, 10 or 15.");
}
inline QString placesValues()
{
    return QStringLiteral("places must be a list of place ids from list_places; leave it out for Auto.");
}
inline QString foundNote()
{
    return QStringLiteral("New replies are in list_ready. The user approves each one.");
}
inline QString searchFailed()
{
    return QStringLiteral("The search failed.");
}
inline QString urlRequired()
{
    return QStringLiteral("url is required.");
}
inline QString couldNotAdd()
{
    return QStringLiteral("Couldn't add it.");
}
inline QString alreadySignedIn()
{
    return QStringLiteral("Already signed in.");
}
inline QString typeEmailToast()
{
    return QStringLiteral("Type your email and password in the Corvane window.");
}
// Linux: the Google sign-in opens in the user's browser, on their computer rather than "their Mac".
inline QString googleSignInNote()
{
    return QStringLiteral("The sign-in page is open in the user's browser on their computer. Check onboarding_status "
                          "in a little while.");
}
inline QString emailSignInNote()
{
    return QStringLiteral("The email form is in front. The user types their own password.");
}
inline QString siteValues()
{
    return QStringLiteral("site must be one of: reddit, x, linkedin, instagram, hn, youtube.");
}
inline QString openedSignIn(const QString& siteLabel)
{
    return QStringLiteral("Opened ") + siteLabel
        + QStringLiteral("'s sign-in page in the Corvane profile. Ask the user to sign in and close that window, "
                         "then call check_sign_ins.");
}
inline QString signInFirst()
{
    return QStringLiteral("Sign in first.");
}
inline QString textRequired()
{
    return QStringLiteral("text is required.");
}
// Posting orchestration is part of every build of the application; a model made without it (a
// test) answers this.
inline QString noPosting()
{
    return QStringLiteral("Posting isn't available in this build.");
}

} // namespace corvane::AssistantTexts
