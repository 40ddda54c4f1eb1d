#pragma once

// A bare virtual display (Xvfb) has no window manager, so the window-manager atoms that JUCE's
// windows look up without creating them do not exist, and the first window put on the screen
// fails with an X error. Programs that show windows there create them first, as any desktop has.
// The connection must stay open: a virtual display that loses its last client resets and forgets
// the atoms again.

#if defined(__linux__)
 #include <X11/Xlib.h>

namespace kv::testing
{
// Opens a connection, creates the atoms and returns the connection (nullptr without a display).
// Close it with XCloseDisplay when the program is done with windows.
inline Display* prepareVirtualDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);
    XFlush (display);
    return display;
}
} // namespace kv::testing
#endif
