/*
 * Turns stored parameter values into display text and typed text back into values.
 * formatParameterValue picks a layout for each ValueKind. Parsing goes through normaliseTypedText
 * and readTypedText, which split the input into a sign, a number and a unit suffix. valueFromText
 * then reads that suffix with readWithUnit, or matches synced LFO rates by label with
 * readSyncedDivision, and clamps the result. Choice and switch parameters have their own matchers,
 * which return the caller's fallback when nothing matches.
 */
#include "ValueText.h"

#include <cmath>
#include <cwctype>

namespace kv
{
namespace
{
juce::String printf1 (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return juce::String (buffer);
}

// Besides what iswspace accepts, this treats the no-break, thin and narrow no-break spaces as
// white space, since those can arrive through pasted or localised text.
bool isTypedWhiteSpace (juce::juce_wchar c)
{
    return std::iswspace ((wint_t) c) != 0 || c == 0x00A0 || c == 0x2009 || c == 0x202F;
}
} // namespace


namespace detail
{
// Below 1000 it prints one decimal in Hz. Above that it prints kHz and trims trailing zeros and
// then a bare point. For example, 1500 gives "1.50", then "1.5 kHz", and 2000 gives "2.00", then
// "2.", then "2 kHz".
juce::String hertz (double value)
{
    if (value < 1000.0)
        return printf1 ("%.1f Hz", value);

    auto text = printf1 ("%.2f", value / 1000.0);
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return text + " kHz";
}

bool isOneOf (const juce::String& text, std::initializer_list<const char*> words)
{
    for (auto* word : words)
        if (text == word)
            return true;
    return false;
}

// This removes white space everywhere, not only at the ends, so "1 000 hz" becomes "1000hz". It
// also maps the Unicode minus to '-' and the multiplication sign to 'x', and lowercases the rest,
// so the unit tables only need lowercase ASCII.
juce::String normaliseTypedText (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (isTypedWhiteSpace (c))
            continue;
        if (c == 0x2212)
            c = '-';
        else if (c == 0x00D7)
            c = 'x';
        else
            c = juce::CharacterFunctions::toLowerCase (c);
        result += juce::String::charToString (c);
    }
    return result;
}

TypedText readTypedText (const juce::String& text)
{
    TypedText typed;
    typed.wholeText = normaliseTypedText (text);
    typed.unitText = typed.wholeText;

    auto p = typed.wholeText.getCharPointer();
    bool leadingX = false;
    // A leading 'x' is only noted here; valueFromText accepts it for Factor alone.
    if (*p == 'x')
    {
        leadingX = true;
        ++p;
    }

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    const auto first = *p;
    // If no digit or separator follows, the result returns before hasNumber is set, and unitText
    // is the whole text.
    if (! (juce::CharacterFunctions::isDigit (first) || first == '.' || first == ','))
        return typed;

    // Collect the digits with '.' as the decimal point, so the C library parses them the same
    // way in every locale.
    std::string digits;
    int digitCount = 0;
    bool seenSeparator = false;
    for (;;)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isDigit (c))
        {
            digits += (char) c;
            ++digitCount;
        }
        else if ((c == '.' || c == ',') && ! seenSeparator)
        {
            digits += '.';
            seenSeparator = true;
        }
        else
        {
            break;
        }
        ++p;
    }

    // A lone separator such as "." or "-," has no digits and gives no number.
    if (digitCount == 0)
        return typed;

    const double magnitude = std::strtod (digits.c_str(), nullptr);
    // A long enough run of digits overflows to infinity and is rejected here.
    if (! std::isfinite (magnitude))
        return typed;

    typed.hasNumber = true;
    typed.leadingX = leadingX;
    typed.numberValue = negative ? -magnitude : magnitude;
    typed.unitText = juce::String (p);
    return typed;
}
} // namespace detail

juce::String formatParameterValue (ValueKind kind, float storedValue, bool synced)
{
    const double value = storedValue;
    switch (kind)
    {
        case ValueKind::Frequency:
            return detail::hertz (value);
        case ValueKind::LfoRate:
            // A synced rate shows the label of the nearest division, not a frequency.
            return synced ? juce::String (kLfoDivisions[nearestLfoDivision (value)].label)
                          : detail::hertz (value);
        case ValueKind::Time:
        {
            // Values under a second show in milliseconds, with one decimal below 10 ms. For
            // example, 0.0042 shows as "4.2 ms" and 0.25 as "250 ms".
            if (value >= 1.0)
                return printf1 ("%.2f s", value);
            const double ms = value * 1000.0;
            return ms < 10.0 ? printf1 ("%.1f ms", ms) : printf1 ("%.0f ms", ms);
        }
        case ValueKind::Semitones:
        {
            // Values that would round to zero are snapped to zero first, so -0.04 prints "+0.0 st"
            // rather than "-0.0 st". Bipolar does the same at its two-decimal precision.
            const double v = std::abs (value) < 0.05 ? 0.0 : value;
            return v >= 0.0 ? printf1 ("+%.1f st", v) : printf1 ("%.1f st", v);
        }
        case ValueKind::Percent:
            // Percent values are stored as fractions, so 0.8 shows as "80 %".
            return printf1 ("%.0f %%", value * 100.0);
        case ValueKind::Factor:
            return printf1 ("x%.2f", value);
        case ValueKind::Bipolar:
        {
            const double v = std::abs (value) < 0.005 ? 0.0 : value;
            return v >= 0.0 ? printf1 ("+%.2f", v) : printf1 ("%.2f", v);
        }
        case ValueKind::Note:
            return printf1 ("%.0f", value);
        case ValueKind::Tempo:
            return printf1 ("%.2f BPM", value);
    }
    return {};
}

namespace
{
bool readSyncedDivision (const juce::String& wholeText, double& value)
{
    for (const auto& row : kLfoDivisions)
    {
        const auto key = juce::String (row.label).removeCharacters (" ").toLowerCase();
        bool matches = wholeText == key;
        // For labels containing "bar", both the singular and the plural are accepted, so a key
        // "2bars" also matches "2bar". The first matching row wins.
        if (! matches && key.contains ("bar"))
        {
            const auto singular = key.endsWithChar ('s') ? key.dropLastCharacters (1) : key;
            matches = wholeText == singular || wholeText == singular + "s";
        }
        if (matches)
        {
            // The stored value is the reciprocal of the row's beat count, not the typed number.
            value = 1.0 / row.beats;
            return true;
        }
    }
    return false;
}

bool readWithUnit (ValueKind kind, const detail::TypedText& typed, double& value)
{
    using detail::isOneOf;
    const auto& unit = typed.unitText;
    const double n = typed.numberValue;

    switch (kind)
    {
        case ValueKind::Frequency:
        case ValueKind::LfoRate:
            if (isOneOf (unit, { "", "hz" })) { value = n; return true; }
            if (isOneOf (unit, { "k", "khz" })) { value = n * 1000.0; return true; }
            return false;
        case ValueKind::Time:
            // A bare number of Time is taken as milliseconds, so "250" gives 0.25 while "250s"
            // gives 250.
            if (isOneOf (unit, { "", "ms", "msec" })) { value = n / 1000.0; return true; }
            if (isOneOf (unit, { "s", "sec", "secs", "second", "seconds" })) { value = n; return true; }
            return false;
        case ValueKind::Semitones:
            if (isOneOf (unit, { "", "st", "semi", "semis", "semitone", "semitones" })) { value = n; return true; }
            return false;
        case ValueKind::Percent:
            // A bare percent is divided by 100, so "50" stores 0.5.
            if (isOneOf (unit, { "", "%" })) { value = n / 100.0; return true; }
            return false;
        case ValueKind::Factor:
            // A trailing "x" is only allowed when none led, so "x2x" is rejected while "2x" and
            // "x2" give 2.
            if (unit.isEmpty() || (unit == "x" && ! typed.leadingX)) { value = n; return true; }
            return false;
        case ValueKind::Bipolar:
        case ValueKind::Note:
            if (unit.isEmpty()) { value = n; return true; }
            return false;
        case ValueKind::Tempo:
            if (isOneOf (unit, { "", "bpm" })) { value = n; return true; }
            return false;
    }
    return false;
}
} // namespace

float valueFromText (ValueKind kind, const juce::String& text, bool synced,
                     float minimum, float maximum, float fallback)
{
    const auto typed = detail::readTypedText (text);
    double value = 0.0;
    bool ok = false;

    // When synced, only division labels are read, and typed numbers such as "2 Hz" fall back.
    if (kind == ValueKind::LfoRate && synced)
        ok = readSyncedDivision (typed.wholeText, value);
    else if (typed.hasNumber && (kind == ValueKind::Factor || ! typed.leadingX))
        ok = readWithUnit (kind, typed, value);

    // On failure the fallback is returned as it is, without clamping, while parsed values are
    // clamped to the range.
    if (! ok || ! std::isfinite (value))
        return fallback;
    return (float) juce::jlimit ((double) minimum, (double) maximum, value);
}

int choiceIndexFromText (const juce::StringArray& labels, const juce::String& text, int fallback)
{
    // Spaces and tabs are ignored on both sides, and case does not matter. The first equal label
    // wins.
    const auto wanted = text.removeCharacters (" \t");
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i].removeCharacters (" \t").equalsIgnoreCase (wanted))
            return i;
    return fallback;
}

bool switchStateFromText (const juce::String& text, bool fallback)
{
    const auto t = text.trim().toLowerCase();
    if (detail::isOneOf (t, { "on", "yes", "true" }))
        return true;
    if (detail::isOneOf (t, { "off", "no", "false" }))
        return false;

    // Every leading sign is stripped, so "-0" is false and "+-3" is true. Only digits may remain,
    // so "0.5" falls back.
    const auto unsignedPart = t.trimCharactersAtStart ("+-");
    if (unsignedPart.isNotEmpty() && unsignedPart.containsOnly ("0123456789"))
        return ! unsignedPart.containsOnly ("0"); // the integer is non-zero, however long

    return fallback;
}
} // namespace kv
