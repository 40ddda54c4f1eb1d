/*
 * Turns the sequencer's pattern into a standard MIDI file. readPatternSettings copies the step
 * values and lane settings from the parameters' plain values. notesOfPattern walks step k from the
 * pattern start and places it on a swing-aware grid built from the clock multiplier. Each step
 * reads the pitch lane and the velocity lane, each at its own length. makePatternMidiFile wraps
 * those notes in one 480-tick-per-quarter track, and takes barsUntilLanesMeet as its length when
 * no bar count is given.
 */
#include "PatternMidi.h"
#include "SequencerClock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kv
{
namespace
{
// A parameter whose id yields no plain value reads as `fallback`.
float plainOf (juce::AudioProcessorValueTreeState& state, const juce::String& id, float fallback)
{
    if (const auto* value = plainValueOf (state.getParameter (id)))
        return value->load (std::memory_order_relaxed);
    return fallback;
}

// Lane length of a choice index, as the lanes take it: "1" ... "16", at most 8 outside chain mode.
int laneLength (int index, bool chainMode)
{
    // Index 11 gives 12 steps, which is cut to kNumSteps / 2 outside chain mode; a negative index
    // gives 1.
    const int length = index < 0 ? 1 : index + 1;
    return std::min (length, chainMode ? kNumSteps : kNumSteps / 2);
}

int pageStartOf (const PatternSettings& s)
{
    // Chain mode always plays from step 0; otherwise page B starts at the second half.
    return s.chainMode ? 0 : (s.editPage > 0 ? kNumSteps / 2 : 0);
}

StepGrid gridOf (const PatternSettings& s)
{
    // Swing is clamped to 0 ... 0.5, the same range the sequencer's beginBlock uses.
    return StepGrid::make (s.clockMult, std::clamp (s.swing, 0.0, 0.5));
}

// Start of step k (counted from the pattern start) in beats: steps come in pairs, the first one
// lengthened by the swing.
double stepStartBeat (const StepGrid& grid, std::int64_t k)
{
    // With k = 3 the step starts one whole pair plus one long (swung) step after the start.
    return (double) (k / 2) * grid.pairBeats + ((k % 2) != 0 ? grid.longStepBeats : 0.0);
}

int toTicks (double beats)
{
    // Rounds to the nearest tick at 480 per quarter, so 0.25 beat gives 120 ticks.
    return (int) std::llround (beats * patternmidi::kTicksPerQuarterNote);
}
} // namespace

PatternSettings readPatternSettings (juce::AudioProcessorValueTreeState& state, bool chainMode, int editPage)
{
    PatternSettings s;
    for (int n = 0; n < kNumSteps; ++n)
    {
        auto& step = s.steps[(size_t) n];
        step.pitch = plainOf (state, stepParameterId (StepFamily::Pitch, n), 60.0f);
        step.velocity = plainOf (state, stepParameterId (StepFamily::Velocity, n), 0.8f);
        step.modA = plainOf (state, stepParameterId (StepFamily::ModA, n), 0.5f);
        step.modB = plainOf (state, stepParameterId (StepFamily::ModB, n), 0.5f);
    }
    s.chainMode = chainMode;
    s.editPage = editPage;
    s.pitchSteps = (int) plainOf (state, ids::pitchSteps, 15.0f);
    s.velSteps = (int) plainOf (state, ids::velSteps, 15.0f);
    s.clockMult = (int) plainOf (state, ids::clockMult, 4.0f);
    s.swing = (double) plainOf (state, ids::swing, 0.0f);
    return s;
}

namespace patternmidi
{
int barsUntilLanesMeet (const PatternSettings& s)
{
    const auto grid = gridOf (s);
    // The period is the number of steps until both lanes restart together: lengths 3 and 4 give
    // 12. Swing makes the period even, so it also ends on a pair boundary.
    std::int64_t period = std::lcm (laneLength (s.pitchSteps, s.chainMode), laneLength (s.velSteps, s.chainMode));
    if (grid.longStepBeats != grid.stepBeats)
        period = std::lcm (period, (std::int64_t) 2);

    // Every step length of the multiplier table is a whole number of ticks.
    const std::int64_t cycleTicks = period * toTicks (grid.stepBeats);
    const std::int64_t barTicks = 4 * kTicksPerQuarterNote;
    if (cycleTicks <= 0)
        return 1;
    // Gives the least common multiple of cycle and bar, in bars. For example, 12 steps of 120
    // ticks make 1440 ticks; gcd with 1920 is 480, so 3 bars.
    const std::int64_t bars = cycleTicks / std::gcd (cycleTicks, barTicks);
    return (int) std::clamp<std::int64_t> (bars, 1, kMaxBars);
}

std::vector<Note> notesOfPattern (const PatternSettings& s, double bars)
{
    std::vector<Note> notes;
    // The negated comparison also rejects NaN.
    if (! (bars > 0.0))
        return notes;

    const auto grid = gridOf (s);
    const int pageStart = pageStartOf (s);
    const int pitchLength = laneLength (s.pitchSteps, s.chainMode);
    const int velocityLength = laneLength (s.velSteps, s.chainMode);
    const int endTick = toTicks (std::min (bars, (double) kMaxBars) * 4.0);

    for (std::int64_t k = 0;; ++k)
    {
        const int tick = toTicks (stepStartBeat (grid, k));
        if (tick >= endTick)
            break;

        // The pitch and velocity lanes each wrap at their own length; this is what makes them
        // polymetric.
        const int step = pageStart + (int) (k % pitchLength);
        const auto& pitchStep = s.steps[(size_t) step];
        const float velocity = s.steps[(size_t) (pageStart + (int) (k % velocityLength))].velocity;
        if (! (velocity > 0.0f))
            continue; // a rest

        const int nextTick = std::min (endTick, toTicks (stepStartBeat (grid, k + 1)));
        Note note;
        note.tick = tick;
        // A note ends one tick before the next step starts, and lasts at least one tick. The last
        // note is cut at endTick.
        note.lengthTicks = std::max (1, nextTick - tick - 1);
        note.noteNumber = std::clamp ((int) std::lround (pitchStep.pitch), 0, 127);
        // The lowest velocity is 1, because a note-on with velocity 0 would act as a note-off.
        note.velocity = std::clamp ((int) std::lround (velocity * 127.0f), 1, 127);
        note.step = step;
        notes.push_back (note);
    }
    return notes;
}

juce::MidiFile makePatternMidiFile (const PatternSettings& s, double tempoBpm, double bars)
{
    // Zero, negative or NaN bars all fall back to the length at which the lanes meet.
    if (! (bars > 0.0))
        bars = barsUntilLanesMeet (s);
    bars = std::min (bars, (double) kMaxBars);
    const double tempo = std::isfinite (tempoBpm) && tempoBpm > 0.0 ? tempoBpm : 120.0;

    juce::MidiMessageSequence track;
    auto name = juce::MidiMessage::textMetaEvent (3, "PULSKAR-16 pattern");
    name.setTimeStamp (0.0);
    track.addEvent (name);
    auto signature = juce::MidiMessage::timeSignatureMetaEvent (4, 4);
    signature.setTimeStamp (0.0);
    track.addEvent (signature);
    // The tempo meta event takes microseconds per quarter note: 120 BPM gives 500000.
    auto tempoEvent = juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / tempo));
    tempoEvent.setTimeStamp (0.0);
    track.addEvent (tempoEvent);

    // Note-offs go in before a note-on at the same tick, so a repeated note never overlaps itself.
    for (const auto& note : notesOfPattern (s, bars))
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note.noteNumber, (juce::uint8) note.velocity), note.tick);
        track.addEvent (juce::MidiMessage::noteOff (1, note.noteNumber), note.tick + note.lengthTicks);
    }
    track.sort();
    // Links each note-on to its note-off, after sorting has put them in time order.
    track.updateMatchedPairs();

    auto end = juce::MidiMessage::endOfTrack();
    // Added after sorting so it comes last. It lies at bars × 1920 ticks, rounded.
    end.setTimeStamp (std::round (bars * 4.0 * kTicksPerQuarterNote));
    track.addEvent (end);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (kTicksPerQuarterNote);
    file.addTrack (track);
    return file;
}
} // namespace patternmidi
} // namespace kv
