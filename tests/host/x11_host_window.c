/* A host's window, as a separate process makes it: a plain X11 top-level window that a plug-in's
 * panel is embedded in (the panel's window becomes its child). It writes what it sees to a log file,
 * one line each, flushed at once:
 *   window <id>              its window, once it is on the screen (decimal)
 *   focus <id>               the window it keeps the keyboard on with --keep-focus (decimal)
 *   key <keysym> <how>       a key pressed on its own window; <how> is "typed" for a key the
 *                            window system delivered, "sent" for one another client sent to it
 *
 * Two ways of holding the keyboard, as hosts do:
 *   (default)      the window takes the focus once; a child may take it from there
 *   --keep-focus   the window keeps the focus for itself, on a small focus window of its own (it
 *                  takes it back whenever it loses it), and hands every key it receives down to
 *                  its other children, as a host's embedding widget does for the windows embedded
 *                  in it
 *
 *   pulskar_x11_host_window <log-file> [--keep-focus]
 *
 * It ends when its parent process ends, or after two minutes. */

#define _GNU_SOURCE

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static void handDown (Display* display, Window window, Window focusWindow, XKeyEvent key)
{
    Window root = 0, parent = 0, *children = NULL;
    unsigned int numChildren = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
        return;
    for (unsigned int i = 0; i < numChildren; ++i)
    {
        if (children[i] == focusWindow)
            continue;
        XEvent event;
        memset (&event, 0, sizeof event);
        event.xkey = key;
        event.xkey.window = children[i];
        event.xkey.subwindow = None;
        XSendEvent (display, children[i], False, NoEventMask, &event);
    }
    if (children != NULL)
        XFree (children);
    XFlush (display);
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf (stderr, "usage: %s <log-file> [--keep-focus]\n", argv[0]);
        return 2;
    }
    const int keepFocus = argc > 2 && strcmp (argv[2], "--keep-focus") == 0;
    FILE* log = fopen (argv[1], "w");
    Display* display = XOpenDisplay (NULL);
    if (log == NULL || display == NULL)
    {
        fprintf (stderr, "%s: no log file or no display\n", argv[0]);
        return 1;
    }

    const int screen = DefaultScreen (display);
    const Window window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 1700, 1000, 0,
                                               BlackPixel (display, screen), WhitePixel (display, screen));
    XStoreName (display, window, "host window");
    XSelectInput (display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    /* The focus window: the keyboard's target without being under the pointer. */
    const Window focusWindow = XCreateSimpleWindow (display, window, 0, 0, 1, 1, 0, BlackPixel (display, screen),
                                                    WhitePixel (display, screen));
    XSelectInput (display, focusWindow, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    XMapWindow (display, focusWindow);
    XMapWindow (display, window);
    const Window keyboardWindow = keepFocus ? focusWindow : window;

    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == MapNotify && event.xmap.window == window)
            break;
    }
    XSetInputFocus (display, keyboardWindow, RevertToParent, CurrentTime);
    XSync (display, False);
    fprintf (log, "window %lu\nfocus %lu\n", (unsigned long) window, (unsigned long) focusWindow);
    fflush (log);

    const pid_t parentProcess = getppid();
    const time_t end = time (NULL) + 120;
    const int fd = ConnectionNumber (display);
    while (time (NULL) < end && getppid() == parentProcess)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            const int ours = event.xany.window == window || event.xany.window == focusWindow;
            if (event.type == KeyPress && ours)
            {
                const KeySym sym = XLookupKeysym (&event.xkey, 0);
                const char* name = XKeysymToString (sym);
                fprintf (log, "key %s %s\n", name != NULL ? name : "?", event.xkey.send_event ? "sent" : "typed");
                fflush (log);
                if (keepFocus && ! event.xkey.send_event)
                    handDown (display, window, focusWindow, event.xkey);
            }
            else if (event.type == KeyRelease && ours)
            {
                if (keepFocus && ! event.xkey.send_event)
                    handDown (display, window, focusWindow, event.xkey);
            }
            else if (event.type == FocusOut && keepFocus && event.xfocus.window == focusWindow)
            {
                XSetInputFocus (display, focusWindow, RevertToParent, CurrentTime);
                XFlush (display);
            }
        }
        fd_set readable;
        FD_ZERO (&readable);
        FD_SET (fd, &readable);
        struct timeval wait = { 0, 100000 };
        select (fd + 1, &readable, NULL, NULL, &wait);
    }
    XCloseDisplay (display);
    fclose (log);
    return 0;
}
