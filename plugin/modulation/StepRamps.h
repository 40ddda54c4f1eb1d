#pragma once

// Ramps for the modulated gains and pan. A sample-and-hold or square LFO, or a mod lane
// stepping on a rest, would move the level or the pan of a ringing sound in one sample: an
// audible click. These values (after their limits, so that a limit cannot put a corner into
// the move) follow through two linear ramps of 0.5 ms in a row, which turn a step into an
// S-shaped move of about 1 ms with no corner.
// A constant value passes unchanged, and a hit keeps its attack, which takes a millisecond or
// more of its own. The first value after a start is taken as it is. The click level is left out:
// the click is the attack of a hit and must not be ramped in.

#include "../dsp/Smoothers.h"

#include <array>
#include <cmath>

namespace kv
{
class StepRamps
{
public:
    enum Value { pan, vco1Level, vco2Level, noiseLevel, preDrive, postDrive, numValues };

    // Ramp lengths for a sample rate; a ramp in progress keeps its course (rescaled).
    void prepare (double sampleRate) noexcept
    {
        const int steps = sampleRate > 0.0 ? (int) std::floor (0.0005 * sampleRate) : 0;
        const double ratio = preparedRate > 0.0 && sampleRate > 0.0 ? sampleRate / preparedRate : 1.0;
        for (auto& ramp : ramps)
            ramp.rescale (steps, ratio);
        preparedRate = sampleRate;
    }

    float follow (Value which, float value) noexcept
    {
        auto& first = ramps[(size_t) (2 * which)];
        auto& second = ramps[(size_t) (2 * which + 1)];
        if (! started[(size_t) which])
        {
            started[(size_t) which] = true;
            first.setCurrentAndTarget (value);
            second.setCurrentAndTarget (value);
        }
        // At rest on this value (nearly every sample) nothing moves: the ramps would hand back
        // their current value unchanged.
        if (! first.isRamping() && ! second.isRamping() && nearlyEqual (value, first.getTarget()))
            return second.getCurrent();
        first.setTarget (value);
        second.setTarget (first.next());
        const float result = second.next();
        const unsigned bit = 1u << (unsigned) which;
        movingValues = first.isRamping() || second.isRamping() ? (movingValues | bit) : (movingValues & ~bit);
        return result;
    }

    // True while no ramp moves: every value hands back what it handed back last, as long as its
    // input stays the same.
    bool atRest() const noexcept { return movingValues == 0; }

private:
    std::array<LinearSmoother, 2 * numValues> ramps {};
    std::array<bool, numValues> started {};
    unsigned movingValues = 0; // one bit per value whose ramps have not arrived
    double preparedRate = 0.0;
};
} // namespace kv
