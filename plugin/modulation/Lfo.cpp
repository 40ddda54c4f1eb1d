/*
 * Moves the LFO's phase and turns it into a wave value, one sample at a time or over a run of
 * samples. advance() either derives the phase from the host's beat position (synced without
 * restarts) or adds a fixed step per sample. advanceBlock() and runFree() give the same result as
 * repeated advance() calls. The cached division and the cycle number carry over between calls.
 */
#include "Lfo.h"
#include "../parameters/LfoDivisions.h"

#include <cmath>

namespace kv
{
double KVLfo::beatsForRate (float rate) noexcept
{
    // The choice only changes with the rate, so the eight logarithms run once per change.
    if (rate != divisionRate)
    {
        divisionRate = rate;
        divisionBeats = kLfoDivisions[nearestLfoDivision ((double) rate)].beats;
    }
    return divisionBeats;
}

float KVLfo::advance (int wave, float rate, bool sync, bool retrig, double clockPosition, double tempo,
                      double sampleRate) noexcept
{
    if (sync && ! retrig)
    {
        // Locked to the host position: one cycle per division, no restarts needed.
        const double x = clockPosition / beatsForRate (rate);
        const double whole = std::floor (x);
        phase = x - whole;
        // For a tiny negative x, x minus its floor can round to exactly 1.0; this keeps the phase
        // below 1.
        if (phase >= 1.0)
            phase = 0.0;
        // Sample-and-hold draws once per new cycle number, and also on the first locked sample
        // after a non-locked one, because that path clears cycleValid.
        if (wave == sampleAndHold && (! cycleValid || (juce::int64) whole != cycle))
            draw();
        cycle = (juce::int64) whole;
        cycleValid = true;
    }
    else
    {
        cycleValid = false;
        if (sync)
            phase += tempo / (60.0 * sampleRate * beatsForRate (rate));
        else
            phase += (double) rate / sampleRate;

        if (phase >= 1.0)
        {
            // Subtracting the floor keeps only the fraction, even when one step passes a whole
            // cycle.
            phase -= std::floor (phase);
            if (wave == sampleAndHold)
                draw();
        }
    }

    return output (wave);
}

float KVLfo::output (int wave) noexcept
{
    const float p = (float) phase;
    switch (wave)
    {
        // Phase 0 gives -1 and phase 0.5 gives +1.
        case triangle: value = 1.0f - 4.0f * std::abs (p - 0.5f); break;
        case saw: value = 2.0f * p - 1.0f; break;
        case square: value = phase < 0.5 ? 1.0f : -1.0f; break;
        default: break; // sample-and-hold keeps its value
    }
    return value;
}

float KVLfo::advanceBlock (int numSamples, int wave, float rate, bool sync, bool retrig, const ClockRamp& clock,
                           int firstSample, double tempo, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return value;

    if (sync && ! retrig)
    {
        // Each sample has its own clock position, so the locked mode cannot use runFree's single
        // step.
        for (int i = 0; i < numSamples; ++i)
            advance (wave, rate, sync, retrig, clock.at (firstSample + i), tempo, sampleRate);
        return value;
    }

    return runFree (numSamples, wave, rate, sync, tempo, sampleRate);
}

float KVLfo::runFree (int numSamples, int wave, float rate, bool sync, double tempo, double sampleRate) noexcept
{
    if (numSamples <= 0)
        return value;

    // Only the phase moves from sample to sample, by the same step as in advance().
    cycleValid = false;
    const double step = sync ? tempo / (60.0 * sampleRate * beatsForRate (rate)) : (double) rate / sampleRate;
    double p = phase;
    for (int i = 0; i < numSamples; ++i)
    {
        p += step;
        if (p >= 1.0)
        {
            p -= std::floor (p);
            if (wave == sampleAndHold)
                draw();
        }
    }
    phase = p;
    return output (wave);
}
} // namespace kv
