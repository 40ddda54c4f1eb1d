#pragma once

// The pattern as a standard MIDI file: what the sequencer plays from a transport start, as notes.
// The shown page (or both pages in chain mode) with each lane at its own length, swing and the
// clock multiplier applied, one note per sounding step at the step's pitch (60 = the sound
// untransposed) and velocity. Steps with velocity 0 are rests and leave no note.
//
// Everything here is pure: it reads nothing but what it is given.

#include "../parameters/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

namespace kv
{
struct PatternSettings
{
    std::array<StepValues, kNumSteps> steps {};
    bool chainMode = false;
    int editPage = 0;
    int pitchSteps = 15, velSteps = 15; // lane length choice indexes ("1" ... "16")
    int clockMult = 4;                  // choice index of "clockMult"
    double swing = 0.0;                 // 0 ... 0.5
};

// The pattern settings as the engine would read them now, from the parameters' plain values.
PatternSettings readPatternSettings (juce::AudioProcessorValueTreeState& state, bool chainMode, int editPage);

namespace patternmidi
{
inline constexpr int kTicksPerQuarterNote = 480;
inline constexpr int kMaxBars = 16;

// One note of the exported pattern.
struct Note
{
    int tick = 0;        // start, from the pattern start
    int lengthTicks = 1;
    int noteNumber = 60;
    int velocity = 127;  // 1 ... 127
    int step = 0;        // absolute step index 0 ... 15
};

// How many 4/4 bars it takes until every lane that shapes the notes (pitch and velocity, and
// the swing's pairs of steps) is back at its start on a bar line; at most kMaxBars.
int barsUntilLanesMeet (const PatternSettings& settings);

// The notes of `bars` bars (fractional bars allowed, at most kMaxBars), in time order.
std::vector<Note> notesOfPattern (const PatternSettings& settings, double bars);

// The file: one track with a name, 4/4, the tempo, and the notes; its end lies on the last bar
// line. `bars` <= 0 takes barsUntilLanesMeet; at most kMaxBars.
juce::MidiFile makePatternMidiFile (const PatternSettings& settings, double tempoBpm, double bars = 0.0);
} // namespace patternmidi
} // namespace kv
