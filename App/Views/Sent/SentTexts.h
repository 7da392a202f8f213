/*
 * Hands out the screen's fixed wording through inline functions that take no arguments and return
 * a QString built from a literal, so they can be called in any order and share no state.
 */
#pragma once

#include <QString>

// Every text of the Sent screen in one place.
namespace corvane::SentTexts {

inline QString title()
{
    return QStringLiteral("Sent");
}
inline QString nothingSent()
{
    return QStringLiteral("Nothing sent yet");
}
inline QString nothingSentDetail()
{
    return QStringLiteral("Approve a reply in Review, then press Send. Replies you post yourself show up here too.");
}
inline QString where()
{
    return QStringLiteral("Where");
}
inline QString thread()
{
    return QStringLiteral("Thread");
}
inline QString when()
{
    return QStringLiteral("When");
}
inline QString visits()
{
    return QStringLiteral("Visits");
}
inline QString signups()
{
    return QStringLiteral("Signups");
}
// The leading space and middle dot are part of the text: it follows straight after another text,
// with no separator() between them.
inline QString practicePage()
{
    return QStringLiteral(" \u00B7 practice page");
}
// Carries its own space on both sides, so the texts it joins need none.
inline QString separator()
{
    return QStringLiteral(" \u00B7 ");
}
inline QString open()
{
    return QStringLiteral("Open");
}
inline QString proofScreenshot()
{
    return QStringLiteral("Proof screenshot");
}
inline QString openPost()
{
    return QStringLiteral("Open Post");
}
inline QString showProof()
{
    return QStringLiteral("Show Proof Screenshot");
}
inline QString done()
{
    return QStringLiteral("Done");
}

} // namespace corvane::SentTexts
