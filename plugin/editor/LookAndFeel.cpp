/*
 * Draws the panel's widgets (scroll bars, buttons, popup menus, combo boxes and rotary knobs) in
 * the panel's palette, and sends font requests to the embedded faces. Buttons and combo boxes take
 * their style from a kind field read through dynamic_cast on the plug-in's own subclasses; other
 * widgets fall back to one default style. The constructor sets the colour IDs the base
 * look-and-feel reads for whatever it still draws itself. Popup-menu sizing and drawing share
 * getPopupMenuFont, and the combo-box label uses getComboBoxFont, so measured and drawn text
 * agree.
 */
#include "LookAndFeel.h"

#include "Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{
using juce::Colour;

constexpr juce::uint32 kLightText = 0xffefe7d8u;

// The widget's local bounds inset by half a pixel.
juce::Rectangle<float> insetBounds (int w, int h)
{
    // The half-pixel inset puts 1-pixel strokes on pixel centres. Sizes are clamped at zero, so a
    // widget with zero width or height never yields a negative rectangle.
    return { 0.5f, 0.5f, (float) std::max (0, w - 1), (float) std::max (0, h - 1) };
}

int buttonKindOf (const juce::Button& button)
{
    if (auto* kvButton = dynamic_cast<const KVTextButton*> (&button))
        return kvButton->buttonKind;
    // Buttons that are not KVTextButton are drawn as kind 1, the plain key with larger corners and
    // a shadow.
    return 1;
}

int boxKindOf (const juce::ComboBox& box)
{
    if (auto* kvBox = dynamic_cast<const KVComboBox*> (&box))
        return kvBox->boxKind;
    // Combo boxes that are not KVComboBox get the display style.
    return KVComboBox::PanelChoice;
}

} // namespace

float KVLookAndFeel::textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The bounding box includes whitespace, so trailing spaces add to the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// These colours serve the parts the base class draws itself, such as text editors and alert
// windows; the overrides below mostly set their colours directly.
KVLookAndFeel::KVLookAndFeel()
{
    using namespace kv;
    setColour (juce::Slider::rotarySliderFillColourId, Colour (0xffd4c7aeu));
    setColour (juce::Slider::rotarySliderOutlineColourId, Colour (0xff282826u));
    setColour (juce::Slider::thumbColourId, Colour (0xffffffffu));
    setColour (juce::ComboBox::backgroundColourId, paletteColour (kDarkPlate));
    setColour (juce::ComboBox::outlineColourId, paletteColour (kDarkEdge));
    setColour (juce::ComboBox::textColourId, Colour (kLightText));
    setColour (juce::ComboBox::arrowColourId, Colour (kLightText));
    setColour (juce::PopupMenu::backgroundColourId, Colour (0xfff4f1ebu));
    setColour (juce::PopupMenu::textColourId, Colour (0xff292826u));
    setColour (juce::PopupMenu::headerTextColourId, Colour (0xff292826u));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colour (0xff343331u));
    setColour (juce::ScrollBar::thumbColourId, Colour (0xffded5c7u));
    setColour (juce::TextButton::buttonColourId, paletteColour (kDarkPlate));
    setColour (juce::TextButton::buttonOnColourId, paletteColour (kAccentRed));
    setColour (juce::TextButton::textColourOffId, Colour (kLightText));
    setColour (juce::TextButton::textColourOnId, Colour (kLightText));
    setColour (juce::AlertWindow::backgroundColourId, paletteColour (kPanelBase));
    setColour (juce::AlertWindow::textColourId, paletteColour (kInk));
    setColour (juce::AlertWindow::outlineColourId, paletteColour (kDivider));
    setColour (juce::TextEditor::backgroundColourId, paletteColour (kBrowserBack));
    setColour (juce::TextEditor::textColourId, paletteColour (kInk));
    setColour (juce::TextEditor::outlineColourId, paletteColour (kDivider));
    setColour (juce::TextEditor::focusedOutlineColourId, paletteColour (kInk));
}

KVLookAndFeel::~KVLookAndFeel() = default;

//==============================================================================
void KVLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                   bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                   bool isMouseDown)
{
    // The track is inset 1 pixel on every side.
    g.setColour (Colour (0xff080706u));
    g.fillRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, (float) std::max (0, width - 2),
                            (float) std::max (0, height - 2), 2.0f);

    // The thumb is inset 2 pixels across the track and spans thumbSize − 1 along it, starting half
    // a pixel in.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float) x + 2.0f, (float) thumbStartPosition + 0.5f,
                                                     (float) std::max (0, width - 4), (float) std::max (0, thumbSize - 1))
                           : juce::Rectangle<float> ((float) thumbStartPosition + 0.5f, (float) y + 2.0f,
                                                     (float) std::max (0, thumbSize - 1), (float) std::max (0, height - 4));

    // A pressed thumb is lightest and a hovered one next; the gradient's end colour changes only
    // when the thumb is pressed.
    const Colour start (isMouseDown ? 0xfff6f1e8u : isMouseOver ? 0xffeee6d8u : 0xffded5c7u);
    const Colour end (isMouseDown ? 0xffcfc4b4u : 0xffbdb3a3u);
    g.setGradientFill (juce::ColourGradient (start, thumb.getTopLeft(), end, thumb.getBottomRight(), false));
    g.fillRoundedRectangle (thumb, 2.0f);

    g.setColour (kv::paletteColour (kv::kInk, 0xc7));
    g.drawRoundedRectangle (thumb, 2.0f, 0.8f);
}

//==============================================================================
void KVLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace kv;
    const auto b = insetBounds (button.getWidth(), button.getHeight());
    const int kind = buttonKindOf (button);

    // Kind 0 is the key with an LED.
    if (kind == 0)
    {
        // A key with its own LED.
        g.setColour (Colour (0xff0c0b0au));
        g.fillRoundedRectangle (b, 3.0f);
        g.setColour (Colour (0xff282422u));
        g.drawRoundedRectangle (b, 3.0f, 1.0f);

        // The LED radius is 14% of the smaller side, and its centre sits at 32% of the height.
        // That leaves the lower part for the label, which drawButtonText places from 52% of the
        // height down.
        const float r = 0.14f * std::min (b.getWidth(), b.getHeight());
        // The 0.5 adds back the inset of b, giving widget coordinates.
        const juce::Point<float> centre (0.5f + 0.5f * b.getWidth(), 0.5f + 0.32f * b.getHeight());
        const auto disc = [&centre] (float radius)
        { return juce::Rectangle<float> (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius); };

        // The LED is lit when the key is pressed or toggled: a translucent halo 2.8 times the LED
        // radius, then the solid LED and a dark rim.
        if (shouldDrawButtonAsDown || button.getToggleState())
        {
            g.setColour (paletteColour (kLedOn, 0x59));
            g.fillEllipse (disc (2.8f * r));
            g.setColour (paletteColour (kLedOn));
            g.fillEllipse (disc (r));
            g.setColour (Colour (0xff7f1d15u));
            g.drawEllipse (disc (r), 0.8f);
        }
        else
        {
            g.setColour (paletteColour (kLedOff));
            g.fillEllipse (disc (r));
            g.setColour (Colour (0xff181818u));
            g.drawEllipse (disc (r), 0.8f);
            // The hover tint is drawn only on unlit keys.
            if (shouldDrawButtonAsHighlighted)
            {
                g.setColour (Colour (0x18ffffffu));
                g.fillRoundedRectangle (b, 3.0f);
            }
        }
        return;
    }

    // Plain keys.
    auto base = button.getToggleState() ? paletteColour (kAccentRed).darker (0.1f) : paletteColour (kDarkPlate);
    // Pressing brightens the key more than hovering does. A toggled key starts from a slightly
    // darkened red accent instead of the dark plate.
    if (shouldDrawButtonAsDown)
        base = base.brighter (0.12f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.06f);

    // Kind 1 gets 6-pixel corners and a shadow; any other kind gets 3-pixel corners and no shadow.
    const float corner = kind == 1 ? 6.0f : 3.0f;
    if (kind == 1)
    {
        g.setColour (paletteColour (kDarkEdge, 0x2e));
        // The shadow is the same size as the key, shifted one pixel down.
        g.fillRoundedRectangle (0.5f, 1.5f, b.getWidth(), b.getHeight(), 6.0f);
    }
    g.setColour (base);
    g.fillRoundedRectangle (b, corner);
    g.setColour (paletteColour (kDarkEdge));
    g.drawRoundedRectangle (b, corner, 1.0f);
}

void KVLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    if (text.isEmpty())
        return;

    const int w = button.getWidth(), h = button.getHeight();
    const auto* kvButton = dynamic_cast<const KVTextButton*> (&button);

    juce::Rectangle<int> area (0, 0, w, h);
    float height = 8.5f;
    Colour colour (kLightText);

    // LED keys set a smaller, slightly transparent label in the area below the LED. For example, h
    // 40 gives top = roundToInt(20.8) = 21, so the text fills rows 21 to 39. Kind 2 keeps the full
    // area but uses the smaller size.
    if (kvButton != nullptr && kvButton->buttonKind == 0)
    {
        const int top = juce::roundToInt (0.52f * (float) h);
        area = { 0, top, w, h - top };
        height = 7.5f;
        colour = Colour (0xd9efe7d8u);
    }
    else if (kvButton != nullptr && kvButton->buttonKind == 2)
    {
        height = 7.5f;
    }

    g.setFont (kv::fonts::sans (height, true));
    g.setColour (colour);
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
void KVLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                        const juce::PopupMenu::Options&)
{
    g.setColour (Colour (0xfff4f1ebu));
    // Filled to the full size and outlined half a pixel in, both with 9-pixel corners.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 9.0f);
    g.setColour (kv::paletteColour (kv::kBrowserBezel, 0xd1));
    g.drawRoundedRectangle (insetBounds (width, height), 9.0f, 1.0f);
}

void KVLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isHighlighted, const juce::PopupMenu::Item& item,
                                                  const juce::PopupMenu::Options&)
{
    if (item.isSeparator)
    {
        g.setColour (Colour (0x3d292826u));
        // The separator is a 1-pixel rule across the middle, inset 9 pixels at each side.
        g.fillRect (area.getX() + 9, area.getY() + area.getHeight() / 2, std::max (0, area.getWidth() - 18), 1);
        return;
    }

    const juce::Rectangle<int> r (area.getX() + 5, area.getY() + 1, std::max (0, area.getWidth() - 10),
                                  std::max (0, area.getHeight() - 2));

    // Ticked items get a dark fill with light text. Hovered items that are enabled and not ticked
    // get only an outline, so hovering leaves a ticked item unchanged.
    if (item.isTicked)
    {
        g.setColour (Colour (0xff343331u));
        g.fillRect (r);
    }
    else if (isHighlighted && item.isEnabled)
    {
        g.setColour (Colour (0x57292826u));
        g.drawRect (r, 1);
    }

    // Disabled items draw at roundToInt(0.35 × 255) = 89 alpha.
    const juce::uint8 alpha = item.isEnabled ? (juce::uint8) 0xff : (juce::uint8) juce::roundToInt (0.35 * 255.0);
    const auto colour = kv::paletteColour (item.isTicked ? 0xf4f1ebu : 0x292826u, alpha);

    g.setFont (getPopupMenuFont());
    g.setColour (colour);
    // Ticked items get a "> " prefix and other items two spaces; with the monospaced popup font,
    // their labels line up.
    const juce::String text = (item.isTicked ? "> " : "  ") + item.text;
    // The text area is inset 12 pixels on each side and takes its height from r.
    g.drawFittedText (text, juce::Rectangle<int> (area.getX() + 12, area.getY() + 1, std::max (0, area.getWidth() - 24), r.getHeight()),
                      juce::Justification::centredLeft, 1);

    if (item.subMenu != nullptr)
    {
        // The submenu arrow is centred in the rightmost 14 pixels of r, or in all of r if r is
        // narrower.
        const int arrowWidth = std::min (14, r.getWidth());
        g.drawFittedText (">", r.withTrimmedLeft (r.getWidth() - arrowWidth), juce::Justification::centred, 1);
    }
}

juce::Font KVLookAndFeel::getPopupMenuFont()
{
    // Used both for drawing items and for measuring them in getIdealPopupMenuItemSizeWithOptions.
    return kv::fonts::mono (16.0f);
}

void KVLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int,
                                                          int& idealWidth, int& idealHeight,
                                                          const juce::PopupMenu::Options&)
{
    idealHeight = isSeparator ? 9 : 29;
    // The measured width is floored at 82, then 43 is added. For example, text 100 wide gives 143,
    // and an empty label gives 125.
    idealWidth = std::max (82, juce::roundToInt (textWidth (getPopupMenuFont(), text))) + 43;
}

//==============================================================================
void KVLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    using namespace kv;
    const float w = (float) width, h = (float) height;
    const juce::Rectangle<float> bounds (0.5f, 0.5f, w - 1.0f, h - 1.0f);

    if (boxKindOf (box) == KVComboBox::PresetChoice)
    {
        // The preset box gets a shadow one pixel lower, then a dark plate with 4-pixel corners.
        g.setColour (paletteColour (kDarkEdge, 0x2e));
        g.fillRoundedRectangle (0.5f, 1.5f, w - 1.0f, h - 1.0f, 4.0f);
        g.setColour (paletteColour (kDarkPlate));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (paletteColour (kDarkEdge));
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

        // The chevron spans from 24 to 8 pixels left of the right edge and dips from 42% to 62% of
        // the height.
        juce::Path arrow;
        arrow.startNewSubPath (w - 24.0f, 0.42f * h);
        arrow.lineTo (w - 16.0f, 0.62f * h);
        arrow.lineTo (w - 8.0f, 0.42f * h);
        g.setColour (Colour (kLightText));
        g.strokePath (arrow, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Display style: a dark window with a faint amber glow rising from its bottom edge.
    g.setColour (Colour (0xff080706u));
    g.fillRoundedRectangle (bounds, 3.0f);
    // The gradient runs from faint amber at the bottom centre to fully transparent at the top.
    g.setGradientFill (juce::ColourGradient (paletteColour (kAmberText, 0x12), w / 2.0f, h,
                                             Colour (0x00000000u), w / 2.0f, 0.0f, false));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (paletteColour (kAmberText, 0x73));
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);
}

juce::Font KVLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (boxKindOf (box) == KVComboBox::PresetChoice)
        return kv::fonts::sans (11.0f, true);
    // Other boxes take their size from the height capped at 16, minus 4. A box 20 high gets 12,
    // and a box 10 high gets 6.
    return kv::fonts::sans ((float) std::min (box.getHeight(), 16) - 4.0f, true);
}

void KVLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (boxKindOf (box) == KVComboBox::PresetChoice)
    {
        // The preset label starts 10 pixels in and ends 18 pixels short of the right edge, beside
        // the chevron drawn in drawComboBox.
        label.setBounds (10, 0, box.getWidth() - 28, box.getHeight());
    }
    else
    {
        label.setBounds (2, 0, box.getWidth() - 4, box.getHeight());
        // Display-style boxes get amber text here, because drawComboBox draws only the box.
        label.setColour (juce::Label::textColourId, kv::paletteColour (kv::kAmberText));
    }
    label.setJustificationType (juce::Justification::centred);

    const auto font = getComboBoxFont (box);
    // The font is set only when it differs, so repeated layout passes do not reset a label that is
    // already right.
    if (label.getFont() != font)
        label.setFont (font);
}

//==============================================================================
void KVLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float,
                                      float, juce::Slider& slider)
{
    using namespace kv;
    const auto* kvSlider = dynamic_cast<const KVSlider*> (&slider);
    const bool stepKnob = kvSlider != nullptr && kvSlider->knobKind == KVSlider::StepKnob;

    // The diameter loses 2 pixels for step knobs and 4 for the rest; knobPointer repeats this so
    // the overlay pointer matches the knob.
    const float d = (float) std::min (width, height) - (stepKnob ? 2.0f : 4.0f);
    const float r = d / 2.0f;
    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const float top = c.y - r;

    g.setColour (Colour (0x55000000u));
    // The drop shadow is shifted 1 pixel right and 8% of the diameter down.
    g.fillEllipse (c.x - r + 1.0f, c.y - r + 0.08f * d, d, d);

    g.setGradientFill (juce::ColourGradient (paletteColour (kKnobTop), c.x, top + 1.0f, paletteColour (kKnobBody), c.x,
                                             top + d, false));
    g.fillEllipse (c.x - r, c.y - r, d, d);

    g.setColour (paletteColour (kKnobEdge));
    g.drawEllipse (c.x - r + 0.25f, c.y - r + 0.25f, d - 0.5f, d - 0.5f, 0.8f);

    if (! stepKnob)
    {
        // The scale dots have a radius of 2.5% of the diameter, but never less than 0.7 pixels,
        // and sit 14% of the diameter outside the rim.
        const float dotRadius = std::max (0.7f, 0.025f * d);
        const float ring = r + 0.14f * d;
        g.setColour (paletteColour (kInk, 0x8c));
        // The outer two directions match the pointer at the ends of its sweep: position 0 gives
        // theta ≈ −3.8956, with cos ≈ −0.7290 and sin ≈ 0.6845. The middle dot sits straight up.
        for (const auto direction : { juce::Point<float> (-0.7289685f, 0.6845472f), juce::Point<float> (0.0f, -1.0f),
                                      juce::Point<float> (0.7289687f, 0.6845471f) })
        {
            const auto p = c + direction * ring;
            g.fillEllipse (p.x - dotRadius, p.y - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
        }
    }

    // The angle is linear in position. Position 0.5 gives theta = −1.5707964, so the direction is
    // (0, −1) and the pointer points straight up on screen.
    const float theta = position * 4.649557f - 2.3247786f - 1.5707964f;
    const juce::Point<float> direction (std::cos (theta), std::sin (theta));
    // The pointer runs from an inner to an outer fraction of the radius; step knobs use a slightly
    // longer start gap and a shorter reach.
    const float inner = stepKnob ? 0.15f : 0.12f;
    const float outer = stepKnob ? 0.82f : 0.86f;
    g.setColour (Colour (0xfff5efe0u));
    g.drawLine (juce::Line<float> (c + direction * (inner * r), c + direction * (outer * r)), 1.6f);
}

juce::Typeface::Ptr KVLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Fonts asking for families typefaceFor does not know get nullptr from it and go to the base
    // class.
    if (auto face = kv::fonts::typefaceFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
