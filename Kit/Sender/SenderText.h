#pragma once

#include "Core/FileWrite.h"
#include "Core/NeedsYou.h"
#include "Core/Site.h"

#include <QString>
#include <exception>
#include <optional>

namespace corvane {

// The posting engine's own user-facing texts, kept in one place.
namespace SenderText {

// The run loop.
QString alreadySending();
QString communityHold(const QString& community, const QString& timeOfDay);
QString reloadFailed(const QString& why);
QString alreadyPosted();
QString heldUntilChecked();
QString notApproved();
QString siteNotSupported();
QString dailyCap(Site site, qint64 cap);
QString offline();
QString keptAskingToWait(Site site);
QString askedToWait(Site site);
// The send-log note of a post that stopped for the user, and the end of a run it stopped.
QString needsYouNote(const NeedsYou& item);
QString stoppedFor(NeedsYou::Kind kind);
// A run ended by a failure nothing else caught; `midPost` when a reply was going out just then.
QString runBroke(const QString& why, bool midPost);
QString unknownFailure();
// A run stopped because its journal or the post history could not be written.
QString notRecorded(const std::optional<FileWriteError>& error);

// The checks before a post.
QString tooLong(int characters, Site site, int allowed);
QString linkNotAllowed(Site site, const std::optional<QString>& link);
QString approvalWithdrawn();

// The browser road, step by step.
QString openingBrowser(const QString& browser);
QString noBrowserSession(const QString& browser);
QString openingThread();
QString findingReplyBox();
QString pasting();
QString posting();
QString checkingLive();
QString seenBeforePosting(const QString& pageURL, const QString& why);
QString noReplyBox(const QString& pageURL);
QString textDidNotLand();
QString noPostButton(Site site);
// What the page showed, or the failure met, once the post button may have been pressed.
QString seenAfterPressing(NeedsYou::Kind kind, const std::optional<QString>& button);
QString failedAfterPressing(const QString& why, const std::optional<QString>& button);
QString notConfirmedLive(const std::optional<QString>& button);

// The brains.
QString noBrain();
QString claudePosting(const QString& browser);
QString backupBrainPosting(const QString& browser);
QString internetDropped();
QString browserClosed(const QString& browser);
// The detail of a reply a brain may have posted: the brain's words, then what holds it back.
QString mayBeLive(const QString& why);

// A reply that is live but that the web service was not told about.
QString markingFailed(const QString& why);

} // namespace SenderText

// The user-facing description of any error a poster may meet.
QString describeError(const std::exception& error);

} // namespace corvane
