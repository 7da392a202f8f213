#pragma once

#include <QtGlobal>
#include <optional>

// The stacking of a browser's windows on an X desktop with a window manager. A browser maps a new
// window on top of the others even when it leaves the keyboard with the user, so the driver puts
// the windows it opens back under the window the user works in. Nothing here acts without an X
// display and a window manager that lists its windows.
namespace corvane::stacking {

// How many managed windows the process has, or none when no window manager lists them.
std::optional<int> windowCount(qint64 pid);

// Restacks each window of the process that is above the active window just under it. Leaves
// everything alone when the active window is the process's own, or there is none.
void keepUnderActive(qint64 pid);

} // namespace corvane::stacking
