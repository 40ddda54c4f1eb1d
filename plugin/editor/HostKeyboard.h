#pragma once

// The keyboard between the panel and the host's window it is embedded in (a plug-in's editor).
//
// A host window that embeds the panel keeps the keyboard for its own shortcuts; the panel takes
// it only while one of its text fields is used (the preset browser's search) and gives it back
// when the field is done with. While the panel holds it, the keys it does not use go on to the
// host's window, so the host's shortcuts keep working.
//
// Only the window system needs this code: on X11 the framework gives a window inside another
// process's window the keyboard focus only when the window system has moved it there, and it
// keeps every key its window receives. Elsewhere (and for a panel in a window of its own) the
// functions do nothing and say so.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv::hostkeyboard
{
// Whether the panel's window is embedded in a window of the host's making.
bool isEmbedded (const juce::Component& panel);

// Moves the window system's keyboard focus into the panel's window (a text field was clicked);
// true when the panel holds it afterwards.
bool takeFromHost (juce::Component& panel);

// Hands the keyboard back to the host's window, if the panel took it and still holds it.
void giveBackToHost (juce::Component& panel);

// Sends a key the panel did not use on to the host's window; true when it was sent (the panel
// is embedded and holds the keyboard).
bool passToHost (juce::Component& panel, const juce::KeyPress& key);
} // namespace kv::hostkeyboard
