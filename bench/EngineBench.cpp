// Cost of one instance as a host sees it: whole processBlock calls at 48 kHz in blocks of 64,
// the sequencer playing a note every sixteenth at 120 BPM from a host transport, for the default
// sound, the busiest patch, an idle instance (one note, then silence), a noise burst under a long
// amplifier decay (its filter decays towards subnormal numbers) and its twin with a short decay,
// and every VCO 1 wave in both filter modes.
//
// Figures are thread CPU time (not wall clock), medians of interleaved rounds: each round plays
// every patch once, so a busy machine slows all of them alike. Printed per patch: realtime
// factor, ns per output sample, and subnormal samples sent to the host.
//
//   pulskar_bench_enginebench [rounds] [--reference FILE] [--only NAME]
// With --reference, FILE is an earlier run's output (e.g. from a build of an older commit) and
// its realtime factors are printed beside the new ones with the speed-up. --only plays just the
// patches whose name starts with NAME (for a profiler).

#include "BenchSupport.h"
#include "Patches.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kSecondsPerRound = 2.0;

const auto set = bench::setPlain;

double threadNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
}

struct Patch
{
    std::string name;
    std::function<void (KVProcessor&)> setup;
    bool sequencer = true; // false: one MIDI note at the start, then silence
};


void noiseBurst (KVProcessor& p, float vcaDecay)
{
    set (p, "vco1Level", 0.0f);
    set (p, "noiseLevel", 1.0f);
    set (p, "noiseDecay", 0.05f);
    set (p, "vcaDecay", vcaDecay);
}

std::vector<Patch> makePatches()
{
    std::vector<Patch> patches {
        { "default sound", [] (KVProcessor&) {} },
        { "busiest patch", kv::patches::busiest },
        { "idle instance", [] (KVProcessor& p) { set (p, "seqRun", 0.0f); }, false },
        { "noise 0.05 s, VCA 2 s", [] (KVProcessor& p) { noiseBurst (p, 2.0f); } },
        { "noise 0.05 s, VCA 0.3 s", [] (KVProcessor& p) { noiseBurst (p, 0.3f); } },
    };
    const char* waves[] { "square", "triangle", "metal", "sine" };
    for (int wave = 0; wave < 4; ++wave)
        for (int mode = 0; mode < 2; ++mode)
            patches.push_back ({ std::string (waves[wave]) + (mode == 0 ? " LP" : " HP"), [wave, mode] (KVProcessor& p) {
                                    set (p, "vco1Wave", (float) wave);
                                    set (p, "vcfMode", (float) mode);
                                } });
    return patches;
}

struct Instance
{
    explicit Instance (const Patch& patch) : sequencer (patch.sequencer)
    {
        processor.engine.sequencer.constructionTimeMs -= 60000.0;
        patch.setup (processor);
        processor.setRandomSeed (1);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        playHead.playing = sequencer;
    }

    ~Instance() { processor.setPlayHead (nullptr); }

    // Plays `blocks` blocks; returns the thread CPU time in ns.
    double play (int blocks)
    {
        const double start = threadNanoseconds();
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (! sequencer && firstBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110), 0);
            firstBlock = false;
            processor.processBlock (buffer, midi);
            playHead.ppq += kBlock * playHead.bpm / (60.0 * kRate);
            sink += buffer.getSample (0, 0);
        }
        const double elapsed = threadNanoseconds() - start;

        // Counted outside the timed part: the last block only, scanned each time.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (std::fpclassify (buffer.getSample (ch, i)) == FP_SUBNORMAL)
                    ++subnormals;
        return elapsed;
    }

    // A separate untimed pass that counts every subnormal output sample over `seconds`.
    std::int64_t countSubnormals (double seconds)
    {
        std::int64_t count = 0;
        const int blocks = (int) (seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            playHead.ppq += kBlock * playHead.bpm / (60.0 * kRate);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < kBlock; ++i)
                    count += std::fpclassify (buffer.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;
        }
        return count;
    }

    KVProcessor processor;
    bench::PlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    bool sequencer, firstBlock = true;
    std::int64_t subnormals = 0;
    volatile float sink = 0.0f;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Reads "name | realtime | ns" lines of an earlier run.
std::map<std::string, double> readReference (const char* path)
{
    std::map<std::string, double> figures;
    std::ifstream in (path);
    std::string line;
    while (std::getline (in, line))
    {
        const auto bar = line.find ('|');
        if (bar == std::string::npos)
            continue;
        auto name = line.substr (0, bar);
        name.erase (name.find_last_not_of (' ') + 1);
        std::istringstream rest (line.substr (bar + 1));
        double realtime = 0.0;
        if (rest >> realtime && realtime > 0.0)
            figures[name] = realtime;
    }
    return figures;
}
} // namespace

int main (int argc, char** argv)
{
    const bench::PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    int rounds = 7;
    const char* referencePath = nullptr;
    std::string only;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--reference" && i + 1 < argc)
            referencePath = argv[++i];
        else if (std::string (argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            rounds = std::max (1, std::atoi (argv[i]));
    }
    const auto reference = referencePath != nullptr ? readReference (referencePath) : std::map<std::string, double> {};

    auto patches = makePatches();
    patches.erase (std::remove_if (patches.begin(), patches.end(),
                                   [&] (const Patch& p) { return p.name.rfind (only, 0) != 0; }),
                   patches.end());
    std::vector<std::unique_ptr<Instance>> instances;
    for (const auto& patch : patches)
        instances.push_back (std::make_unique<Instance> (patch));

    const int blocksPerRound = (int) (kSecondsPerRound * kRate / kBlock);
    for (auto& instance : instances) // warm-up: caches, the first notes
        instance->play (blocksPerRound / 4);

    std::vector<std::vector<double>> times (patches.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < patches.size(); ++i)
            times[i].push_back (instances[i]->play (blocksPerRound));

    std::printf ("one instance, 48 kHz, blocks of %d, a note every sixteenth at 120 BPM; thread CPU time, median of %d rounds\n",
                 kBlock, rounds);
    if (reference.empty())
        std::printf ("%-26s | %10s | %8s | %s\n", "patch", "realtime", "ns/sample", "subnormal samples in 10 s");
    else
        std::printf ("%-26s | %10s | %8s | %10s | %8s | %s\n", "patch", "realtime", "ns/sample", "reference", "speed-up",
                     "subnormal samples in 10 s");

    for (size_t i = 0; i < patches.size(); ++i)
    {
        const double ns = median (times[i]) / (blocksPerRound * kBlock);
        const double realtime = 1.0e9 / (ns * kRate);
        const auto subnormals = instances[i]->countSubnormals (10.0);
        if (reference.empty())
            std::printf ("%-26s | %9.1fx | %8.1f | %lld\n", patches[i].name.c_str(), realtime, ns, (long long) subnormals);
        else
        {
            const auto found = reference.find (patches[i].name);
            const double before = found != reference.end() ? found->second : 0.0;
            std::printf ("%-26s | %9.1fx | %8.1f | %9.1fx | %7.2fx | %lld\n", patches[i].name.c_str(), realtime, ns, before,
                         before > 0.0 ? realtime / before : 0.0, (long long) subnormals);
        }
    }
    return 0;
}
