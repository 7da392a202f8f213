/*
 * Supplies text and wash colours that are worked out anew on each call, so a caller must ask again
 * after a change of look.
 */
#include "Views/Theme/Tint.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/SystemColors.h"

namespace corvane {

namespace Tints {

QColor text()
{
    return Brand::text();
}

QColor secondary()
{
    return systemColor(SystemColor::secondaryLabel);
}

QColor tertiary()
{
    return systemColor(SystemColor::tertiaryLabel);
}

namespace {

QColor washed(QColor color)
{
    // Scales the colour's own alpha: 0.5 becomes 0.04, not 0.08.
    color.setAlphaF(color.alphaF() * 0.08f);
    return color;
}

} // namespace

QColor secondaryWash()
{
    return washed(secondary());
}

QColor redWash()
{
    return washed(systemColor(SystemColor::red));
}

} // namespace Tints

} // namespace corvane
