// The voice: oscillators, decimation, pitch, noise, click, filter, amplifier and drive, heard
// through the real processor (MIDI notes) and, where a single part is the point, directly.

#include "PluginProcessor.h"
#include "ParameterValues.h"
#include "SoundMeasures.h"
#include "dsp/FastMath.h"
#include "dsp/Filter.h"
#include "dsp/Oscillators.h"
#include "dsp/Voice.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <complex>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

using Settings = std::vector<std::pair<const char*, float>>;

// A processor with a clean, quiet sound unless the settings say otherwise: VCO 1 only, long
// decays, open filter, no click or noise.
struct Rig
{
    explicit Rig (const Settings& settings, double rate = kRate)
    {
        processor.setRandomSeed (1234);
        const Settings base { { "vco1Level", 1.0f }, { "vco2Level", 0.0f }, { "vcaDecay", 2.0f },
                              { "cutoff", 20000.0f }, { "preTrim", 1.0f }, { "volume", 1.0f } };
        for (const auto& [id, value] : base)
            test::setPlain (processor, id, value);
        for (const auto& [id, value] : settings)
            test::setPlain (processor, id, value);
        host = std::make_unique<test::Host> (processor, rate);
    }

    // A MIDI note at the first sample, then `numSamples` of the left channel.
    std::vector<float> play (int note, int velocity, int numSamples, int blockSize = 256)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        std::vector<float> out;
        auto first = host->block (std::min (blockSize, numSamples), midi);
        out.insert (out.end(), first.getReadPointer (0), first.getReadPointer (0) + first.getNumSamples());
        host->render (numSamples - first.getNumSamples(), blockSize, out);
        return out;
    }

    std::vector<float> render (int numSamples, int blockSize = 256)
    {
        std::vector<float> out;
        host->render (numSamples, blockSize, out);
        return out;
    }

    KVProcessor processor;
    std::unique_ptr<test::Host> host;
};

// Frequency from the rising zero crossings (interpolated) of a section of the signal.
double measureFrequency (const std::vector<float>& x, size_t from, size_t to, double rate = kRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Magnitude of one frequency in a Hann-windowed section (Goertzel-style correlation).
double magnitudeAt (const std::vector<float>& x, size_t from, size_t n, double hz, double rate = kRate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) n);
        sum += std::polar (window * x[from + i], -2.0 * kPi * hz * (double) i / rate);
    }
    return std::abs (sum) / (0.25 * (double) n);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Oscillator section

TEST (VoiceOscillators, DecimatorHasUnityGainAtDcAndRemovesWhatLiesAboveTheOutputNyquist)
{
    kv::KVOscillators oscillators;
    kv::KVOscillators::Settings square;
    square.vco1Level = 1.0f;

    // A square that never moves is a constant 1: after 31 sub-steps the output is 1.
    std::vector<float> dc;
    for (int i = 0; i < 6; ++i)
        dc.push_back (oscillators.render (square, 0.0f, 0.0f, 0.0f, 0.0f));
    for (size_t i = 4; i < dc.size(); ++i)
        EXPECT_NEAR (dc[i], 1.0f, 1.0e-6f);

    // Sines below and above the output rate's Nyquist frequency (1/16 per oversampled sample).
    const struct { float increment; float minGain, maxGain; } cases[] = {
        { 0.002f, 0.99f, 1.01f }, // 768 Hz at 48 kHz: passes
        { 0.2f, 0.0f, 0.001f },   // 77 kHz: would alias, is removed
    };
    for (const auto& c : cases)
    {
        kv::KVOscillators sine;
        kv::KVOscillators::Settings settings;
        settings.vco1Wave = kv::vco1Sine;
        settings.vco1Level = 1.0f;
        std::vector<float> out;
        for (int i = 0; i < 4000; ++i)
            out.push_back (sine.render (settings, c.increment, 0.0f, 0.0f, 0.0f));
        const float gain = test::peakOf (out, 100, out.size());
        EXPECT_GE (gain, c.minGain) << c.increment;
        EXPECT_LE (gain, c.maxGain) << c.increment;
    }
}

// The fused builds in four and eight sub-steps to a register must agree to the bit (four is what
// arm64 runs); the plain build, without fused multiply-adds, differs by rounding only: far below
// -80 dB of the signal. (A square's edge moved by a rounding of FM is the largest single
// difference, a few 1e-4.)
TEST (VoiceOscillators, EveryBuildOfTheSectionComputesTheSameSound)
{
    using Kernel = kv::KVOscillators::Kernel;
    if (! kv::KVOscillators::isAvailable (Kernel::fusedEight))
        GTEST_SKIP() << "this processor runs the plain section only";

    // Every wave of both oscillators, with and without FM and hard sync, at low, high and
    // beyond-Nyquist increments, with a pitch that moves from sample to sample.
    struct Case { int wave1, wave2; bool sync; float fm, inc1, vco2Hz; };
    std::vector<Case> cases;
    for (int wave1 = 0; wave1 < 4; ++wave1)
        for (int wave2 = 0; wave2 < 3; ++wave2)
            for (const bool sync : { false, true })
                for (const float fm : { 0.0f, 0.3f, 1.0f })
                    for (const float inc1 : { 0.0007f, 0.013f, 0.09f, 0.7f })
                        cases.push_back ({ wave1, wave2, sync, fm, inc1, 9000.0f * inc1 + 150.0f });

    const float invRate = 1.0f / 384000.0f;
    for (const auto& c : cases)
    {
        kv::KVOscillators eight, four, plain;
        ASSERT_TRUE (eight.useKernel (Kernel::fusedEight));
        ASSERT_TRUE (four.useKernel (Kernel::fusedFour));
        ASSERT_TRUE (plain.useKernel (Kernel::plain));
        kv::KVOscillators::Settings settings;
        settings.vco1Wave = c.wave1;
        settings.vco2Wave = c.wave2;
        settings.hardSync = c.sync;
        settings.vco1Level = 0.7f;
        settings.vco2Level = 0.5f;
        int differing = 0;
        double differenceEnergy = 0.0, signalEnergy = 0.0;
        for (int i = 0; i < 600; ++i)
        {
            if (i == 300)
                for (auto* section : { &eight, &four, &plain })
                    section->resetMetalPhases();
            const float inc1 = c.inc1 * (1.0f + 0.5f * std::sin (0.01f * (float) i));
            const float a = eight.render (settings, inc1, c.vco2Hz, c.fm * c.vco2Hz, invRate);
            const float b = four.render (settings, inc1, c.vco2Hz, c.fm * c.vco2Hz, invRate);
            const float p = plain.render (settings, inc1, c.vco2Hz, c.fm * c.vco2Hz, invRate);
            differing += std::memcmp (&a, &b, sizeof (float)) != 0 ? 1 : 0;
            differenceEnergy += (double) (p - a) * (p - a);
            signalEnergy += (double) a * a;
        }
        const auto name = ::testing::Message() << "waves " << c.wave1 << "/" << c.wave2 << " sync " << c.sync << " fm "
                                               << c.fm << " increment " << c.inc1;
        EXPECT_EQ (differing, 0) << name;
        EXPECT_EQ (eight.getVco1Phase(), four.getVco1Phase()) << name;
        EXPECT_EQ (eight.getVco2Phase(), four.getVco2Phase()) << name;
        EXPECT_LT (differenceEnergy, 1.0e-8 * signalEnergy) << name;
    }
}

TEST (VoiceOscillators, TriangleSumsOnlyTheHarmonicsBelowTheOversampledNyquist)
{
    auto series = [] (float phase, int maxHarmonic) {
        double sum = 0.0, sign = 1.0;
        for (int k = 1; k <= std::min (maxHarmonic, 31); k += 2, sign = -sign)
            sum += sign * (k >= 11 ? 0.72 : 1.0) * std::sin (k * 2.0 * kPi * phase) / (k * k);
        return (float) (sum * 0.8105694);
    };

    const struct { float increment; int harmonics; } cases[] = {
        { 0.6f, 0 },       // above 0.5: silent
        { 0.5f, 1 },       // one harmonic fits: the fundamental
        { 0.2f, 1 },       // above 1/6: still only the fundamental
        { 0.16f, 3 },      // the third fits
        { 0.1f, 5 },
        { -0.03f, 15 },    // a negative increment counts by its size
        { 0.0001f, 31 },   // the full 16-harmonic series
    };
    for (const auto& c : cases)
        for (float phase = 0.0f; phase < 1.0f; phase += 0.0371f)
            EXPECT_NEAR (kv::renderOscillatorSample (1, phase, c.increment), series (phase, c.harmonics), 2.0e-6f)
                << "increment " << c.increment << " phase " << phase;

    // With every harmonic sounding the sum comes from a table of cubic segments: it must stay as
    // close to the series as the float sum would, at every phase, the segments' ends and both
    // ends of the cycle included.
    float largest = 0.0f;
    for (int i = 0; i <= 1 << 17; ++i)
    {
        const float phase = (float) i / (float) (1 << 17);
        largest = std::max (largest, std::abs (kv::renderOscillatorSample (1, phase, 0.001f) - series (phase, 31)));
    }
    EXPECT_LT (largest, 1.2e-7f);

    // Wave numbers outside the table play the triangle too.
    EXPECT_EQ (kv::renderOscillatorSample (7, 0.3f, 0.01f), kv::renderOscillatorSample (1, 0.3f, 0.01f));
}

TEST (VoiceOscillators, MetalWaveHasSixSquarePartialsAtItsRatios)
{
    // Through the (linear) high-pass at its lowest cutoff, so the partials meet no saturation.
    Rig rig ({ { "vco1Wave", 2.0f }, { "vco1Freq", 200.0f }, { "vcfMode", 1.0f }, { "cutoff", 20.0f } });
    const auto out = rig.play (60, 127, 30000);

    const size_t from = 4800, n = 24000; // 0.5 s: 2 Hz resolution
    std::vector<double> partials;
    for (float ratio : kv::kMetalRatios)
        partials.push_back (magnitudeAt (out, from, n, 200.0 * ratio));

    const double mean = std::accumulate (partials.begin(), partials.end(), 0.0) / 6.0;
    for (size_t k = 0; k < partials.size(); ++k)
        EXPECT_NEAR (partials[k] / mean, 1.0, 0.15) << "partial " << k;

    // Between the partials (and below the lowest) there is nothing of note.
    for (double hz : { 150.0, 230.0, 270.0, 294.0, 321.0, 359.0, 480.0 })
        EXPECT_LT (magnitudeAt (out, from, n, hz), 0.02 * mean) << hz << " Hz";
}

TEST (VoiceOscillators, HardSyncRestartsVco2WithEveryCycleOfVco1ButNotWithMetal)
{
    // VCO 2 alone is heard (a 470 Hz sine); VCO 1 (200 Hz, silent) only drives the sync.
    auto render = [] (float vco1Wave, float sync) {
        Rig rig ({ { "vco1Level", 0.0f }, { "vco2Level", 1.0f }, { "vco2Wave", 2.0f }, { "vco2Freq", 470.0f },
                   { "vco1Wave", vco1Wave }, { "vco1Freq", 200.0f }, { "hardSync", sync },
                   { "vcfMode", 1.0f }, { "cutoff", 20.0f } });
        return rig.play (60, 127, 9600);
    };
    // How far the signal is from repeating after one VCO 1 cycle (240 samples).
    auto periodError = [] (const std::vector<float>& x) {
        double difference = 0.0, level = 0.0;
        for (size_t i = 2400; i + 240 < x.size(); ++i)
        {
            difference += std::pow ((double) x[i + 240] - x[i], 2.0);
            level += (double) x[i] * x[i];
        }
        return std::sqrt (difference / level);
    };

    for (const float wave : { 0.0f, 1.0f, 3.0f })
        EXPECT_LT (periodError (render (wave, 1.0f)), 0.02) << "VCO 1 wave " << wave;
    EXPECT_GT (periodError (render (0.0f, 0.0f)), 0.5);
    EXPECT_EQ (render (2.0f, 1.0f), render (2.0f, 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Pitch

TEST (VoicePitch, NotesTrackThePitchOfTheOscillatorsTheModeSelects)
{
    const struct { float mode; int note; double factor1, factor2; } cases[] = {
        { 0.0f, 72, 2.0, 2.0 },  // "VCO 1+2"
        { 0.0f, 48, 0.5, 0.5 },
        { 1.0f, 72, 1.0, 1.0 },  // "OFF"
        { 2.0f, 72, 1.0, 2.0 },  // "VCO 2"
        { 2.0f, 53, 1.0, std::pow (2.0, -7.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        // One oscillator at a time, both as sines.
        Rig vco1 ({ { "seqPitchMod", c.mode }, { "vco1Wave", 3.0f }, { "vco1Freq", 200.0f } });
        Rig vco2 ({ { "seqPitchMod", c.mode }, { "vco1Level", 0.0f }, { "vco2Level", 1.0f },
                    { "vco2Wave", 2.0f }, { "vco2Freq", 300.0f } });
        const auto a = vco1.play (c.note, 127, 14400);
        const auto b = vco2.play (c.note, 127, 14400);
        EXPECT_NEAR (measureFrequency (a, 480, a.size()) / (200.0 * c.factor1), 1.0, 0.002) << c.mode << " " << c.note;
        EXPECT_NEAR (measureFrequency (b, 480, b.size()) / (300.0 * c.factor2), 1.0, 0.002) << c.mode << " " << c.note;
    }
}

TEST (VoicePitch, FrequencyKnobsTurnedWhileANoteRingsWaitForTheNextTrigger)
{
    const Settings sound { { "vco1Wave", 3.0f }, { "vco1Freq", 200.0f }, { "vco2Level", 0.5f }, { "vco2Freq", 300.0f } };
    Rig steady (sound), turned (sound);
    const auto a1 = steady.play (60, 127, 2048);
    const auto b1 = turned.play (60, 127, 2048);
    test::setPlain (turned.processor, "vco1Freq", 400.0f);
    test::setPlain (turned.processor, "vco2Freq", 600.0f);
    const auto a2 = steady.render (9600);
    const auto b2 = turned.render (9600);
    EXPECT_EQ (a1, b1);
    EXPECT_EQ (a2, b2);

    // The next note plays the new frequencies.
    test::setPlain (turned.processor, "vco2Level", 0.0f);
    const auto b3 = turned.play (60, 127, 14400);
    EXPECT_NEAR (measureFrequency (b3, 2400, b3.size()), 400.0, 1.0);
}

TEST (VoicePitch, VelocityZeroMovesThePitchButRestartsNothing)
{
    Rig rig ({ { "vco1Wave", 3.0f }, { "vco1Freq", 200.0f }, { "vcfDecay", 0.5f }, { "clickLevel", 1.0f },
               { "clickDecay", 0.005f } });
    rig.play (60, 100, 4800);
    const auto before = rig.processor.engine.voice.probe();
    ASSERT_FALSE (before.clickActive);

    rig.processor.engine.voice.trigger (72.0f, 0.0f); // a rest, as the sequencer plays it
    const auto out = rig.render (9600);
    const auto after = rig.processor.engine.voice.probe();

    EXPECT_LT (after.amplifierLevel, before.amplifierLevel);
    EXPECT_LT (after.filterLevel, before.filterLevel);
    EXPECT_FALSE (after.clickActive);
    EXPECT_EQ (after.velocity, before.velocity);
    EXPECT_NEAR (after.vco1Hz, 400.0f, 0.01f);
    EXPECT_NEAR (measureFrequency (out, 480, out.size()), 400.0, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Silence, sample rate, noise, filter, amplifier, drive

TEST (VoiceAmplifier, ASilentVoiceStopsComputingAndTheNextNoteStartsFromACleanDecimator)
{
    Rig rig ({ { "vcaDecay", 0.01f } });
    rig.play (60, 127, 4800);
    const auto sounding = rig.processor.engine.voice.probe();
    ASSERT_LE (sounding.amplifierLevel, 0.0001f);

    const auto silent = rig.render (4800);
    const auto later = rig.processor.engine.voice.probe();
    EXPECT_TRUE (later.decimatorClear);
    EXPECT_EQ (later.vco1Phase, sounding.vco1Phase);
    EXPECT_EQ (later.vco2Phase, sounding.vco2Phase);
    EXPECT_EQ (test::peakOf (silent, 2400, silent.size()), 0.0f);

    rig.play (60, 127, 1);
    EXPECT_FALSE (rig.processor.engine.voice.probe().decimatorClear);
    EXPECT_NE (rig.processor.engine.voice.probe().vco1Phase, later.vco1Phase);
}

TEST (VoiceAmplifier, ANewSampleRateMidDecayContinuesTheSoundWithoutAClick)
{
    const Settings sound { { "vco1Wave", 3.0f }, { "vco1Freq", 200.0f }, { "vcaDecay", 0.5f } };
    Rig changed (sound), reference (sound, 96000.0);
    auto a = changed.play (60, 127, 4800);
    const auto level = changed.processor.engine.voice.probe().amplifierLevel;

    changed.processor.setRateAndBufferSizeDetails (96000.0, 256);
    changed.processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (changed.processor.engine.voice.probe().amplifierLevel, level);
    const auto b = changed.render (9600);
    const auto r = reference.play (60, 127, 19200);

    // No spike at the change, and 0.1 s later the level is where a 96 kHz note would be.
    EXPECT_LE (test::peakOf (b, 0, 960), test::peakOf (a, 3840, 4800) * 1.02f);
    EXPECT_NEAR (test::rmsOf (b, 4800, 9600) / test::rmsOf (r, 14400, 19200), 1.0, 0.03);
}

TEST (VoiceNoise, ColourTiltsTheSpectrum)
{
    // Lag-1 autocorrelation: white 0, one-pole low-pass p = 0.97 gives p, the high-pass
    // remainder with p = 0.35 gives -(1 - p) / 2.
    const struct { float colour; double correlation; } cases[] = { { -1.0f, 0.97 }, { 0.0f, 0.0 }, { 1.0f, -0.325 } };
    for (const auto& c : cases)
    {
        Rig rig ({ { "vco1Level", 0.0f }, { "noiseLevel", 1.0f }, { "noiseVcfBypass", 1.0f },
                   { "noiseDecay", 2.0f }, { "noiseColor", c.colour } });
        const auto out = rig.play (60, 127, 24000);
        double lag0 = 0.0, lag1 = 0.0;
        for (size_t i = 2400; i < out.size(); ++i)
        {
            lag0 += (double) out[i] * out[i];
            lag1 += (double) out[i] * out[i - 1];
        }
        EXPECT_NEAR (lag1 / lag0, c.correlation, 0.025) << "colour " << c.colour;
    }
}

TEST (VoiceFilter, FullResonanceSelfOscillatesInLowPassWithoutInput)
{
    const struct { float resonance; bool rings; } cases[] = { { 0.9f, false }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        Rig rig ({ { "vco1Level", 0.0f }, { "cutoff", 1000.0f }, { "resonance", c.resonance } });
        const auto out = rig.play (60, 127, 48000);
        if (c.rings)
        {
            EXPECT_GT (test::rmsOf (out, 38400, 48000), 0.05);
            EXPECT_NEAR (measureFrequency (out, 38400, 48000), 1000.0, 250.0);
        }
        else
        {
            EXPECT_EQ (test::peakOf (out, 0, out.size()), 0.0f);
        }
    }
}

TEST (VoiceFilter, TheLadderGivesTheSameBitsStageByStageAndSideBySide)
{
    // Quiet and loud inputs (the loud ones deep into the clipper), a moving cutoff, and every
    // kind of resonance with feedback, up to the self-oscillating top with its seed noise.
    for (const float resonance : { 0.02f, 0.5f, 0.93f, 1.0f })
        for (const float level : { 0.01f, 1.0f, 6.0f })
        {
            kv::KVFilter sideBySide, stageByStage;
            stageByStage.preferPlainLadder (true);
            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            int differing = 0;
            for (auto* filter : { &sideBySide, &stageByStage })
            {
                filter->prepare (48000.0);
                filter->setSeed (3);
            }
            for (int i = 0; i < 12000; ++i)
            {
                const float cutoff = 40.0f + 9000.0f * (0.5f + 0.5f * std::sin (0.0007f * (float) i));
                const float x = level * (std::sin (0.05f * (float) i) + 0.3f * noise (random));
                float out[2];
                int n = 0;
                for (auto* filter : { &sideBySide, &stageByStage })
                {
                    filter->setCutoff (cutoff);
                    filter->setResonance (resonance);
                    out[n++] = filter->processLowPass (i < 9000 ? x : 0.0f);
                }
                differing += std::memcmp (&out[0], &out[1], sizeof (float)) != 0 ? 1 : 0;
            }
            EXPECT_EQ (differing, 0) << "resonance " << resonance << " level " << level;
        }
}

TEST (VoiceFilter, WithoutFeedbackTheLadderWorkedOutASampleAtATimeSoundsAsStageByStage)
{
    // At resonance 0 the ladder is summed in another order: the same filter, to within the
    // rounding of floats. Quiet and clipped inputs, a held and a moving cutoff, and a cut to
    // silence that must ring out alike.
    for (const bool moving : { false, true })
        for (const float level : { 0.01f, 1.0f, 6.0f })
        {
            kv::KVFilter open, stageByStage;
            stageByStage.preferPlainLadder (true);
            for (auto* filter : { &open, &stageByStage })
                filter->prepare (48000.0);
            std::mt19937 random (11);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            double error = 0.0, signal = 0.0, largest = 0.0;
            for (int i = 0; i < 24000; ++i)
            {
                const float cutoff = moving ? 40.0f + 15000.0f * (0.5f + 0.5f * std::sin (0.0011f * (float) i)) : 700.0f;
                const float x = i < 20000 ? level * (std::sin (0.031f * (float) i) + 0.5f * noise (random)) : 0.0f;
                float out[2];
                int n = 0;
                for (auto* filter : { &open, &stageByStage })
                {
                    filter->setCutoff (cutoff);
                    filter->setResonance (0.0f);
                    out[n++] = filter->processLowPass (x);
                }
                const double difference = (double) out[0] - (double) out[1];
                error += difference * difference;
                signal += (double) out[1] * out[1];
                largest = std::max (largest, std::abs (difference) / std::max (1.0e-3, (double) level));
            }
            EXPECT_LT (10.0 * std::log10 (error / signal), -100.0) << "moving " << moving << " level " << level;
            EXPECT_LT (largest, 1.0e-5) << "moving " << moving << " level " << level;
            EXPECT_TRUE (open.settleIfRungOut (false) == stageByStage.settleIfRungOut (false));
        }
}

// The engine starts each sample before it finishes the one before (the filter of one runs beside
// the oscillators of the next) and finishes at once a sample in which the voice may come to rest.
// Rendered that way, with controls and notes changing in between, the voice must give the same
// bits as sample by sample: its two parts share nothing but what the started sample carries.
TEST (VoiceParts, SamplesStartedBeforeThePreviousOneIsFinishedSoundTheSame)
{
    struct Case { const char* name; int vcfMode; float resonance; };
    const Case cases[] = { { "resonant low-pass", 0, 0.95f }, { "low-pass without feedback", 0, 0.0f },
                           { "high-pass", 1, 0.7f } };
    for (const auto& c : cases)
    {
        auto parameters = kv::defaultBlockParameters();
        parameters.vcfMode = c.vcfMode;
        parameters.resonance = c.resonance;
        parameters.preDrive = 4.0f;
        parameters.postDrive = 3.0f;
        parameters.noiseLevel = 0.3f;
        parameters.clickLevel = 0.5f;

        KVVoice plain, parted;
        for (auto* voice : { &plain, &parted })
        {
            voice->setRandomSeed (99);
            voice->prepare (kRate, parameters);
        }

        std::vector<float> expected, heard (128 * 256, -1.0f);
        int unfinished = -1, finishedAtOnce = 0, finishedLater = 0;
        for (int block = 0; block < 128; ++block)
        {
            for (auto* voice : { &plain, &parted })
                voice->setBlockParameters (parameters);
            for (int i = 0; i < 256; ++i)
            {
                const int n = block * 256 + i;
                for (auto* voice : { &plain, &parted })
                {
                    voice->advanceBlockSmoothers();
                    auto controls = voice->getControls();
                    controls.cutoff = 300.0f + 2000.0f * (float) ((n / 50) % 7);
                    controls.resonance = c.resonance * (n % 8192 < 2000 ? 1.0f : 0.5f);
                    controls.vcaDecay = 0.005f; // short notes, then rests the voice must come to
                    controls.vcfEgAmount = 0.6f;
                    voice->setControls (controls);
                    if (n % 8192 == 17)
                        voice->trigger (48.0f + (float) (n % 5), 0.9f);
                }
                expected.push_back (plain.renderSample());

                parted.continueSample();
                const bool mayWait = parted.startSample();
                if (unfinished >= 0)
                    heard[(size_t) unfinished] = parted.finishSample();
                unfinished = -1;
                if (mayWait)
                {
                    unfinished = n;
                    ++finishedLater;
                }
                else
                {
                    heard[(size_t) n] = parted.finishSample();
                    ++finishedAtOnce;
                }
            }
            if (unfinished >= 0)
                heard[(size_t) unfinished] = parted.finishSample();
            unfinished = -1;
            EXPECT_FALSE (parted.hasUnfinishedSamples());
        }
        heard.resize (expected.size());
        EXPECT_EQ (std::memcmp (expected.data(), heard.data(), expected.size() * sizeof (float)), 0) << c.name;
        // Both ways were taken, and the voice came to rest between the notes.
        EXPECT_GT (finishedAtOnce, 5000) << c.name;
        EXPECT_GT (finishedLater, 5000) << c.name;
        EXPECT_TRUE (parted.isResting()) << c.name;
    }
}

TEST (VoiceFilter, ARungOutFilterComesToAnExactRestInEitherMode)
{
    // The note dies fast; the filter then rings out on silence and must end in an exact 0
    // state (not denormal numbers), whatever the mode and however the mode was reached.
    const struct
    {
        const char* name;
        float modeWhilePlaying, modeAfterwards, resonance;
    } cases[] = {
        { "low-pass", 0.0f, 0.0f, 0.9f },
        { "high-pass at full resonance", 1.0f, 1.0f, 1.0f },
        { "high-pass near full resonance", 1.0f, 1.0f, 0.95f },
        { "high-pass after a ringing low-pass", 0.0f, 1.0f, 0.5f },
        { "low-pass after a ringing high-pass", 1.0f, 0.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig ({ { "vcaDecay", 0.01f }, { "cutoff", 1000.0f }, { "resonance", c.resonance },
                   { "vcfMode", c.modeWhilePlaying } });
        rig.play (60, 127, 2400);
        EXPECT_FALSE (rig.processor.engine.voice.probe().filterAtRest);
        test::setPlain (rig.processor, "vcfMode", c.modeAfterwards);
        const auto tail = rig.render (3 * (int) kRate);
        EXPECT_TRUE (rig.processor.engine.voice.probe().filterAtRest);
        EXPECT_EQ (test::peakOf (tail, tail.size() / 2, tail.size()), 0.0f);
    }
}

TEST (VoiceDrive, DrivesSaturateOnlyAbove101)
{
    const Settings sound { { "vco1Freq", 150.0f }, { "cutoff", 3000.0f }, { "noiseLevel", 0.3f } };
    // Renders a note with extra settings; `atMost` sets one drive to the largest value the
    // engine can read that is not above the given one, and reports that value.
    auto renderWith = [&] (Settings extra, const char* atMostId = nullptr, float atMost = 0.0f, float* read = nullptr) {
        Settings s = sound;
        s.insert (s.end(), extra.begin(), extra.end());
        Rig rig (s);
        if (atMostId != nullptr)
        {
            *read = test::setAtMost (rig.processor, atMostId, atMost);
            rig.host = std::make_unique<test::Host> (rig.processor, kRate);
        }
        return rig.play (60, 127, 4800);
    };

    // The post drive is the last stage: up to 1.01 it leaves the output alone; from 1.05 on the
    // output is the undriven one through tanh(s p) / tanh(p) (in between the two blend).
    const auto plain = renderWith ({});
    float threshold = 0.0f, above = 0.0f;
    EXPECT_EQ (renderWith ({}, "postDrive", 1.01f, &threshold), plain);
    EXPECT_GT (threshold, 1.0099f);
    const auto driven = renderWith ({}, "postDrive", 1.06f, &above);
    ASSERT_GT (above, 1.0599f);
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR (driven[i], std::tanh (plain[i] * above) / std::tanh (above), 1.0e-6f) << i;

    // The pre drive works on the filter input; the high-pass is linear, so up to 1.01 the drive
    // simply scales the output, while a little above it full-scale peaks already bend.
    const Settings highPass { { "vcfMode", 1.0f }, { "cutoff", 20.0f }, { "noiseLevel", 0.0f } };
    const auto hp = renderWith (highPass);
    const auto hp101 = renderWith (highPass, "preDrive", 1.01f, &threshold);
    const auto hp102 = renderWith (highPass, "preDrive", 1.06f, &above);
    EXPECT_GT (threshold, 1.0099f);
    for (size_t i = 0; i < hp.size(); ++i)
        ASSERT_NEAR (hp101[i], threshold * hp[i], 2.0e-5f) << i;
    EXPECT_LT (test::peakOf (hp102, 480, 4800), 1.01f * test::peakOf (hp, 480, 4800));
}

TEST (VoiceAmplifier, UntzBendsTheDecayCurveAtItsMiddle)
{
    const struct { float untz; float middle; } cases[] = { { 0.0f, 0.5f }, { 1.0f, 0.86f }, { -1.0f, 0.14f } };
    for (const auto& c : cases)
    {
        Rig rig ({ { "vcaDecay", 0.1f }, { "untz", c.untz } });
        const float velocity = 100.0f / 127.0f;
        rig.play (60, 100, 1, 1);
        float bent = -1.0f;
        for (int i = 0; i < 48000 && bent < 0.0f; ++i)
        {
            rig.render (1, 1);
            const auto probe = rig.processor.engine.voice.probe();
            if (probe.amplifierLevel <= 0.5f * velocity)
                bent = probe.amplifierTarget / velocity;
        }
        EXPECT_NEAR (bent, c.middle, 0.001f) << "untz " << c.untz;
    }
}

TEST (VoiceAmplifier, ShortDecaysUnderALongNoteEndAtExactlyZero)
{
    // A long amplifier decay keeps the voice sounding for seconds after the pitch, filter and
    // noise envelopes have run out: those must reach exactly 0 rather than linger as denormal
    // numbers that slow down every sample of the note. The voice sees to it itself: here it runs
    // without the processor's flush to zero.
    const test::SubnormalArithmetic subnormals;
    ASSERT_TRUE (test::arithmeticKeepsSubnormals());
    Rig rig ({ { "vcaDecay", 2.0f }, { "vcoDecay", 0.01f }, { "vco2Decay", 0.01f }, { "vcfDecay", 0.01f },
               { "noiseDecay", 0.005f }, { "noiseLevel", 0.5f }, { "vco1EgAmt", 24.0f }, { "vcfEgAmt", 0.5f } });
    rig.host->keepHostFloatingPointMode = true;
    rig.play (60, 127, 2 * (int) kRate);
    const auto probe = rig.processor.engine.voice.probe();
    ASSERT_GT (probe.amplifierLevel, 0.1f); // still sounding
    EXPECT_EQ (probe.vco1EnvelopeLevel, 0.0f);
    EXPECT_EQ (probe.vco2EnvelopeLevel, 0.0f);
    EXPECT_EQ (probe.noiseEnvelopeLevel, 0.0f);
    EXPECT_EQ (probe.filterLevel, 0.0f);
}

TEST (VoiceAmplifier, DecayCoefficientsAreTheExponentialRoundedToFloat)
{
    // The envelopes' coefficient e^(-1 / (time * rate)) is worked out on every sample a decay is
    // modulated, by a short series where the exponent is small: it must give the exponential's
    // own float, at most one rounding step away, for every decay the knobs reach at any rate.
    int differing = 0, cases = 0;
    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double time = 0.001; time <= 12.0; time *= 1.0137)
        {
            kv::DecayEnvelope envelope;
            envelope.setSampleRate (rate);
            envelope.setDecayTime ((float) time);
            const float exact = (float) std::exp (-1.0 / ((double) (float) time * rate));
            const float steps = std::abs (envelope.coefficient - exact) / (std::nextafter (exact, 2.0f) - exact);
            EXPECT_LE (steps, 1.0f) << time << " s at " << rate << " Hz";
            differing += envelope.coefficient != exact ? 1 : 0;
            ++cases;
        }
    EXPECT_LE (differing, cases / 100);
}

// ---------------------------------------------------------------------------------------------
// Whatever the settings, the output stays finite and bounded.

TEST (VoiceRobustness, ExtremeSettingsNeverProduceNonFiniteOrRunawaySamples)
{
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);

    std::vector<std::vector<float>> cases { {}, {} }; // all at minimum, all at maximum
    {
        KVProcessor probe;
        const int n = probe.getParameters().size();
        cases[0].assign ((size_t) n, 0.0f);
        cases[1].assign ((size_t) n, 1.0f);
        for (int c = 0; c < 24; ++c)
        {
            std::vector<float> values ((size_t) n);
            for (auto& v : values)
                v = uniform (random) < 0.2f ? (uniform (random) < 0.5f ? 0.0f : 1.0f) : uniform (random);
            cases.push_back (values);
        }
    }

    for (size_t c = 0; c < cases.size(); ++c)
    {
        KVProcessor processor;
        processor.setRandomSeed ((juce::int64) c);
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (cases[c][(size_t) i]);
        test::Host host (processor);

        float worst = 0.0f;
        for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
        {
            // Knobs move while notes ring, random notes start at random offsets.
            if (c >= 2 && blockIndex % 10 == 5)
                for (int k = 0; k < 12; ++k)
                    parameters[(int) (uniform (random) * (float) (parameters.size() - 1))]->setValueNotifyingHost (uniform (random));

            juce::MidiBuffer midi;
            if (blockIndex % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, (int) (uniform (random) * 127.0f),
                                                          (juce::uint8) (1 + uniform (random) * 126.0f)),
                               (int) (uniform (random) * 255.0f));
            const auto buffer = host.block (256, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s)) << "case " << c << " block " << blockIndex;
                    worst = std::max (worst, std::abs (s));
                }
        }
        EXPECT_LT (worst, 50.0f) << "case " << c;
    }
}

TEST (VoiceDrive, RationalTanhStaysWithinAMillionthOfTanhEverywhere)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const float x = (float) i * 5.0e-5f; // -20 .. 20
        const float y = kv::fastTanh (x);
        worst = std::max (worst, std::abs ((double) y - std::tanh ((double) x)));
        ASSERT_LE (std::abs (y), 1.0f) << x;
        ASSERT_EQ (y, -kv::fastTanh (-x)) << x;
    }
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (kv::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (kv::fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (kv::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
}

// A filter decaying under a long amplifier decay passes through subnormal numbers; the host must
// never receive one. The voice ends its decays at exactly zero by itself, for hosts and processors
// where the flush to zero cannot be set: here it runs without it.
TEST (VoiceFilter, NoSubnormalSampleReachesTheHost)
{
    const test::SubnormalArithmetic subnormals;
    ASSERT_TRUE (test::arithmeticKeepsSubnormals());

    const std::pair<const char*, Settings> cases[] {
        { "high-pass", { { "vcfMode", 1.0f }, { "cutoff", 200.0f }, { "vcaDecay", 2.0f } } },
        { "metal high-pass", { { "vcfMode", 1.0f }, { "vco1Wave", 2.0f }, { "vcaDecay", 2.0f } } },
        { "noise burst", { { "vco1Level", 0.0f }, { "noiseLevel", 1.0f }, { "noiseDecay", 0.05f }, { "vcaDecay", 2.0f } } },
    };
    for (const auto& [name, settings] : cases)
    {
        Rig rig (settings);
        rig.host->keepHostFloatingPointMode = true;
        int subnormal = 0;
        for (int note = 0; note < 8; ++note)
            for (float s : rig.play (48 + note, 100, 24000, 64))
                subnormal += std::fpclassify (s) == FP_SUBNORMAL ? 1 : 0;
        EXPECT_EQ (subnormal, 0) << name;
    }
}

// The processor renders every block with subnormal results flushed to zero, whatever mode the
// host's thread is in, and gives the host its own mode back.
TEST (VoiceFilter, TheProcessorFlushesSubnormalsWhileItRenders)
{
    struct WatchingPlayHead : test::ScriptedPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            ++asked;
            flushedWhileAsked = flushedWhileAsked && ! test::arithmeticKeepsSubnormals();
            return ScriptedPlayHead::getPosition();
        }
        mutable int asked = 0;
        mutable bool flushedWhileAsked = true;
    } playHead;

    const test::SubnormalArithmetic subnormals;
    ASSERT_TRUE (test::arithmeticKeepsSubnormals());
    Rig rig ({ { "vcfMode", 1.0f }, { "cutoff", 200.0f } });
    rig.processor.setPlayHead (&playHead);
    rig.play (48, 100, 4800, 64);
    rig.processor.setPlayHead (&rig.host->playHead);
    EXPECT_GT (playHead.asked, 0);
    EXPECT_TRUE (playHead.flushedWhileAsked);
    EXPECT_TRUE (test::arithmeticKeepsSubnormals());
}

// Between knob changes the modulation recomputes only the destinations in use; a knob's 10 ms
// ramp still reaches the voice, and a destination the lanes leave goes back to its knob value.
TEST (VoiceControls, RampsAndReleasedDestinationsReachTheVoiceWhileLanesModulateOthers)
{
    Rig rig ({ { "modADest", 2.0f }, { "lfoDest", 5.0f }, { "cutoff", 5000.0f }, { "fmAmount", 0.3f } });
    rig.host->playHead.playing = true;
    rig.processor.engine.sequencer.constructionTimeMs -= 60000.0;
    for (int step = 0; step < kv::kNumSteps; ++step)
        test::setPlain (rig.processor, kv::stepParameterId (kv::StepFamily::ModA, step).toRawUTF8(), 0.9f);

    for (int i = 0; i < 40; ++i)
        rig.host->block (64);
    EXPECT_FLOAT_EQ (rig.processor.engine.voice.getControls().cutoff, 5000.0f);

    // A knob ramp while the lanes and LFO move resonance and FM: the ramp (480 samples) ends
    // inside the second block of 256, and the voice has the knob value at that block's end.
    test::setPlain (rig.processor, "cutoff", 700.0f);
    rig.host->block (256);
    EXPECT_GT (rig.processor.engine.voice.getControls().cutoff, 700.0f);
    rig.host->block (256);
    EXPECT_FLOAT_EQ (rig.processor.engine.voice.getControls().cutoff, 700.0f);

    // Lane A moves from the resonance to the cutoff: the resonance returns to its knob value.
    EXPECT_GT (rig.processor.engine.voice.getControls().resonance, 0.0f);
    test::setPlain (rig.processor, "modADest", 1.0f);
    for (int i = 0; i < 20; ++i)
        rig.host->block (64);
    EXPECT_NE (rig.processor.engine.voice.getControls().cutoff, 700.0f);
    EXPECT_FLOAT_EQ (rig.processor.engine.voice.getControls().resonance, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The noise's own life: bursts, the noise past the amplifier, and the band-pass.

namespace
{
// Noise only, heard past the filter, white; the settings add to these.
Settings noiseOnly (Settings more)
{
    Settings s { { "vco1Level", 0.0f }, { "noiseLevel", 1.0f }, { "noiseVcfBypass", 1.0f } };
    s.insert (s.end(), more.begin(), more.end());
    return s;
}

// The noise envelope's level at each of `numSamples` samples after a note at full velocity.
std::vector<float> noiseEnvelopeLevels (Rig& rig, int numSamples)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    std::vector<float> levels;
    for (int i = 0; i < numSamples; ++i)
    {
        rig.host->block (1, i == 0 ? midi : juce::MidiBuffer {});
        levels.push_back (rig.processor.engine.voice.probe().noiseEnvelopeLevel);
    }
    return levels;
}

// The samples at which a level jumps up: where the envelope starts (again).
std::vector<int> startsOf (const std::vector<float>& levels)
{
    std::vector<int> starts;
    float before = 0.0f;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        if (levels[i] > before + 0.05f)
            starts.push_back ((int) i);
        before = levels[i];
    }
    return starts;
}

double rmsDbOf (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    return test::toDb (test::rmsOf (x, (size_t) (fromSeconds * kRate), (size_t) (toSeconds * kRate)));
}

// Mean power per bin (dB) of a spectrum between two frequencies: white noise reads the same in
// every band.
double bandDensityDb (const test::Spectrum& s, double low, double high)
{
    double sum = 0.0;
    int bins = 0;
    for (size_t bin = 0; bin < s.power.size(); ++bin)
    {
        const double hz = (double) bin * s.binHz;
        if (hz >= low && hz < high)
        {
            sum += s.power[bin];
            ++bins;
        }
    }
    return 10.0 * std::log10 (std::max (sum / std::max (bins, 1), 1.0e-30));
}
} // namespace

TEST (VoiceNoise, BurstsStartTheNoiseEnvelopeAgainAtTheirSpacing)
{
    // index of "Noise Bursts" (0 = one), spacing in seconds, starts expected (samples at 48 kHz)
    const struct { float burstsIndex; float spacing; std::vector<int> starts; } cases[] = {
        { 0.0f, 0.01f, { 0 } },                     // one burst: only the trigger's own start
        { 3.0f, 0.01f, { 0, 480, 960, 1440 } },     // a clap: four bursts 10 ms apart
        { 1.0f, 0.03f, { 0, 1440 } },               // a flam: two, 30 ms apart
        { 7.0f, 0.002f, { 0, 96, 192, 288, 384, 480, 576, 672 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.burstsIndex + 1.0f);
        Rig rig (noiseOnly ({ { "noiseDecay", 0.05f }, { "noiseBursts", c.burstsIndex }, { "noiseBurstSpacing", c.spacing } }));
        EXPECT_EQ (startsOf (noiseEnvelopeLevels (rig, 4800)), c.starts);
    }
}

TEST (VoiceNoise, EveryBurstButTheLastFallsQuicklyTheLastWithTheNoiseDecay)
{
    // Four bursts 10 ms apart: each of the first three falls by more than 30 dB before the next
    // starts (a quarter of the spacing: e^-4 at its end); the last rings on with the noise decay.
    Rig rig (noiseOnly ({ { "noiseDecay", 0.1f }, { "noiseBursts", 3.0f }, { "noiseBurstSpacing", 0.01f } }));
    const auto levels = noiseEnvelopeLevels (rig, (int) (0.3 * kRate));
    for (const int lastOfBurst : { 479, 959, 1439 })
        EXPECT_LT (test::toDb (levels[(size_t) lastOfBurst]), -30.0) << lastOfBurst;
    // 100 ms after the last start: 1 / e of its start.
    EXPECT_NEAR (levels[1440 + 4800] / levels[1440], std::exp (-1.0), 0.01);

    // The bursts are heard: the output's level dips between them.
    Rig heard (noiseOnly ({ { "noiseDecay", 0.1f }, { "noiseBursts", 3.0f }, { "noiseBurstSpacing", 0.01f } }));
    const auto out = heard.play (60, 127, (int) (0.1 * kRate));
    for (const double start : { 0.01, 0.02, 0.03 })
        EXPECT_GT (rmsDbOf (out, start, start + 0.002) - rmsDbOf (out, start - 0.002, start), 15.0) << start;
}

TEST (VoiceNoise, NoisePastTheAmplifierOutlastsItKeepsTheVelocityAndThenTheVoiceRests)
{
    // The amplifier decays in 10 ms; the noise decays in 150 ms. Through the amplifier the noise
    // is gone after a few tens of milliseconds; past it, it sounds for its own decay.
    for (const bool pastTheAmplifier : { false, true })
    {
        SCOPED_TRACE (pastTheAmplifier);
        for (const float filterBypass : { 0.0f, 1.0f })
        {
            Rig rig ({ { "vco1Level", 0.0f }, { "noiseLevel", 1.0f }, { "noiseVcfBypass", filterBypass }, { "vcaDecay", 0.01f },
                       { "noiseDecay", 0.15f }, { "noiseVcaBypass", pastTheAmplifier ? 1.0f : 0.0f } });
            const auto loud = rig.play (60, 127, (int) (0.3 * kRate));
            const double at100ms = rmsDbOf (loud, 0.1, 0.12);
            if (pastTheAmplifier)
                EXPECT_GT (at100ms, -20.0);
            else
                EXPECT_LT (at100ms, -120.0);
        }
    }

    // Half the velocity, half the noise; and once the noise has ended the voice comes to rest.
    Rig loud (noiseOnly ({ { "vcaDecay", 0.01f }, { "noiseDecay", 0.15f }, { "noiseVcaBypass", 1.0f } }));
    Rig soft (noiseOnly ({ { "vcaDecay", 0.01f }, { "noiseDecay", 0.15f }, { "noiseVcaBypass", 1.0f } }));
    const auto full = loud.play (60, 127, (int) (0.2 * kRate));
    const auto half = soft.play (60, 64, (int) (0.2 * kRate));
    EXPECT_NEAR (rmsDbOf (full, 0.05, 0.15) - rmsDbOf (half, 0.05, 0.15), test::toDb (127.0 / 64.0), 0.3);
    EXPECT_TRUE (loud.processor.engine.voice.probe().sounding);
    const auto tail = loud.render ((int) (3.0 * kRate));
    EXPECT_FALSE (loud.processor.engine.voice.probe().sounding);
    EXPECT_TRUE (loud.processor.engine.voice.isResting());
    EXPECT_EQ (test::peakOf (tail, tail.size() - 4800, tail.size()), 0.0f);
}

TEST (VoiceNoise, TonesStillFollowTheAmplifierWhenTheNoisePassesIt)
{
    // A quiet sine through the amplifier's 50 ms decay sounds the same whether the noise (silent
    // here) passes the amplifier or not: the amplifier then works before the filter, which is
    // open. (A loud one meets less of the ladder's saturation as it decays.)
    std::vector<float> outs[2];
    for (const int pastTheAmplifier : { 0, 1 })
    {
        Rig rig ({ { "vco1Wave", 3.0f }, { "vco1Level", 0.1f }, { "vcaDecay", 0.05f },
                   { "noiseVcaBypass", (float) pastTheAmplifier } });
        outs[pastTheAmplifier] = rig.play (60, 127, (int) (0.3 * kRate));
    }
    for (const double at : { 0.01, 0.05, 0.1, 0.2 })
        EXPECT_NEAR (rmsDbOf (outs[0], at, at + 0.01), rmsDbOf (outs[1], at, at + 0.01), 0.2) << at;
}

TEST (VoiceFilter, BandPassKeepsTheBandAroundTheCutoffAtTheLevelOfItsPeak)
{
    // White noise through the band-pass at 1 kHz: resonance 0.5 gives a Q of about 2, the clap's
    // band. Two octaves away the band-pass takes about 17 dB off; the high-pass and the low-pass
    // it replaces would keep one side.
    const auto bandAt = [] (float bandPass, float mode, float resonance)
    {
        Rig rig (noiseOnly ({ { "noiseVcfBypass", 0.0f }, { "noiseDecay", 2.0f }, { "cutoff", 1000.0f },
                              { "resonance", resonance }, { "vcfMode", mode }, { "vcfBandPass", bandPass } }));
        auto out = rig.play (60, 127, (int) kRate);
        out.erase (out.begin(), out.begin() + 4800);
        const auto spectrum = test::powerSpectrum (out, kRate);
        struct { double low, centre, high; } e { bandDensityDb (spectrum, 177.0, 354.0), bandDensityDb (spectrum, 707.0, 1414.0),
                                                bandDensityDb (spectrum, 2828.0, 5657.0) };
        return e;
    };
    for (const float mode : { 0.0f, 1.0f }) // the LP/HP choice does not matter while band-pass is on
    {
        const auto band = bandAt (1.0f, mode, 0.5f);
        EXPECT_GT (band.centre - band.low, 12.0) << mode;
        EXPECT_GT (band.centre - band.high, 12.0) << mode;
    }
    // Its peak stays near the level of the white noise in the band: an open high-pass passes the
    // band as it is.
    const auto band = bandAt (1.0f, 0.0f, 0.5f);
    const auto open = bandAt (0.0f, 1.0f, 0.0f);
    EXPECT_NEAR (band.centre, open.centre, 4.0);

    // A narrower band at higher resonance rings louder at its centre than the edges of the octave.
    const auto narrow = bandAt (1.0f, 0.0f, 0.9f);
    EXPECT_GT (narrow.centre - narrow.low, band.centre - band.low + 6.0);
}

TEST (VoiceFilter, BandPassRingsOutToAnExactRestAndComesBackFromAnyMode)
{
    for (const float modeBefore : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (modeBefore);
        Rig rig ({ { "vcaDecay", 0.01f }, { "cutoff", 1000.0f }, { "resonance", 0.95f }, { "vcfMode", modeBefore } });
        rig.play (60, 127, 2400);
        test::setPlain (rig.processor, "vcfBandPass", 1.0f);
        rig.play (60, 127, 2400);
        EXPECT_FALSE (rig.processor.engine.voice.probe().filterAtRest);
        const auto tail = rig.render (3 * (int) kRate);
        EXPECT_TRUE (rig.processor.engine.voice.probe().filterAtRest);
        EXPECT_TRUE (rig.processor.engine.voice.isResting());
        EXPECT_EQ (test::peakOf (tail, tail.size() / 2, tail.size()), 0.0f);
        for (const float sample : tail)
            ASSERT_TRUE (std::isfinite (sample));
    }
}
