#pragma once

// x86-64 only: the oscillator section compiled a second time, for processors with AVX, with the
// eight sub-steps of a sample in one register. It computes what the plain section computes, to
// the bit. Elsewhere (arm64) KV_OSCILLATORS_AVX is 0 and nothing here exists.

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
// False when this file was compiled without AVX (then renderSection is never called).
extern const bool sectionBuilt;

// The section for one output sample (see KVOscillators::render); only on processors with AVX.
float renderSection (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                     float fmDepthHz, float invRate) noexcept;
} // namespace kv::avx
#endif
