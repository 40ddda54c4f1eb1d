#pragma once

// Text forms of parameter values: what hosts and the panel's readout show, and what a typed
// text means. Every function here is pure and may be called from any thread.

#include "LfoDivisions.h"

#include <juce_core/juce_core.h>

namespace kv
{
enum class ValueKind
{
    Frequency = 0,
    LfoRate,
    Time,
    Semitones,
    Percent,
    Factor,
    Bipolar,
    Note,
    Tempo
};


juce::String formatParameterValue (ValueKind kind, float value, bool synced);

// Reads a typed value for a continuous parameter. Returns the value clamped to
// [minimum, maximum], or `fallback` when the text cannot be read.
float valueFromText (ValueKind kind, const juce::String& text, bool synced,
                     float minimum, float maximum, float fallback);

// Index of the first label equal to the text (spaces and tabs ignored, any letter case),
// or `fallback`.
int choiceIndexFromText (const juce::StringArray& labels, const juce::String& text, int fallback);

// On/off from "on", "yes", "true", "off", "no", "false" or an integer; otherwise `fallback`.
bool switchStateFromText (const juce::String& text, bool fallback);

namespace detail
{
struct TypedText
{
    bool hasNumber = false;
    bool leadingX = false;
    double numberValue = 0.0;
    juce::String unitText;
    juce::String wholeText;
};

juce::String normaliseTypedText (const juce::String& text);
TypedText readTypedText (const juce::String& text);
juce::String hertz (double value);
bool isOneOf (const juce::String& text, std::initializer_list<const char*> words);
} // namespace detail
} // namespace kv
