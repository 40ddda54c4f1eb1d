#pragma once

// The LFO: triangle, saw, square and sample-and-hold, free running in Hz, synced to the tempo
// (restarted by notes), or locked to the host's beat position.

#include "../sequencer/SequencerClock.h"

#include <juce_core/juce_core.h>
#include <algorithm>

namespace kv
{
class KVLfo
{
public:
    // `held` is no wave a knob chooses: the output stays where hold() put it. The checks of a
    // sound play it with the LFO standing at the ends of its travel.
    enum Wave { triangle = 0, saw = 1, square = 2, sampleAndHold = 3, held = 4 };

    KVLfo() { random.setSeedRandomly(); }

    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // The output of the `held` wave, -1 .. +1.
    void hold (float output) noexcept { value = std::clamp (output, -1.0f, 1.0f); }

    // A note or step restarts the cycle; sample-and-hold takes a new value.
    void retrigger (int wave) noexcept
    {
        phase = 0.0;
        if (wave == sampleAndHold)
            draw();
    }

    // Advances one sample and returns the output, -1 .. +1.
    //   rate           Hz when free; cycles per beat when synced (picks the nearest division)
    //   sync, retrig   synced and restarted by notes: runs on the tempo; synced without
    //                  restarts: follows the beat position
    float advance (int wave, float rate, bool sync, bool retrig, double clockPosition, double tempo,
                   double sampleRate) noexcept;

    // The same as `numSamples` calls of advance() with the clock positions
    // clock.at (firstSample) ... clock.at (firstSample + numSamples - 1); returns the last output.
    float advanceBlock (int numSamples, int wave, float rate, bool sync, bool retrig, const ClockRamp& clock,
                        int firstSample, double tempo, double sampleRate) noexcept;

    // The same as `numSamples` calls of advance() for an LFO that is not locked to the beat
    // position (free, or synced and restarted by notes); returns the last output.
    float runFree (int numSamples, int wave, float rate, bool sync, double tempo, double sampleRate) noexcept;

    float getPhase() const noexcept { return (float) phase; }
    float getValue() const noexcept { return value; }

private:
    float output (int wave) noexcept;
    void draw() noexcept { value = 2.0f * std::min (random.nextFloat(), 0.99999988f) - 1.0f; }
    double beatsForRate (float rate) noexcept;

    // The phase adds up in double: at the slowest rates and the highest sample rates the step
    // per sample lies below a float's resolution in the upper half of the cycle.
    double phase = 0.0;
    float value = 0.0f;
    juce::Random random { 1 };
    juce::int64 cycle = 0;
    bool cycleValid = false;

    float divisionRate = -1.0f;
    double divisionBeats = 1.0;
};
} // namespace kv
