/*
 * Builds each text from a literal when it is called; being inline, the functions can be included
 * from several source files without clashing. Most are shown as they stand, while opensOn,
 * learnedFrom and couldNotSave are completed with a value, the last one by its caller. The labels
 * of the value rows also serve ProductView as map keys, so a changed wording changes the key as
 * well.
 */
#pragma once

#include <QString>

// Every text of the product page and the voice editor in one place.
namespace corvane::ProductTexts {

inline QString title()
{
    return QStringLiteral("Product");
}
inline QString firstShown()
{
    return QStringLiteral("Showing the first product. Pick another in the sidebar.");
}
inline QString noProduct()
{
    return QStringLiteral("No product yet");
}
inline QString noProductDetail()
{
    return QStringLiteral("Add your product's link and Corvane finds people asking for it.");
}
inline QString addProduct()
{
    return QStringLiteral("Add a Product\u2026");
}
// Also the key under which ProductView stores the link's text: value() finds it only by exactly
// this string.
inline QString website()
{
    return QStringLiteral("Website");
}
inline QString oneLine()
{
    return QStringLiteral("In one line");
}
inline QString peopleFound()
{
    return QStringLiteral("People found");
}
inline QString posted()
{
    return QStringLiteral("Posted");
}
inline QString knows()
{
    return QStringLiteral("What Corvane knows");
}
inline QString moreTools()
{
    return QStringLiteral("More tools");
}
// The domain goes last with nothing after it, so the literal carries the separating space.
inline QString opensOn(const QString& domain)
{
    return QStringLiteral("Opens on ") + domain;
}

// ---- Voice editor ----
inline QString voiceTitle()
{
    return QStringLiteral("Your voice");
}
inline QString couldNotLoadVoice()
{
    return QStringLiteral("Couldn't load your voice");
}
inline QString newDraftsUseIt()
{
    return QStringLiteral("New drafts use it.");
}
inline QString cancel()
{
    return QStringLiteral("Cancel");
}
inline QString save()
{
    return QStringLiteral("Save");
}
inline QString speakAs()
{
    return QStringLiteral("Speak as");
}
inline QString speakI()
{
    return QStringLiteral("I");
}
inline QString speakWe()
{
    return QStringLiteral("We");
}
inline QString tone()
{
    return QStringLiteral("Tone");
}
inline QString tonePlaceholder()
{
    return QStringLiteral("Friendly, direct, no hype");
}
inline QString story()
{
    return QStringLiteral("Your story");
}
inline QString storyPlaceholder()
{
    return QStringLiteral("One or two lines");
}
// The full stop is added here, so "your posts" becomes "Learned from your posts." and the argument
// should come without one.
inline QString learnedFrom(const QString& from)
{
    return QStringLiteral("Learned from ") + from + u'.';
}
inline QString dos()
{
    return QStringLiteral("Do (one per line)");
}
inline QString donts()
{
    return QStringLiteral("Don't (one per line)");
}
inline QString phrases()
{
    return QStringLiteral("Phrases you use (one per line)");
}
inline QString voiceSaved()
{
    return QStringLiteral("Voice saved. New drafts will use it.");
}
// Ends in a colon and a space because VoiceSheet appends the description of the error.
inline QString couldNotSave()
{
    return QStringLiteral("Couldn't save: ");
}

} // namespace corvane::ProductTexts
