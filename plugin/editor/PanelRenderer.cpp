/*
 * Draws the first pass of the panel: the artwork scaled to the window, the slide switches, the
 * display windows, page B's step numbers and the lit LEDs, and prepares the LED images for those
 * lamps. describePanel turns the state of the editor's controls into a PanelFace in editor
 * coordinates; paint draws from that description and skips every item whose area misses the clip
 * region. Lamps are clip-tested with litLampArea, the same area PanelChanges repaints for them.
 * The LED images come from embedded PNGs filtered pixel by pixel, once for each resolution, into
 * static sets.
 */
#include "PanelRenderer.h"
#include "PanelChanges.h"

#include "BinaryData.h"
#include "EditorLayout.h"
#include "Fonts.h"
#include "LookAndFeel.h"
#include "PluginEditor.h"

#include <cmath>

namespace kv::panel
{
namespace
{
juce::Image toArgb (const juce::Image& source)
{
    if (! source.isValid())
        return {};
    // convertedToFormat can hand back the same shared image when the format already matches; the
    // copy keeps filterPixels from writing into the source's pixels.
    return source.convertedToFormat (juce::Image::ARGB).createCopy();
}

// Writes an unpremultiplied colour with alpha 0..1 as a premultiplied pixel.
void writePremultiplied (juce::PixelARGB& pixel, float alpha, float red, float green, float blue)
{
    // Alpha at or below zero gives a fully transparent pixel without any colour arithmetic.
    if (alpha <= 0.0f)
    {
        pixel.setARGB (0, 0, 0, 0);
        return;
    }

    // Alpha 0.5 gives a = 128; a red of 200 then becomes (200 * 128 + 127) >> 8 = 100.
    const int a = alpha >= 1.0f ? 255 : (int) std::lround (alpha * 255.0f);
    const auto premultiply = [a] (float channel)
    {
        // Channels are clamped because the filters blend in floating point and can stray outside 0
        // to 255.
        const int c = juce::jlimit (0, 255, (int) std::lround (channel));
        return (juce::uint8) ((c * a + 127) >> 8);
    };
    pixel.setARGB ((juce::uint8) a, premultiply (red), premultiply (green), premultiply (blue));
}

// Distances handed to the pixel functions are in pixels of the LED image at its own size, so
// one filter serves the image at every resolution.
constexpr int kLedImageSize = 48;

template <typename PixelFunction>
juce::Image filterPixels (const juce::Image& source, PixelFunction&& function)
{
    auto image = toArgb (source);
    if (! image.isValid())
        return image;

    const float cx = (float) image.getWidth() * 0.5f;
    const float cy = (float) image.getHeight() * 0.5f;
    // Turns image pixels into pixels of the 48-pixel image: for a 96-pixel-wide image unit is 0.5,
    // so a pixel 10 image pixels out gets d = 5.
    const float unit = (float) kLedImageSize / (float) image.getWidth();
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Each pixel is read and written in place, and no pixel reads another, so no second
            // buffer is needed.
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            const auto colour = data.getPixelColour (x, y);  // unpremultiplied
            // Measured from the image's centre to the pixel's centre, hence the half pixel.
            const float d = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy) * unit;
            function (*pixel, colour, d);
        }
    }
    return image;
}
} // namespace

juce::Image reduceLedSpill (const juce::Image& source, float fadeStart, float fadeWidth)
{
    return filterPixels (source, [fadeStart, fadeWidth] (juce::PixelARGB& pixel, juce::Colour colour, float d)
    {
        // A smoothstep from fadeStart to fadeStart + fadeWidth: alpha is kept inside fadeStart and
        // scaled by 0.12 past the end. With 7.5 and 6.5, d = 10.75 gives t = 0.5, s = 0.5 and
        // alpha times 0.56.
        const float t = juce::jlimit (0.0f, 1.0f, (d - fadeStart) / fadeWidth);
        const float s = t * t * (3.0f - 2.0f * t);
        const float alpha = colour.getFloatAlpha() * (1.0f - 0.88f * s);
        writePremultiplied (pixel, alpha, colour.getRed(), colour.getGreen(), colour.getBlue());
    });
}

juce::Image softenPanelLightRim (const juce::Image& source, juce::Colour rim)
{
    return filterPixels (source, [rim] (juce::PixelARGB& pixel, juce::Colour colour, float d)
    {
        // A Gaussian band peaking at d = 6.6; it acts only on pixels with red below 190 and fully
        // at 105 or lower, so a pixel at d = 6.6 with red 105 moves 56% of the way to `rim`.
        const float ring = (d - 6.6f) / 1.25f;
        const float g = std::exp (-0.5f * ring * ring);
        const float k = g * 0.56f * juce::jlimit (0.0f, 1.0f, (190.0f - (float) colour.getRed()) / 85.0f);
        const auto towards = [k] (juce::uint8 from, juce::uint8 to) { return (float) from + ((float) to - (float) from) * k; };
        writePremultiplied (pixel, colour.getFloatAlpha(), towards (colour.getRed(), rim.getRed()),
                            towards (colour.getGreen(), rim.getGreen()), towards (colour.getBlue(), rim.getBlue()));
    });
}

namespace
{
LedImages buildLedImages (const void* png, int pngSize)
{
    LedImages built;
    built.red = toArgb (juce::ImageFileFormat::loadFrom (png, (size_t) pngSize));
    built.flashRed = reduceLedSpill (built.red, 7.5f, 6.5f);
    // The rim is softened before the spill is faded, so the fade also thins the softened rim.
    built.softRimRed = reduceLedSpill (softenPanelLightRim (built.red, juce::Colour (0xffdf5559u)), 7.5f, 6.5f);
    return built;
}
} // namespace

const LedImages& ledImages (int resolution)
{
    // Built once each, on first use, by whichever editor paints first; the 2x set only where a
    // screen needs it.
    if (resolution > 1)
    {
        // Function-local statics are built once, on first use, and C++ makes that first use safe
        // across threads; every resolution above 1 shares this 96-pixel set.
        static const LedImages images = buildLedImages (BinaryData::pulskar16_red_panel_on_96_png,
                                                        BinaryData::pulskar16_red_panel_on_96_pngSize);
        return images;
    }
    static const LedImages images = buildLedImages (BinaryData::pulskar16_red_panel_on_48_png,
                                                    BinaryData::pulskar16_red_panel_on_48_pngSize);
    return images;
}

namespace
{
// The LED images are drawn at this scale for a lamp of radius `radius`.
float ledImageScale (float radius) { return radius / 5.0f; }
} // namespace

juce::Rectangle<float> litLampArea (juce::Point<float> centre, float radius)
{
    // The larger of the highlight's radius and half the drawn image: for radius 5 that is max(3.6,
    // 24) = 24, a 48-pixel square.
    const float half = juce::jmax (0.72f * radius, 0.5f * (float) kLedImageSize * ledImageScale (radius));
    return { centre.x - half, centre.y - half, 2.0f * half, 2.0f * half };
}

void drawLitPanelLed (juce::Graphics& g, juce::Point<float> centre, float radius, bool flash)
{
    // The 2x image wherever the 1x one would be enlarged on the screen.
    const float physicalScale = ledImageScale (radius) * g.getInternalContext().getPhysicalPixelScaleFactor();
    // Radius 5 on a screen with physical scale 2 gives physicalScale 2 and the 2x set, each of
    // whose pixels is then drawn at 0.5 logical pixels.
    const int resolution = physicalScale > 1.0f ? 2 : 1;
    const auto& images = ledImages (resolution);
    const auto& image = flash ? images.flashRed : images.softRimRed;

    const auto drawScaled = [&] (float opacity)
    {
        const float scale = ledImageScale (radius) / (float) resolution;
        // Moves the image's centre to the origin, scales it, then moves it onto the lamp's centre.
        const auto transform = juce::AffineTransform::translation (-(float) image.getWidth() * 0.5f,
                                                                   -(float) image.getHeight() * 0.5f)
                                   .scaled (scale)
                                   .translated (centre.x, centre.y);
        // Restores opacity and resampling quality once the image is drawn.
        juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (opacity);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (image, transform);
    };

    if (image.isValid())
        drawScaled (1.0f);

    // A flashing lamp is drawn once, from the spill-reduced image; a steady lamp gets a second
    // pass at 20% and then the highlight.
    if (flash)
        return;

    if (image.isValid())
        drawScaled (0.2f);

    const float h = 0.72f * radius;
    // A radial gradient that fades to transparent h pixels from the centre.
    juce::ColourGradient highlight (juce::Colour (0x21ffebe1u), centre, juce::Colour (0x00ffebe1u),
                                    centre.translated (h, 0.0f), true);
    g.setGradientFill (highlight);
    g.fillEllipse (centre.x - h, centre.y - h, 2.0f * h, 2.0f * h);
}

void drawPanelToggle (juce::Graphics& g, juce::Rectangle<float> r, bool on)
{
    // Inset slightly inside the slot; jmax keeps a very small slot from getting a negative size.
    const juce::Rectangle<float> a (r.getX() + 0.4f, r.getY() + 0.6f, juce::jmax (0.0f, r.getWidth() - 0.8f),
                                    juce::jmax (0.0f, r.getHeight() - 1.2f));

    g.setColour (juce::Colour (0x66000000u));
    g.fillRoundedRectangle (a.translated (0.8f, 1.5f), 2.6f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff242321u), a.getTopLeft(), juce::Colour (0xff070706u),
                                             a.getBottomRight(), false));
    g.fillRoundedRectangle (a, 2.6f);
    g.setColour (juce::Colour (0xff050505u));
    g.drawRoundedRectangle (a, 2.6f, 0.9f);

    const float tw = 0.57f * a.getWidth();
    const float th = a.getHeight() - 3.2f;
    const float ty = a.getY() + 1.6f;
    // The thumb is 57% of the track, 1.6 pixels from its right end when on and from its left end
    // when off.
    const float tx = on ? a.getX() + a.getWidth() - tw - 1.6f : a.getX() + 1.6f;
    const juce::Rectangle<float> thumb (tx, ty, tw, th);

    g.setColour (juce::Colour (0x55000000u));
    g.fillRoundedRectangle (thumb.translated (0.7f, 1.0f), 2.2f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff474642u), thumb.getTopLeft(), juce::Colour (0xff1c1b19u),
                                             thumb.getBottomRight(), false));
    g.fillRoundedRectangle (thumb, 2.2f);
    g.setColour (juce::Colour (0xff11100fu));
    g.drawRoundedRectangle (thumb, 2.2f, 0.9f);

    g.setColour (juce::Colour (0x44ffffffu));
    // A faint line along the thumb's top edge.
    g.drawLine (tx + 2.0f, ty + 1.5f, tx + tw - 2.0f, ty + 1.5f, 0.7f);
}

void drawPrintedLegend (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, float fontHeight)
{
    // Printed on the shaded field of the step grid, over whatever the artwork printed there.
    g.setColour (juce::Colour (kv::kPanelShade));
    // Filling the rectangle first hides the legend the artwork printed in the same place.
    g.fillRect (r);
    g.setColour (juce::Colour (kv::kInk));
    g.setFont (kv::fonts::condensed (fontHeight, true));
    g.drawText (text, r, juce::Justification::centredLeft, false);
}

void drawDisplayBox (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text, float fontHeight)
{
    const auto rf = r.toFloat();
    g.setColour (juce::Colour (0xee030201u));
    g.fillRoundedRectangle (rf, 3.0f);
    g.setColour (juce::Colour (0xff171313u));
    g.drawRoundedRectangle (rf.getX() + 0.5f, rf.getY() + 0.5f, juce::jmax (0.0f, rf.getWidth() - 1.0f),
                            juce::jmax (0.0f, rf.getHeight() - 1.0f), 3.0f, 1.0f);

    const auto upper = text.toUpperCase();
    g.setFont (kv::fonts::mono (fontHeight).withHorizontalScale (0.94f));

    // Leaves room for the layers' offsets of 6 to 8 pixels across and 2 to 3 down; jmax keeps the
    // box from going negative.
    const int w = juce::jmax (0, r.getWidth() - 14);
    const int h = juce::jmax (0, r.getHeight() - 6);
    struct Layer
    {
        juce::uint32 colour;
        int dx, dy;
    };
    // Four drawings of the same text: two faint ones a pixel either side of the main one, then a
    // lighter one a pixel above it.
    static constexpr Layer layers[] = {
        { 0x33ff1f18u, 6, 3 }, { 0x33ff1f18u, 8, 3 }, { 0xf0ff3a2fu, 7, 3 }, { 0x57ff8a78u, 7, 2 },
    };
    for (const auto& layer : layers)
    {
        g.setColour (juce::Colour (layer.colour));
        g.drawFittedText (upper, r.getX() + layer.dx, r.getY() + layer.dy, w, h, juce::Justification::centredLeft, 1, 0.0f);
    }
}
} // namespace kv::panel

//==============================================================================
// Pass 1 of the panel.
namespace
{
using kv::layout::PanelPoint;
using kv::layout::PanelRect;

namespace geometry = kv::geometry;

// Where the artwork prints the column number beside each step LED ("1" ... "8"); page B prints
// its own numbers ("9" ... "16") over them.
constexpr PanelRect stepNumberArea (PanelPoint led) { return { led.x + 9.0f, led.y - 9.0f, 24.0f, 18.0f }; }
// In panel units; paint multiplies it by scaleY.
constexpr float kStepNumberHeight = 17.0f;

// Choice values round half away from zero; a missing parameter counts as its first choice.
int choiceIndex (const KVEditor& editor, const char* id)
{
    return (int) std::round (editor.parameterValue (id, 0.0f));
}
} // namespace

void KVEditor::describePanel (kv::panel::PanelFace& face) const
{
    using namespace kv::layout;
    // sx and sy turn panel coordinates into editor coordinates for the LED centres.
    const int width = getWidth(), height = getHeight();
    const float sx = scaleX(), sy = scaleY();
    const auto screen = [width, height] (PanelRect r) { return toScreen (r, width, height); };

    // Cleared so a caller can reuse one PanelFace.
    face.switches.clear();
    face.windows.clear();
    face.legends.clear();
    face.lamps.clear();

    // Slide switches.
    for (const auto& sw : geometry::kSwitches)
        if (auto* button = findToggle (sw.id))
            face.switches.push_back ({ screen (sw.slot).toFloat(), button->getToggleState() });

    // Page B's step numbers.
    if (shownPage == 1)
        for (int column = 0; column < kNumColumns; ++column)
            face.legends.push_back ({ screen (stepNumberArea (geometry::kStepLeds[column])), juce::String (9 + column) });

    // Display windows.
    presetRow.describe (face, width, height);
    // Windows are pushed in a fixed order, preset row first, because PanelChanges compares windows
    // position by position; a changed order would repaint windows that did not change.
    for (const auto* id : { kv::ids::lfoDest, kv::ids::modADest, kv::ids::modBDest })
    {
        const auto& window = geometry::display (id);
        auto* box = findChoiceBox (window.id);
        // No selection (0) or the first item reads "OFF"; from item 2 on, the box's text is shown.
        const bool chosen = box != nullptr && box->getSelectedId() > 1;
        face.windows.push_back ({ screen (window.rect), chosen ? box->getText() : juce::String ("OFF"), 19.0f * sx });
    }
    // Lanes go up to 16 steps only while the chain is lit.
    const int laneLimit = sequencerSection.isChainLit() ? 16 : 8;
    for (const auto* id : { kv::ids::pitchSteps, kv::ids::velSteps, kv::ids::modASteps, kv::ids::modBSteps })
    {
        const auto& window = geometry::display (id);
        auto* box = findChoiceBox (window.id);
        const int item = box != nullptr ? box->getSelectedId() : 0;
        // Item 0 or 1 shows 1; item 12 shows 8 with the chain dark and 12 with it lit.
        const int length = juce::jlimit (1, laneLimit, item < 2 ? 1 : item);
        face.windows.push_back ({ screen (window.rect), juce::String (length), 19.0f * sx });
    }

    // LEDs.
    const auto led = [&] (PanelPoint p, bool flash) { face.lamps.push_back ({ { p.x * sx, p.y * sy }, flash }); };
    // A switch cap in a choice's row (the filter's BP) lights its own LED while on, and the row's
    // LEDs stay dark meanwhile: the switch overrides the choice.
    const auto switchCapOn = [this] (const char* id)
    {
        auto* button = findToggle (id);
        // A missing switch counts as off.
        return button != nullptr && button->getToggleState();
    };
    const auto overriddenBySwitchCap = [&] (const char* choice)
    {
        for (const auto& cap : geometry::kSwitchCaps)
            if (geometry::sameId (cap.choice, choice) && switchCapOn (cap.id))
                return true;
        return false;
    };
    // A choice's LEDs sit under its printed buttons; each button picks the item the panel's row says.
    const auto choiceLeds = [&] (std::initializer_list<const char*> ids)
    {
        for (const auto* id : ids)
        {
            // The switch overrides the choice, so none of the row's LEDs light.
            if (overriddenBySwitchCap (id))
                continue;
            const auto& group = geometry::choiceGroup (id);
            // Lights button b's LED when the row's item id minus one equals the choice's rounded
            // index: index 2 lights the button whose item id is 3.
            for (const auto& row : kChoiceButtonRows)
                if (geometry::sameId (row.boxName, id))
                    for (int b = 0; b < group.numButtons; ++b)
                        if (choiceIndex (*this, id) == row.itemIds[b] - 1)
                            led (group.buttons[b].led, false);
        }
    };
    const auto toggleLeds = [&] (std::initializer_list<const char*> ids)
    {
        for (const auto* id : ids)
            if (auto* button = findToggle (id); button != nullptr && button->getToggleState())
                led (geometry::slideSwitch (id).led, false);
    };

    // The order of lamps is free, since PanelChanges compares lamps as sets.
    choiceLeds ({ kv::ids::vco1Wave, kv::ids::vco2Wave, kv::ids::vcoEgShape });
    toggleLeds ({ kv::ids::hardSync, kv::ids::noiseVcfBypass, kv::ids::noiseVcaBypass, kv::ids::clickVcfBypass });
    choiceLeds ({ kv::ids::vcfMode, kv::ids::lfoWave });
    // The caps' own LEDs, lit whenever their switch is on.
    for (const auto& cap : geometry::kSwitchCaps)
        if (switchCapOn (cap.id))
            led (cap.led, false);
    toggleLeds ({ kv::ids::lfoSync, kv::ids::lfoRetrig });

    choiceLeds ({ kv::ids::seqPitchMod });
    // The sequencer section adds its own windows and lamps for the page being shown.
    sequencerSection.describe (face, shownPage, width, height);
}

void KVEditor::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();

    // The artwork, scaled to the window once per size (in physical pixels) and kept opaque, in
    // the screen's own pixel format, so that a paint only copies the part it needs.
    if (panelImage.isValid())
    {
        // At least 1, so on a screen whose scale is below 1 the artwork is still built at its
        // logical size.
        const float pixelScale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const int targetWidth = juce::roundToInt ((float) width * pixelScale);
        const int targetHeight = juce::roundToInt ((float) height * pixelScale);
        if (targetWidth > 0 && targetHeight > 0)
        {
            // Rebuilt only when the physical size changes; every other paint reuses the scaled
            // image.
            if (scaledPanelImage.getWidth() != targetWidth || scaledPanelImage.getHeight() != targetHeight)
            {
                // Where the screen has more pixels than the artwork, the 2x artwork is scaled
                // down instead of the 1x one up, so the panel stays sharp.
                auto source = panelImage;
                // Comes from the image cache; when that image is invalid, the 1x artwork is used.
                if (targetWidth > panelImage.getWidth())
                    if (auto large = juce::ImageCache::getFromMemory (BinaryData::orra_kv_panel_2x_png, BinaryData::orra_kv_panel_2x_pngSize);
                        large.isValid())
                        source = large;
                scaledPanelImage = source.rescaled (targetWidth, targetHeight, juce::Graphics::highResamplingQuality)
                                       .convertedToFormat (juce::Image::RGB);
            }
            // Drawn into the logical rectangle, so each physical pixel of the image meets one
            // screen pixel.
            g.drawImage (scaledPanelImage, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));
        }
    }
    else
    {
        // Without artwork, a flat fill stands in for the panel.
        g.fillAll (juce::Colour (0xff050403u));
    }

    // Only what reaches the area being painted is drawn: a lamp that changed repaints its own
    // few pixels, not every window's lettering.
    kv::panel::PanelFace face;
    describePanel (face);
    // Scaled by scaleX alone; paint uses the same radius to draw the lamps and to test them
    // against the clip.
    const float lampRadius = kv::panel::kLampRadius * scaleX();
    for (const auto& sw : face.switches)
        if (g.clipRegionIntersects (sw.area.expanded (3.0f).getSmallestIntegerContainer()))
            kv::panel::drawPanelToggle (g, sw.area, sw.on);
    for (const auto& window : face.windows)
        if (g.clipRegionIntersects (window.area.expanded (2)))
            kv::panel::drawDisplayBox (g, window.area, window.text, window.fontHeight);
    for (const auto& legend : face.legends)
        if (g.clipRegionIntersects (legend.area))
            kv::panel::drawPrintedLegend (g, legend.area, legend.text, kStepNumberHeight * scaleY());
    for (const auto& lamp : face.lamps)
        if (g.clipRegionIntersects (kv::panel::litLampArea (lamp.centre, lampRadius).getSmallestIntegerContainer()))
            kv::panel::drawLitPanelLed (g, lamp.centre, lampRadius, lamp.flash);
}
