#pragma once

// The oscillator section of the voice: VCO 1 (square, triangle, six-partial metal, sine) and
// VCO 2 (square, triangle, sine) with FM of VCO 2 by VCO 1 and hard sync, run eight times per
// output sample and brought back to the output rate by a 31-tap decimation filter.

#include "TriangleTable.h"

#include <array>
#include <cstddef>

namespace kv
{
inline constexpr int kOversampling = 8;
inline constexpr int kDecimatorTaps = 31;

// Frequency ratios of the six square partials of the metal wave.
inline constexpr std::array<float, 6> kMetalRatios { 1.0f, 1.3024f, 1.4015f, 1.5381f, 1.6704f, 1.9218f };

// Windowed-sinc low-pass at the output rate's Nyquist frequency (1/16 of the oversampled rate),
// symmetric about tap 15, unity gain at DC.
inline constexpr std::array<float, kDecimatorTaps> kOscDecimatorCoeffs {
    -0.000647960405f, -0.0014439791f, -0.00270225806f, -0.00444074487f, -0.00619148463f,
    -0.00695915939f,  -0.00537067605f, 0.0f,            0.0102068186f,   0.0255224463f,
    0.0451695882f,    0.0672889128f,   0.089180395f,    0.107780635f,    0.120271318f,
    0.124672294f,
    0.120271318f,     0.107780635f,    0.089180395f,    0.0672889128f,   0.0451695882f,
    0.0255224463f,    0.0102068186f,   0.0f,            -0.00537067605f, -0.00695915939f,
    -0.00619148463f,  -0.00444074487f, -0.00270225806f, -0.0014439791f,  -0.000647960405f
};

enum Vco1Wave { vco1Square = 0, vco1Triangle = 1, vco1Metal = 2, vco1Sine = 3 };

// One band-limited waveform value for a phase in 0..1 and a phase increment per oversampled
// sample (only its magnitude counts): 0 square (polyBLEP), 1 triangle (additive, only the
// harmonics below the oversampled Nyquist), 2 and 3 sine; anything else is a triangle.
float renderOscillatorSample (int wave, float phase, float increment) noexcept;

struct OscillatorSettings
{
    int vco1Wave = 0, vco2Wave = 0;
    bool hardSync = false;
    float vco1Level = 0.0f, vco2Level = 0.0f;
};

// What a triangle needs of an increment that is the same in every sub-step, kept for the next
// sample: most samples have the increment of the one before.
struct StepCache
{
    float increment = 0.0f, dt = 0.0f, reciprocal = 1.0f;
    int terms = 0;
    bool valid = false;
};

// What the oscillator section keeps from one sample to the next, as plain values.
struct OscillatorState
{
    StepCache vco1Step, vco2Step;

    float vco1Phase = 0.0f, vco2Phase = 0.0f, vco1Direction = 1.0f;
    float metalPhases[kMetalRatios.size()] {};

    // The decimator's input history, oldest first, in whole vector registers: one slot that no
    // tap reaches, the 23 values of earlier samples that the 31 taps still reach, then the 8 new
    // sub-steps. Each sample moves it on by whole registers, so it is only ever read as it was
    // written.
    static constexpr int kHistorySlots = kDecimatorTaps + 1;
    alignas (32) float history[kHistorySlots] {};
};

class KVOscillators
{
public:
    using Settings = OscillatorSettings;

    // Picks the widest registers the processor offers for the section (once, here).
    KVOscillators() noexcept;

    // Runs the eight sub-steps of one output sample and returns the decimated mix
    // vco1 * vco1Level + vco2 * vco2Level.
    //   inc1        VCO 1 phase increment per oversampled sample
    //   vco2Hz      VCO 2 frequency before FM
    //   fmDepthHz   FM depth; VCO 2 runs at vco2Hz + 2 * fmDepthHz * vco1
    //   invRate     1 / oversampled sample rate
    float render (const Settings& settings, float inc1, float vco2Hz, float fmDepthHz, float invRate) noexcept;

    // A trigger restarts the metal partials; VCO 1 and VCO 2 run freely across notes.
    void resetMetalPhases() noexcept;

    // Silence the decimation filter so the next note starts from a clean history.
    void clearDecimator() noexcept;
    bool isDecimatorClear() const noexcept { return decimatorClear; }

    float getVco1Phase() const noexcept { return state.vco1Phase; }
    float getVco2Phase() const noexcept { return state.vco2Phase; }

    // The builds of the section. `plain` runs on every processor of the platform: four sub-steps
    // to a register, with fused multiply-adds on arm64 and without them on x86-64. On x86-64 with
    // AVX2 and FMA, `fusedEight` runs eight sub-steps to a register and `fusedFour` four, both
    // computing what arm64 computes, to the bit.
    enum class Kernel { plain, fusedFour, fusedEight };

    // The build in use: by default the widest one this processor has.
    Kernel getKernel() const noexcept { return kernel; }

    // Asks for another build; false (and no change) when this processor has not got it.
    bool useKernel (Kernel wanted) noexcept;
    static bool isAvailable (Kernel wanted) noexcept;

private:
    OscillatorState state;
    bool decimatorClear = true;
    Kernel kernel = Kernel::plain;
};
} // namespace kv
