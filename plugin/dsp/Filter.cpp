#include "Filter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace kv
{
namespace
{
constexpr float kPi = 3.14159265358979323846f;

// std::min (a, b) and std::max (a, b) without branches: the compiler makes a branch of either,
// and the clipper's input lies beyond its limits often enough (resonance, drive) for it to be
// mispredicted. Through the framework's register type they are one instruction each, with the
// standard functions' results for every finite input.
using Register = juce::dsp::SIMDRegister<float>;
forcedinline float lesser (float a, float b) noexcept { return Register::min (Register::expand (b), Register::expand (a)).get (0); }
forcedinline float greater (float a, float b) noexcept { return Register::max (Register::expand (b), Register::expand (a)).get (0); }

// The ladder's four stages through the sub-steps of one sample (see processLowPass); inlined,
// its states stay in registers.
struct LadderChain
{
    float a, b, keep, a2, a3, a4, feedback, feedbackA4, lifted;
    float in0, in1, in2, in3, out0, out1, out2, out3;
    float sum = 0.0f, lastQ3 = 0.0f, lastS = 0.0f;

    forcedinline void subStep (float in, bool first) noexcept
    {
        const float p0 = keep * out0 + b * in0, p1 = keep * out1 + b * in1;
        const float p2 = keep * out2 + b * in2, p3 = keep * out3 + b * in3;
        const float q1 = p1 + a * p0;
        const float q2 = (p2 + a * p1) + a2 * p0;
        const float q3 = (p3 + a * p2) + (a2 * p1 + a3 * p0);

        // Soft clipper of the feedback path, exactly +-1 from |u| = 3 on; no branches. u^2 is
        // the square of the unclamped drive, limited to 9: the same value as u * u, one step
        // earlier in the chain.
        const float drive = first ? (in + lifted) - feedback * out3 : ((in + lifted) - feedback * lastQ3) - feedbackA4 * lastS;
        const float u = lesser (greater (drive, -3.0f), 3.0f);
        const float u2 = lesser (drive * drive, 9.0f);
        const float s = u * (27.0f + u2) / (27.0f + 9.0f * u2);

        const float n0 = p0 + a * s, n1 = q1 + a2 * s, n2 = q2 + a3 * s, n3 = q3 + a4 * s;
        in0 = s;
        in1 = n0;
        in2 = n1;
        in3 = n2;
        out0 = n0;
        out1 = n1;
        out2 = n2;
        out3 = n3;
        sum += n3;
        lastQ3 = q3;
        lastS = s;
    }
};

#if KV_LADDER_LANES
// The same chain with the four stages side by side in one SSE register, the clipper in its
// first lane: every lane does the arithmetic of the plain chain above, in the same order, so
// both give the same bits, with about a third fewer instructions.
//   p = keep * out + b * in                           (each stage)
//   q = (p + a * p moved up one) + (a^2 * p moved up two + a^3 * p moved up three)
//   n = q + (a, a^2, a^3, a^4) * s
struct LadderLanes
{
    __m128 a, a2, a3, powers, keep, b, feedback, feedbackA4, lifted;
    __m128 in, out, q, s, sum;

    static __m128 all (float x) noexcept { return _mm_set1_ps (x); }
    static __m128 movedUp (__m128 x, int lanes) noexcept
    {
        const __m128i bits = _mm_castps_si128 (x);
        return _mm_castsi128_ps (lanes == 1 ? _mm_slli_si128 (bits, 4) : lanes == 2 ? _mm_slli_si128 (bits, 8) : _mm_slli_si128 (bits, 12));
    }
    static __m128 lastLane (__m128 x) noexcept { return _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)); }

    LadderLanes (float aValue, float bValue, float keepValue, float a2Value, float a3Value, float a4Value, float feedbackValue,
                 float liftedValue, const std::array<float, 4>& stageInput, const std::array<float, 4>& stageOutput) noexcept
        : a (all (aValue)), a2 (all (a2Value)), a3 (all (a3Value)), powers (_mm_setr_ps (aValue, a2Value, a3Value, a4Value)),
          keep (all (keepValue)), b (all (bValue)), feedback (_mm_set_ss (feedbackValue)),
          feedbackA4 (_mm_set_ss (feedbackValue * a4Value)), lifted (_mm_set_ss (liftedValue)),
          in (_mm_loadu_ps (stageInput.data())), out (_mm_loadu_ps (stageOutput.data())), q (_mm_setzero_ps()),
          s (_mm_setzero_ps()), sum (_mm_setzero_ps())
    {
    }

    forcedinline void subStep (float input, bool first) noexcept
    {
        const __m128 p = _mm_add_ps (_mm_mul_ps (keep, out), _mm_mul_ps (b, in));
        const __m128 nextQ = _mm_add_ps (_mm_add_ps (p, _mm_mul_ps (a, movedUp (p, 1))),
                                         _mm_add_ps (_mm_mul_ps (a2, movedUp (p, 2)), _mm_mul_ps (a3, movedUp (p, 3))));

        const __m128 lift = _mm_add_ss (_mm_set_ss (input), lifted);
        const __m128 drive = first ? _mm_sub_ss (lift, _mm_mul_ss (feedback, lastLane (out)))
                                   : _mm_sub_ss (_mm_sub_ss (lift, _mm_mul_ss (feedback, lastLane (q))), _mm_mul_ss (feedbackA4, s));
        const __m128 u = _mm_min_ss (_mm_max_ss (drive, _mm_set_ss (-3.0f)), _mm_set_ss (3.0f));
        const __m128 u2 = _mm_min_ss (_mm_mul_ss (drive, drive), _mm_set_ss (9.0f));
        s = _mm_div_ss (_mm_mul_ss (u, _mm_add_ss (_mm_set_ss (27.0f), u2)),
                        _mm_add_ss (_mm_set_ss (27.0f), _mm_mul_ss (_mm_set_ss (9.0f), u2)));

        const __m128 n = _mm_add_ps (nextQ, _mm_mul_ps (powers, _mm_shuffle_ps (s, s, 0)));
        in = _mm_move_ss (movedUp (n, 1), s);
        out = n;
        q = nextQ;
        sum = _mm_add_ps (sum, n);
    }

    float total() const noexcept { return _mm_cvtss_f32 (lastLane (sum)); }
};
#endif
} // namespace

KVFilter::KVFilter() { random.setSeedRandomly(); }

void KVFilter::reset() noexcept
{
    stageInput.fill (0.0f);
    stageOutput.fill (0.0f);
    svfLow = svfBand = svfBandOutput = 0.0f;
    previousInput = 0.0f;
}

void KVFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    reset();
    feedbackCompensation = 0.5f;
    seedNoiseAmount = 0.0f;
    cutoff = -1.0f;
    resonance = -1.0f;
    setCutoff (std::min (0.425f * sampleRate, 800.0f));
    k = 1.61024f;
}

void KVFilter::changeSampleRate (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    cutoff = -1.0f; // recomputed at the next sample
    fNeedsUpdate = true;
}

void KVFilter::setCutoff (float cutoffHz) noexcept
{
    if (cutoffHz == cutoff)
        return;

    cutoff = cutoffHz;
    // The ladder runs at four times the sample rate.
    const float x = 2.0f * kPi * cutoffHz / (4.0f * sampleRate);
    const float x2 = x * x;
    g = 0.9892f * x - 0.4324f * x2 + 0.1381f * x2 * x - 0.0202f * x2 * x2;
    compensation = 1.006f + 0.0536f * x - 0.095f * x2 - 0.05f * x2 * x2;
    fNeedsUpdate = true;
}

void KVFilter::setResonance (float r) noexcept
{
    if (r == resonance)
        return;

    resonance = r;
    const float r2 = r * r;
    k = 4.0f * r + 0.4f * r2 * r2;
    seedNoiseAmount = r > 0.9f ? std::min (1.0f, (r - 0.9f) * 10.0f) * 0.000001f : 0.0f;
}

bool KVFilter::settleIfRungOut (bool highPassMode) noexcept
{
    float largest = 0.0f;
    if (highPassMode)
    {
        largest = std::max ({ std::abs (svfLow), std::abs (svfBand), std::abs (svfBandOutput) });
    }
    else
    {
        if (seedNoiseAmount > 0.0f)
            return false;

        largest = std::abs (previousInput);
        for (size_t i = 0; i < 4; ++i)
            largest = std::max (largest, std::max (std::abs (stageInput[i]), std::abs (stageOutput[i])));
    }

    constexpr float rest = 1.0e-20f;
    if (largest >= rest)
        return false;

    if (! isAtRest())
        reset();
    return true;
}

bool KVFilter::isAtRest() const noexcept
{
    if (previousInput != 0.0f || svfLow != 0.0f || svfBand != 0.0f || svfBandOutput != 0.0f)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (stageInput[i] != 0.0f || stageOutput[i] != 0.0f)
            return false;
    return true;
}

float KVFilter::processLowPass (float x) noexcept
{
    if (seedNoiseAmount > 0.0f)
        x += seedNoiseAmount * (2.0f * random.nextFloat() - 1.0f);

    const float feedback = k * compensation;
    const float reference = feedbackCompensation * x;

    // Each stage moves towards a mix of its new and previous input by g per sub-step:
    //   out += g * (0.7692308 * in + 0.2307692 * previousIn - out)
    // i.e. n_k = p_k + a * n_(k-1) with p_k = keep * out_k + b * in_k, which depends only on the
    // stage's own states. Unrolled over the stages, n_k = q_k + a^(k+1) * s with
    //   q_0 = p_0, q_1 = p_1 + a p_0, q_2 = p_2 + a p_1 + a^2 p_0, q_3 = p_3 + a p_2 + a^2 p_1 + a^3 p_0,
    // so the clipper output s reaches every stage in one step. The clipper's input of the next
    // sub-step, in - feedback * (n_3 - reference), is likewise
    //   (in + feedback * reference - feedback * q_3) - feedback * a^4 * s,
    // whose bracket is ready before s is: only a multiply and a subtraction stand between one
    // clipper and the next, and the stage states are worked out beside them.
    const float a = g * 0.7692308f, a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    float sum = 0.0f;
#if KV_LADDER_LANES
    if (! plainLadder)
    {
        LadderLanes lanes { a, g * 0.2307692f, 1.0f - g, a2, a3, a4, feedback, feedback * reference, stageInput, stageOutput };
        lanes.subStep (x, true);
        lanes.subStep (x * 0.75f + previousInput * 0.25f, false);
        lanes.subStep (x * 0.5f + previousInput * 0.5f, false);
        lanes.subStep (x * 0.25f + previousInput * 0.75f, false);
        _mm_storeu_ps (stageInput.data(), lanes.in);
        _mm_storeu_ps (stageOutput.data(), lanes.out);
        sum = lanes.total();
    }
    else
#endif
    {
        LadderChain chain { a, g * 0.2307692f, 1.0f - g, a2, a3, a4, feedback, feedback * a4, feedback * reference,
                            stageInput[0], stageInput[1], stageInput[2], stageInput[3],
                            stageOutput[0], stageOutput[1], stageOutput[2], stageOutput[3] };

        // The input is interpolated from the previous sample to this one across the sub-steps.
        chain.subStep (x, true);
        chain.subStep (x * 0.75f + previousInput * 0.25f, false);
        chain.subStep (x * 0.5f + previousInput * 0.5f, false);
        chain.subStep (x * 0.25f + previousInput * 0.75f, false);

        stageInput = { chain.in0, chain.in1, chain.in2, chain.in3 };
        stageOutput = { chain.out0, chain.out1, chain.out2, chain.out3 };
        sum = chain.sum;
    }
    previousInput = x;
    const float out = 0.25f * sum;
    if (! std::isfinite (out))
    {
        reset();
        return 0.0f;
    }
    return out;
}

float KVFilter::processHighPass (float x) noexcept
{
    if (fNeedsUpdate)
    {
        svfG = std::tan (kPi * std::min (cutoff, highPassTop * sampleRate) / sampleRate);
        fNeedsUpdate = false;
    }

    // Damping q as the resonance knob sets it (1 open, 0.02 at the top). The resonant part of
    // the loop, (1 - q) times the band-pass, goes through the ladder's clipper: small signals
    // ring as with damping q, while a growing resonance meets more and more damping, so the
    // resonance adds at most about full scale to what the filter passes. The clipper acts
    // through the damping of this sample, taken from the last band-pass output.
    const float q = std::clamp (1.0f - 0.24f * k, 0.02f, 1.0f);
    const float u = (1.0f - q) * std::abs (svfBandOutput);
    const float held = u > 3.0f ? 1.0f / u : (27.0f + u * u) / (27.0f + 9.0f * u * u); // clip(u) / u
    const float damping = 1.0f - (1.0f - q) * held;

    const float a = svfG;
    const float high = (x - (damping + a) * svfBand - svfLow) / (1.0f + damping * a + a * a);
    const float band = a * high + svfBand;
    svfBand = band + a * high;
    const float low = a * band + svfLow;
    svfLow = low + a * band;
    svfBandOutput = band;
    if (! std::isfinite (svfBand) || ! std::isfinite (svfLow) || ! std::isfinite (high))
    {
        svfLow = svfBand = svfBandOutput = 0.0f;
        return 0.0f;
    }
    return high;
}
} // namespace kv
