#pragma once

#include "Views/Theme/Brand.h"

#include <QColor>

namespace corvane {

// The desktop's own semantic colours that screens use beside the brand palette: the label colours
// by emphasis and the standard signal colours. They follow the look like the brand colours do.
enum class SystemColor {
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    green,
    orange,
    red,
};

QColor systemColor(SystemColor name, Scheme scheme);
// In the look in force.
QColor systemColor(SystemColor name);

} // namespace corvane
