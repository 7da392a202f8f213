#include "Views/Theme/SystemColors.h"

#include <array>

namespace corvane {

namespace {

constexpr std::array<Brand::DynamicColor, 7> table = { {
    { 0x000000, 0xFFFFFF, 0.85, 0.85 }, // label
    // Secondary text still reads at 4.5 to 1 on the light look's pages and its selected rows.
    { 0x000000, 0xFFFFFF, 0.60, 0.55 }, // secondaryLabel
    { 0x000000, 0xFFFFFF, 0.26, 0.25 }, // tertiaryLabel
    { 0x000000, 0xFFFFFF, 0.10, 0.10 }, // quaternaryLabel
    // Green is written in ("Allowed"), not only a dot: on the light look's pages it reads at 4.5 to 1.
    { 0x1F7A35, 0x32D74B }, // green
    { 0xFF9500, 0xFF9F0A }, // orange
    { 0xFF3B30, 0xFF453A }, // red
} };

} // namespace

QColor systemColor(SystemColor name, Scheme scheme)
{
    return table[static_cast<size_t>(name)].resolve(scheme);
}

QColor systemColor(SystemColor name)
{
    return systemColor(name, Brand::scheme());
}

} // namespace corvane
