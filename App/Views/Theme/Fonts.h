#pragma once

#include <QFont>
#include <QStringList>

namespace corvane {

// Text styles by role, each a size and weight of the desktop's default font.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

// The desktop's default font at `size` points. Our points are device-independent pixels, as every
// other length on screen, so a 13-point label is 13 pixels high at a scale of 1.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont font(TextStyle style);
// The style's size in points.
qreal pointSize(TextStyle style);
// `text` broken at word boundaries into the rows it takes at `width`, each row as it stands in
// the text; a word longer than a row is broken where it must.
QStringList wrappedRows(const QString& text, const QFont& font, int width);

} // namespace corvane
