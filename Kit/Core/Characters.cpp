/*
 * Counts and cuts text by walking grapheme boundaries, so counts can be smaller than QString's
 * UTF-16 sizes; both cuts return the whole text when it is short enough.
 */
#include "Core/Characters.h"

#include <QTextBoundaryFinder>

namespace corvane {

QString firstCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return QString();
    // No text of `count` UTF-16 units has more than `count` clusters.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() >= 0) {
        // For "e", a combining accent and "x", a count of 1 stops at position 2, after the accent.
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

QString lastCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Starts behind the last unit, so each step back takes in one more cluster.
    finder.toEnd();
    for (qsizetype i = 0; i < count; ++i) {
        if (finder.toPreviousBoundary() < 0)
            return text;
    }
    return text.mid(finder.position());
}

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace corvane
