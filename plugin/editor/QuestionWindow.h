#pragma once

// Question and message windows drawn as a piece of the panel: the enamel face with its ink, a
// warning sign that sits inside the window's margin, the title, message and key labels in the
// panel's own lettering, and the panel's dark keys.

#include "LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The style of the windows: sizes in the window's own units, so a screen with two pixels to a
// unit draws the same window twice as sharp.
class KVQuestionLook : public KVLookAndFeel
{
public:
    // The square the warning sign is drawn in, and the margin around it and the text.
    static constexpr int kIconSize = 40;
    static constexpr int kMargin = 16;
    // Where the title's first line and the sign start.
    static constexpr int kTextTop = 18;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    int getAlertWindowButtonHeight() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    // Where drawAlertBox puts the sign of a window of the given size (empty without an icon).
    static juce::Rectangle<int> iconArea (const juce::AlertWindow&);
};

// A question or message window in that style; it keeps the style alive as long as it lives.
class KVQuestionWindow : public juce::AlertWindow
{
public:
    KVQuestionWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                      juce::Component* askingComponent = nullptr);
    ~KVQuestionWindow() override;

private:
    juce::SharedResourcePointer<KVQuestionLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVQuestionWindow)
};
