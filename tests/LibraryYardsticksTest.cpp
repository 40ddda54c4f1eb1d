// The factory library held to what a drummer hears (LibraryYardsticks.h): every sound's one-shot
// (note 60, full velocity) measured by category, the promises of names and tags, and the distance
// between any two sounds over time and frequency. Prints each sound's figures, the table per
// category and the crowding figures. The thirteen first sounds are measured and shown but never
// re-made, so they are not held to the yardsticks.
//
// Also the measures themselves, on signals whose answers are known.

#include "LibraryYardsticks.h"
#include "PluginProcessor.h"
#include "StateTestSupport.h"
#include "sound/OneShot.h"
#include "state/SoundCategories.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace
{
using test::PresetFolderTest;
namespace y = test::yardsticks;

constexpr double kRate = 48000.0;

// Two sounds nearer than this (mean dB over time and third-octave bands) are near-copies by ear.
constexpr double kNearCopyDb = 3.5;

y::Library measureFactoryLibrary()
{
    KVProcessor p;
    y::Library library;
    for (const auto& entry : p.presetLibrary.getPresetEntries())
    {
        if (entry.source != kv::PresetSource::Factory)
            continue;
        EXPECT_TRUE (p.presetLibrary.loadPreset (entry)) << entry.name;
        auto figures = y::measure (kv::oneshot::render (kv::oneshot::captureSound (p.treeState, kRate)), kRate);
        figures.name = entry.name.toStdString();
        if (const auto document = juce::parseXML (entry.file))
        {
            figures.category = document->getStringAttribute ("category").toStdString();
            figures.tags = document->getStringAttribute ("tags").toStdString();
        }
        library.add (std::move (figures));
    }
    library.measureDistances();
    return library;
}

std::vector<std::string> categories()
{
    return { std::begin (kv::kSoundCategories), std::end (kv::kSoundCategories) };
}
} // namespace

TEST_F (PresetFolderTest, LibraryMeetsTheYardsticksOfItsCategories)
{
    const auto library = measureFactoryLibrary();
    ASSERT_GE (library.sounds.size(), 120u);

    std::printf ("%s\n%s\n", y::soundTable (library).c_str(), y::categoryTable (library, categories()).c_str());

    for (size_t i = 0; i < library.sounds.size(); ++i)
    {
        const auto& f = library.sounds[i];
        if (f.original)
            continue;
        for (const auto& c : library.checks[i])
            EXPECT_TRUE (c.met) << f.name << " (" << f.category << "): " << c.yardstick << ", measured " << c.figure;
    }

    // The claps, snares and toms the library promises.
    int claps = 0;
    for (const auto& f : library.sounds)
        claps += f.category == "Clap" ? 1 : 0;
    EXPECT_GE (claps, 10);

    for (const auto& promise : y::promises())
    {
        const auto* first = library.find (promise.first);
        const auto* second = library.find (promise.second);
        if (first == nullptr || second == nullptr)
        {
            ADD_FAILURE() << promise.what << ": no sound named " << (first == nullptr ? promise.first : promise.second);
            continue;
        }
        const double a = promise.measure (*first), b = promise.measure (*second);
        std::printf ("%-58s %8.3f %s %8.3f\n", promise.what.c_str(), a, promise.firstLarger ? ">" : "<", b);
        EXPECT_TRUE (promise.firstLarger ? a > b : a < b) << promise.what << ": " << a << " against " << b;
    }
}

TEST_F (PresetFolderTest, NoTwoLibrarySoundsAreNearCopiesOverTimeAndFrequency)
{
    const auto library = measureFactoryLibrary();
    const auto n = library.sounds.size();

    std::printf ("groups within 4 dB: %d, within 6 dB: %d, within 8 dB: %d (of %d sounds)\n",
                 y::groupsWithin (library.distance, 4.0), y::groupsWithin (library.distance, 6.0),
                 y::groupsWithin (library.distance, 8.0), (int) n);
    for (const auto& category : categories())
    {
        int pairs = 0, within8 = 0;
        double nearest = 1.0e9;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if (library.sounds[a].category == category && library.sounds[b].category == category)
                {
                    ++pairs;
                    within8 += library.distance[a][b] < 8.0 ? 1 : 0;
                    nearest = std::min (nearest, library.distance[a][b]);
                }
        std::printf ("%-11s pairs %4d, within 8 dB %3d, nearest pair %.1f dB\n", category.c_str(), pairs, within8, nearest);
    }

    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
        {
            const auto& x = library.sounds[a];
            const auto& z = library.sounds[b];
            if (x.original && z.original)
                continue; // two first sounds are as they always were
            if (library.distance[a][b] < kNearCopyDb + 2.0)
                std::printf ("close: %-20s %-20s %.2f dB\n", x.name.c_str(), z.name.c_str(), library.distance[a][b]);
            EXPECT_GE (library.distance[a][b], kNearCopyDb) << x.name << " and " << z.name << " are near-copies";
        }
}

// ----- the measures on known signals -------------------------------------------------------------

namespace
{
// Band-passed noise (two-pole resonator at `hz`, Q about 2) whose level restarts `bursts` times
// `spacing` seconds apart, each burst but the last decaying with a time constant of a quarter of
// the spacing, the last with `decay` seconds.
std::vector<float> knownClap (int bursts, double spacing, double decay, double hz = 1000.0)
{
    juce::Random random (7);
    std::vector<float> x ((size_t) (0.6 * kRate));
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / kRate, r = std::exp (-w / 4.0);
    double y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / kRate;
        const int burst = std::min (bursts - 1, (int) (t / spacing));
        const double since = t - burst * spacing;
        const double length = burst < bursts - 1 ? spacing / 4.0 : decay;
        const double level = std::exp (-since / length);
        const double out = (random.nextFloat() - 0.5) * level + 2.0 * r * std::cos (w) * y1 - r * r * y2;
        y2 = y1;
        y1 = out;
        x[i] = (float) (0.05 * out);
    }
    return x;
}

juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> b (2, (int) left.size());
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (0, i, left[(size_t) i]);
        b.setSample (1, i, right[(size_t) i]);
    }
    return b;
}
} // namespace

TEST (LibraryYardsticks, BurstsBandAndTailOfAKnownClap)
{
    struct Case
    {
        int bursts;
        double spacing, decay;
    };
    for (const auto c : { Case { 1, 0.01, 0.03 }, Case { 3, 0.009, 0.015 }, Case { 4, 0.011, 0.045 }, Case { 4, 0.013, 0.06 } })
    {
        SCOPED_TRACE (juce::String (c.bursts) + " bursts, decay " + juce::String (c.decay));
        const auto x = knownClap (c.bursts, c.spacing, c.decay);
        const auto f = y::measure (stereo (x, x), kRate);
        EXPECT_EQ (f.bursts, c.bursts);
        if (c.bursts > 1)
        {
            EXPECT_NEAR (f.spacingMs, 1000.0 * c.spacing, 1.0);
        }
        EXPECT_GE (f.bandHz, 790.0);
        EXPECT_LE (f.bandHz, 1260.0);
        // 40 dB with the last burst's time constant: 4.6 of them.
        EXPECT_NEAR (f.tailMs, 4605.0 * c.decay, 1000.0 * c.decay);
        EXPECT_LE (f.sideDb, -100.0);
    }
}

TEST (LibraryYardsticks, SnareBalanceAndPartialsToneBendAndDistanceOfKnownSignals)
{
    // A snare: partials at 185 and 330 Hz falling 30 dB in 150 ms, noise above 2 kHz as loud.
    juce::Random random (5);
    std::vector<float> snare ((size_t) (0.5 * kRate)), tom (snare.size()), right (snare.size());
    std::vector<float> white (snare.size());
    for (auto& s : white)
        s = random.nextFloat() - 0.5f;
    const auto hissy = test::lowPass (test::highPass (white, 2000.0, kRate), 9000.0, kRate);
    double phase = 0.0;
    for (size_t i = 0; i < snare.size(); ++i)
    {
        const double t = (double) i / kRate, level = std::pow (10.0, -1.5 * t / 0.15);
        const double pi2 = 2.0 * juce::MathConstants<double>::pi;
        snare[i] = (float) (level * (0.2 * std::sin (pi2 * 185.0 * t) + 0.14 * std::sin (pi2 * 330.0 * t)) + 0.9 * level * hissy[i]);
        // A tom falling from 140 Hz to 100 Hz (5.8 semitones) over 60 ms.
        const double hz = 100.0 + 40.0 * std::max (0.0, 1.0 - t / 0.06);
        phase += pi2 * hz / kRate;
        tom[i] = (float) (0.5 * level * std::sin (phase));
        right[i] = (float) (0.9 * snare[i]);
    }
    const auto s = y::measure (stereo (snare, snare), kRate);
    EXPECT_NEAR (s.partialLow, 185.0, 8.0);
    EXPECT_NEAR (s.partialHigh, 330.0, 8.0);
    EXPECT_GT (s.noiseToBodyDb, -4.0);
    EXPECT_LT (s.noiseToBodyDb, 6.0);
    EXPECT_GE (s.noiseLength, 0.75 * s.bodyLength);

    const auto t = y::measure (stereo (tom, tom), kRate);
    EXPECT_GT (t.bendSemitones, 4.0);
    EXPECT_NEAR (t.lateHz, 100.0, 3.0);
    EXPECT_NEAR (t.fall20, 0.1, 0.01); // 30 dB in 150 ms: 20 dB in 100 ms

    // Louder on the left: wide; a sound's distance to itself is 0 and to another sound large.
    const auto wide = y::measure (stereo (snare, right), kRate);
    EXPECT_GT (wide.sideDb, -30.0);
    EXPECT_EQ (y::distanceDb (s.map, s.map), 0.0);
    EXPECT_GT (y::distanceDb (s.map, t.map), 10.0);
    EXPECT_LT (y::distanceDb (s.map, wide.map), 1.5);
}
