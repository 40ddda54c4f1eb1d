/*
 * Opens an X connection on construction, creates the window-manager atoms a bare display lacks,
 * and holds that connection until destruction. On non-Linux systems, or when no display can be
 * opened, the object stays closed.
 */
#include "VirtualDisplay.h"

#include <initializer_list>

#if defined(__linux__)
 #include <X11/Xlib.h>
#endif

namespace kv::testing
{
VirtualDisplay::VirtualDisplay()
{
#if defined(__linux__)
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // With only_if_exists set to False, XInternAtom creates each named atom that is missing.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);
    XFlush (display);
    // Stored only once the atoms are made, so isOpen() means a prepared connection.
    connection = display;
#endif
}

VirtualDisplay::~VirtualDisplay()
{
#if defined(__linux__)
    if (connection != nullptr)
        XCloseDisplay (static_cast<Display*> (connection));
#endif
}
} // namespace kv::testing
