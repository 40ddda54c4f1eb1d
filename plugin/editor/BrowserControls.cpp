/*
 * Draws the browser's controls in the palette's browser colours: buttons fill with the highlight
 * while pressed or toggled on and show a faint box on hover, and the search field lays a solid
 * frame over its text box while it or a child holds keyboard focus.
 */
#include "BrowserControls.h"

#include "Fonts.h"
#include "LookAndFeel.h"

#include <algorithm>

juce::Font kv::browserFont (float height, bool bold)
{
    auto font = kv::fonts::mono (height);
    return bold ? font.boldened() : font;
}

//==============================================================================
KVBrowserButton::~KVBrowserButton() = default;

void KVBrowserButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace kv;
    // The half-pixel inset centres the one-pixel outline on pixels; max keeps tiny buttons from
    // getting a negative size.
    const juce::Rectangle<float> b (0.5f, 0.5f, (float) std::max (0, getWidth() - 1), (float) std::max (0, getHeight() - 1));
    const bool on = getToggleState();
    const bool active = down || on;

    if (active)
    {
        g.setColour (paletteColour (kBrowserHighlight));
        g.fillRect (b);
    }
    else if (highlighted && isEnabled())
    {
        g.setColour (paletteColour (kBrowserText, 0x14));
        g.fillRect (b);
        g.setColour (paletteColour (kBrowserText, 0x57));
        g.drawRect (b, 1.0f);
    }

    const auto alpha = (juce::uint8) (isEnabled() ? 0xff : 0x47);
    g.setColour (paletteColour (active ? kBrowserBack : kBrowserText, alpha));
    g.setFont (kv::browserFont (fontHeight, true));
    // Both prefixes are two characters wide, so toggling leaves the centred label in place.
    g.drawFittedText ((on ? "> " : "  ") + getButtonText(), juce::Rectangle<int> (4, 0, std::max (0, getWidth() - 8), getHeight()),
                      juce::Justification::centred, 1);
}

//==============================================================================
KVSearchField::~KVSearchField() = default;

void KVSearchField::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    if (! hasKeyboardFocus (true))
        return;

    // One ring, filled once: no joins between sides, nothing translucent laid over itself.
    const auto outer = getLocalBounds().toFloat();
    juce::Path ring;
    ring.addRectangle (outer);
    ring.addRectangle (outer.reduced ((float) kFrameWidth));
    // Even-odd filling makes the inner rectangle a hole, leaving only a band kFrameWidth wide.
    ring.setUsingNonZeroWinding (false);
    g.setColour (frameColour());
    g.fillPath (ring);
}

juce::Colour KVSearchField::frameColour()
{
    using namespace kv;
    // Blends 55% of the way from background to text colour.
    return paletteColour (kBrowserBack).interpolatedWith (paletteColour (kBrowserText), 0.55f);
}
