// x86-64: the oscillator section for processors with AVX2 and fused multiply-adds. The build
// compiles this one file with both enabled; KVOscillators only calls into it after asking the
// processor. Nothing in here may be shared with the rest of the program (the linker could keep
// an AVX copy for everyone): the register types and the sections live in anonymous namespaces
// and the standard library is left out of the section (see OscillatorKernel.h).

#include "OscillatorsAvx.h"

#if KV_OSCILLATORS_AVX

#include <cstdint>
#include <immintrin.h>

namespace kv
{
#if defined(__AVX2__) && defined(__FMA__)
namespace
{
// Four or eight floats in one register, through the compiler's vector types, with the part of
// the framework's SIMDRegister interface the section uses and the same lane arithmetic
// (min(a, b) is a < b ? a : b, as the SSE instruction).
template <int N>
struct VectorTypes;

template <>
struct VectorTypes<8>
{
    typedef float Floats __attribute__ ((vector_size (32)));
    typedef std::uint32_t Bits __attribute__ ((vector_size (32)));
    typedef std::int32_t Flags __attribute__ ((vector_size (32)));
};

template <>
struct VectorTypes<4>
{
    typedef float Floats __attribute__ ((vector_size (16)));
    typedef std::uint32_t Bits __attribute__ ((vector_size (16)));
    typedef std::int32_t Flags __attribute__ ((vector_size (16)));
};

template <int N>
struct FloatLanes
{
    using Floats = typename VectorTypes<N>::Floats;
    using Bits = typename VectorTypes<N>::Bits;
    using Flags = typename VectorTypes<N>::Flags;

    struct Mask
    {
        Bits bits;

        Mask operator~() const noexcept { return { ~bits }; }
        Mask operator& (std::uint32_t scalar) const noexcept { return { bits & scalar }; }

        // True when every lane holds `scalar`, for a comparison's result (every lane all ones or
        // all zeros) and a scalar of all ones or all zeros: the lanes' sign bits tell.
        bool operator== (std::uint32_t scalar) const noexcept
        {
            int signs;
            if constexpr (N == 8)
                signs = _mm256_movemask_ps ((__m256) bits);
            else
                signs = _mm_movemask_ps ((__m128) bits);
            return signs == ((scalar & 0x80000000u) != 0 ? (1 << N) - 1 : 0);
        }
    };

    struct Vec
    {
        using MaskType = std::uint32_t;
        using vMaskType = Mask;

        Floats value;

        Vec() noexcept = default;
        Vec (float x) noexcept : value (Floats {} + x) {}
        Vec (Floats x, int) noexcept : value (x) {}

        static constexpr std::size_t size() noexcept { return (std::size_t) N; }
        static Vec fromRawArray (const float* source) noexcept
        {
            Floats x;
            __builtin_memcpy (&x, source, sizeof (x));
            return { x, 0 };
        }
        void copyToRawArray (float* destination) const noexcept { __builtin_memcpy (destination, &value, sizeof (value)); }
        float get (std::size_t lane) const noexcept { return value[lane]; }

        Vec operator+ (Vec other) const noexcept { return { value + other.value, 0 }; }
        Vec operator- (Vec other) const noexcept { return { value - other.value, 0 }; }
        Vec operator* (Vec other) const noexcept { return { value * other.value, 0 }; }
        Vec operator* (float scalar) const noexcept { return { value * scalar, 0 }; }
        Vec& operator+= (Vec other) noexcept { value += other.value; return *this; }
        Vec operator& (Mask mask) const noexcept { return { (Floats) ((Bits) value & mask.bits), 0 }; }
        Vec operator& (MaskType scalar) const noexcept { return { (Floats) ((Bits) value & scalar), 0 }; }
        Vec operator^ (Mask mask) const noexcept { return { (Floats) ((Bits) value ^ mask.bits), 0 }; }

        static Mask lessThan (Vec a, Vec b) noexcept { return { (Bits) (Flags) (a.value < b.value) }; }
        static Mask lessThanOrEqual (Vec a, Vec b) noexcept { return { (Bits) (Flags) (a.value <= b.value) }; }
        static Mask greaterThan (Vec a, Vec b) noexcept { return { (Bits) (Flags) (a.value > b.value) }; }
        static Mask greaterThanOrEqual (Vec a, Vec b) noexcept { return { (Bits) (Flags) (a.value >= b.value) }; }
        static Mask equal (Vec a, Vec b) noexcept { return { (Bits) (Flags) (a.value == b.value) }; }
        static Vec min (Vec a, Vec b) noexcept
        {
            const Bits takeA = (Bits) (Flags) (a.value < b.value);
            return { (Floats) (((Bits) a.value & takeA) | ((Bits) b.value & ~takeA)), 0 };
        }
    };

    // a * b + c and a * b - c, each rounded once.
    static __attribute__ ((always_inline)) Vec mulAdd (Vec a, Vec b, Vec c) noexcept
    {
        if constexpr (N == 8)
            return { (Floats) _mm256_fmadd_ps ((__m256) a.value, (__m256) b.value, (__m256) c.value), 0 };
        else
            return { (Floats) _mm_fmadd_ps ((__m128) a.value, (__m128) b.value, (__m128) c.value), 0 };
    }
    static __attribute__ ((always_inline)) Vec mulSub (Vec a, Vec b, Vec c) noexcept
    {
        if constexpr (N == 8)
            return { (Floats) _mm256_fmsub_ps ((__m256) a.value, (__m256) b.value, (__m256) c.value), 0 };
        else
            return { (Floats) _mm_fmsub_ps ((__m128) a.value, (__m128) b.value, (__m128) c.value), 0 };
    }

    // The table's cubic segments under x, lane by lane (x clamped to 0 .. kSegments, NaN to 0):
    // the position t within each and the four coefficients, read as rows and turned into columns.
    static __attribute__ ((always_inline)) void segmentsAt (const float* table, Vec x, Vec& t, Vec& c0, Vec& c1, Vec& c2,
                                                            Vec& c3) noexcept
    {
        constexpr float last = (float) TriangleSegments::kSegments;
        if constexpr (N == 8)
        {
            const __m256 clamped = _mm256_min_ps (_mm256_max_ps ((__m256) x.value, _mm256_setzero_ps()), _mm256_set1_ps (last));
            const __m256i j = _mm256_cvttps_epi32 (clamped);
            t = { (Floats) _mm256_sub_ps (clamped, _mm256_cvtepi32_ps (j)), 0 };
            alignas (32) std::int32_t at[8];
            _mm256_store_si256 ((__m256i*) at, j);
            const auto rows = [&] (int a, int b) noexcept {
                return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (table + 4 * at[a])), _mm_load_ps (table + 4 * at[b]), 1);
            };
            const __m256 r0 = rows (0, 4), r1 = rows (1, 5), r2 = rows (2, 6), r3 = rows (3, 7);
            const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
            const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
            c0 = { (Floats) _mm256_shuffle_ps (t0, t2, 0x44), 0 };
            c1 = { (Floats) _mm256_shuffle_ps (t0, t2, 0xee), 0 };
            c2 = { (Floats) _mm256_shuffle_ps (t1, t3, 0x44), 0 };
            c3 = { (Floats) _mm256_shuffle_ps (t1, t3, 0xee), 0 };
        }
        else
        {
            const __m128 clamped = _mm_min_ps (_mm_max_ps ((__m128) x.value, _mm_setzero_ps()), _mm_set1_ps (last));
            const __m128i j = _mm_cvttps_epi32 (clamped);
            t = { (Floats) _mm_sub_ps (clamped, _mm_cvtepi32_ps (j)), 0 };
            alignas (16) std::int32_t at[4];
            _mm_store_si128 ((__m128i*) at, j);
            __m128 r0 = _mm_load_ps (table + 4 * at[0]), r1 = _mm_load_ps (table + 4 * at[1]),
                   r2 = _mm_load_ps (table + 4 * at[2]), r3 = _mm_load_ps (table + 4 * at[3]);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            c0 = { (Floats) r0, 0 };
            c1 = { (Floats) r1, 0 };
            c2 = { (Floats) r2, 0 };
            c3 = { (Floats) r3, 0 };
        }
    }

    // A register of floats read one by one (see OscillatorKernel.h).
    static __attribute__ ((always_inline)) Vec lanesFrom (const float* v) noexcept
    {
        if constexpr (N == 8)
            return { Floats { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] }, 0 };
        else
            return { Floats { v[0], v[1], v[2], v[3] }, 0 };
    }
};

namespace eight
{
using Registers = FloatLanes<8>;
#include "OscillatorKernel.h"
} // namespace eight

namespace four
{
using Registers = FloatLanes<4>;
#include "OscillatorKernel.h"
} // namespace four
} // namespace

namespace avx
{
extern const bool sectionBuilt = true;

float renderSection (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                     float fmDepthHz, float invRate) noexcept
{
    return eight::renderSection (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
}

float renderSectionFour (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                         float fmDepthHz, float invRate) noexcept
{
    return four::renderSection (state, settings, inc1, vco2Hz, fmDepthHz, invRate);
}
} // namespace avx

#else

namespace avx
{
// Built without AVX2 and FMA (the build did not set them for this file): the plain section is used.
extern const bool sectionBuilt = false;
float renderSection (OscillatorState&, const OscillatorSettings&, float, float, float, float) noexcept { return 0.0f; }
float renderSectionFour (OscillatorState&, const OscillatorSettings&, float, float, float, float) noexcept { return 0.0f; }
} // namespace avx

#endif
} // namespace kv

#endif
