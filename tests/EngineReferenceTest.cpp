// The engine held to recorded renders: every factory preset, each VCO 1 wave in both filter
// modes, the busiest patch and FM and hard sync at their extremes, at 44.1, 48 and 96 kHz, each
// played by the sequencer for two seconds (a note every sixteenth at 120 BPM) with fixed random
// seeds. The fixture tests/reference/engine-reference.txt keeps, per render,
//   - the first 50 ms of two hits, every 8th sample, as base64 of little-endian floats: the new
//     engine must stay within -60 dB of the signal there (error energy / signal energy);
//   - the octave-band energies of the whole two seconds: within 0.1 dB;
// and one hash of the sign sequence of white noise through an open voice, which must not change
// under the same seed.
//
// A deliberate change of the sound records the fixture anew, from a build with the new sound:
//   PULSKAR_WRITE_ENGINE_REFERENCE=1 build/tests/pulskar_tests --gtest_filter='EngineReference.*'
// (writes tests/reference/engine-reference.txt in the source tree; commit it with the change).

#include "PluginProcessor.h"
#include "SoundMeasures.h"
#include "StateTestSupport.h"
#include "TestSupport.h"
#include "../bench/Patches.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double kSeconds = 2.0;
constexpr double kSixteenth = 0.125;   // seconds at 120 BPM
constexpr double kHitWindow = 0.05;    // seconds compared sample by sample
constexpr int kStride = 8;             // every 8th sample of a hit is kept
constexpr int kHits[] { 0, 9 };        // which sixteenths are kept
constexpr double kLowestBandEdge = 25.0;
constexpr juce::int64 kSeed = 20240611;

using Setup = std::function<void (KVProcessor&)>;

struct Case
{
    std::string name;
    juce::String preset; // factory preset loaded first, or empty for the initial sound
    Setup setup;
    double rate;
};

void set (KVProcessor& p, const char* id, float plainValue) { test::setParameter (p, id, plainValue); }

// The busiest patch, as the engine benchmark times it.
void busiestPatch (KVProcessor& p) { kv::patches::busiest (p); }

// A sounding patch for the wave and filter-mode table: VCO 2 triangle under light FM, a pitch
// sweep, some resonance and a filter sweep.
Setup waveAndMode (int wave, int mode)
{
    return [wave, mode] (KVProcessor& p) {
        set (p, "vco1Wave", (float) wave);
        set (p, "vcfMode", (float) mode);
        set (p, "vco2Level", 0.4f);
        set (p, "vco2Wave", 1.0f);
        set (p, "fmAmount", 0.2f);
        set (p, "vco1EgAmt", 12.0f);
        set (p, "resonance", 0.5f);
        set (p, "vcfEgAmt", 0.5f);
        set (p, "vcaDecay", 0.3f);
    };
}

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    const double rates[] { 44100.0, 48000.0, 96000.0 };

    for (auto rate : rates)
    {
        const auto suffix = "@" + std::to_string ((int) rate);
        for (const auto& preset : test::kFactoryPresetNames)
            cases.push_back ({ "preset " + preset.toStdString() + suffix, preset, [] (KVProcessor&) {}, rate });
        cases.push_back ({ "default" + suffix, {}, [] (KVProcessor&) {}, rate });
        cases.push_back ({ "busiest" + suffix, {}, busiestPatch, rate });
    }

    const char* waves[] { "square", "triangle", "metal", "sine" };
    for (int wave = 0; wave < 4; ++wave)
        for (int mode = 0; mode < 2; ++mode)
            cases.push_back ({ std::string ("wave ") + waves[wave] + (mode == 0 ? " LP" : " HP") + "@48000", {},
                               waveAndMode (wave, mode), 48000.0 });

    // FM at full depth with VCO 1 high and low; hard sync with VCO 2 far above and just above.
    const std::pair<const char*, Setup> extremes[] {
        { "fm full, VCO 1 2000 Hz", [] (KVProcessor& p) {
              set (p, "fmAmount", 1.0f); set (p, "vco1Freq", 2000.0f); set (p, "vco2Level", 1.0f);
              set (p, "vco2Wave", 2.0f); set (p, "vco1Wave", 3.0f); set (p, "vcaDecay", 0.5f); } },
        { "fm full, VCO 1 1 Hz triangle", [] (KVProcessor& p) {
              set (p, "fmAmount", 1.0f); set (p, "vco1Freq", 1.0f); set (p, "vco1Wave", 1.0f);
              set (p, "vco2Level", 1.0f); set (p, "vco2Wave", 0.0f); set (p, "vcaDecay", 0.5f); } },
        { "sync, VCO 2 2000 Hz over 40 Hz", [] (KVProcessor& p) {
              set (p, "hardSync", 1.0f); set (p, "vco1Freq", 40.0f); set (p, "vco2Freq", 2000.0f);
              set (p, "vco2Level", 1.0f); set (p, "vco2Wave", 1.0f); set (p, "vcaDecay", 0.5f); } },
        { "sync, VCO 1 2000 Hz square", [] (KVProcessor& p) {
              set (p, "hardSync", 1.0f); set (p, "vco1Freq", 2000.0f); set (p, "vco2Freq", 2000.0f);
              set (p, "vco2Level", 1.0f); set (p, "vco2Wave", 0.0f); set (p, "fmAmount", 0.5f);
              set (p, "vcaDecay", 0.5f); set (p, "vco1EgAmt", -60.0f); } },
    };
    for (const auto& [name, setup] : extremes)
        for (auto rate : { 48000.0, 96000.0 })
            cases.push_back ({ std::string (name) + "@" + std::to_string ((int) rate), {}, setup, rate });
    return cases;
}

// Two seconds of the left channel, played by the sequencer from a host transport.
std::vector<float> render (const Case& c)
{
    KVProcessor p;
    p.engine.sequencer.constructionTimeMs -= 60000.0;
    if (c.preset.isNotEmpty())
    {
        const bool loaded = p.presetLibrary.loadPreset (test::factoryEntry (c.preset));
        EXPECT_TRUE (loaded) << c.name;
    }
    c.setup (p);
    set (p, "seqRun", 1.0f);
    p.setRandomSeed (kSeed);

    test::Host host (p, c.rate, 512);
    host.playHead.playing = true;
    host.playHead.bpm = 120.0;

    std::vector<float> out;
    host.render ((int) std::lround (kSeconds * c.rate), 64, out);
    return out;
}

int hitStart (int hit, double rate) { return (int) std::ceil (hit * kSixteenth * rate); }
int hitLength (double rate) { return (int) (kHitWindow * rate); }

std::vector<float> keptSamples (const std::vector<float>& out, double rate)
{
    std::vector<float> kept;
    for (int hit : kHits)
        for (int i = 0; i < hitLength (rate); i += kStride)
            kept.push_back (out[(size_t) (hitStart (hit, rate) + i)]);
    return kept;
}

// Energies in octave bands from 25 Hz up to the Nyquist frequency, in dB.
std::vector<double> octaveBands (const std::vector<float>& out, double rate)
{
    return test::octaveBandEnergiesDb (test::wholeSpectrum (out, rate), kLowestBandEdge, rate / 2.0);
}

// White noise through an open voice: the signs of the first samples follow the noise generator.
std::uint64_t noiseSignHash()
{
    KVProcessor p;
    set (p, "vco1Level", 0.0f);
    set (p, "noiseLevel", 1.0f);
    set (p, "noiseColor", 0.0f);
    set (p, "noiseVcfBypass", 1.0f);
    set (p, "noiseDecay", 2.0f);
    set (p, "vcaDecay", 2.0f);
    set (p, "seqRun", 0.0f);
    p.setRandomSeed (kSeed);
    test::Host host (p, 48000.0, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    std::uint64_t hash = 14695981039346656037ull;
    for (int block = 0; block < 64; ++block)
    {
        auto buffer = host.block (64, block == 0 ? midi : juce::MidiBuffer {});
        for (int i = 0; i < 64; ++i)
        {
            const float s = buffer.getSample (0, i);
            hash = (hash ^ (s > 0.0f ? 1u : (s < 0.0f ? 2u : 3u))) * 1099511628211ull;
        }
    }
    return hash;
}

juce::File fixtureFile()
{
    return juce::File (PULSKAR_SOURCE_DIR).getChildFile ("tests/reference/engine-reference.txt");
}

struct Reference
{
    std::vector<float> kept;
    std::vector<double> bands;
};

juce::String encode (const std::vector<float>& values)
{
    juce::MemoryBlock block;
    for (float v : values)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        const std::uint8_t bytes[4] { (std::uint8_t) bits, (std::uint8_t) (bits >> 8), (std::uint8_t) (bits >> 16),
                                      (std::uint8_t) (bits >> 24) };
        block.append (bytes, 4);
    }
    return block.toBase64Encoding();
}

std::vector<float> decode (const juce::String& text)
{
    juce::MemoryBlock block;
    std::vector<float> values;
    if (! block.fromBase64Encoding (text))
        return values;
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    for (size_t i = 0; i + 4 <= block.getSize(); i += 4)
    {
        const std::uint32_t bits = (std::uint32_t) bytes[i] | ((std::uint32_t) bytes[i + 1] << 8)
                                   | ((std::uint32_t) bytes[i + 2] << 16) | ((std::uint32_t) bytes[i + 3] << 24);
        float v;
        std::memcpy (&v, &bits, sizeof v);
        values.push_back (v);
    }
    return values;
}

// Fixture lines: "noise <hash>", then per render "render <name>", "bands <dB> ...", "hits <base64>".
bool readFixture (std::map<std::string, Reference>& renders, std::uint64_t& noiseHash)
{
    juce::StringArray lines;
    fixtureFile().readLines (lines);
    std::string current;
    bool haveNoise = false;
    for (const auto& line : lines)
    {
        if (line.startsWith ("noise "))
        {
            noiseHash = std::strtoull (line.fromFirstOccurrenceOf (" ", false, false).toRawUTF8(), nullptr, 10);
            haveNoise = true;
        }
        else if (line.startsWith ("render "))
            current = line.fromFirstOccurrenceOf (" ", false, false).toStdString();
        else if (line.startsWith ("bands "))
        {
            juce::StringArray tokens;
            tokens.addTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", {});
            for (const auto& t : tokens)
                renders[current].bands.push_back (t.getDoubleValue());
        }
        else if (line.startsWith ("hits "))
            renders[current].kept = decode (line.fromFirstOccurrenceOf (" ", false, false));
    }
    return haveNoise && ! renders.empty();
}

void writeFixture (const std::vector<Case>& cases)
{
    juce::String text;
    text << "# Reference renders of the engine; see tests/EngineReferenceTest.cpp for how to record them anew.\n";
    text << "noise " << juce::String ((juce::uint64) noiseSignHash()) << "\n";
    for (const auto& c : cases)
    {
        const auto out = render (c);
        text << "render " << c.name << "\nbands";
        for (double b : octaveBands (out, c.rate))
            text << " " << juce::String (b, 3);
        text << "\nhits " << encode (keptSamples (out, c.rate)) << "\n";
    }
    fixtureFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (fixtureFile().replaceWithText (text));
}

bool writing() { return std::getenv ("PULSKAR_WRITE_ENGINE_REFERENCE") != nullptr; }
} // namespace

TEST (EngineReference, RendersMatchTheRecordedSound)
{
    const auto cases = makeCases();
    if (writing())
    {
        writeFixture (cases);
        GTEST_SKIP() << "wrote " << fixtureFile().getFullPathName();
    }

    std::map<std::string, Reference> reference;
    std::uint64_t noiseHash = 0;
    ASSERT_TRUE (readFixture (reference, noiseHash)) << "missing or unreadable " << fixtureFile().getFullPathName();
    ASSERT_EQ (reference.size(), cases.size());

    EXPECT_EQ (noiseSignHash(), noiseHash) << "the noise sequence changed under the same seed";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (reference.count (c.name), 1u);
        const auto& ref = reference.at (c.name);
        const auto out = render (c);

        // The first 50 ms of each kept hit, sample by sample.
        const auto kept = keptSamples (out, c.rate);
        ASSERT_EQ (kept.size(), ref.kept.size());
        const size_t perHit = kept.size() / std::size (kHits);
        for (size_t hit = 0; hit < std::size (kHits); ++hit)
        {
            double signal = 0.0, error = 0.0;
            for (size_t i = hit * perHit; i < (hit + 1) * perHit; ++i)
            {
                signal += (double) ref.kept[i] * ref.kept[i];
                const double d = (double) kept[i] - (double) ref.kept[i];
                error += d * d;
            }
            if (signal < 1.0e-12)
                EXPECT_LT (error, 1.0e-12) << "hit " << kHits[hit] << " should be silent";
            else
                EXPECT_LT (10.0 * std::log10 (error / signal + 1.0e-30), -60.0) << "hit " << kHits[hit];
        }

        // Octave bands over the two seconds, those within 80 dB of the strongest.
        const auto bands = octaveBands (out, c.rate);
        ASSERT_EQ (bands.size(), ref.bands.size());
        const double strongest = *std::max_element (ref.bands.begin(), ref.bands.end());
        for (size_t b = 0; b < bands.size(); ++b)
            if (ref.bands[b] > strongest - 80.0)
            {
                EXPECT_NEAR (bands[b], ref.bands[b], 0.1) << "band from " << kLowestBandEdge * std::pow (2.0, (double) b) << " Hz";
            }
    }
}

// The engine leaves the sequencer out of blocks without step events and skips the rest of a
// block once the voice rests with nothing to wake it; both must give exactly what sample by
// sample gives. With clocks the engine counts itself (a host without beat position, free run, or
// notes from MIDI) the sound is then the same, to the bit, in blocks of any size. The LFO, which
// runs on through the skipped stretches, scales the velocities by sample-and-hold values, so a
// draw on the wrong sample or a phase that drifts shows in the next hit.
TEST (EngineBlocks, TheSoundDoesNotDependOnTheBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr int total = 48000;
    enum class Clock { hostWithoutBeat, freeRun, midiNotes };

    struct BlockCase
    {
        const char* name;
        Clock clock;
        std::function<void (KVProcessor&)> setup;
    };
    const auto lfoOnVelocity = [] (bool sync, bool retrig) {
        return [sync, retrig] (KVProcessor& p) {
            set (p, "lfoDest", 23.0f); // VEL
            set (p, "lfoWave", 3.0f);  // sample and hold
            set (p, "lfoAmt", 1.0f);
            set (p, "lfoRate", sync ? 4.0f : 13.0f);
            set (p, "lfoSync", sync ? 1.0f : 0.0f);
            set (p, "lfoRetrig", retrig ? 1.0f : 0.0f);
        };
    };
    const BlockCase cases[] {
        { "free LFO on velocity, host without beat position", Clock::hostWithoutBeat, lfoOnVelocity (false, false) },
        { "tempo LFO restarted by notes, free run", Clock::freeRun, lfoOnVelocity (true, true) },
        { "LFO locked to the clock, free run", Clock::freeRun, lfoOnVelocity (true, false) },
        { "LFO locked to the clock, MIDI notes", Clock::midiNotes, lfoOnVelocity (true, false) },
        { "free LFO on velocity, MIDI notes", Clock::midiNotes, lfoOnVelocity (false, false) },
        { "LFO locked to the clock on pitch, MIDI notes", Clock::midiNotes, [] (KVProcessor& p) {
              set (p, "lfoDest", 24.0f); // PITCH
              set (p, "lfoAmt", 0.3f);
              set (p, "lfoSync", 1.0f);
              set (p, "lfoRate", 4.0f);
          } },
        { "LFO locked to the clock on pitch, host without beat position", Clock::hostWithoutBeat, [] (KVProcessor& p) {
              set (p, "lfoDest", 24.0f); // PITCH
              set (p, "lfoAmt", 0.3f);
              set (p, "lfoSync", 1.0f);
              set (p, "lfoRate", 4.0f);
          } },
        { "LFO on pitch, lane A on resonance, host without beat position", Clock::hostWithoutBeat, [] (KVProcessor& p) {
              set (p, "lfoDest", 24.0f); // PITCH
              set (p, "lfoAmt", 0.3f);
              set (p, "modADest", 2.0f); // RESONANCE
              for (int step = 0; step < kv::kNumSteps; ++step)
                  set (p, kv::stepParameterId (kv::StepFamily::ModA, step).toRawUTF8(), step % 3 == 0 ? 1.0f : 0.5f);
          } },
        // An LFO that reaches nothing lets the engine hold the modulation between steps and notes
        // and render the voice alone.
        { "LFO without destination, lane A on the pan, host without beat position", Clock::hostWithoutBeat, [] (KVProcessor& p) {
              set (p, "lfoDest", 0.0f);
              set (p, "modADest", 20.0f); // PAN
              for (int step = 0; step < kv::kNumSteps; ++step)
                  set (p, kv::stepParameterId (kv::StepFamily::ModA, step).toRawUTF8(), step % 3 == 0 ? 0.0f : 0.8f);
          } },
        { "LFO at amount 0 on the cutoff restarted by notes, MIDI notes", Clock::midiNotes, [] (KVProcessor& p) {
              set (p, "lfoDest", 1.0f); // CUTOFF
              set (p, "lfoAmt", 0.0f);
              set (p, "lfoRetrig", 1.0f);
              set (p, "vcaDecay", 0.3f); // still sounding at the next note
          } },
    };

    const auto render = [] (const BlockCase& c, int blockSize) {
        KVProcessor p;
        p.engine.sequencer.constructionTimeMs -= 60000.0;
        set (p, "vcaDecay", 0.01f);
        set (p, "resonance", 0.6f);
        set (p, "clockMult", 3.0f); // a step every eighth note: time to rest between the hits
        set (p, "seqRun", c.clock == Clock::midiNotes ? 0.0f : 1.0f);
        c.setup (p);
        p.setRandomSeed (kSeed);
        test::Host host (p, rate, 4096);
        host.playHead.hasPpq = false;
        host.playHead.playing = c.clock == Clock::hostWithoutBeat;
        if (c.clock == Clock::freeRun)
            p.engine.sequencer.startFreeRun();

        std::vector<float> out ((size_t) (2 * total));
        for (int done = 0; done < total;)
        {
            const int n = std::min (blockSize, total - done);
            juce::MidiBuffer midi;
            for (int note = 0; note < total; note += 9567)
                if (c.clock == Clock::midiNotes && note >= done && note < done + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + note % 12, (juce::uint8) 100), note - done);
            const auto buffer = host.block (n, midi);
            for (int ch = 0; ch < 2; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out.begin() + ch * total + done);
            done += n;
        }
        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = render (c, 64);
        double energy = 0.0;
        for (float s : reference)
            energy += (double) s * s;
        ASSERT_GT (energy, 1.0) << "the case should sound";

        for (int blockSize : { 1, 37, 500, 4096 })
        {
            const auto out = render (c, blockSize);
            ASSERT_EQ (out.size(), reference.size());
            size_t firstDifference = out.size();
            for (size_t i = 0; i < out.size() && firstDifference == out.size(); ++i)
                if (std::memcmp (&out[i], &reference[i], sizeof (float)) != 0)
                    firstDifference = i;
            EXPECT_EQ (firstDifference, out.size()) << "blocks of " << blockSize << " differ from blocks of 64 at value "
                                                    << firstDifference;
        }
    }
}
