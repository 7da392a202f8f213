/*
 * Builds the sentences the user reads while replies are posted, from fixed words plus the site,
 * browser, button or reason at hand. The functions keep no state, so they can be called in any
 * order, but their results nest: describeError supplies a reason, failedAfterPressing wraps it,
 * and mayBeLive adds what holds the reply back. Punctuation therefore matters, since a text that
 * another one continues has to end as a full sentence, while short step labels carry no full stop.
 */
#include "Sender/SenderText.h"

#include "Core/Error.h"
#include "Core/Pacer.h"

namespace corvane {

namespace {

// The post button as the page names it, for the sentences about pressing it.
QString buttonName(const std::optional<QString>& button)
{
    // A button without a name still gives a readable sentence: "Pressed post but couldn't confirm
    // the reply is live."
    return button.value_or(QStringLiteral("post"));
}

} // namespace

QString SenderText::alreadySending()
{
    return QStringLiteral("Already sending");
}

// The three hours are fixed words here, not read from a setting, and timeOfDay is inserted as it
// comes, already formatted.
QString SenderText::communityHold(const QString& community, const QString& timeOfDay)
{
    return Community::heldPrefix + QStringLiteral("one reply per ") + community
        + QStringLiteral(" every 3 hours, so this one goes after ") + timeOfDay + QLatin1Char('.');
}

QString SenderText::reloadFailed(const QString& why)
{
    return QStringLiteral("Couldn't reload it from the server: ") + why;
}

QString SenderText::alreadyPosted()
{
    return QStringLiteral("Already posted");
}

QString SenderText::heldUntilChecked()
{
    return QStringLiteral("It may already be on the thread: it waits until you say whether it went up");
}

QString SenderText::notApproved()
{
    return QStringLiteral("Not approved (or the text changed after approval)");
}

QString SenderText::siteNotSupported()
{
    return QStringLiteral("This site isn't supported for sending yet");
}

// Only a cap of exactly 1 drops the plural: 1 gives "1 post", while 0 and 5 give "0 posts" and "5
// posts".
QString SenderText::dailyCap(Site site, qint64 cap)
{
    return label(site) + QStringLiteral(" is at today's limit of ") + QString::number(cap) + QStringLiteral(" post")
        + (cap == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(". Queued for tomorrow.");
}

QString SenderText::offline()
{
    return QStringLiteral("No internet connection. Posting continues when you're back online.");
}

// This one puts the lead off to a later run; askedToWait below promises another try as soon as the
// site allows it.
QString SenderText::keptAskingToWait(Site site)
{
    return label(site)
        + QStringLiteral(" kept asking to wait, so this one goes in a later run. Your approval is kept.");
}

QString SenderText::askedToWait(Site site)
{
    return label(site)
        + QStringLiteral(" asked to wait a few minutes between comments. This one goes again when it allows.");
}

QString SenderText::needsYouNote(const NeedsYou& item)
{
    return headline(item.kind) + QStringLiteral(": ") + item.detail;
}

QString SenderText::stoppedFor(NeedsYou::Kind kind)
{
    return headline(kind) + QStringLiteral(". Your approvals are kept.");
}

// The arguments fill the placeholders in order: 300 and 280 give "This reply is 300 characters",
// then the site's label, then "allows 280."
QString SenderText::tooLong(int characters, Site site, int allowed)
{
    return QStringLiteral("This reply is %1 characters; %2 allows %3.").arg(characters).arg(label(site)).arg(allowed);
}

// Both values go in through a single arg call, so a link containing %20 is not mistaken for a
// placeholder. A lead without a link shows "none".
QString SenderText::linkNotAllowed(Site site, const std::optional<QString>& link)
{
    return QStringLiteral("The thread link isn't on %1: %2").arg(label(site), link.value_or(QStringLiteral("none")));
}

QString SenderText::approvalWithdrawn()
{
    return QStringLiteral("Approval was withdrawn while sending");
}

QString SenderText::openingBrowser(const QString& browser)
{
    return QStringLiteral("Opening ") + browser;
}

QString SenderText::openingThread()
{
    return QStringLiteral("Opening the thread");
}

QString SenderText::findingReplyBox()
{
    return QStringLiteral("Finding the reply box");
}

QString SenderText::pasting()
{
    return QStringLiteral("Pasting your approved reply");
}

QString SenderText::posting()
{
    return QStringLiteral("Posting");
}

QString SenderText::checkingLive()
{
    return QStringLiteral("Checking it's live and saving proof");
}

// The reason follows "before posting" with nothing between, so it has to bring its own leading
// space or punctuation, and no closing full stop.
QString SenderText::seenBeforePosting(const QString& pageURL, const QString& why)
{
    return QStringLiteral("Seen on ") + pageURL + QStringLiteral(" before posting") + why + QLatin1Char('.');
}

QString SenderText::noReplyBox(const QString& pageURL)
{
    return QStringLiteral("No reply box on ") + pageURL + QLatin1Char('.');
}

QString SenderText::textDidNotLand()
{
    return QStringLiteral("The text didn't land in the reply box.");
}

// The word only names the button for the user; the button itself is found by the site's recipe in
// postFromPaste.
QString SenderText::noPostButton(Site site)
{
    const QString word = site == Site::x ? QStringLiteral("Reply") : QStringLiteral("Comment");
    return QStringLiteral("Couldn't find an enabled %1 button on %2.").arg(word, label(site));
}

// The arg call applies to the second literal alone, so the headline is never searched for
// placeholders.
QString SenderText::seenAfterPressing(NeedsYou::Kind kind, const std::optional<QString>& button)
{
    return headline(kind)
        + QStringLiteral(" (seen right after pressing %1). It may or may not have posted; check the "
                         "thread.")
              .arg(buttonName(button));
}

// A full stop is added only where the reason lacks one: "timed out" and "timed out." both read
// "timed out. That was right after pressing".
QString SenderText::failedAfterPressing(const QString& why, const std::optional<QString>& button)
{
    QString text = why;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text
        + QStringLiteral(" That was right after pressing %1: it may or may not have posted; check the thread.")
              .arg(buttonName(button));
}

QString SenderText::notConfirmedLive(const std::optional<QString>& button)
{
    return QStringLiteral("Pressed %1 but couldn't confirm the reply is live.").arg(buttonName(button));
}

// The reason gets its full stop here when it lacks one, because the advice for a reply caught in
// mid-post continues as a new sentence.
QString SenderText::runBroke(const QString& why, bool midPost)
{
    QString text = QStringLiteral("Sending stopped: ") + why;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    if (midPost) {
        text += QStringLiteral(" The reply going out may or may not have posted; check the thread, then press It "
                               "Posted or Post Again on its card.");
    }
    return text;
}

// It starts in lower case and has no full stop so that it fits after a colon, as in runBroke.
QString SenderText::unknownFailure()
{
    return QStringLiteral("something went wrong that Corvane can't describe");
}

// There are three openings: a full disk, another write error with its description in brackets, and
// no known error, where the brackets are left out. Each ends with the promise about approvals.
QString SenderText::notRecorded(const std::optional<FileWriteError>& error)
{
    const QString stopped = error && error->diskFull()
        ? QStringLiteral("The disk is full, so Corvane couldn't keep its record of the run and stopped before the next "
                         "post.")
        : QStringLiteral("Corvane couldn't keep its record of the run")
            + (error ? QStringLiteral(" (") + error->errorDescription() + u')' : QString())
            + QStringLiteral(", so it stopped before the next post.");
    return stopped + QStringLiteral(" Your approvals are kept.");
}

QString SenderText::noBrowserSession(const QString& browser)
{
    return QStringLiteral("Couldn't open ") + browser + QStringLiteral(": no browser session came back.");
}

// postWithBrains starts from this text as an unavailable result, and the first brain that runs
// replaces it.
QString SenderText::noBrain()
{
    return QStringLiteral(
        "No brain is switched on. Turn on Claude Code or the backup brain in Settings \u203a Posting.");
}

QString SenderText::claudePosting(const QString& browser)
{
    return QStringLiteral("Claude is posting it in ") + browser;
}

QString SenderText::backupBrainPosting(const QString& browser)
{
    return QStringLiteral("The backup brain is posting it in ") + browser;
}

// postWithBrains returns this with Skip::retry, which is what backs the promise that the reply
// goes again.
QString SenderText::internetDropped()
{
    return QStringLiteral("The internet dropped while posting. It goes again when you're back online.");
}

QString SenderText::browserClosed(const QString& browser)
{
    // It opens the sentence: "the Corvane window" is written with a capital there.
    return browser.left(1).toUpper() + browser.mid(1)
        + QStringLiteral(" was closed while posting. Corvane opens it again and retries.");
}

// The addition starts with a space and a capital, so the reason passed in must already end its
// sentence.
QString SenderText::mayBeLive(const QString& why)
{
    return why + QStringLiteral(" It isn't sent again until you press It Posted or Post Again.");
}

QString SenderText::markingFailed(const QString& why)
{
    return QStringLiteral("Posted, but marking it on the server failed: ") + why;
}

// The application's own errors carry a description written for the user; for other exceptions the
// cast gives null and what() is read as UTF-8.
QString describeError(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->errorDescription();
    return QString::fromUtf8(error.what());
}

} // namespace corvane
