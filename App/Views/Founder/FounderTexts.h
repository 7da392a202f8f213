/*
 * Builds the strings of a reply sheet as small functions that share no state; those that take an
 * argument join it unchanged into fixed English text.
 */
#pragma once

#include <QString>

// The words of the founder's message sheet.
namespace corvane::FounderTexts {

inline QString fromCorvane(const QString& ago)
{
    return QStringLiteral("Corvane · ") + ago;
}
// An empty firstName still gives a sentence, but one with no subject, so callers need a real name
// here.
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

} // namespace corvane::FounderTexts
