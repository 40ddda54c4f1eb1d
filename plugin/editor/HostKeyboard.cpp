#include "HostKeyboard.h"

#include <utility>

// ----- platform: X11 (Linux and BSD); the window system's own calls are at the end of the file ---
#if (JUCE_LINUX || JUCE_BSD) && ! defined(PULSKAR_NO_X11)
 #define PULSKAR_HOST_KEYBOARD_X11 1
#else
 #define PULSKAR_HOST_KEYBOARD_X11 0
#endif

namespace
{
#if PULSKAR_HOST_KEYBOARD_X11
// The window system's side, in plain numbers (X11's headers clash with the framework's names).
namespace x11
{
unsigned long parentOf (unsigned long window);        // 0 when it has none but the root
bool holdsFocus (unsigned long window);                // the focus is on the window or inside it
bool focusAround (unsigned long window);               // ... or on a window the window is inside
bool setFocus (unsigned long window);                  // true when it is there afterwards
bool sendKey (unsigned long target, unsigned long keysym, unsigned int state);
} // namespace x11

// The keyboard was taken from the host's window for this panel window.
unsigned long windowHoldingHostKeyboard = 0;

unsigned long nativeWindowOf (const juce::Component& panel)
{
    if (auto* peer = panel.getPeer())
        return (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    return 0;
}

// The keysym of a key as the framework reports it on X11: keys off the typewriter carry their
// keysym's low byte and a flag of their own; Return, Escape, Backspace and Tab only the low byte.
unsigned long keysymOf (const juce::KeyPress& key)
{
    constexpr int extendedKeyFlag = 0x10000000;
    const int code = key.getKeyCode();
    if ((code & extendedKeyFlag) != 0)
        return 0xff00ul | (unsigned long) (code & 0xff);
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey || code == juce::KeyPress::backspaceKey
        || code == juce::KeyPress::tabKey)
        return 0xff00ul | (unsigned long) (code & 0xff);
    auto character = (juce::juce_wchar) code;
    if (character < 0x20)
        character = key.getTextCharacter();
    if (character < 0x20)
        return 0;
    character = juce::CharacterFunctions::toLowerCase (character);
    return character < 0x100 ? (unsigned long) character : 0x01000000ul | (unsigned long) character;
}

unsigned int stateOf (const juce::ModifierKeys& mods)
{
    unsigned int state = 0;
    if (mods.isShiftDown())
        state |= 1u << 0;  // ShiftMask
    if (mods.isCtrlDown())
        state |= 1u << 2;  // ControlMask
    if (mods.isAltDown())
        state |= 1u << 3;  // Mod1Mask
    return state;
}
#endif
} // namespace

namespace kv::hostkeyboard
{
bool isEmbedded (const juce::Component& panel)
{
    const auto* top = panel.getTopLevelComponent();
    // The standalone application shows the panel in a window of its own.
    if (top == nullptr || top->getPeer() == nullptr || dynamic_cast<const juce::TopLevelWindow*> (top) != nullptr)
        return false;
#if PULSKAR_HOST_KEYBOARD_X11
    return x11::parentOf (nativeWindowOf (*top)) != 0;
#else
    return false;
#endif
}

bool takeFromHost (juce::Component& panel)
{
#if PULSKAR_HOST_KEYBOARD_X11
    if (! isEmbedded (panel))
        return false;
    const auto window = nativeWindowOf (*panel.getTopLevelComponent());
    if (x11::holdsFocus (window))
        return true;
    // The focus is set at once and at the current time: the framework's own request carries the
    // time of the window's last user action, which an embedded window never has, and it asks the
    // window system only afterwards whether the focus arrived.
    if (! x11::setFocus (window))
        return false;
    windowHoldingHostKeyboard = window;
    return true;
#else
    juce::ignoreUnused (panel);
    return false;
#endif
}

void giveBackToHost (juce::Component& panel)
{
#if PULSKAR_HOST_KEYBOARD_X11
    const auto* top = panel.getTopLevelComponent();
    const auto window = top != nullptr ? nativeWindowOf (*top) : 0ul;
    if (window == 0 || window != std::exchange (windowHoldingHostKeyboard, 0ul) || ! x11::holdsFocus (window))
        return;
    if (const auto host = x11::parentOf (window))
        x11::setFocus (host);
#else
    juce::ignoreUnused (panel);
#endif
}

bool passToHost (juce::Component& panel, const juce::KeyPress& key)
{
#if PULSKAR_HOST_KEYBOARD_X11
    if (! isEmbedded (panel))
        return false;
    const auto window = nativeWindowOf (*panel.getTopLevelComponent());
    // With the focus on the panel's window, or on the host's window around it (keys then arrive
    // at the window under the pointer), the key was meant for the host. A host that keeps the
    // keyboard on a window of its own hands keys down to the panel: those are never sent back up.
    if (! x11::focusAround (window))
        return false;
    const auto keysym = keysymOf (key);
    const auto host = x11::parentOf (window);
    return keysym != 0 && host != 0 && x11::sendKey (host, keysym, stateOf (key.getModifiers()));
#else
    juce::ignoreUnused (panel, key);
    return false;
#endif
}
} // namespace kv::hostkeyboard

#if PULSKAR_HOST_KEYBOARD_X11
// ----- platform: X11 ------------------------------------------------------------------------------
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>

namespace
{
namespace x11
{
// A connection of the panel's own (the framework keeps its connection to itself); requests on
// it are synchronised before the framework asks the window system anything.
Display* connection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

unsigned long parentOf (unsigned long window)
{
    auto* display = connection();
    if (display == nullptr || window == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    if (XQueryTree (display, (Window) window, &root, &parent, &children, &numChildren) == 0)
        return 0;
    if (children != nullptr)
        XFree (children);
    return parent != root ? (unsigned long) parent : 0ul;
}

// Whether `inner` is `outer` or lies inside it.
bool isInside (Display* display, Window inner, Window outer)
{
    for (Window w = inner; w != 0 && w != PointerRoot;)
    {
        if (w == outer)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &numChildren) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

Window focusWindow (Display* display)
{
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    return focus;
}

bool holdsFocus (unsigned long window)
{
    auto* display = connection();
    return display != nullptr && window != 0 && isInside (display, focusWindow (display), (Window) window);
}

bool focusAround (unsigned long window)
{
    auto* display = connection();
    if (display == nullptr || window == 0)
        return false;
    const auto focus = focusWindow (display);
    return isInside (display, focus, (Window) window) || isInside (display, (Window) window, focus);
}

bool setFocus (unsigned long window)
{
    auto* display = connection();
    if (display == nullptr || window == 0)
        return false;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, (Window) window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;
    XSetInputFocus (display, (Window) window, RevertToParent, CurrentTime);
    XSync (display, False);
    return holdsFocus (window);
}

bool sendKey (unsigned long target, unsigned long keysym, unsigned int state)
{
    auto* display = connection();
    if (display == nullptr)
        return false;
    const auto keycode = XKeysymToKeycode (display, (KeySym) keysym);
    if (keycode == 0)
        return false;

    XEvent event {};
    auto& key = event.xkey;
    key.display = display;
    key.window = (Window) target;
    key.root = DefaultRootWindow (display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.state = state;
    key.keycode = keycode;
    key.same_screen = True;

    key.type = KeyPress;
    XSendEvent (display, (Window) target, True, KeyPressMask, &event);
    key.type = KeyRelease;
    XSendEvent (display, (Window) target, True, KeyReleaseMask, &event);
    XFlush (display);
    return true;
}
} // namespace x11
} // namespace
#endif
