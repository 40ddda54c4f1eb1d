// The factory presets keep their sound: every preset is rendered for two bars of its pattern at
// 44.1, 48 and 96 kHz and compared with the figures recorded in tests/data (level, octave-band
// energies, spectral centroid), within the same limits for every preset.
//
// To record the figures anew: PULSKAR_RECORD_PRESET_SOUND=<file> pulskar_tests
//                             --gtest_filter='FactoryPresetSound.*'

#include "state/InstanceProcessor.h"
#include "SoundMeasures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
// Figures of one preset at one rate: level in dB of the mean square, one dB value per octave band
// and the spectral centroid in Hz.
struct Figures
{
    double level = 0.0;
    // readFigures expects exactly this many band columns per line, so changing test::kOctaveBands
    // makes the recorded file unreadable until it is recorded anew.
    std::array<double, test::kOctaveBands> bands {};
    double centroid = 0.0;
};

// Each preset is measured at all three rates, so the recorded file must hold three lines per
// preset.
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };

// Read from the source tree, so the figures recorded and committed there are the ones compared.
juce::File recordedFigures() { return juce::File (PULSKAR_SOURCE_DIR).getChildFile ("tests/data/factory-preset-sound.txt"); }

// Name and rate in whole hertz, for example "Snare|44100"; readFigures rebuilds the same key from
// the first two fields of a line.
juce::String key (const juce::String& name, double rate) { return name + "|" + juce::String ((int) rate); }

// Two bars at 120 BPM of a playing host, blocks of 512, random generators seeded.
std::vector<float> renderPreset (const kv::PresetEntry& entry, double rate, double& levelDb)
{
    // A new processor for every render, so nothing carries over from an earlier one, and a fixed
    // seed so random generators repeat between runs.
    auto processor = std::make_unique<KVInstanceProcessor>();
    processor->setRandomSeed (17);
    // EXPECT rather than ASSERT: a failed load is reported and the render still goes on.
    EXPECT_TRUE (processor->presetLibrary.loadPreset (entry)) << entry.name;

    test::Host host (*processor, rate, 512);
    host.playHead.playing = false;
    // One block with the transport stopped comes before playing starts.
    host.block (1); // a host starts its transport after loading the instrument
    host.playHead.playing = true;

    // Four seconds is two 4/4 bars at 120 BPM; at 44.1 kHz that is 176400 samples, 344 full blocks
    // and a last one of 272.
    const int total = (int) std::lround (4.0 * rate);
    std::vector<float> mono;
    mono.reserve ((size_t) total);
    double squares = 0.0;
    for (int done = 0; done < total;)
    {
        const int n = std::min (512, total - done);
        const auto buffer = host.block (n);
        for (int i = 0; i < n; ++i)
        {
            const float l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            // Squares of both channels are summed, so dividing by 2 × total gives the mean power
            // per channel sample.
            squares += (double) l * l + (double) r * r;
            mono.push_back (0.5f * (l + r));
        }
        done += n;
    }
    // The 1e-24 floor makes silence read as -240 dB instead of taking the logarithm of zero.
    levelDb = 10.0 * std::log10 (std::max (squares / (2.0 * total), 1.0e-24));
    return mono;
}

Figures measure (const kv::PresetEntry& entry, double rate)
{
    Figures f;
    const auto mono = renderPreset (entry, rate, f.level);
    const auto spectrum = test::powerSpectrum (mono, rate);
    f.bands = test::octaveBandsDb (spectrum);
    f.centroid = test::centroidHz (spectrum);
    return f;
}

juce::String format (const juce::String& k, const Figures& f)
{
    // Level and bands to three decimals, the centroid to one; readFigures splits these fields back
    // on "|".
    juce::String line = k + "|" + juce::String (f.level, 3);
    for (const double b : f.bands)
        line << "|" << juce::String (b, 3);
    return line + "|" + juce::String (f.centroid, 1);
}

std::map<juce::String, Figures> readFigures (const juce::File& file)
{
    std::map<juce::String, Figures> result;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (const auto& line : lines)
    {
        juce::StringArray parts;
        parts.addTokens (line, "|", {});
        // Lines without name, rate, level, every band and centroid are skipped, and so is the "#"
        // header line.
        if (parts.size() != 3 + test::kOctaveBands + 1 || line.startsWith ("#"))
            continue;
        Figures f;
        f.level = parts[2].getDoubleValue();
        for (int b = 0; b < test::kOctaveBands; ++b)
            f.bands[(size_t) b] = parts[3 + b].getDoubleValue();
        f.centroid = parts[3 + test::kOctaveBands].getDoubleValue();
        // If a key appears twice, the later line wins.
        result[parts[0] + "|" + parts[1]] = f;
    }
    return result;
}
} // namespace

TEST (FactoryPresetSound, EveryPresetRendersAsRecorded)
{
    // The thirteen first factory presets: the sound library after them is measured on its own.
    const juce::StringArray firstPresets { "Brush Hat", "Closed HH", "Cowbell", "False Drive Kick", "Filter KiCK",
                                           "Jazzy Base", "Melodi", "Other HH", "Perc Seq", "Snare",
                                           "Transistor 2", "Visionaire Kick", "What" };
    std::vector<kv::PresetEntry> presets;
    {
        // A processor only for listing the entries; it is destroyed when the block ends.
        KVInstanceProcessor probe;
        for (const auto& entry : probe.presetLibrary.getPresetEntries())
            if (entry.source == kv::PresetSource::Factory && firstPresets.contains (entry.name))
                presets.push_back (entry);
    }
    // All thirteen names must be found among the factory presets.
    ASSERT_EQ (presets.size(), 13u);

    const auto recordTo = juce::SystemStats::getEnvironmentVariable ("PULSKAR_RECORD_PRESET_SOUND", {});
    // With the variable set, the figures are written to that file and the comparison is skipped.
    if (recordTo.isNotEmpty())
    {
        juce::String text = "# name|rate|level dB|octave bands 31 Hz .. 16 kHz, dB|centroid Hz (to 20 kHz)\n";
        for (const auto& entry : presets)
            for (const double rate : kRates)
                text << format (key (entry.name, rate), measure (entry, rate)) << "\n";
        ASSERT_TRUE (juce::File (recordTo).replaceWithText (text));
        GTEST_SKIP() << "figures recorded to " << recordTo;
    }

    const auto recorded = readFigures (recordedFigures());
    // Every preset at every rate must have exactly one recorded line.
    ASSERT_EQ (recorded.size(), presets.size() * std::size (kRates));

    for (const auto& entry : presets)
    {
        for (const double rate : kRates)
        {
            const auto k = key (entry.name, rate);
            SCOPED_TRACE (k);
            const auto it = recorded.find (k);
            ASSERT_NE (it, recorded.end());
            const auto& before = it->second;
            const auto now = measure (entry, rate);

            // "What" swings its pan with a mod lane on rests; its 8 and 16 kHz octaves held the
            // clicks of those steps, which are gone now: they may only fall.
            const int clickBands = entry.name == "What" ? 8 : test::kOctaveBands;
            double worstBand = 0.0;
            // Bands more than 60 dB under the loudest recorded band are left out of the worst-band
            // figure.
            const double loudest = *std::max_element (before.bands.begin(), before.bands.end());
            for (int b = 0; b < test::kOctaveBands; ++b)
            {
                const double change = now.bands[(size_t) b] - before.bands[(size_t) b];
                if (b >= clickBands)
                {
                    // The band's centre frequency: band 8 prints as 8000 Hz, band 9 as 16000 Hz.
                    std::printf ("%-18s %6d Hz  %5.0f Hz octave %7.2f -> %7.2f dB\n", entry.name.toRawUTF8(), (int) rate,
                                 31.25 * std::pow (2.0, b), before.bands[(size_t) b], now.bands[(size_t) b]);
                    // Such a band may fall by any amount but may rise by at most 1.5 dB.
                    EXPECT_LT (change, 1.5);
                }
                else if (before.bands[(size_t) b] > loudest - 60.0) // bands that carry sound
                {
                    worstBand = std::max (worstBand, std::abs (change));
                }
            }

            std::printf ("%-18s %6d Hz  level %7.2f -> %7.2f dB (%+5.2f)  worst band %5.2f dB  centroid %7.0f -> %7.0f Hz\n",
                         entry.name.toRawUTF8(), (int) rate, before.level, now.level, now.level - before.level,
                         worstBand, before.centroid, now.centroid);
            EXPECT_NEAR (now.level, before.level, 0.5);
            EXPECT_LE (worstBand, 1.5);
            // The centroid limit is 2 % of the recorded value: ±40 Hz for a recorded 2000 Hz.
            EXPECT_NEAR (now.centroid, before.centroid, 0.02 * before.centroid);
        }
    }
}

// Hard-synced squares carry an offset; the voice blocks it far below the lowest kick.
TEST (FactoryPresetSound, HardSyncedSquaresCarryNoDcOffset)
{
    KVInstanceProcessor probe;
    for (const auto& entry : probe.presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory && entry.name == "Transistor 2")
        {
            double level = 0.0;
            // The same two-bar render as the comparison test, at 48 kHz.
            const auto mono = renderPreset (entry, 48000.0, level);
            double sum = 0.0;
            for (const float s : mono)
                sum += s;
            // The mean of the mono mix is its DC offset; the render is never empty, so the
            // division has samples.
            const double mean = sum / (double) mono.size();
            std::printf ("Transistor 2: DC %+.6f (%.1f dBFS), RMS %.1f dBFS\n", mean, test::toDb (std::abs (mean)), level);
            // A mean of 0.001 is -60 dBFS.
            EXPECT_LT (std::abs (mean), 0.001);
            return;
        }
    // Reached only when no factory preset has that name.
    FAIL() << "no factory preset \"Transistor 2\"";
}
