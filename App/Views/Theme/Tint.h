#pragma once

#include <QColor>

namespace corvane {

// A colour looked up when it is needed, so it follows the light or dark look in force.
using Tint = QColor (*)();

namespace Tints {
QColor text();
QColor secondary();
QColor tertiary();
// The secondary colour, and red, at 8 % opacity: the wash behind a note or a card.
QColor secondaryWash();
QColor redWash();
} // namespace Tints

} // namespace corvane
