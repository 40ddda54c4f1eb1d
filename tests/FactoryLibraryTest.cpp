// The factory sound library, measured: every sound's one-shot (note 60 at full velocity, the
// renderer's --one-shot path) is finite, audible and peaks at -1 dBFS at most; its loudness lies
// within 3 LU of its category's median; no two sounds are near-copies; every category holds its
// share; the sequences play; every file is filed. Prints each sound's figures and the table per
// category (centroid, pitch at the start and after 100 ms, decay to -40 dB, loudness).
//
// Also: the filing attributes change nothing a reader does with the sound, and travel with it.

#include "PluginProcessor.h"
#include "SoundMeasures.h"
#include "sequencer/SequencerClock.h"
#include "StateTestSupport.h"
#include "sound/OneShot.h"
#include "state/SoundCategories.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <numeric>

namespace
{
using test::PresetFolderTest;

constexpr double kRate = 48000.0;

struct SoundFigures
{
    juce::String name, category, tags;
    bool finite = true;
    double peakDb = 0.0;
    double loudness = 0.0;   // largest momentary loudness, LUFS
    double centroid = 0.0;   // Hz
    double startPitch = 0.0; // Hz, 0 where there is none
    double pitchAt100 = 0.0; // Hz, 0 where there is none
    double decay = 0.0;      // seconds to -40 dB
    std::array<double, test::kOctaveBands> bands {};
    int soundingSteps = 0;   // hits heard per loop of the pattern (sequences)
};

std::vector<float> monoOf (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> mono ((size_t) audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        mono[(size_t) i] = 0.5f * (audio.getSample (0, i) + audio.getSample (audio.getNumChannels() - 1, i));
    return mono;
}

// Hits heard in one loop of the pattern, the sequencer running with the host at 120 BPM: the
// loop is as long as the pitch lane and the velocity lane take to meet again. A step is heard
// when the loudest 10 ms (RMS) of the 40 ms from the step on is at least 2.5 dB louder than the
// 20 ms before the step, and within 40 dB of the loop's loudest; a rest adds nothing and is not
// heard.
int onsetsPerLoop (KVProcessor& p)
{
    const bool chain = p.engine.sequencer.isChainMode();
    const int longest = chain ? 16 : 8;
    const auto laneLength = [&] (const char* id)
    { return juce::jlimit (1, longest, (int) std::lround (test::getParameter (p, id)) + 1); };
    const int loop = std::lcm (laneLength (kv::ids::pitchSteps), laneLength (kv::ids::velSteps));
    const auto grid = kv::StepGrid::make ((int) std::lround (test::getParameter (p, kv::ids::clockMult)),
                                          juce::jlimit (0.0, 0.5, (double) test::getParameter (p, kv::ids::swing)));
    constexpr double bpm = 120.0;
    const auto stepStart = [&] (int step)
    { return ((double) (step / 2) * grid.pairBeats + (step % 2 == 1 ? grid.longStepBeats : 0.0)) * 60.0 / bpm; };

    test::setParameter (p, kv::ids::seqRun, 1.0f);
    test::Host host (p, kRate, 512);
    host.playHead.bpm = bpm;
    // As a host does: the transport starts after the instrument has seen it stopped (an instance
    // whose first block plays stays switched out).
    host.playHead.playing = false;
    host.block (1);
    host.playHead.playing = true;
    std::vector<float> out;
    host.render ((int) std::ceil ((stepStart (loop) + 0.1) * kRate), 512, out);
    test::setParameter (p, kv::ids::seqRun, 0.0f);

    const auto window = (size_t) (0.02 * kRate);
    const double floor = test::toDb (test::peakOf (out)) - 40.0;
    int onsets = 0;
    for (int step = 0; step < loop; ++step)
    {
        const auto at = (size_t) std::lround (stepStart (step) * kRate);
        const double before = test::toDb (test::rmsOf (out, at >= window ? at - window : 0, at));
        double after = -240.0; // the loudest 10 ms of the 40 ms from the step on (a hit may swell in)
        for (size_t start = at; start + window / 2 <= at + 2 * window; start += window / 4)
            after = std::max (after, test::toDb (test::rmsOf (out, start, start + window / 2)));
        if (after >= floor && after - before >= 2.5)
            ++onsets;
    }
    return onsets;
}

SoundFigures measure (KVProcessor& p, const kv::PresetEntry& entry)
{
    SoundFigures f;
    f.name = entry.name;
    if (const auto document = juce::parseXML (entry.file))
    {
        f.category = document->getStringAttribute ("category");
        f.tags = document->getStringAttribute ("tags");
    }

    EXPECT_TRUE (p.presetLibrary.loadPreset (entry)) << entry.name;
    if (f.category == "Sequence")
        f.soundingSteps = onsetsPerLoop (p);

    const auto audio = kv::oneshot::render (kv::oneshot::captureSound (p.treeState, kRate));
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            f.finite = f.finite && std::isfinite (audio.getSample (ch, i));
    if (! f.finite)
        return f;

    auto mono = monoOf (audio);
    f.peakDb = test::toDb (std::max ((double) audio.getMagnitude (0, 0, audio.getNumSamples()),
                                     (double) audio.getMagnitude (audio.getNumChannels() - 1, 0, audio.getNumSamples())));
    f.loudness = test::maxMomentaryLoudness (audio, kRate);
    f.decay = test::decaySeconds (mono, kRate);
    // The start of a kick sweeps an octave in a few milliseconds: a short window (periods up to
    // 6 ms), and a little less agreement asked.
    f.startPitch = test::pitchHz (mono, 0, (size_t) (0.006 * kRate), kRate, 0.7);
    f.pitchAt100 = test::pitchHz (mono, (size_t) (0.1 * kRate), (size_t) (0.04 * kRate), kRate);

    mono.resize (std::max (mono.size(), (size_t) 8192), 0.0f);
    const auto spectrum = test::powerSpectrum (mono, kRate);
    f.centroid = test::centroidHz (spectrum);
    f.bands = test::octaveBandsDb (spectrum);
    return f;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

juce::String pitchText (double hz) { return hz > 0.0 ? juce::String (hz, 1) : juce::String ("-"); }

// "median [lowest .. highest]" of the values that are there; "-" for none.
juce::String spread (std::vector<double> values, int decimals)
{
    values.erase (std::remove (values.begin(), values.end(), 0.0), values.end());
    if (values.empty())
        return "-";
    const auto [lowest, highest] = std::minmax_element (values.begin(), values.end());
    const auto text = [decimals] (double v) { return decimals > 0 ? juce::String (v, decimals) : juce::String (juce::roundToInt (v)); };
    return text (median (values)) + " [" + text (*lowest) + " .. " + text (*highest) + "] (" + juce::String ((int) values.size()) + ")";
}

std::vector<SoundFigures> measureLibrary()
{
    KVProcessor p;
    std::vector<SoundFigures> library;
    for (const auto& entry : p.presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory)
            library.push_back (measure (p, entry));
    return library;
}
} // namespace

TEST_F (PresetFolderTest, FactoryLibraryIsMeasuredSoundBySound)
{
    const auto library = measureLibrary();

    std::printf ("%-20s %-10s %8s %7s %8s %8s %8s %7s  %s\n", "sound", "category", "LUFS", "peak", "centroid",
                 "pitch 0", "100 ms", "decay", "tags");
    for (const auto& f : library)
        std::printf ("%-20s %-10s %8.2f %7.2f %8.0f %8s %8s %7.3f  %s\n", f.name.toRawUTF8(), f.category.toRawUTF8(),
                     f.loudness, f.peakDb, f.centroid, pitchText (f.startPitch).toRawUTF8(),
                     pitchText (f.pitchAt100).toRawUTF8(), f.decay, f.tags.toRawUTF8());

    // Filed, finite, audible, with headroom.
    for (const auto& f : library)
    {
        SCOPED_TRACE (f.name);
        EXPECT_TRUE (std::find_if (std::begin (kv::kSoundCategories), std::end (kv::kSoundCategories),
                                   [&] (const char* c) { return f.category == c; })
                     != std::end (kv::kSoundCategories))
            << "category \"" << f.category << "\"";
        EXPECT_TRUE (f.tags.trim().isNotEmpty());
        ASSERT_TRUE (f.finite);
        EXPECT_LE (f.peakDb, -1.0);
        EXPECT_GT (f.peakDb, -30.0);
        EXPECT_GT (f.loudness, -40.0);
    }

    // Each category: its share of the library, and its loudness in one range.
    std::printf ("\n%-10s %5s  %-32s %-32s %-32s %-28s %s\n", "category", "count", "centroid Hz", "start pitch Hz",
                 "pitch at 100 ms Hz", "decay to -40 dB s", "loudness LUFS");
    for (const char* category : kv::kSoundCategories)
    {
        std::vector<double> centroid, start, at100, decay, loudness;
        for (const auto& f : library)
            if (f.category == category)
            {
                centroid.push_back (f.centroid);
                start.push_back (f.startPitch);
                at100.push_back (f.pitchAt100);
                decay.push_back (f.decay);
                loudness.push_back (f.loudness);
            }
        std::printf ("%-10s %5d  %-32s %-32s %-32s %-28s %s\n", category, (int) loudness.size(),
                     spread (centroid, 0).toRawUTF8(), spread (start, 1).toRawUTF8(), spread (at100, 1).toRawUTF8(),
                     spread (decay, 3).toRawUTF8(), spread (loudness, 1).toRawUTF8());

        const juce::String name (category);
        const bool large = name == "Kick" || name == "Snare" || name == "Clap" || name == "Hat" || name == "Tom"
                           || name == "Percussion";
        EXPECT_GE (loudness.size(), large ? 10u : 6u) << category;

        const double middle = median (loudness);
        for (const auto& f : library)
        {
            if (f.category == category)
            {
                EXPECT_NEAR (f.loudness, middle, 3.0) << f.name << " against the " << category << " median";
            }
        }
    }
    EXPECT_GE (library.size(), 120u);

    // A sequence plays: at least eight hits heard before its pattern repeats.
    for (const auto& f : library)
    {
        if (f.category == "Sequence")
        {
            std::printf ("%-20s %d hits per loop\n", f.name.toRawUTF8(), f.soundingSteps);
            EXPECT_GE (f.soundingSteps, 8) << f.name;
        }
    }

    // No near-copies: two sounds at one level with every octave band alike.
    for (size_t a = 0; a < library.size(); ++a)
        for (size_t b = a + 1; b < library.size(); ++b)
        {
            const auto& x = library[a];
            const auto& y = library[b];
            double widest = 0.0;
            for (int band = 0; band < test::kOctaveBands; ++band)
                widest = std::max (widest, std::abs (x.bands[(size_t) band] - y.bands[(size_t) band]));
            EXPECT_FALSE (std::abs (x.loudness - y.loudness) < 0.5 && widest < 1.0)
                << x.name << " and " << y.name << " are near-copies";
        }
}

// The measures themselves, on signals whose answers are known.
TEST (SoundMeasures, PitchDecayAndLoudnessOfKnownSignals)
{
    const auto tone = [] (double hz, double seconds, double decayPerSecondDb)
    {
        std::vector<float> x ((size_t) (seconds * kRate));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / kRate;
            x[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t)
                            * std::pow (10.0, -decayPerSecondDb * t / 20.0));
        }
        return x;
    };

    for (const double hz : { 45.0, 180.0, 1000.0 })
        EXPECT_NEAR (test::pitchHz (tone (hz, 0.2, 0.0), (size_t) (0.1 * kRate), (size_t) (0.04 * kRate), kRate), hz,
                     hz * 0.01);

    juce::Random random (3);
    std::vector<float> noise ((size_t) kRate / 5);
    for (auto& s : noise)
        s = random.nextFloat() - 0.5f;
    EXPECT_EQ (test::pitchHz (noise, 0, (size_t) (0.02 * kRate), kRate), 0.0);

    // 100 dB per second falls 40 dB in 0.4 s.
    EXPECT_NEAR (test::decaySeconds (tone (440.0, 1.0, 100.0), kRate), 0.4, 0.01);

    // A full-scale 1 kHz sine reads -3.01 LUFS in one channel, 0 LUFS in both; this one lies
    // 6.02 dB below full scale.
    juce::AudioBuffer<float> stereo (2, (int) kRate);
    const auto sine = tone (1000.0, 1.0, 0.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < stereo.getNumSamples(); ++i)
            stereo.setSample (ch, i, sine[(size_t) i]);
    EXPECT_NEAR (test::maxMomentaryLoudness (stereo, kRate), -6.02, 0.1);
}

// A reader that does not know "category" and "tags" plays the same sound from a document that
// carries them; the state keeps them, so the sound is not taken for changed, and a user preset
// saved from a factory sound stays filed with it.
TEST_F (PresetFolderTest, FilingAttributesChangeNothingAndTravelWithTheSound)
{
    const auto entry = test::factoryEntry ("Acid Bass");
    const auto document = juce::parseXML (entry.file);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("category"), "Bass");
    EXPECT_TRUE (document->getStringAttribute ("tags").containsWholeWord ("acid"));

    KVProcessor filed;
    ASSERT_TRUE (filed.presetLibrary.loadPreset (entry));
    EXPECT_FALSE (filed.presetLibrary.isModified());

    auto bare = *document;
    bare.removeAttribute ("category");
    bare.removeAttribute ("tags");
    const auto bareFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Acid Bass.pk16");
    ASSERT_TRUE (bare.writeTo (bareFile));
    KVProcessor unfiled;
    ASSERT_TRUE (unfiled.presetLibrary.loadPreset ({ kv::PresetSource::User, "Acid Bass", bareFile }));
    bareFile.deleteFile();

    EXPECT_EQ (test::differingValues (test::parameterValues (filed), test::parameterValues (unfiled)), "");
    const auto a = kv::oneshot::render (kv::oneshot::captureSound (filed.treeState, kRate));
    const auto b = kv::oneshot::render (kv::oneshot::captureSound (unfiled.treeState, kRate));
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;

    // The library's documents name their destinations in the lists of schema "3", which the
    // migrations read as today's lists: mod lane A still opens the filter envelope.
    auto* destination = dynamic_cast<juce::AudioParameterChoice*> (filed.treeState.getParameter (kv::ids::modADest));
    ASSERT_NE (destination, nullptr);
    EXPECT_EQ (destination->getCurrentChoiceName(), "VCF EG");

    // The host state and a user preset saved from the sound carry the filing on.
    const auto state = filed.stateDocument.createStateXml();
    EXPECT_EQ (state->getStringAttribute ("category"), "Bass");
    ASSERT_TRUE (filed.presetLibrary.savePreset ("My Acid", false));
    const auto saved = juce::parseXML (KVPresetLibrary::getUserPresetDirectory().getChildFile ("My Acid.pk16"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("category"), "Bass");
    EXPECT_EQ (saved->getStringAttribute ("tags"), document->getStringAttribute ("tags"));

    // "Init" is no one's: the next save is unfiled.
    filed.presetLibrary.loadInitPreset();
    ASSERT_TRUE (filed.presetLibrary.savePreset ("Blank", false));
    const auto blank = juce::parseXML (KVPresetLibrary::getUserPresetDirectory().getChildFile ("Blank.pk16"));
    ASSERT_NE (blank, nullptr);
    EXPECT_FALSE (blank->hasAttribute ("category"));
}

// A project saved before the sounds were filed names a factory sound whose file now carries its
// category and tags: restored, its sound still equals the preset, so it is not marked as changed.
TEST_F (PresetFolderTest, AProjectFromBeforeTheFilingStillMatchesItsPreset)
{
    KVProcessor before;
    ASSERT_TRUE (before.presetLibrary.loadPreset (test::factoryEntry ("Snare")));
    auto document = juce::parseXML (test::hostStateText (before));
    ASSERT_NE (document, nullptr);
    ASSERT_TRUE (document->hasAttribute ("category"));
    document->removeAttribute ("category");
    document->removeAttribute ("tags");

    KVProcessor restored;
    test::setHostState (restored, test::makeEnvelope (document->toString()));
    EXPECT_EQ (test::currentName (restored), "Snare");
    EXPECT_FALSE (restored.presetLibrary.isModified());
    EXPECT_EQ (restored.getCurrentProgram(), 10);

    // A changed sound still shows.
    test::setParameter (restored, "cutoff", 1234.0f);
    EXPECT_TRUE (restored.presetLibrary.isModified());
}
