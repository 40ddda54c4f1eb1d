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

// Four floats for the ladder's stages side by side: one SSE register on x86-64, four plain
// floats elsewhere, with the same arithmetic lane by lane.
struct Four
{
#if KV_LADDER_LANES
    __m128 v;

    static forcedinline Four of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    static forcedinline Four load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    forcedinline void storeTo (float* p) const noexcept { _mm_storeu_ps (p, v); }
    forcedinline Four operator+ (Four o) const noexcept { return { _mm_add_ps (v, o.v) }; }
    forcedinline Four operator- (Four o) const noexcept { return { _mm_sub_ps (v, o.v) }; }
    forcedinline Four operator* (Four o) const noexcept { return { _mm_mul_ps (v, o.v) }; }
    forcedinline Four operator/ (Four o) const noexcept { return { _mm_div_ps (v, o.v) }; }
    static forcedinline Four all (float x) noexcept { return { _mm_set1_ps (x) }; }
    static forcedinline Four lesser (Four a, Four b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static forcedinline Four greater (Four a, Four b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    template <int lane>
    forcedinline Four spread() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (lane, lane, lane, lane)) }; }
    template <int lanes>
    forcedinline Four movedUp() const noexcept { return { _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4 * lanes)) }; }
    // This with lane 0 replaced by lane 0 of o.
    forcedinline Four withFirstOf (Four o) const noexcept { return { _mm_move_ss (v, o.v) }; }
    template <int lane>
    forcedinline float get() const noexcept { return _mm_cvtss_f32 (spread<lane>().v); }
    // (lane 0 + lane 2) + (lane 1 + lane 3)
    forcedinline float total() const noexcept
    {
        const __m128 pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1))));
    }
#else
    float v[4];

    static Four of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Four load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    void storeTo (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    Four operator+ (Four o) const noexcept { return { { v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2], v[3] + o.v[3] } }; }
    Four operator- (Four o) const noexcept { return { { v[0] - o.v[0], v[1] - o.v[1], v[2] - o.v[2], v[3] - o.v[3] } }; }
    Four operator* (Four o) const noexcept { return { { v[0] * o.v[0], v[1] * o.v[1], v[2] * o.v[2], v[3] * o.v[3] } }; }
    Four operator/ (Four o) const noexcept { return { { v[0] / o.v[0], v[1] / o.v[1], v[2] / o.v[2], v[3] / o.v[3] } }; }
    static Four all (float x) noexcept { return { { x, x, x, x } }; }
    // As the SSE instructions: the second operand where the comparison fails (NaN).
    static Four lesser (Four a, Four b) noexcept { Four r; for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i]; return r; }
    static Four greater (Four a, Four b) noexcept { Four r; for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i]; return r; }
    template <int lane>
    Four spread() const noexcept { return all (v[lane]); }
    template <int lanes>
    Four movedUp() const noexcept { Four r {}; for (int i = lanes; i < 4; ++i) r.v[i] = v[i - lanes]; return r; }
    Four withFirstOf (Four o) const noexcept { Four r = *this; r.v[0] = o.v[0]; return r; }
    template <int lane>
    float get() const noexcept { return v[lane]; }
    float total() const noexcept { return (v[0] + v[2]) + (v[1] + v[3]); }
#endif
};

// Polynomials in z cut after z^3, as Four (the z^k coefficient in lane k). Their product is the
// product of two lower-triangular Toeplitz matrices (the ladder's stage-to-stage maps), and a
// polynomial times the four stages as a polynomial is that matrix times the stages.
forcedinline Four polyTimes (Four x, Four y) noexcept
{
    return ((y * x.spread<0>() + y.movedUp<1>() * x.spread<1>()) + y.movedUp<2>() * x.spread<2>())
           + y.movedUp<3>() * x.spread<3>();
}

// The clipper of four drives at once.
forcedinline Four clip (Four drive) noexcept
{
    const Four u = Four::lesser (Four::greater (drive, Four::all (-3.0f)), Four::all (3.0f));
    const Four u2 = Four::lesser (drive * drive, Four::all (9.0f));
    return (u * (Four::all (27.0f) + u2)) / (Four::all (27.0f) + Four::all (9.0f) * u2);
}

// The plain chain above with the four stages side by side: every lane does its arithmetic, in the
// same order, so both give the same bits, with about a third fewer instructions. The clipper's
// drive is the same in every lane, and so is its output s.
//   p = keep * out + b * in                           (each stage)
//   q = (p + a * p moved up one) + (a^2 * p moved up two + a^3 * p moved up three)
//   n = q + (a, a^2, a^3, a^4) * s
struct LadderLanes
{
    Four a, a2, a3, powers, keep, b, feedback, feedbackA4, lifted;
    Four in, out, q, s, sum;

    LadderLanes (float aValue, float bValue, float keepValue, float a2Value, float a3Value, float a4Value, float feedbackValue,
                 float liftedValue, const std::array<float, 4>& stageInput, const std::array<float, 4>& stageOutput) noexcept
        : a (Four::all (aValue)), a2 (Four::all (a2Value)), a3 (Four::all (a3Value)),
          powers (Four::of (aValue, a2Value, a3Value, a4Value)), keep (Four::all (keepValue)), b (Four::all (bValue)),
          feedback (Four::all (feedbackValue)), feedbackA4 (Four::all (feedbackValue * a4Value)),
          lifted (Four::all (liftedValue)), in (Four::load (stageInput.data())), out (Four::load (stageOutput.data())),
          q (Four::all (0.0f)), s (Four::all (0.0f)), sum (Four::all (0.0f))
    {
    }

    forcedinline void subStep (float input, bool first) noexcept
    {
        const Four p = keep * out + b * in;
        const Four nextQ = (p + a * p.movedUp<1>()) + (a2 * p.movedUp<2>() + a3 * p.movedUp<3>());

        const Four lift = Four::all (input) + lifted;
        const Four drive = first ? lift - feedback * out.spread<3>() : (lift - feedback * q.spread<3>()) - feedbackA4 * s;
        s = clip (drive);

        const Four n = nextQ + powers * s;
        in = n.movedUp<1>().withFirstOf (s);
        out = n;
        q = nextQ;
        sum = sum + n;
    }
};

#if KV_LADDER_LANES
// The ladder's coefficients for a sample of input x, and its stage states, in lanes.
forcedinline LadderLanes ladderLanes (float g, float feedback, float reference, const std::array<float, 4>& stageInput,
                                      const std::array<float, 4>& stageOutput) noexcept
{
    const float a = g * 0.7692308f, a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    return { a, g * 0.2307692f, 1.0f - g, a2, a3, a4, feedback, feedback * reference, stageInput, stageOutput };
}
#endif
} // namespace

KVFilter::KVFilter() { random.setSeedRandomly(); }

void KVFilter::reset() noexcept
{
    halfway = {};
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
    openLadderNeedsUpdate = true;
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

bool KVFilter::settleIfRungOut (bool stateVariableMode) noexcept
{
    float largest = 0.0f;
    if (stateVariableMode)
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
    startLowPass (x);
    return finishLowPass();
}

void KVFilter::startLowPass (float x) noexcept
{
    if (seedNoiseAmount > 0.0f)
        x += seedNoiseAmount * (2.0f * random.nextFloat() - 1.0f);

    halfway.input = x;
    halfway.done = true;
    const float feedback = k * compensation;
    if (feedback == 0.0f && ! plainLadder)
    {
        halfway.output = processOpenLadder (x);
        return;
    }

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
    // The input is interpolated from the previous sample to this one across the sub-steps.
#if KV_LADDER_LANES
    if (! plainLadder)
    {
        auto lanes = ladderLanes (g, feedback, feedbackCompensation * x, stageInput, stageOutput);
        lanes.subStep (x, true);
        lanes.subStep (x * 0.75f + previousInput * 0.25f, false);
        lanes.in.storeTo (stageInput.data());
        lanes.out.storeTo (stageOutput.data());
        lanes.q.storeTo (halfway.q);
        lanes.s.storeTo (halfway.s);
        lanes.sum.storeTo (halfway.sum);
        halfway.done = false;
        return;
    }
#endif
    const float a = g * 0.7692308f, a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    const float reference = feedbackCompensation * x;
    LadderChain chain { a, g * 0.2307692f, 1.0f - g, a2, a3, a4, feedback, feedback * a4, feedback * reference,
                        stageInput[0], stageInput[1], stageInput[2], stageInput[3],
                        stageOutput[0], stageOutput[1], stageOutput[2], stageOutput[3] };
    chain.subStep (x, true);
    chain.subStep (x * 0.75f + previousInput * 0.25f, false);
    chain.subStep (x * 0.5f + previousInput * 0.5f, false);
    chain.subStep (x * 0.25f + previousInput * 0.75f, false);
    stageInput = { chain.in0, chain.in1, chain.in2, chain.in3 };
    stageOutput = { chain.out0, chain.out1, chain.out2, chain.out3 };
    halfway.output = endLadderSample (x, chain.sum);
}

float KVFilter::finishLowPass() noexcept
{
#if KV_LADDER_LANES
    if (! halfway.done)
    {
        const float x = halfway.input;
        auto lanes = ladderLanes (g, k * compensation, feedbackCompensation * x, stageInput, stageOutput);
        lanes.q = Four::load (halfway.q);
        lanes.s = Four::load (halfway.s);
        lanes.sum = Four::load (halfway.sum);
        lanes.subStep (x * 0.5f + previousInput * 0.5f, false);
        lanes.subStep (x * 0.25f + previousInput * 0.75f, false);
        lanes.in.storeTo (stageInput.data());
        lanes.out.storeTo (stageOutput.data());
        halfway.done = true;
        return endLadderSample (x, lanes.sum.get<3>());
    }
#endif
    return halfway.output;
}

float KVFilter::endLadderSample (float x, float sum) noexcept
{
    // The output is the mean of the last stage over the sub-steps; a filter blown up by a
    // non-finite input starts again from silence.
    previousInput = x;
    const float out = 0.25f * sum;
    if (! std::isfinite (out))
    {
        reset();
        return 0.0f;
    }
    return out;
}

// Without feedback (resonance at 0) the clipper's input is the filter's input alone: the four
// clipped values of a sample wait for nothing, and the stages are a linear system they drive.
// With the stage outputs as a polynomial v (stage k is the z^k coefficient), one sub-step is
//   v' = W v + L (b s_prev + a s),   W = keep + w z + a w z^2 + a^2 w z^3 (w = a keep + b),
//   L = 1 + a z + a^2 z^2 + a^3 z^3,
// the same filter as the chain, summed in another order. Over the four sub-steps, with r_t = b s_(t-1) + a s_t,
//   v_4 = W^4 v_0 + L Q_4,   Q_1 = r_1,  Q_(t+1) = W Q_t + r_(t+1),
// and the sum of the last stage's outputs is the z^3 coefficient of
//   (W + W^2 + W^3 + W^4) v_0 + L (Q_1 + Q_2 + Q_3 + Q_4).
// Only one multiplication by W^4 stands between one sample's states and the next, and the
// products of W and L change only with the cutoff: a sample costs a multiplication by W^4 and
// four scaled polynomials.
float KVFilter::processOpenLadder (float x) noexcept
{
    auto& c = openLadder;
    if (openLadderNeedsUpdate)
    {
        // Everything that depends on the cutoff alone:
        //   v_4 = W^4 v_0 + (L W^3) r_1 + (L W^2) r_2 + (L W) r_3 + L r_4
        //   sum = z^3 of (W + W^2 + W^3 + W^4) v_0 + sum over t of z^3 of L (1 + W + .. + W^(4-t)) r_t
        const float a = g * 0.7692308f, b = g * 0.2307692f, keep = 1.0f - g, w = a * keep + b;
        const Four one = Four::of (1.0f, 0.0f, 0.0f, 0.0f);
        const Four w1 = Four::of (keep, w, a * w, a * a * w);
        const Four w2 = polyTimes (w1, w1), w3 = polyTimes (w2, w1), w4 = polyTimes (w2, w2);
        const Four l = Four::of (1.0f, a, a * a, a * a * a);
        w4.spread<0>().storeTo (c.w4[0]);
        w4.spread<1>().storeTo (c.w4[1]);
        w4.spread<2>().storeTo (c.w4[2]);
        w4.spread<3>().storeTo (c.w4[3]);
        polyTimes (l, w3).storeTo (c.drive[0]);
        polyTimes (l, w2).storeTo (c.drive[1]);
        polyTimes (l, w1).storeTo (c.drive[2]);
        l.storeTo (c.drive[3]);
        const Four powers = (w1 + w2) + (w3 + w4);
        Four::of (powers.get<3>(), powers.get<2>(), powers.get<1>(), powers.get<0>()).storeTo (c.sumOfStates);
        Four::of (polyTimes (l, ((one + w1) + w2) + w3).get<3>(), polyTimes (l, (one + w1) + w2).get<3>(),
                  polyTimes (l, one + w1).get<3>(), l.get<3>())
            .storeTo (c.sumOfDrives);
        c.a = a;
        c.b = b;
        openLadderNeedsUpdate = false;
    }

    // The four clipped values; the input is interpolated from the previous sample to this one
    // across the sub-steps. r_t = b s_(t-1) + a s_t, with s_0 the last one of the previous sample.
    const Four s = clip (Four::all (x) * Four::of (1.0f, 0.75f, 0.5f, 0.25f)
                         + Four::all (previousInput) * Four::of (0.0f, 0.25f, 0.5f, 0.75f));
    const Four before = s.movedUp<1>().withFirstOf (Four::all (stageInput[0]));
    const Four r = Four::all (c.b) * before + Four::all (c.a) * s;

    const Four v0 = Four::load (stageOutput.data());
    const Four held = ((v0 * Four::load (c.w4[0]) + v0.movedUp<1>() * Four::load (c.w4[1])) + v0.movedUp<2>() * Four::load (c.w4[2]))
                      + v0.movedUp<3>() * Four::load (c.w4[3]);
    const Four driven = ((Four::load (c.drive[0]) * r.spread<0>() + Four::load (c.drive[1]) * r.spread<1>())
                         + Four::load (c.drive[2]) * r.spread<2>())
                        + Four::load (c.drive[3]) * r.spread<3>();
    const Four v4 = held + driven;
    const float sum = (v0 * Four::load (c.sumOfStates) + r * Four::load (c.sumOfDrives)).total();

    v4.storeTo (stageOutput.data());
    v4.movedUp<1>().withFirstOf (s.spread<3>()).storeTo (stageInput.data());
    return endLadderSample (x, sum);
}

template <bool bandOutput>
float KVFilter::processStateVariable (float x) noexcept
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
    if constexpr (bandOutput)
        return band * std::max (q, 0.25f); // 1 / Q: a peak of 1 up to Q 4
    else
        return high;
}

float KVFilter::processHighPass (float x) noexcept
{
    return processStateVariable<false> (x);
}

float KVFilter::processBandPass (float x) noexcept
{
    return processStateVariable<true> (x);
}
} // namespace kv
