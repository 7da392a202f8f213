#pragma once

namespace corvane {

// Whether the desktop blends windows' see-through parts with what lies below them. On X11 that
// takes a compositing manager; without one the X server shows those parts black, so a window with
// rounded corners has to cut itself to its shape. A Wayland compositor always blends.
bool desktopBlendsWindows();

} // namespace corvane
