#pragma once

// The files the instrument hands to a DAW: the pattern as a standard MIDI file and one hit as a
// 32-bit float WAV. Both go through the instrument's safe file writer, as presets do: the bytes
// are written beside the target, read back, and only then take the target's name. False, and the
// target untouched, when anything fails (a full disk included).

#include "../sequencer/PatternMidi.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace kv::exportfiles
{
// The pattern's file (see kv::patternmidi::makePatternMidiFile).
bool writePatternMidi (const PatternSettings& settings, double tempoBpm, double bars, const juce::File& file);

// A 32-bit float WAV of every channel of `audio`.
bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file);
} // namespace kv::exportfiles
