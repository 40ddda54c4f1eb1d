// Clean sound: knob moves, stepped modulation, the drive threshold and a host re-preparing the
// instrument make no click; the high-pass stays bounded at any resonance and reaches its knob.
//
// Most cases play a sustained 300 Hz sine (about 0.3 peak) through the high-pass at 20 Hz, so
// that nothing hides a step, and measure the "burst": the largest RMS over 2 ms of the output
// high-passed at 8 kHz. A smoothed change measures around -100 dBFS; an audible click -40.

#include "PluginProcessor.h"
#include "ParameterValues.h"
#include "SoundMeasures.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct SineRig
{
    explicit SineRig (const Settings& settings, double rate = kRate) : sampleRate (rate)
    {
        processor.setRandomSeed (99);
        const Settings base { { "seqRun", 0.0f },    { "vco1Wave", 3.0f },  { "vco1Freq", 300.0f }, { "vco1Level", 0.3f },
                              { "vco2Level", 0.0f }, { "vcaDecay", 2.0f },  { "vcfMode", 1.0f },    { "cutoff", 20.0f },
                              { "resonance", 0.0f }, { "preTrim", 1.0f },   { "preDrive", 1.0f },   { "postDrive", 1.0f },
                              { "volume", 1.0f },    { "noiseLevel", 0.0f }, { "clickLevel", 0.0f } };
        apply (base);
        apply (settings);
        host = std::make_unique<test::Host> (processor, rate, kBlock);
    }

    void apply (const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            test::setPlain (processor, id, value);
    }

    void note (int number = 60, int velocity = 127)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, number, (juce::uint8) velocity), 0);
        append (host->block (kBlock, midi));
    }

    void render (double seconds)
    {
        for (int total = (int) (seconds * sampleRate), done = 0; done < total; done += kBlock)
            append (host->block (kBlock));
    }

    void append (const juce::AudioBuffer<float>& b)
    {
        left.insert (left.end(), b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
        right.insert (right.end(), b.getReadPointer (1), b.getReadPointer (1) + b.getNumSamples());
    }

    size_t at (double seconds) const { return (size_t) (seconds * sampleRate); }

    double burst (size_t from, size_t to = (size_t) -1) const
    {
        return std::max (test::burstDb (left, sampleRate, from, to), test::burstDb (right, sampleRate, from, to));
    }

    KVProcessor processor;
    double sampleRate;
    std::unique_ptr<test::Host> host;
    std::vector<float> left, right;
};

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        m = std::max (m, std::abs (x[i] - x[i - 1]));
    return m;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Knob moves between two blocks while the sine sounds.

TEST (CleanSound, KnobJumpsBetweenBlocksAreSmooth)
{
    const struct
    {
        const char* name;
        Settings before, after;
    } cases[] = {
        { "volume 0.3 -> 0.9", { { "volume", 0.3f } }, { { "volume", 0.9f } } },
        { "pre trim 0.2 -> 0.9", { { "preTrim", 0.2f } }, { { "preTrim", 0.9f } } },
        { "pre trim 0.9 -> 0.2", { { "preTrim", 0.9f } }, { { "preTrim", 0.2f } } },
        { "post drive 1.005 -> 1.015", { { "postDrive", 1.005f } }, { { "postDrive", 1.015f } } },
        { "post drive 1.015 -> 1.005", { { "postDrive", 1.015f } }, { { "postDrive", 1.005f } } },
        { "pre drive 1.19 -> 1.22 at trim 0.84", { { "preTrim", 0.84f }, { "preDrive", 1.19f } }, { { "preDrive", 1.22f } } },
        { "pre drive 1.0 -> 1.1 at trim 1", { { "preDrive", 1.0f } }, { { "preDrive", 1.1f } } },
    };
    for (const auto& c : cases)
    {
        SineRig rig (c.before);
        rig.note();
        rig.render (0.3);
        const auto change = rig.left.size();
        rig.apply (c.after);
        rig.render (0.2);
        const double burst = rig.burst (rig.at (0.2));
        std::printf ("%-40s burst %7.1f dBFS\n", c.name, burst);
        EXPECT_LT (burst, -60.0) << c.name;
        EXPECT_GT (test::peakOf (rig.left, change + 4800), 0.02f) << c.name; // still sounding
    }
}

// Around the threshold of 1.01 the drive curve is continuous: small-signal gain moves by a
// fraction of a decibel between neighbouring knob values instead of jumping by 2.3 dB.
TEST (CleanSound, DriveGainIsContinuousThroughItsThreshold)
{
    const struct { const char* id; float trim; float a, b; } cases[] = {
        { "postDrive", 1.0f, 1.0099f, 1.0111f },
        { "preDrive", 0.84f, 1.2020f, 1.2100f },
    };
    for (const auto& c : cases)
    {
        double level[2] {};
        for (int side = 0; side < 2; ++side)
        {
            SineRig rig ({ { "vco1Level", 0.01f }, { "preTrim", c.trim } });
            test::setAtMost (rig.processor, c.id, side == 0 ? c.a : c.b);
            rig.host = std::make_unique<test::Host> (rig.processor, kRate, kBlock);
            rig.note();
            rig.render (0.2);
            level[side] = test::toDb (test::rmsOf (rig.left, rig.at (0.1)));
        }
        EXPECT_LT (std::abs (level[1] - level[0]), 0.3) << c.id;
    }
}

// ---------------------------------------------------------------------------------------------
// Stepped modulation of gains and pan: the LFO's sample-and-hold and square, and mod lane steps
// that fall on rests while a note rings. (The drives are ramped the same way, but a drive that
// swings up to 10 fills the band above 8 kHz with its own harmonics, so the burst cannot tell
// a click there.)

TEST (CleanSound, SteppedLevelAndPanModulationIsRamped)
{
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] = {
        { "LFO S&H on PAN", { { "lfoDest", 18.0f }, { "lfoWave", 3.0f } } },
        { "LFO square on PAN", { { "lfoDest", 18.0f }, { "lfoWave", 2.0f } } },
        { "LFO S&H on VCO1 LVL", { { "lfoDest", 25.0f }, { "lfoWave", 3.0f } } },
        { "LFO S&H on VCO2 LVL", { { "lfoDest", 26.0f }, { "lfoWave", 3.0f }, { "vco2Wave", 2.0f }, { "vco2Freq", 300.0f } } },
    };
    for (const auto& c : cases)
    {
        SineRig rig (c.settings);
        rig.apply ({ { "lfoRate", 3.7f }, { "lfoAmt", 1.0f }, { "lfoSync", 0.0f }, { "lfoRetrig", 0.0f } });
        rig.note();
        rig.render (1.5);
        const double burst = rig.burst (rig.at (0.05));
        std::printf ("%-40s burst %7.1f dBFS\n", c.name, burst);
        EXPECT_LT (burst, -60.0) << c.name;
    }
}

TEST (CleanSound, ModLaneStepsOnRestsAreRampedAndHitsKeepTheirAttack)
{
    // One hit per bar, rests on the other steps; lane B swings the pan from side to side.
    auto play = [] (const char* modBDest, bool swing) {
        auto rig = std::make_unique<SineRig> (Settings { { "seqRun", 1.0f }, { "modBDest", std::stof (modBDest) } });
        for (int step = 0; step < 16; ++step)
        {
            test::setPlain (rig->processor, ("stepVel" + juce::String (step)).toRawUTF8(), step == 0 ? 1.0f : 0.0f);
            test::setPlain (rig->processor, ("stepModB" + juce::String (step)).toRawUTF8(),
                            swing ? (step % 2 == 0 ? 0.9f : 0.1f) : 0.9f);
        }
        rig->render (0.001); // the transport starts after the instrument is loaded
        rig->host->playHead.playing = true;
        rig->render (2.6);
        return rig;
    };

    const struct { const char* name; const char* dest; } cases[] = { { "PAN", "20" }, { "VCO1 LVL", "22" } };
    for (const auto& c : cases)
    {
        const auto steppedRig = play (c.dest, true);
        const auto& stepped = *steppedRig;
        // Rests only: from after the first hit to just before the second (2 s later).
        const double burst = stepped.burst (stepped.at (0.1), stepped.at (1.95));
        std::printf ("lane B on %-30s burst %7.1f dBFS\n", c.name, burst);
        EXPECT_LT (burst, -60.0) << c.name;

        // The hit of the second bar, whose own step moves the value, reaches the same level as
        // a hit whose value never moved, on the side it moves to, and as fast: the ramp takes no
        // longer than the hit's own attack.
        const auto steadyRig = play (c.dest, false);
        const auto& steady = *steadyRig;
        const auto hit = (size_t) kBlock + stepped.at (2.0);
        const auto& near = stepped.right;
        const auto& nearSteady = steady.right;
        const float peakStepped = test::peakOf (near, hit, hit + 960), peakSteady = test::peakOf (nearSteady, hit, hit + 960);
        auto halfPeakAt = [&] (const std::vector<float>& x, float p) {
            size_t i = hit;
            while (i < hit + 960 && std::abs (x[i]) < 0.5f * p)
                ++i;
            return (double) (i - hit) / kRate * 1000.0;
        };
        std::printf ("  hit: peak %.4f (steady %.4f), half peak after %.2f ms (steady %.2f ms)\n", peakStepped, peakSteady,
                     halfPeakAt (near, peakStepped), halfPeakAt (nearSteady, peakSteady));
        EXPECT_NEAR (peakStepped, peakSteady, 0.05f * peakSteady) << c.name;
        EXPECT_LT (halfPeakAt (near, peakStepped), halfPeakAt (nearSteady, peakSteady) + 0.75) << c.name;
        for (const auto* channel : { &stepped.left, &stepped.right })
        {
            const auto& other = channel == &stepped.left ? steady.left : steady.right;
            const double later = test::rmsOf (other, hit + 240, hit + 2400);
            EXPECT_NEAR (test::rmsOf (*channel, hit + 240, hit + 2400), later, 0.02 * later + 1.0e-5) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A host stops and restarts its audio engine (releaseResources, then prepareToPlay) while a
// note rings.

TEST (CleanSound, ReleaseAndPrepareWhileANoteSoundsKeepTheVoiceRunning)
{
    const struct { const char* name; double newRate; bool release; } cases[] = {
        { "prepare again, same rate", 48000.0, false },
        { "release and prepare, same rate", 48000.0, true },
        { "release and prepare at 44.1 kHz", 44100.0, true },
        { "prepare at 96 kHz", 96000.0, false },
    };
    for (const auto& c : cases)
    {
        SineRig rig ({ { "vcfMode", 0.0f }, { "cutoff", 3000.0f }, { "resonance", 0.3f } });
        SineRig twin ({ { "vcfMode", 0.0f }, { "cutoff", 3000.0f }, { "resonance", 0.3f } });
        rig.note();
        twin.note();
        rig.render (0.3);
        twin.render (0.3);
        const auto change = rig.left.size();

        if (c.release)
            rig.processor.releaseResources();
        rig.processor.setRateAndBufferSizeDetails (c.newRate, kBlock);
        rig.processor.prepareToPlay (c.newRate, kBlock);
        rig.sampleRate = c.newRate;
        rig.render (0.2);
        twin.render (0.2);

        const float before = largestStep (rig.left, change - 4800, change);
        const float after = largestStep (rig.left, change, change + 4800);
        const double burst = rig.burst (change - 2400);
        std::printf ("%-40s burst %7.1f dBFS, step ratio %.2f\n", c.name, burst, after / before);
        EXPECT_LT (after / before, 1.15f) << c.name;
        EXPECT_LT (burst, -60.0) << c.name;
        if (c.newRate == 48000.0)
        {
            EXPECT_EQ (rig.left, twin.left) << c.name; // the voice simply ran on
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The high-pass: bounded resonance, and a cutoff that reaches its knob at every sample rate.

TEST (CleanSound, HighPassResonanceStaysBounded)
{
    // A sine at the cutoff, and noise, at rising resonance.
    const struct { const char* name; Settings sound; } sources[] = {
        { "1 kHz sine at 0.6", { { "vco1Freq", 1000.0f }, { "vco1Level", 0.6f } } },
        { "white noise", { { "vco1Level", 0.0f }, { "noiseLevel", 1.0f }, { "noiseDecay", 2.0f } } },
        { "FM sweep with filter envelope",
          { { "vco1Wave", 0.0f }, { "vco1Level", 1.0f }, { "vco2Level", 1.0f }, { "vco2Wave", 0.0f }, { "vco2Freq", 2000.0f },
            { "vco2EgAmt", 60.0f }, { "fmAmount", 1.0f }, { "vcfEgAmt", 1.0f }, { "vcfDecay", 1.0f }, { "preDrive", 3.0f } } },
    };
    for (const auto& source : sources)
    {
        double open[2] {};
        for (const float resonance : { 0.0f, 0.5f, 0.8f, 1.0f })
        {
            double peaks[2] {};
            for (int mode = 0; mode < 2; ++mode)
            {
                SineRig rig (source.sound);
                rig.apply ({ { "cutoff", 1000.0f }, { "resonance", resonance }, { "vcfMode", (float) mode } });
                rig.note();
                rig.render (0.5);
                peaks[mode] = test::peakOf (rig.left);
            }
            if (resonance == 0.0f)
                std::copy (std::begin (peaks), std::end (peaks), std::begin (open));
            std::printf ("%-30s resonance %.1f: low-pass peak %6.3f, high-pass peak %6.3f\n", source.name, resonance,
                         peaks[0], peaks[1]);
            // The resonance adds at most about full scale, as in the ladder, and the step from
            // low-pass to high-pass grows by a few decibels at most over that at resonance 0.
            EXPECT_LT (peaks[1], open[1] + 1.5) << source.name << " resonance " << resonance;
            EXPECT_LT (test::toDb (peaks[1] / peaks[0]), test::toDb (open[1] / open[0]) + 8.0)
                << source.name << " resonance " << resonance;
        }
    }
}

TEST (CleanSound, HighPassCutoffFollowsItsKnobUpTo20kHz)
{
    // The gain of a sine at the cutoff and one octave below, against the same sine through the
    // high-pass at 20 Hz. At resonance 0 the filter passes its cutoff at 0 dB and is 11 dB down an
    // octave below.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float cutoff : { 7200.0f, 12000.0f, 18000.0f })
            for (const double ratio : { 1.0, 0.5 })
            {
                const double hz = cutoff * ratio;
                // VCO 1 at 1500 Hz, transposed by the note (pitch tracking) to the test frequency.
                const double note = 60.0 + 12.0 * std::log2 (hz / 1500.0);
                const int whole = (int) std::floor (note);
                const float base = (float) (hz / std::exp2 ((whole - 60) / 12.0));
                double level[2] {};
                for (int filtered = 0; filtered < 2; ++filtered)
                {
                    SineRig rig ({ { "vco1Freq", base }, { "cutoff", filtered ? cutoff : 20.0f } }, rate);
                    rig.note (whole);
                    rig.render (0.1);
                    level[filtered] = test::rmsOf (rig.left, rig.at (0.05), rig.at (0.1));
                }
                const double gain = test::toDb (level[1] / level[0]);
                SCOPED_TRACE (juce::String (rate) + " Hz, cutoff " + juce::String (cutoff) + ", sine " + juce::String (hz));
                if (ratio == 1.0)
                {
                    EXPECT_NEAR (gain, 0.0, 1.0);
                }
                else
                {
                    EXPECT_LT (gain, -8.0);
                }
            }
}
