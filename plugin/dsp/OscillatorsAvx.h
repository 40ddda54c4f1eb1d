#pragma once

// x86-64 only: the oscillator section compiled a second time, for processors with AVX2 and fused
// multiply-adds, in two widths: eight sub-steps to a register (what such a processor runs) and
// four (what arm64 runs, with the same fused arithmetic; here it shows that both widths compute
// the same samples to the bit). Elsewhere KV_OSCILLATORS_AVX is 0 and nothing here exists.

#include "Oscillators.h"

// The second build uses the vector types of GCC and Clang.
#if defined(__x86_64__) && defined(__GNUC__)
 #define KV_OSCILLATORS_AVX 1
#else
 #define KV_OSCILLATORS_AVX 0
#endif

#if KV_OSCILLATORS_AVX
namespace kv::avx
{
// False when this file was compiled without AVX2 and FMA (then nothing here is called).
extern const bool sectionBuilt;

// The section for one output sample (see KVOscillators::render); only on processors with AVX2 and
// FMA. Eight or four sub-steps to a register.
float renderSection (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                     float fmDepthHz, float invRate) noexcept;
float renderSectionFour (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                         float fmDepthHz, float invRate) noexcept;
} // namespace kv::avx
#endif
