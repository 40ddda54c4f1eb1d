// x86-64: the oscillator section for processors with AVX. The build compiles this one file with
// AVX enabled; KVOscillators only calls into it after asking the processor. Nothing in here may
// be shared with the rest of the program (the linker could keep an AVX copy for everyone): the
// register type and the section live in an anonymous namespace and the standard library is left
// out of the section (see OscillatorKernel.h).

#include "OscillatorsAvx.h"

#if KV_OSCILLATORS_AVX

#include <cstdint>
#include <immintrin.h>

namespace kv
{
#if defined(__AVX__)
namespace
{
// Eight floats in one 256-bit register, through the compiler's vector types, with the part of
// the framework's SIMDRegister interface the section uses and the same lane arithmetic
// (min(a, b) is a < b ? a : b, as the SSE instruction).
typedef float Floats __attribute__ ((vector_size (32)));
typedef std::uint32_t Bits __attribute__ ((vector_size (32)));
typedef std::int32_t Flags __attribute__ ((vector_size (32)));

struct Vec8Mask
{
    Bits bits;

    Vec8Mask operator~() const noexcept { return { ~bits }; }
    Vec8Mask operator& (std::uint32_t scalar) const noexcept { return { bits & scalar }; }

    // True when every lane holds `scalar`, for a comparison's result (every lane all ones or all
    // zeros) and a scalar of all ones or all zeros: the lanes' sign bits tell. AVX has no 256-bit
    // integer comparison; comparing the lanes as integers takes them apart one by one.
    bool operator== (std::uint32_t scalar) const noexcept
    {
        return _mm256_movemask_ps ((__m256) bits) == ((scalar & kSignBitOfMask) != 0 ? 0xff : 0);
    }

    static constexpr std::uint32_t kSignBitOfMask = 0x80000000u;
};

struct Vec8
{
    using MaskType = std::uint32_t;
    using vMaskType = Vec8Mask;

    Floats value;

    Vec8() noexcept = default;
    Vec8 (float x) noexcept : value (Floats {} + x) {}
    Vec8 (Floats x, int) noexcept : value (x) {}

    static constexpr std::size_t size() noexcept { return 8; }

    static Vec8 fromRawArray (const float* source) noexcept
    {
        Floats x;
        __builtin_memcpy (&x, source, sizeof (x));
        return { x, 0 };
    }
    void copyToRawArray (float* destination) const noexcept { __builtin_memcpy (destination, &value, sizeof (value)); }
    float get (std::size_t lane) const noexcept { return value[lane]; }

    Vec8 operator+ (Vec8 other) const noexcept { return { value + other.value, 0 }; }
    Vec8 operator- (Vec8 other) const noexcept { return { value - other.value, 0 }; }
    Vec8 operator* (Vec8 other) const noexcept { return { value * other.value, 0 }; }
    Vec8 operator* (float scalar) const noexcept { return { value * scalar, 0 }; }
    Vec8& operator+= (Vec8 other) noexcept { value += other.value; return *this; }

    Vec8 operator& (Vec8Mask mask) const noexcept { return { (Floats) ((Bits) value & mask.bits), 0 }; }
    Vec8 operator& (MaskType scalar) const noexcept { return { (Floats) ((Bits) value & scalar), 0 }; }
    Vec8 operator^ (Vec8Mask mask) const noexcept { return { (Floats) ((Bits) value ^ mask.bits), 0 }; }

    static Vec8Mask lessThan (Vec8 a, Vec8 b) noexcept { return { (Bits) (Flags) (a.value < b.value) }; }
    static Vec8Mask lessThanOrEqual (Vec8 a, Vec8 b) noexcept { return { (Bits) (Flags) (a.value <= b.value) }; }
    static Vec8Mask greaterThan (Vec8 a, Vec8 b) noexcept { return { (Bits) (Flags) (a.value > b.value) }; }
    static Vec8Mask greaterThanOrEqual (Vec8 a, Vec8 b) noexcept { return { (Bits) (Flags) (a.value >= b.value) }; }
    static Vec8Mask equal (Vec8 a, Vec8 b) noexcept { return { (Bits) (Flags) (a.value == b.value) }; }
    static Vec8 min (Vec8 a, Vec8 b) noexcept
    {
        const Bits takeA = (Bits) (Flags) (a.value < b.value);
        return { (Floats) (((Bits) a.value & takeA) | ((Bits) b.value & ~takeA)), 0 };
    }
};

using Vec = Vec8;
using Mask = Vec8Mask;

// A register of eight floats read one by one (see OscillatorKernel.h).
inline __attribute__ ((always_inline)) Vec lanesFrom (const float* v) noexcept
{
    return { Floats { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] }, 0 };
}

#include "OscillatorKernel.h"
} // namespace

namespace avx
{
extern const bool sectionBuilt = true;

float renderSection (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                     float fmDepthHz, float invRate) noexcept
{
    return kv::renderSection (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
}
} // namespace avx
#else
namespace avx
{
// Built without AVX (the build did not set it for this file): the plain section is used.
extern const bool sectionBuilt = false;

float renderSection (OscillatorState&, const OscillatorSettings&, float, float, float, float) noexcept { return 0.0f; }
} // namespace avx
#endif
} // namespace kv

#endif
