// The oscillator section's work for one output sample, written once for any register width.
// Not a header of its own: each source file that compiles the section includes it inside an
// anonymous namespace within namespace kv, after including <cstdint> and "Oscillators.h" and
// naming `Registers`, a type with
//   Vec        a float register with the interface of the framework's SIMDRegister (four floats
//              or eight), and Mask, its comparison result;
//   lanesFrom  a register of as many floats as it holds, read one by one, so that values kept in
//              registers go straight into it;
//   mulAdd, mulSub  a * b + c and a * b - c for registers.
//
// The plain build compiles it with four-float registers (SSE2 on x86-64, NEON on arm64); on
// x86-64 it is compiled a second time for processors with AVX2 and FMA, eight floats to a
// register and four (OscillatorsAvx.cpp). Every lane does the same IEEE arithmetic in any width,
// and the decimator adds its products in the same order, so all widths compute the same samples
// to the bit. The polynomials and recurrences go through `mulAdd` and `mulSub`, which round once
// where the processor has fused multiply-adds (arm64, and x86-64 with FMA) and twice on older
// x86-64 processors; only there do the last bits differ.
//
// The file uses its own small scalar helpers instead of the standard library's inline templates:
// compiled for AVX, an out-of-line copy of such a template could be the one the linker keeps for
// the whole program, and would then run on processors without AVX.

#if defined(_MSC_VER)
 #define KV_KERNEL_INLINE __forceinline
#else
 #define KV_KERNEL_INLINE inline __attribute__ ((always_inline))
#endif

using Vec = Registers::Vec;
using Mask = Registers::Mask;
KV_KERNEL_INLINE Vec lanesFrom (const float* values) noexcept { return Registers::lanesFrom (values); }
KV_KERNEL_INLINE Vec mulAdd (Vec a, Vec b, Vec c) noexcept { return Registers::mulAdd (a, b, c); }
KV_KERNEL_INLINE Vec mulSub (Vec a, Vec b, Vec c) noexcept { return Registers::mulSub (a, b, c); }

template <typename T>
KV_KERNEL_INLINE T smaller (T a, T b) noexcept { return b < a ? b : a; }
template <typename T>
KV_KERNEL_INLINE T larger (T a, T b) noexcept { return a < b ? b : a; }
template <typename T>
KV_KERNEL_INLINE T clampTo (T v, T low, T high) noexcept { return v < low ? low : (high < v ? high : v); }
KV_KERNEL_INLINE float magnitudeOf (float x) noexcept { return __builtin_fabsf (x); }
KV_KERNEL_INLINE float roundedDown (float x) noexcept { return __builtin_floorf (x); }

constexpr int kLanes = (int) Vec::size();
constexpr int kRegisters = kOversampling / kLanes;
static_assert (kLanes == 4 || kLanes == 8, "four or eight floats to a register");

constexpr int kNumMetalPartials = (int) kMetalRatios.size();

// The metal wave's ratios as a plain table.
struct MetalRatioTable
{
    float ratio[kNumMetalPartials] {};

    constexpr MetalRatioTable()
    {
        for (int i = 0; i < kNumMetalPartials; ++i)
            ratio[i] = kMetalRatios[(size_t) i];
    }
};
constexpr MetalRatioTable kMetalRatioTable;

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr std::uint32_t kSignBit = 0x80000000u;

// A sub-step's values, one per lane.
struct alignas (32) Lanes
{
    float v[kOversampling];

    Vec load (int at) const noexcept { return Vec::fromRawArray (v + at); }
    void store (int at, Vec x) noexcept { x.copyToRawArray (v + at); }
};

KV_KERNEL_INLINE Vec absolute (Vec x) noexcept { return x & (Vec::MaskType) ~kSignBit; }
KV_KERNEL_INLINE Vec select (Mask condition, Vec whenTrue, Vec whenFalse) noexcept
{
    return (whenTrue & condition) + (whenFalse & ~condition);
}

// sin(2 pi t) for any moderate t, to float precision and without branches: t is reduced to the
// nearest cycle, u in -0.5 .. 0.5, by adding and removing 1.5 * 2^23; w = 0.25 - |0.25 - |u||
// folds |u| into 0 .. 0.25 where sin(2 pi w) = |sin(2 pi u)|, which the Taylor series up to the
// 11th power gives to within 2e-7 (closer than sinf of a rounded float argument); the sign is
// the sign of u.
KV_KERNEL_INLINE Vec sin2pi (Vec t) noexcept
{
    const Vec roundingMagic (12582912.0f);
    const Vec u = t - ((t + roundingMagic) - roundingMagic);
    const Vec w = Vec (0.25f) - absolute (Vec (0.25f) - absolute (u));

    const Vec x = w * kTwoPi;
    const Vec x2 = x * x;
    constexpr float c3 = -1.0f / 6.0f, c5 = 1.0f / 120.0f, c7 = -1.0f / 5040.0f, c9 = 1.0f / 362880.0f,
                    c11 = -1.0f / 39916800.0f;
    Vec series = mulAdd (x2, Vec (c11), Vec (c9));
    series = mulAdd (x2, series, Vec (c7));
    series = mulAdd (x2, series, Vec (c5));
    series = mulAdd (x2, series, Vec (c3));
    const Vec magnitude = mulAdd (x * x2, series, x);
    return magnitude ^ (Vec::lessThan (u, Vec (0.0f)) & (Vec::MaskType) kSignBit);
}

// Additive triangle: only the odd harmonics below the oversampled Nyquist frequency (harmonic k
// sounds while k * |increment| <= 0.5), at most 16 of them. With all 16 sounding in every lane
// (below about 6 kHz) their sum is read from its table (TriangleTable.h); otherwise the harmonics
// that sound are summed here. They come from sin(x) and
// sin(3x) = sin(x) (3 - 4 sin(x)^2) by the Chebyshev recurrence
//   sin((k + 4) x) = 2 cos(4x) sin(k x) - sin((k - 4) x),  2 cos(4x) = (2 cos(2x))^2 - 2,
// 2 cos(2x) = 2 - 4 sin(x)^2: one chain for the harmonics 1, 5, 9, ... and one for 3, 7, 11, ...
// Each step of a chain waits for the one before it; two chains (and the two registers of the
// eight sub-steps side by side, four chains in all) keep the processor busy where one would not.
// `terms` is the number of harmonics that sound in every lane (all of them when the increment
// is the same in each); with `perLane` each lane also drops those above its own increment.
struct TriangleVoice
{
    Vec magnitude, twoCos4, previousA, currentA, previousB, currentB, sumA, sumB;

    KV_KERNEL_INLINE TriangleVoice (Vec phase, Vec increment) noexcept
    {
        magnitude = absolute (increment);
        const Vec s1 = sin2pi (phase);
        const Vec s1Squared = s1 * s1;
        const Vec twoCos2 = mulAdd (Vec (-4.0f), s1Squared, Vec (2.0f));
        twoCos4 = mulSub (twoCos2, twoCos2, Vec (2.0f));
        const Vec s3 = s1 * mulAdd (Vec (-4.0f), s1Squared, Vec (3.0f));
        previousA = Vec (0.0f) - s3; // sin(-3x)
        currentA = s1;
        previousB = Vec (0.0f) - s1; // sin(-x)
        currentB = s3;
        sumA = sumB = Vec (0.0f);
    }

    static KV_KERNEL_INLINE Vec advance (Vec twoCos, Vec& previous, Vec& current) noexcept
    {
        const Vec next = mulSub (twoCos, current, previous);
        previous = current;
        current = next;
        return next;
    }

    // The gain of term i; with `perLane` 0 in the lanes whose increment puts the harmonic above
    // the oversampled Nyquist frequency.
    KV_KERNEL_INLINE Vec gain (int i, bool perLane) const noexcept
    {
        const Vec g (kTriangleGains.gain[i]);
        return perLane ? g & Vec::lessThanOrEqual (magnitude * (float) (2 * i + 1), Vec (0.5f)) : g;
    }

    // Terms i (even, chain A) and i + 1 (chain B, if it sounds); term i is harmonic 2i + 1. The
    // two chains keep sums of their own, added at the end.
    KV_KERNEL_INLINE void pair (int i, int terms, bool perLane) noexcept
    {
        sumA = mulAdd (i == 0 ? currentA : advance (twoCos4, previousA, currentA), gain (i, perLane), sumA);
        if (i + 1 < terms)
            sumB = mulAdd (i == 0 ? currentB : advance (twoCos4, previousB, currentB), gain (i + 1, perLane), sumB);
    }

    Vec sum() const noexcept { return sumA + sumB; }
};

// Calls pair (i, terms) for i = 0, 2, 4 ... below `terms`. With every harmonic sounding (the usual
// case below a few kHz) the loop has a fixed length and is unrolled; the same terms in the same
// order either way.
template <typename Pair>
KV_KERNEL_INLINE void forEachPair (int terms, Pair pair) noexcept
{
    if (terms == kNumTriangleTerms)
        for (int i = 0; i < kNumTriangleTerms; i += 2)
            pair (i, kNumTriangleTerms);
    else
        for (int i = 0; i < terms; i += 2)
            pair (i, terms);
}

// The triangle with all sixteen harmonics sounding, from the table of their sum: the cubic of the
// segment the phase falls in (phases are clamped to 0..1).
KV_KERNEL_INLINE Vec triangleFromTable (Vec phase) noexcept
{
    Vec t, c0, c1, c2, c3;
    Registers::segmentsAt (kTriangleSegments.coefficients, phase * (float) TriangleSegments::kSegments, t, c0, c1, c2, c3);
    return mulAdd (mulAdd (mulAdd (c3, t, c2), t, c1), t, c0);
}

KV_KERNEL_INLINE Vec triangle (Vec phase, Vec increment, int terms, bool perLane) noexcept
{
    if (terms == kNumTriangleTerms && ! perLane)
        return triangleFromTable (phase);
    TriangleVoice voice (phase, increment);
    forEachPair (terms, [&] (int i, int count) noexcept { voice.pair (i, count, perLane); });
    return voice.sum();
}

KV_KERNEL_INLINE void triangles (Vec phaseLo, Vec phaseHi, Vec incrementLo, Vec incrementHi, int terms, bool perLane,
                             Vec& outLo, Vec& outHi) noexcept
{
    if (terms == kNumTriangleTerms && ! perLane)
    {
        outLo = triangleFromTable (phaseLo);
        outHi = triangleFromTable (phaseHi);
        return;
    }
    TriangleVoice lo (phaseLo, incrementLo), hi (phaseHi, incrementHi);
    forEachPair (terms, [&] (int i, int count) noexcept {
        lo.pair (i, count, perLane);
        hi.pair (i, count, perLane);
    });
    outLo = lo.sum();
    outHi = hi.sum();
}

// How many odd harmonics of the triangle sound at this increment: estimated by one division,
// then settled by the same test the lanes use.
inline int triangleTerms (float increment) noexcept
{
    const float magnitude = magnitudeOf (increment);
    if (! (magnitude > 0.0f))
        return kNumTriangleTerms;
    const float highest = smaller (0.5f / magnitude, 64.0f);
    int terms = clampTo (((int) highest + 1) / 2, 0, kNumTriangleTerms);
    while (terms > 0 && (float) (2 * terms - 1) * magnitude > 0.5f)
        --terms;
    while (terms < kNumTriangleTerms && (float) (2 * terms + 1) * magnitude <= 0.5f)
        ++terms;
    return terms;
}

// PolyBLEP square with the steps at phase 0 (up) and 0.5 (down). `reciprocal` is 1 / dt, with
// dt = min(|increment|, 0.5); a dt of 0 leaves the naive wave.
KV_KERNEL_INLINE Vec blepResidual (Vec t, Vec dt, Vec reciprocal) noexcept
{
    const Vec rising = t * reciprocal;
    const Vec falling = (t - Vec (1.0f)) * reciprocal;
    const Vec afterStep = mulSub (rising, Vec (2.0f) - rising, Vec (1.0f));   // 2r - r^2 - 1
    const Vec beforeStep = mulAdd (falling, falling + Vec (2.0f), Vec (1.0f)); // f^2 + 2f + 1
    return select (Vec::lessThan (t, dt), afterStep, beforeStep & Vec::greaterThan (t, Vec (1.0f) - dt));
}

KV_KERNEL_INLINE Vec square (Vec phase, Vec dt, Vec reciprocal) noexcept
{
    const Vec naive = select (Vec::lessThan (phase, Vec (0.5f)), Vec (1.0f), Vec (-1.0f));
    Vec falling = phase + Vec (0.5f);
    falling = falling - (Vec (1.0f) & Vec::greaterThanOrEqual (falling, Vec (1.0f)));
    return naive + blepResidual (phase, dt, reciprocal) - blepResidual (falling, dt, reciprocal);
}

// An increment with what the square needs of it: dt = min(|increment|, 0.5) and 1 / dt (1 where
// dt is 0: the residual is masked out there).
struct Increment
{
    Vec value, dt, reciprocal;
    int terms = kNumTriangleTerms; // of the triangle, in every lane
    bool variesByLane = false;

    // The same increment in every lane: one scalar division. The triangle's number of harmonics
    // is only counted for the triangle.
    static Increment uniform (float increment, bool forTriangle = true) noexcept
    {
        const float dt = smaller (magnitudeOf (increment), 0.5f);
        return { Vec (increment), Vec (dt), Vec (dt > 0.0f ? 1.0f / dt : 1.0f),
                 forTriangle ? triangleTerms (increment) : kNumTriangleTerms, false };
    }

    // The same as uniform(); for the triangle, whose harmonics take a while to count, taken from
    // the cache when the increment is the one it holds.
    static Increment uniform (float increment, bool forTriangle, StepCache& cache) noexcept
    {
        if (! forTriangle)
            return uniform (increment, false);
        if (! (cache.valid && cache.increment == increment))
        {
            const auto fresh = uniform (increment, true);
            cache = { increment, fresh.dt.get (0), fresh.reciprocal.get (0), fresh.terms, true };
        }
        return { Vec (increment), Vec (cache.dt), Vec (cache.reciprocal), cache.terms, false };
    }

    // An increment per lane; the reciprocal only for the square.
    static Increment perLane (Vec increment, bool forSquare) noexcept
    {
        const Vec dt = Vec::min (absolute (increment), Vec (0.5f));
        if (! forSquare)
        {
            // When even the fastest lane keeps its 31st harmonic below the oversampled Nyquist
            // frequency, every harmonic sounds in every lane and the triangle needs no masks.
            const bool allSound = Vec::lessThanOrEqual (absolute (increment) * (float) kMaxTriangleHarmonic, Vec (0.5f))
                                  == (Vec::MaskType) 0xffffffffu;
            return { increment, dt, Vec (1.0f), kNumTriangleTerms, ! allSound };
        }
        alignas (32) float lanes[kLanes];
        (dt + (Vec (1.0f) & Vec::equal (dt, Vec (0.0f)))).copyToRawArray (lanes);
        for (auto& lane : lanes) // the register type has no division; this loop becomes one
            lane = 1.0f / lane;
        return { increment, dt, Vec::fromRawArray (lanes), kNumTriangleTerms, true };
    }
};

// The decimator's taps by history slot: 0 for the unused first slot, then the 31 taps.
struct DecimatorSlots
{
    alignas (32) float tap[kDecimatorTaps + 1] {};

    constexpr DecimatorSlots()
    {
        for (int i = 0; i < kDecimatorTaps; ++i)
            tap[i + 1] = kOscDecimatorCoeffs[(size_t) i];
    }
};
constexpr DecimatorSlots kDecimatorSlots;

// Every wave number but the square's and the sines' plays the triangle.
constexpr bool isTriangle (int wave) noexcept { return wave != 0 && wave != 2 && wave != 3; }

// One band-limited wave for a register of phases in 0..1: 0 square (polyBLEP), 1 triangle
// (additive, only the harmonics below the oversampled Nyquist), 2 and 3 sine; anything else is a
// triangle.
KV_KERNEL_INLINE Vec renderWave (int wave, Vec phase, const Increment& increment) noexcept
{
    switch (wave)
    {
        case 0: return square (phase, increment.dt, increment.reciprocal);
        case 2:
        case 3: return sin2pi (phase);
        default: return triangle (phase, increment.value, increment.terms, increment.variesByLane);
    }
}

// The wave for all eight sub-steps at once; `lo` and `hi` are the increments of the first and
// the second register (with eight lanes to a register only `lo` counts).
KV_KERNEL_INLINE void renderWaves (int wave, const Lanes& phase, const Increment& lo, const Increment& hi, Lanes& out) noexcept
{
    if (kRegisters != 2 || wave == 0 || wave == 2 || wave == 3)
    {
        for (int r = 0; r < kRegisters; ++r)
            out.store (r * kLanes, renderWave (wave, phase.load (r * kLanes), r == 0 ? lo : hi));
        return;
    }
    Vec a, b;
    triangles (phase.load (0), phase.load (kLanes), lo.value, hi.value, larger (lo.terms, hi.terms),
               lo.variesByLane || hi.variesByLane, a, b);
    out.store (0, a);
    out.store (kLanes, b);
}

// Eight values worked out one after the other, as registers. Written to memory one by one and
// read back as a register, they would wait for the writes to leave the processor's store buffer;
// made from the values where they are, they need not.
struct SerialLanes
{
    float v[kOversampling];

    KV_KERNEL_INLINE Vec load (int at) const noexcept { return lanesFrom (v + at); }

    KV_KERNEL_INLINE void storeTo (Lanes& lanes) const noexcept
    {
        for (int at = 0; at < kOversampling; at += kLanes)
            lanes.store (at, load (at));
    }
};

// Wraps a phase into 0..1 in either direction.
inline float wrap (float phase) noexcept
{
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        if (phase >= 1.0f)
            phase -= roundedDown (phase);
    }
    else if (phase < 0.0f)
    {
        phase += 1.0f;
        if (phase < 0.0f)
            phase -= roundedDown (phase);
    }
    return phase;
}

KV_KERNEL_INLINE float renderSection (OscillatorState& state, const OscillatorSettings& settings, float inc1, float vco2Hz,
                                      float fmDepthHz, float invRate) noexcept
{
    const bool metal = settings.vco1Wave == vco1Metal;
    const bool sync = settings.hardSync && ! metal;
    // A wave at level 0 adds nothing; its phase still runs, and VCO 1 is still needed for FM.
    const bool needVco1 = settings.vco1Level != 0.0f || fmDepthHz != 0.0f;
    const bool needVco2 = settings.vco2Level != 0.0f;
    const int wave1 = settings.vco1Wave, wave2 = settings.vco2Wave;

    // VCO 1: the phases of the eight sub-steps one after the other, then the wave for all of
    // them at once.
    Lanes osc1 {};
    Lanes syncFraction {};
    bool anySync = false;
    std::uint8_t syncEvent[kOversampling] {};

    if (metal)
    {
        Lanes sum {};
        for (int k = 0; k < kNumMetalPartials; ++k)
        {
            const float increment = kMetalRatioTable.ratio[k] * inc1;
            SerialLanes phases;
            float phase = state.metalPhases[k];
            for (int sub = 0; sub < kOversampling; ++sub)
            {
                phase += increment;
                if (phase >= 1.0f)
                    phase = wrap (phase);
                phases.v[sub] = phase;
            }
            state.metalPhases[k] = phase;

            if (needVco1)
            {
                const auto step = Increment::uniform (larger (increment, 0.0f), false);
                for (int at = 0; at < kOversampling; at += kLanes)
                    sum.store (at, sum.load (at) + square (phases.load (at), step.dt, step.reciprocal));
            }
        }
        if (needVco1)
            for (int at = 0; at < kOversampling; at += kLanes)
                osc1.store (at, sum.load (at) * (1.0f / 3.0f));
    }
    else
    {
        Lanes phases, directions;
        float phase1 = state.vco1Phase, direction1 = state.vco1Direction;

        // Most samples hold no turn: the phase climbs (or falls) by the same step eight times and
        // stays within 0..1, and the direction holds. The phases are ordered, so the first and
        // the last tell.
        const float step1 = inc1 * direction1;
        SerialLanes climbing;
        float running = phase1;
        for (int sub = 0; sub < kOversampling; ++sub)
        {
            running = running + step1;
            climbing.v[sub] = running;
        }
        const float first = climbing.v[0];
        const bool noTurn = smaller (first, running) >= 0.0f && larger (first, running) < 1.0f;
        if (noTurn)
        {
            climbing.storeTo (phases);
            phase1 = running;
        }
        for (int sub = 0; sub < (noTurn ? 0 : kOversampling); ++sub)
        {
            // The phase runs up and down between 0 and 1; the output is the wave times the
            // direction, which is the ordinary wave at the oscillator's frequency.
            // Each turn starts a new cycle of the wave, so each turn is a sync event; the sync
            // fraction is the share of the sub-step before the turn.
            const float d = inc1 * direction1;
            const float previous = phase1;
            const float newPhase = previous + d;
            float fraction = 1.0f;
            bool event = false;
            if (newPhase >= 1.0f)
            {
                fraction = clampTo ((1.0f - previous) / larger (d, 1.0e-12f), 0.0f, 1.0f);
                phase1 = 2.0f - newPhase;
                direction1 = -direction1;
                event = true;
            }
            else
            {
                phase1 = newPhase;
            }

            if (phase1 < 0.0f)
            {
                if (! event)
                {
                    fraction = clampTo (previous / larger (-d, 1.0e-12f), 0.0f, 1.0f);
                    event = true;
                }
                phase1 = -phase1;
                direction1 = -direction1;
            }

            if (phase1 > 1.0f)
            {
                // Only for increments beyond a whole cycle per sub-step: fold back into 0..1.
                float folded = phase1 - 2.0f * roundedDown (phase1 * 0.5f);
                if (folded > 1.0f)
                {
                    folded = 2.0f - folded;
                    direction1 = -direction1;
                }
                phase1 = folded;
            }

            phases.v[sub] = phase1;
            directions.v[sub] = direction1;
            syncFraction.v[sub] = fraction;
            syncEvent[sub] = event ? 1 : 0;
            anySync = anySync || event;
        }
        state.vco1Phase = phase1;
        state.vco1Direction = direction1;

        if (needVco1)
        {
            // Only the magnitude of the increment counts, and it is the same in every sub-step.
            const auto increment = Increment::uniform (inc1, isTriangle (wave1), state.vco1Step);
            renderWaves (wave1, phases, increment, increment, osc1);
            for (int at = 0; at < kOversampling; at += kLanes)
                osc1.store (at, osc1.load (at) * (noTurn ? Vec (direction1) : directions.load (at)));
        }
    }

    // VCO 2: its phase follows VCO 1 through FM and sync, sub-step by sub-step; a sub-step with
    // a sync event renders the wave twice, before and after the restart, mixed by their shares.
    Lanes phaseA, incrementA, phaseB, incrementB, weightB;
    const bool syncing = sync && anySync;
    float phase2 = state.vco2Phase;
    // Without FM the increment is the same in every sub-step (vco2Hz + 0), and VCO 2's phase
    // need not wait for VCO 1's wave.
    const bool withFm = fmDepthHz != 0.0f;
    const float steadyIncrement = vco2Hz * invRate;
    const auto increment2 = [&] (int sub) noexcept {
        return withFm ? (vco2Hz + 2.0f * fmDepthHz * osc1.v[sub]) * invRate : steadyIncrement;
    };
    if (! syncing)
    {
        // No restart: the phase runs on sub-step by sub-step. With FM the increments come from
        // VCO 1's wave, all eight at once.
        if (withFm)
            for (int at = 0; at < kOversampling; at += kLanes)
                incrementA.store (at, (Vec (vco2Hz) + osc1.load (at) * (2.0f * fmDepthHz)) * invRate);
        SerialLanes running;
        // The phase usually stays within 0..1 all through the sample: then no wrap would have
        // changed it, and the eight additions alone give the same values. A steady step keeps the
        // values in order, so the first and the last tell; with FM the steps differ and may fall,
        // so every value it passes is looked at.
        float climbed = phase2, lowest = 0.0f, highest = 0.0f;
        for (int sub = 0; sub < kOversampling; ++sub)
        {
            climbed = climbed + (withFm ? incrementA.v[sub] : steadyIncrement);
            running.v[sub] = climbed;
            if (withFm)
            {
                lowest = sub == 0 ? climbed : smaller (lowest, climbed);
                highest = sub == 0 ? climbed : larger (highest, climbed);
            }
        }
        if (! withFm)
        {
            lowest = smaller (running.v[0], climbed);
            highest = larger (running.v[0], climbed);
        }
        const bool climbedAlone = lowest >= 0.0f && highest < 1.0f;
        if (climbedAlone)
            phase2 = climbed;
        if (! climbedAlone)
        {
            for (int sub = 0; sub < kOversampling; ++sub)
            {
                phase2 = wrap (phase2 + (withFm ? incrementA.v[sub] : steadyIncrement));
                running.v[sub] = phase2;
            }
        }
        if (needVco2)
            running.storeTo (phaseA);
    }
    else
    {
        for (int sub = 0; sub < kOversampling; ++sub)
        {
            const float inc2 = increment2 (sub);
            if (syncing && syncEvent[sub] != 0)
            {
                // Hard sync: VCO 2 runs up to the moment of VCO 1's turn, restarts from 0 and runs
                // the rest of the sub-step.
                const float fraction = syncFraction.v[sub];
                const float before = inc2 * fraction;
                const float after = inc2 * (1.0f - fraction);
                phaseA.v[sub] = wrap (phase2 + before);
                incrementA.v[sub] = before;
                phase2 = wrap (after);
                phaseB.v[sub] = phase2;
                incrementB.v[sub] = after;
                weightB.v[sub] = 1.0f - fraction;
            }
            else
            {
                phase2 = wrap (phase2 + inc2);
                phaseA.v[sub] = phase2;
                incrementA.v[sub] = inc2;
                phaseB.v[sub] = 0.0f;
                incrementB.v[sub] = 0.0f;
                weightB.v[sub] = 0.0f;
                syncFraction.v[sub] = 1.0f;
            }
        }
    }
    state.vco2Phase = phase2;

    // Without FM or sync VCO 2 has the same increment in every sub-step.
    const bool uniformVco2 = fmDepthHz == 0.0f && ! syncing;
    const auto uniform2 = Increment::uniform (needVco2 && uniformVco2 ? vco2Hz * invRate : 0.0f, isTriangle (wave2), state.vco2Step);

    Lanes osc2 {};
    if (needVco2)
    {
        const bool forSquare = wave2 == 0;
        const auto last = (kRegisters - 1) * kLanes;
        if (uniformVco2)
            renderWaves (wave2, phaseA, uniform2, uniform2, osc2);
        else
            renderWaves (wave2, phaseA, Increment::perLane (incrementA.load (0), forSquare),
                         Increment::perLane (incrementA.load (last), forSquare), osc2);
        if (syncing)
        {
            Lanes restarted;
            renderWaves (wave2, phaseB, Increment::perLane (incrementB.load (0), forSquare),
                         Increment::perLane (incrementB.load (last), forSquare), restarted);
            for (int at = 0; at < kOversampling; at += kLanes)
                osc2.store (at, mulAdd (restarted.load (at), weightB.load (at), osc2.load (at) * syncFraction.load (at)));
        }
    }

    // The decimator: the history moves on by eight slots, the eight new sub-steps fill the last
    // two registers, and the taps (0 for the unused first slot) meet the slots register by
    // register. The earlier samples' part of the sum does not wait for this sample's waves.
    constexpr int kSlots = OscillatorState::kHistorySlots;
    constexpr int kKept = kSlots - kOversampling;
    static_assert (kSlots % kLanes == 0 && kKept % kLanes == 0, "the history fills whole registers");
    float* h = state.history;
    Vec earlier (0.0f), earlierOdd (0.0f);
    for (int at = 0; at < kKept; at += kLanes)
    {
        const Vec kept = Vec::fromRawArray (h + at + kOversampling);
        kept.copyToRawArray (h + at);
        // With four floats to a register, two sums take every other register; eight floats hold
        // both of them side by side.
        ((kLanes == 4 && (at / kLanes) % 2 != 0) ? earlierOdd : earlier) += kept * Vec::fromRawArray (kDecimatorSlots.tap + at);
    }
    // Four partial sums, then (0 + 2) + (1 + 3): the order in which the framework's SSE2 and NEON
    // registers add up their lanes. Eight-float registers add the same products in the same order
    // as two four-float halves.
    alignas (32) float sum[kOversampling];
    if constexpr (kLanes == 4)
    {
        Vec partial = earlier + earlierOdd;
        for (int at = 0; at < kOversampling; at += kLanes)
        {
            const Vec mixed = mulAdd (osc2.load (at), Vec (settings.vco2Level), osc1.load (at) * settings.vco1Level);
            mixed.copyToRawArray (h + kKept + at);
            partial += mixed * Vec::fromRawArray (kDecimatorSlots.tap + kKept + at);
        }
        partial.copyToRawArray (sum);
    }
    else
    {
        const Vec mixed = mulAdd (osc2.load (0), Vec (settings.vco2Level), osc1.load (0) * settings.vco1Level);
        mixed.copyToRawArray (h + kKept);
        alignas (32) float kept[kLanes], products[kLanes];
        earlier.copyToRawArray (kept);
        (mixed * Vec::fromRawArray (kDecimatorSlots.tap + kKept)).copyToRawArray (products);
        for (int lane = 0; lane < 4; ++lane)
            sum[lane] = ((kept[lane] + kept[lane + 4]) + products[lane]) + products[lane + 4];
    }
    return (sum[0] + sum[2]) + (sum[1] + sum[3]);
}
