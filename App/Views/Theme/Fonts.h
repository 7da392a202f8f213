#pragma once

#include <QFont>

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

} // namespace corvane
