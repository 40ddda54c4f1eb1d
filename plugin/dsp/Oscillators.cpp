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
