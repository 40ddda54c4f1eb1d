/*
 * Gives alert windows the panel's look. KVQuestionLook supplies the lettering fonts, equal-width
 * keys, and a box drawn with the panel's warning, information or question sign. The icon area,
 * when the window has one, sets where the message text starts. KVQuestionWindow attaches the look
 * in its constructor and detaches it in its destructor, so the window never outlives its link to
 * the look.
 */
#include "QuestionWindow.h"
#include "Fonts.h"
#include "PanelGeometry.h"

namespace
{
// The panel's lettering at the size it is printed, in the window's units.
juce::Font lettering (float em, bool bold)
{
    // The given size is used as a point height, so text comes out at the size it is printed on the
    // panel.
    return kv::fonts::condensed (em, bold).withPointHeight (em);
}

juce::Font keyLettering() { return lettering (kv::geometry::kOptionLettering, true); }

// A warning sign: the panel's red triangle with an exclamation mark in enamel.
void drawWarningSign (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path triangle;
    // Apex at the top centre, base along the bottom edge of the area.
    triangle.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
    g.setColour (kv::paletteColour (kv::kAccentRed));
    // Corner rounding is 12% of the width.
    g.fillPath (triangle.createPathWithRoundedCorners (0.12f * area.getWidth()));

    // The bar is 11% of the width wide and runs from 34% to 70% of the height, with the dot at
    // 77%. In a 40-unit square that is a 4.4-wide bar from 13.6 to 28 and a dot from 30.8.
    const float barWidth = 0.11f * area.getWidth();
    const float x = area.getCentreX() - 0.5f * barWidth;
    g.setColour (kv::paletteColour (kv::kPanelBase));
    g.fillRoundedRectangle (x, area.getY() + 0.34f * area.getHeight(), barWidth, 0.36f * area.getHeight(), 0.5f * barWidth);
    g.fillEllipse (x, area.getY() + 0.77f * area.getHeight(), barWidth, barWidth);
}

// An information or question sign: an ink disc with its letter in enamel.
void drawLetterSign (juce::Graphics& g, juce::Rectangle<float> area, const char* letter)
{
    g.setColour (kv::paletteColour (kv::kInk));
    g.fillEllipse (area);
    g.setColour (kv::paletteColour (kv::kPanelBase));
    // The letter is 80% of the disc's height, centred on it.
    g.setFont (kv::fonts::condensed (0.8f * area.getHeight(), true));
    g.drawText (letter, area, juce::Justification::centred, false);
}
} // namespace

juce::Font KVQuestionLook::getAlertWindowTitleFont() { return lettering (kv::geometry::kRowLettering, true); }
juce::Font KVQuestionLook::getAlertWindowMessageFont() { return lettering (kv::geometry::kLegendLettering, false); }
juce::Font KVQuestionLook::getAlertWindowFont() { return lettering (kv::geometry::kLegendLettering, false); }
int KVQuestionLook::getAlertWindowButtonHeight() { return 30; }

juce::Font KVQuestionLook::getTextButtonFont (juce::TextButton&, int) { return keyLettering(); }

juce::Array<int> KVQuestionLook::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    // Keys of one width where the labels allow it, as the panel's rows of keys are.
    constexpr int kMinKeyWidth = 92;
    const auto font = keyLettering();
    juce::Array<int> widths;
    for (auto* button : buttons)
        widths.add (juce::jmax (kMinKeyWidth, juce::roundToInt (textWidth (font, button->getButtonText())) + 2 * kMargin));
    return widths;
}

void KVQuestionLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (keyLettering());
    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    // One line at full scale: a long label is not shrunk to fit the 4-unit insets.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (4, 0), juce::Justification::centred, 1,
                      1.0f);
}

juce::Rectangle<int> KVQuestionLook::iconArea (const juce::AlertWindow& window)
{
    // An empty area tells drawAlertBox to centre the text instead.
    if (window.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return {};
    return { kMargin, kTextTop, kIconSize, kIconSize };
}

void KVQuestionLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>&,
                                   juce::TextLayout& textLayout)
{
    const auto bounds = window.getLocalBounds().toFloat();
    g.setColour (window.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (window.findColour (juce::AlertWindow::outlineColourId));
    // The outline is inset by one unit so the 2-unit stroke stays inside the window.
    g.drawRoundedRectangle (bounds.reduced (1.0f), 4.0f, 2.0f);

    // The sign sits in the margin the window keeps for it, left of the text and clear of it.
    const auto icon = iconArea (window);
    switch (window.getAlertType())
    {
        case juce::MessageBoxIconType::WarningIcon: drawWarningSign (g, icon.toFloat()); break;
        case juce::MessageBoxIconType::InfoIcon: drawLetterSign (g, icon.toFloat(), "i"); break;
        case juce::MessageBoxIconType::QuestionIcon: drawLetterSign (g, icon.toFloat(), "?"); break;
        case juce::MessageBoxIconType::NoIcon: break;
    }

    const float textWidth = textLayout.getWidth();
    // The given text area is not used. The text is centred without a sign, or placed one margin
    // right of the sign.
    const float textLeft = icon.isEmpty() ? 0.5f * (bounds.getWidth() - textWidth) : (float) (icon.getRight() + kMargin);
    g.setColour (window.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, { textLeft, (float) kTextTop, textWidth, textLayout.getHeight() });
}

KVQuestionWindow::KVQuestionWindow (const juce::String& title, const juce::String& message,
                                    juce::MessageBoxIconType icon, juce::Component* askingComponent)
    : juce::AlertWindow (title, message, icon, askingComponent)
{
    // Undone in the destructor.
    setLookAndFeel (&look.get());
}

KVQuestionWindow::~KVQuestionWindow()
{
    setLookAndFeel (nullptr);
}
