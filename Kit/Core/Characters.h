#pragma once

#include <QString>

namespace corvane {

// The first `count` user-perceived characters (grapheme clusters) of `text`: a cut never splits
// an emoji with its modifiers or a letter from its accents.
QString firstCharacters(const QString& text, qsizetype count);
// How many user-perceived characters `text` has.
qsizetype characterCount(const QString& text);
// The last `count` user-perceived characters of `text`, never cut inside one.
QString lastCharacters(const QString& text, qsizetype count);

// `text` without the leading and trailing characters for which `blank` holds; each caller says
// what counts as blank (spaces and tabs, or line breaks too).
template <class Blank> QString trimmedBy(const QString& text, Blank blank)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace corvane
