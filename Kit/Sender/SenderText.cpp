#include "Sender/SenderText.h"

#include "Core/Error.h"
#include "Core/Pacer.h"

namespace corvane {

QString SenderText::alreadySending()
{
    return QStringLiteral("Already sending");
}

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

QString SenderText::notApproved()
{
    return QStringLiteral("Not approved (or the text changed after approval)");
}

QString SenderText::siteNotSupported()
{
    return QStringLiteral("This site isn't supported for sending yet");
}

QString SenderText::dailyCap(Site site, qint64 cap)
{
    return label(site) + QStringLiteral(" is at today's limit of ") + QString::number(cap) + QStringLiteral(" post")
        + (cap == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(". Queued for tomorrow.");
}

QString SenderText::offline()
{
    return QStringLiteral("No internet connection. Posting continues when you're back online.");
}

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

QString SenderText::approvalWithdrawn()
{
    return QStringLiteral("Approval was withdrawn while sending");
}

QString SenderText::noBrain()
{
    return QStringLiteral(
        "No brain is switched on. Turn on Claude Code or the backup brain in Settings \u203a Posting.");
}

QString describeError(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->errorDescription();
    return QString::fromUtf8(error.what());
}

} // namespace corvane
