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
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace corvane
