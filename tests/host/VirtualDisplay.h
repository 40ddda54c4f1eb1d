#pragma once

// A bare virtual display (Xvfb) has no window manager, so the window-manager atoms that JUCE's
// windows look up without creating them do not exist, and the first window put on the screen
// fails with an X error. Programs that show windows there hold a VirtualDisplay first: it
// creates the atoms, as any desktop has, and keeps its connection open for its lifetime (a
// virtual display that loses its last client resets and forgets them again).

namespace kv::testing
{
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    // False without a display (or on a system without X11).
    bool isOpen() const { return connection != nullptr; }

    // The X connection (a Display*), for reading the screen back; nullptr when not open.
    void* getConnection() const { return connection; }

private:
    void* connection = nullptr;

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;
};
} // namespace kv::testing
