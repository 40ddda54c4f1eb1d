#pragma once

// The preset browser's own controls: its flat text buttons and its search field, lettered in the
// browser's monospaced face.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
// The browser's lettering: "Menlo" at the given height.
juce::Font browserFont (float height, bool bold);
} // namespace kv

// The browser's flat text buttons.
class KVBrowserButton : public juce::Button
{
public:
    explicit KVBrowserButton (const juce::String& buttonText, float textHeight = 13.0f)
        : juce::Button (buttonText), fontHeight (textHeight) {}
    ~KVBrowserButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    float fontHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVBrowserButton)
};

// The search field: the framework's text field, with the frame it shows while it has the keyboard
// drawn as one opaque ring inside its bounds, and its text and placeholder inside that ring.
class KVSearchField : public juce::TextEditor
{
public:
    static constexpr int kFrameWidth = 2;

    // The frame's colour: the ink over the card at 55 %, blended once.
    static juce::Colour frameColour();

    KVSearchField() = default;
    ~KVSearchField() override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVSearchField)
};
