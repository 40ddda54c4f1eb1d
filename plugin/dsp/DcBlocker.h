#pragma once

// A first-order high-pass at 5 Hz that keeps a constant offset (hard-synced or asymmetric
// waves, asymmetric saturation) out of the voice, far below the lowest kick: -0.07 dB and a
// few degrees of phase at 40 Hz. Its state survives a new sample rate, so a ringing sound goes
// on without a step.

#include <cmath>

namespace kv
{
class DcBlocker
{
public:
    static constexpr double cornerHz = 5.0;

    void setSampleRate (double sampleRate) noexcept
    {
        pole = sampleRate > 0.0 ? (float) std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate) : 0.0f;
    }

    float process (float x) noexcept
    {
        float y = x - previousInput + pole * previousOutput;
        if (std::abs (y) < 1.0e-20f)
            y = 0.0f; // no slow decay through denormal numbers
        previousInput = x;
        previousOutput = y;
        return y;
    }

    void reset() noexcept { previousInput = previousOutput = 0.0f; }

private:
    float pole = 0.0f;
    float previousInput = 0.0f, previousOutput = 0.0f;
};
} // namespace kv
