/*
 * Loads the embedded typefaces from binary data once each, on first use through function-local
 * statics, and builds fonts of a given height from them. Font construction and text measuring are
 * chosen by the framework's major version. typefaceFor maps a font's requested family to one of
 * these faces, so a look-and-feel can substitute them; mono, condensed and sans all go through
 * fontOf, so every font made here shares one metrics setting.
 */
#include "Fonts.h"

#include "BinaryData.h"

namespace kv::fonts
{
namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// ----- framework versions ----------------------------------------------------------------------
// JUCE 8 makes fonts from options and measures text outside Font. Its "legacy" metrics keep a
// height meaning what it meant to the panel's layout before, so the lettering stays the same size.
juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (face).withMetricsKind (juce::TypefaceMetricsKind::legacy).withHeight (height));
   #else
    return juce::Font (face).withHeight (height);
   #endif
}
} // namespace

juce::Typeface::Ptr monoTypeface()
{
    // A function-local static is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe; every later call returns the same face.
    static const juce::Typeface::Ptr face = load (BinaryData::DejaVuSansMono_ttf, BinaryData::DejaVuSansMono_ttfSize);
    return face;
}

juce::Typeface::Ptr condensedTypeface (bool bold)
{
    static const juce::Typeface::Ptr regular = load (BinaryData::DejaVuSansCondensed_ttf,
                                                     BinaryData::DejaVuSansCondensed_ttfSize);
    static const juce::Typeface::Ptr boldFace = load (BinaryData::DejaVuSansCondensedBold_ttf,
                                                      BinaryData::DejaVuSansCondensedBold_ttfSize);
    return bold ? boldFace : regular;
}

juce::Font mono (float height)
{
    return fontOf (monoTypeface(), height);
}

juce::Font condensed (float height, bool bold)
{
    return fontOf (condensedTypeface (bold), height);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
   #else
    return font.getStringWidthFloat (text);
   #endif
}

juce::Font sans (float height, bool bold)
{
    return condensed (height, bold);
}

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    const auto family = font.getTypefaceName();
    // Either the bold flag or a style name containing "bold" in any case selects the bold face.
    const bool bold = font.isBold() || font.getTypefaceStyle().containsIgnoreCase ("bold");

    // A family matching none of the checks below, including an empty one, falls through to nullptr
    // so the caller's base class picks the face.
    if (family == kMonoFamily || family == juce::Font::getDefaultMonospacedFontName())
        return monoTypeface();

    if (family == kCondensedFamily || family == juce::Font::getDefaultSansSerifFontName())
        return condensedTypeface (bold);

    return nullptr;
}
} // namespace kv::fonts
