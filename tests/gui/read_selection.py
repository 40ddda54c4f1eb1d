#!/usr/bin/python3
"""Prints what an X selection offers as one target, e.g. the files of a drag in progress:

    read_selection.py XdndSelection text/uri-list

Exits with 1 when nobody owns the selection or the owner does not answer within two seconds.
Talks to libX11 directly, so it needs nothing beyond the X libraries.
"""

import ctypes
import ctypes.util
import sys
import time

from ctypes import POINTER, c_char_p, c_int, c_long, c_uint, c_ulong, c_void_p

SELECTION_NOTIFY = 31

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [c_char_p]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x11.XDefaultRootWindow.restype = c_ulong
x11.XDefaultRootWindow.argtypes = [c_void_p]
x11.XCreateSimpleWindow.restype = c_ulong
x11.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, c_uint, c_uint, c_uint, c_ulong, c_ulong]
x11.XGetSelectionOwner.restype = c_ulong
x11.XGetSelectionOwner.argtypes = [c_void_p, c_ulong]
x11.XConvertSelection.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_ulong, c_ulong]
x11.XFlush.argtypes = [c_void_p]
x11.XPending.argtypes = [c_void_p]
x11.XNextEvent.argtypes = [c_void_p, c_void_p]
x11.XGetWindowProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
                                   POINTER(c_ulong), POINTER(c_int), POINTER(c_ulong), POINTER(c_ulong),
                                   POINTER(c_void_p)]
x11.XFree.argtypes = [c_void_p]
x11.XCloseDisplay.argtypes = [c_void_p]


def main(selection_name, target_name):
    display = x11.XOpenDisplay(None)
    if not display:
        return 1
    try:
        selection = x11.XInternAtom(display, selection_name.encode(), 0)
        target = x11.XInternAtom(display, target_name.encode(), 0)
        prop = x11.XInternAtom(display, b"PULSKAR_SELECTION", 0)
        if x11.XGetSelectionOwner(display, selection) == 0:
            return 1
        window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        x11.XConvertSelection(display, selection, target, prop, window, 0)
        x11.XFlush(display)

        event = ctypes.create_string_buffer(256)
        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline:
            if x11.XPending(display) == 0:
                time.sleep(0.02)
                continue
            x11.XNextEvent(display, event)
            if c_int.from_buffer(event).value == SELECTION_NOTIFY:
                break
        else:
            return 1

        actual_type, actual_format = c_ulong(), c_int()
        count, remaining, data = c_ulong(), c_ulong(), c_void_p()
        if x11.XGetWindowProperty(display, window, prop, 0, 1 << 20, 1, 0, ctypes.byref(actual_type),
                                  ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(remaining),
                                  ctypes.byref(data)) != 0 or actual_type.value == 0 or not data:
            return 1
        text = ctypes.string_at(data, count.value * max(1, actual_format.value // 8))
        x11.XFree(data)
        sys.stdout.write(text.decode("utf-8", "replace"))
        sys.stdout.write("\n")
        return 0
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
