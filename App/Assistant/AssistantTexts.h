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
inline QString heldUntilChecked()
{
    return QStringLiteral("That reply may already be posted: it waits until the user says whether it's on the "
                          "thread. It can't be skipped, moved back to review or edited.");
}
inline QString editRequired()
{
    return QStringLiteral("lead_id and text are required.");
}
// Not in the catalogue's behaviour: a reply of spaces would leave Review as a draft nobody can post.
inline QString blankReply()
{
    return QStringLiteral("text is blank: give the whole new reply (or skip the lead). Nothing was saved.");
}
// `why` is the posting engine's own account of the length, which it would refuse at posting time.
inline QString replyTooLong(const QString& why)
{
    return QStringLiteral("text is too long. ") + why + QStringLiteral(" Nothing was saved.");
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
// Not in the catalogue's behaviour: an id that names no item is said so, not answered as handled.
inline QString noNeedsYouItem()
{
    return QStringLiteral("No Needs-you item with that id. list_needs_you lists them.");
}
inline QString userAnswersOnCard()
{
    return QStringLiteral("Only the user can say whether this reply went up: they answer it on its card in Corvane "
                          "(It Posted or Post Again). It stays open until they do.");
}
// Not in the catalogue's behaviour: list_leads refuses the filters it cannot apply rather than
// leaving them out.
inline QString listStatusValues()
{
    return QStringLiteral("status must be open, all, posted, new, drafted, approved, skipped, sent, replied, "
                          "converted or opted_out. Nothing was listed.");
}
inline QString dayValues()
{
    return QStringLiteral("day must be today, yesterday, week or all. Nothing was listed.");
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
// Not in the catalogue's behaviour: a method other than the two is refused, not taken as email.
inline QString methodValues()
{
    return QStringLiteral("method must be google or email. Nothing was opened.");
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
// Not in the catalogue's behaviour: a voice other than the two is refused, not stored.
inline QString voiceValues()
{
    return QStringLiteral("voice must be i or we. Nothing was saved.");
}
// Posting orchestration is part of every build of the application; a model made without it (a
// test) answers this.
inline QString noPosting()
{
    return QStringLiteral("Posting isn't available in this build.");
}

} // namespace corvane::AssistantTexts
