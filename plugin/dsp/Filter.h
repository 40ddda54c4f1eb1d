#pragma once

// The voice's filter: a four-pole ladder low-pass run four times per sample with a soft
// clipper in the feedback path, or a state-variable high-pass or band-pass whose resonance goes
// through the same clipper.

#include <juce_core/juce_core.h>
#include <array>

// x86-64 (SSE2 is always there): the ladder's four stages side by side in one SSE register.
#if defined(__SSE2__) || defined(_M_X64)
 #define KV_LADDER_LANES 1
#else
 #define KV_LADDER_LANES 0
#endif

namespace kv
{
class KVFilter
{
public:
    KVFilter();

    // Stores the rate, clears every state and sets start coefficients (800 Hz, moderate
    // feedback) that the first rendered sample replaces.
    void prepare (double sampleRate) noexcept;

    // A new sample rate for a filter that is ringing: the states carry on, the coefficients
    // follow at the next sample.
    void changeSampleRate (double sampleRate) noexcept;

    // Highest cutoff the high-pass and the band-pass take, as a fraction of the sample rate:
    // 20 kHz fits at 44.1 kHz and above.
    static constexpr float highPassTop = 0.46f;

    // Cutoff in Hz, already limited to 5 .. 0.425 * sampleRate for the low-pass and to
    // 5 .. highPassTop * sampleRate for the state-variable modes. Coefficients are only recomputed when the
    // cutoff changes.
    void setCutoff (float cutoffHz) noexcept;

    // Resonance 0..1: the ladder feedback and, near the top, a trace of seed noise that keeps
    // a self-oscillating ladder going without input.
    void setResonance (float resonance) noexcept;

    float processLowPass (float x) noexcept;

    // The low-pass in two halves, for a caller with other work to put between them (the voice
    // starts the next sample there): the first two of the four sub-steps, then the last two and
    // the output. Nothing may change the filter in between.
    void startLowPass (float x) noexcept;
    float finishLowPass() noexcept;
    float processHighPass (float x) noexcept;

    // The state-variable filter's band output around the cutoff. Its peak is held at about 1
    // while the resonance sets a Q up to 4 (resonance 0 gives Q 1, 0.5 about 2); above that the
    // narrowing band rings louder, as a resonant filter should.
    float processBandPass (float x) noexcept;

    // True when the filter of the given kind (the ladder, or the state-variable filter of the
    // high-pass and band-pass) has rung out (every state of that mode below
    // 1e-20; in low-pass mode also no seed noise, which only the ladder takes): with no input it
    // would only drift on towards 0 through denormal numbers, so every state of both modes is
    // set to exactly 0 and the filter may be skipped while its input stays 0. The states of the
    // other mode are not running and hold whatever they had when the mode changed, so they must
    // not keep the running mode from settling.
    bool settleIfRungOut (bool stateVariableMode) noexcept;

    bool isAtRest() const noexcept;

    // On x86-64 the ladder runs its four stages side by side in one register; elsewhere stage
    // by stage. Both compute the same samples to the bit. Without feedback (resonance 0) the
    // ladder is worked out a sample at a time instead, on every processor (the same filter,
    // summed in another order). The plain ladder, stage by stage at every resonance, can be
    // asked for (the tests compare the others with it).
    void preferPlainLadder (bool shouldUseIt) noexcept { plainLadder = shouldUseIt; }

    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }
    void seedRandomly() noexcept { random.setSeedRandomly(); }

private:
    void reset() noexcept;
    template <bool bandOutput>
    float processStateVariable (float x) noexcept;
    float processOpenLadder (float x) noexcept;
    float endLadderSample (float x, float sum) noexcept;

    float sampleRate = 44100.0f;
    float g = 0.0f, k = 0.0f, compensation = 1.0f;
    float feedbackCompensation = 0.5f;
    float previousInput = 0.0f;
    // High-pass: trapezoidal integrators (gain svfG, prewarped so the cutoff sits where its knob
    // says at any rate), their states, and the last band-pass output, which sets how far the
    // clipper holds the resonance back.
    float svfG = 0.0f;
    float svfLow = 0.0f, svfBand = 0.0f, svfBandOutput = 0.0f;
    float seedNoiseAmount = 0.0f;
    float cutoff = -1.0f, resonance = -1.0f;
    bool fNeedsUpdate = true;
    bool plainLadder = false;
    // The ladder without feedback, worked out a sample at a time (see processOpenLadder): its
    // coefficients, kept until the cutoff changes.
    bool openLadderNeedsUpdate = true;
    struct OpenLadder
    {
        float a = 0.0f, b = 0.0f;
        float w4[4][4] {};        // W^4, each coefficient in all four lanes
        float drive[4][4] {};     // L W^3, L W^2, L W, L
        float sumOfStates[4] {};  // what the sum takes of each stage
        float sumOfDrives[4] {};  // and of each r_t
    } openLadder;
    std::array<float, 4> stageInput {}, stageOutput {};
    // A low-pass sample between its halves: its input, and the lanes' states after two sub-steps
    // (or the whole output, where the sample was not split).
    struct Halfway
    {
        float input = 0.0f, output = 0.0f;
        float q[4] {}, s[4] {}, sum[4] {};
        bool done = true;
    } halfway;
    juce::Random random { 1 };
};
} // namespace kv
