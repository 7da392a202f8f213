#pragma once

class QWindow;

namespace corvane {

// Puts a top-level window on every virtual desktop of an X11 session, as the desktop's window
// manager understands it (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state): it stays in view
// whichever desktop the user switches to. Called before each showing, since a window manager
// forgets a window's state when it is hidden; a window already on screen is asked for through the
// window manager. Does nothing where the session is not X11.
void showOnAllDesktops(QWindow& window);

} // namespace corvane
