#include "Platform/Compositing.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace corvane {

bool desktopBlendsWindows()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    // A compositing manager owns this selection while it runs; desktops today have one screen.
    static constexpr char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, true, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool blends = atom->atom != XCB_ATOM_NONE && owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return blends;
}

} // namespace corvane
