#pragma once

#include "Views/Theme/Brand.h"

#include <QPalette>
#include <functional>

class QWidget;

namespace corvane {

// A colour worked out in the look in force each time it is asked for.
using ColorSource = std::function<QColor()>;
ColorSource brandColor(Brand::Color color);
ColorSource fixedColor(QColor color);

// Gives one palette role of a widget (its text, by default) a colour, and keeps it in step when
// the look changes between light and dark.
void tone(QWidget* widget, ColorSource color, QPalette::ColorRole role = QPalette::WindowText);
void tone(QWidget* widget, Brand::Color color, QPalette::ColorRole role = QPalette::WindowText);

} // namespace corvane
