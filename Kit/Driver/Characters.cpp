/*
 * Trims text to its tail by walking grapheme boundaries backwards from the end.
 */
#include "Driver/Characters.h"

#include <QTextBoundaryFinder>

namespace corvane {

QString lastCharacters(const QString& text, int count)
{
    // Clusters never outnumber UTF-16 units, so a text this short fits whole.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (int i = 0; i < count; ++i) {
        if (finder.toPreviousBoundary() < 0)
            return text;
    }
    return text.mid(finder.position());
}

} // namespace corvane
