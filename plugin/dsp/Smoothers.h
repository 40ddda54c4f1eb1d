#pragma once

// Ramps and decays of the voice.
//
// LinearSmoother and MultiplicativeSmoother behave like the framework's SmoothedValue: a new
// target starts a ramp of a fixed number of samples from wherever the value stands, a target
// equal to the current target (within float precision) changes nothing, and with a ramp length
// of 0 the value jumps. They are written out here so the voice controls them completely
// (restarting the attack ramp from 0, jumping to a target on a new sample rate).

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv
{
inline bool nearlyEqual (float a, float b) noexcept
{
    const float difference = std::abs (a - b);
    return difference < std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

template <bool multiplicative>
class Smoother
{
public:
    // Ramp length in samples; the value jumps to its target.
    void reset (int numSteps) noexcept
    {
        stepsToTarget = std::max (0, numSteps);
        setCurrentAndTarget (target);
    }

    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTarget (float newTarget) noexcept
    {
        if (nearlyEqual (newTarget, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        target = newTarget;
        countdown = stepsToTarget;
        if constexpr (multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (float) countdown);
        else
            step = (target - current) / (float) countdown;
    }

    // A new sample rate: new ramp length, and a ramp in progress keeps its course from where it
    // stands, with its remaining time scaled by `rateRatio` (new rate / old rate).
    void rescale (int numSteps, double rateRatio) noexcept
    {
        stepsToTarget = std::max (0, numSteps);
        if (countdown <= 0)
            return;

        countdown = std::max (1, (int) std::lround ((double) countdown * rateRatio));
        if constexpr (multiplicative)
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (float) countdown);
        else
            step = (target - current) / (float) countdown;
    }

    // Starts a ramp of `numSteps` samples from `from` to `to` (the attack ramp).
    void startRamp (float from, float to, int numSteps) noexcept
    {
        current = from;
        target = to;
        countdown = numSteps;
        step = (to - from) / (float) numSteps;
    }

    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        if (--countdown > 0)
        {
            if constexpr (multiplicative)
                current *= step;
            else
                current += step;
        }
        else
        {
            current = target;
        }
        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return countdown > 0; }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};

using LinearSmoother = Smoother<false>;
using MultiplicativeSmoother = Smoother<true>;

// A pure exponential decay towards 0: no attack, no sustain. A trigger sets the level; every
// sample multiplies it by the coefficient. The coefficient is only recomputed when the decay
// time or the sample rate changes, which keeps the per-sample modulation of decays cheap.
struct DecayEnvelope
{
    double sampleRate = 44100.0;
    float decayTime = 0.0f;
    float coefficient = 0.0f;
    float level = 0.0f;

    void setSampleRate (double newRate) noexcept
    {
        sampleRate = newRate;
        updateCoefficient();
    }

    void setDecayTime (float seconds) noexcept
    {
        if (seconds != decayTime)
        {
            decayTime = seconds;
            updateCoefficient();
        }
    }

    void updateCoefficient() noexcept
    {
        coefficient = (decayTime > 0.0f && sampleRate > 0.0) ? decayCoefficient (-1.0 / ((double) decayTime * sampleRate))
                                                             : 0.0f;
    }

    // Far below anything audible the level is cut to exactly 0: multiplied on, it would sink
    // into denormal numbers, where rounding can hold it for good, and every envelope that runs
    // out under a long amplifier decay would feed slow denormal arithmetic into the voice.
    static constexpr float restLevel = 1.0e-20f;

    // e^x rounded to float. A decay's x = -1 / (time * rate) is small (-0.0023 for the shortest
    // decay at 44.1 kHz), where six terms of the series leave an error below 1e-13, far under
    // the float's rounding; further out the library's exp.
    static float decayCoefficient (double x) noexcept
    {
        if (! (x > -0.02))
            return (float) std::exp (x);
        return (float) (1.0 + x * (1.0 + x * (1.0 / 2.0 + x * (1.0 / 6.0 + x * (1.0 / 24.0 + x * (1.0 / 120.0 + x * (1.0 / 720.0)))))));
    }

    float advance() noexcept
    {
        level *= coefficient;
        if (level < restLevel)
            level = 0.0f;
        return level;
    }
};
} // namespace kv
