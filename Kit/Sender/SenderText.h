#pragma once

#include "Core/Site.h"

#include <QString>
#include <exception>

namespace corvane {

// The posting engine's own user-facing texts, kept in one place.
namespace SenderText {
QString alreadySending();
QString communityHold(const QString& community, const QString& timeOfDay);
QString reloadFailed(const QString& why);
QString alreadyPosted();
QString notApproved();
QString siteNotSupported();
QString dailyCap(Site site, qint64 cap);
QString offline();
QString keptAskingToWait(Site site);
QString askedToWait(Site site);
QString approvalWithdrawn();
QString noBrain();
} // namespace SenderText

// The user-facing description of any error a poster may meet.
QString describeError(const std::exception& error);

} // namespace corvane
