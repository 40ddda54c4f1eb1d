#include "Oscillators.h"
#include "OscillatorsAvx.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>

namespace kv
{
namespace
{
// The waves are computed for several sub-steps at once, one per lane of a vector register
// (four floats with SSE2 on x86-64 and with NEON on arm64); every lane does the same IEEE
// arithmetic a scalar version would.
struct Registers
{
    using Vec = juce::dsp::SIMDRegister<float>;
    using Mask = Vec::vMaskType;

    // A register of four floats read one by one (see OscillatorKernel.h).
    static Vec lanesFrom (const float* values) noexcept
    {
       #if JUCE_USE_SIMD && (defined(__SSE2__) || defined(_M_X64))
        return Vec::fromNative (_mm_setr_ps (values[0], values[1], values[2], values[3]));
       #else
        return Vec::fromRawArray (values);
       #endif
    }

    // The table's cubic segments under x, lane by lane (x clamped to 0 .. kSegments, NaN to 0):
    // the position t within each and the four coefficients, read as rows and turned into columns.
    static void segmentsAt (const float* table, Vec x, Vec& t, Vec& c0, Vec& c1, Vec& c2, Vec& c3) noexcept
    {
        constexpr float last = (float) TriangleSegments::kSegments;
       #if JUCE_USE_SIMD && (defined(__SSE2__) || defined(_M_X64))
        const __m128 clamped = _mm_min_ps (_mm_max_ps (x.value, _mm_setzero_ps()), _mm_set1_ps (last));
        const __m128i j = _mm_cvttps_epi32 (clamped);
        t = Vec::fromNative (_mm_sub_ps (clamped, _mm_cvtepi32_ps (j)));
        alignas (16) std::int32_t at[4];
        _mm_store_si128 ((__m128i*) at, j);
        __m128 r0 = _mm_load_ps (table + 4 * at[0]), r1 = _mm_load_ps (table + 4 * at[1]), r2 = _mm_load_ps (table + 4 * at[2]),
               r3 = _mm_load_ps (table + 4 * at[3]);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        c0 = Vec::fromNative (r0);
        c1 = Vec::fromNative (r1);
        c2 = Vec::fromNative (r2);
        c3 = Vec::fromNative (r3);
       #elif JUCE_USE_SIMD && (defined(__aarch64__) || defined(_M_ARM64))
        // maxnm, not max: a NaN lane becomes 0 as with SSE's max.
        const float32x4_t clamped = vminq_f32 (vmaxnmq_f32 (x.value, vdupq_n_f32 (0.0f)), vdupq_n_f32 (last));
        const int32x4_t j = vcvtq_s32_f32 (clamped);
        t = Vec::fromNative (vsubq_f32 (clamped, vcvtq_f32_s32 (j)));
        alignas (16) std::int32_t at[4];
        vst1q_s32 (at, j);
        const float32x4x2_t pairs01 = vtrnq_f32 (vld1q_f32 (table + 4 * at[0]), vld1q_f32 (table + 4 * at[1]));
        const float32x4x2_t pairs23 = vtrnq_f32 (vld1q_f32 (table + 4 * at[2]), vld1q_f32 (table + 4 * at[3]));
        c0 = Vec::fromNative (vcombine_f32 (vget_low_f32 (pairs01.val[0]), vget_low_f32 (pairs23.val[0])));
        c1 = Vec::fromNative (vcombine_f32 (vget_low_f32 (pairs01.val[1]), vget_low_f32 (pairs23.val[1])));
        c2 = Vec::fromNative (vcombine_f32 (vget_high_f32 (pairs01.val[0]), vget_high_f32 (pairs23.val[0])));
        c3 = Vec::fromNative (vcombine_f32 (vget_high_f32 (pairs01.val[1]), vget_high_f32 (pairs23.val[1])));
       #else
        alignas (16) float lanes[Vec::size()], position[Vec::size()], column[4][Vec::size()];
        x.copyToRawArray (lanes);
        for (size_t lane = 0; lane < Vec::size(); ++lane)
        {
            const float v = lanes[lane] > 0.0f ? (lanes[lane] < last ? lanes[lane] : last) : 0.0f;
            const int j = (int) v;
            position[lane] = v - (float) j;
            for (int c = 0; c < 4; ++c)
                column[c][lane] = table[4 * j + c];
        }
        t = Vec::fromRawArray (position);
        c0 = Vec::fromRawArray (column[0]);
        c1 = Vec::fromRawArray (column[1]);
        c2 = Vec::fromRawArray (column[2]);
        c3 = Vec::fromRawArray (column[3]);
       #endif
    }

    // a * b + c and a * b - c. arm64 rounds them once, as the x86-64 build for processors with
    // FMA does; SSE2 has no fused multiply-add, and the plain x86-64 build rounds twice.
   #if JUCE_USE_SIMD && (defined(__aarch64__) || defined(_M_ARM64))
    static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return Vec::fromNative (vfmaq_f32 (c.value, a.value, b.value)); }
    static Vec mulSub (Vec a, Vec b, Vec c) noexcept { return Vec::fromNative (vnegq_f32 (vfmsq_f32 (c.value, a.value, b.value))); }
   #else
    static Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return a * b + c; }
    static Vec mulSub (Vec a, Vec b, Vec c) noexcept { return a * b - c; }
   #endif
};

#include "OscillatorKernel.h"

// The section in four-float registers, out of line: inlined, its large stack frame would be set
// up on every call, also when the wide section runs instead.
#if defined(_MSC_VER)
__declspec (noinline)
#else
__attribute__ ((noinline))
#endif
float renderNarrow (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz, float fmDepthHz,
                    float invRate) noexcept
{
    return renderSection (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
}
} // namespace

float renderOscillatorSample (int wave, float phase, float increment) noexcept
{
    return renderWave (wave, Vec (phase), Increment::uniform (increment)).get (0);
}

KVOscillators::KVOscillators() noexcept
{
    if (isAvailable (Kernel::fusedEight))
        kernel = Kernel::fusedEight;
}

bool KVOscillators::isAvailable (Kernel wanted) noexcept
{
    if (wanted == Kernel::plain)
        return true;
   #if KV_OSCILLATORS_AVX && defined(__GNUC__)
    // Asked once per process, here, in code built for any x86-64: the AVX2 file may not even be
    // entered on a processor without it. The check includes the system's support for the wide
    // registers.
    static const bool fusedUsable = avx::sectionBuilt && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return fusedUsable;
   #else
    return false;
   #endif
}

bool KVOscillators::useKernel (Kernel wanted) noexcept
{
    if (! isAvailable (wanted))
        return false;
    kernel = wanted;
    return true;
}

void KVOscillators::resetMetalPhases() noexcept
{
    std::fill (std::begin (state.metalPhases), std::end (state.metalPhases), 0.0f);
}

void KVOscillators::clearDecimator() noexcept
{
    std::fill (std::begin (state.history), std::end (state.history), 0.0f);
    decimatorClear = true;
}

float KVOscillators::render (const Settings& settings, float inc1, float vco2Hz, float fmDepthHz,
                             float invRate) noexcept
{
    decimatorClear = false;
   #if KV_OSCILLATORS_AVX
    if (kernel == Kernel::fusedEight)
        return avx::renderSection (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
    if (kernel == Kernel::fusedFour)
        return avx::renderSectionFour (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
   #endif
    return renderNarrow (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
}
} // namespace kv
