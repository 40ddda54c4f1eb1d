#pragma once

// What the two paint passes show that changes while the panel is open, and the areas that must
// be painted again when it changes. The editor's tick describes the panel as it stands, compares
// it with the last description and repaints only where the two differ: a panel at rest repaints
// nothing, a moving step light only its two LEDs, a turned knob only its pointer.

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace kv::panel
{
// Ticks of the panel a momentary key's lamp stays lit.
inline constexpr int kFlashTicks = 4;

// Pass 1 (PanelRenderer.cpp), in editor coordinates.
struct LitLamp
{
    juce::Point<float> centre;
    bool flash = false;

    bool operator== (const LitLamp& o) const { return centre == o.centre && flash == o.flash; }
};

struct DisplayWindow
{
    juce::Rectangle<int> area;
    juce::String text;
    float fontHeight = 0.0f;

    bool operator== (const DisplayWindow& o) const { return area == o.area && text == o.text && fontHeight == o.fontHeight; }
};

struct SlideSwitch
{
    juce::Rectangle<float> area;
    bool on = false;

    bool operator== (const SlideSwitch& o) const { return area == o.area && on == o.on; }
};

// A legend the editor prints over the artwork's own (the step numbers of page B).
struct PrintedLegend
{
    juce::Rectangle<int> area;
    juce::String text;

    bool operator== (const PrintedLegend& o) const { return area == o.area && text == o.text; }
};

struct PanelFace
{
    std::vector<SlideSwitch> switches;
    std::vector<DisplayWindow> windows;
    std::vector<PrintedLegend> legends;
    std::vector<LitLamp> lamps;
};

// Pass 2 (KnobPointers.cpp), in editor coordinates. A knob that is not showing has an empty
// pointer, so every knob keeps its place in the list.
struct PointerFace
{
    std::vector<juce::Line<float>> pointers;
    std::vector<LitLamp> lamps;
    juce::String readoutText;
    juce::Rectangle<float> readoutBox;  // its plate, text inside
};

// The area one lit LED of radius `radius` covers (image and highlight).
juce::Rectangle<float> litLampArea (juce::Point<float> centre, float radius);

class PanelChanges
{
public:
    // The areas where `panel` and `pointers` differ from the last description (`everything` the
    // first time, and after forget()), then keeps them as the last description.
    juce::RectangleList<int> update (PanelFace panel, PointerFace pointers, float lampRadius,
                                     juce::Rectangle<int> everything);

    // The next update reports everything (after a new size, for instance).
    void forget() { known = false; }

private:
    PanelFace lastPanel;
    PointerFace lastPointers;
    bool known = false;
};
} // namespace kv::panel
