/*
 * Reduces text to lower-case words with single spaces, so that a probe cut from a reply can be
 * looked up in text treated the same way.
 */
#include "Sender/Squash.h"

#include <QStringList>

namespace corvane {

QString squash(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text.toLower()) {
        if (c.isSpace()) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char(' '));
}

QString replyProbe(const QString& text)
{
    // The cut at 40 can leave a space at the end, which the second squash removes.
    return squash(squash(text).left(40));
}

bool holdsProbe(const QString& haystack, const QString& probe)
{
    return squash(haystack).contains(probe);
}

} // namespace corvane
