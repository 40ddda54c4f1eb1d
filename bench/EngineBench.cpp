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
//   pulskar_bench_enginebench [rounds] [--reference PROGRAM] [--only NAME]
// With --reference, PROGRAM is this benchmark built from another version of the engine (an older
// commit): in each round every patch is played by it and then by this build, each in a process of
// its own, so both meet the same load; the medians of both are printed side by side with the
// median speed-up of the pairs. --only plays just the patches whose name starts with NAME (for a
// profiler). --raw prints each patch's ns per sample of every round and nothing else (what
// --reference reads); --no-count leaves out the subnormal count.

#include "BenchSupport.h"
#include "Patches.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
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

// One round of a build of this benchmark in a process of its own: ns per sample by patch name,
// from its --raw lines "name|ns".
void runChildRound (const std::string& program, const std::string& only,
                    std::map<std::string, std::vector<double>>& figures)
{
    juce::StringArray command { program.c_str(), "--raw", "--no-count", "1" };
    if (! only.empty())
        command.addArray ({ "--only", only.c_str() });
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
    {
        std::fprintf (stderr, "cannot start %s\n", program.c_str());
        std::exit (1);
    }
    const auto output = child.readAllProcessOutput();
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const int bar = line.lastIndexOfChar ('|');
        if (bar > 0)
            figures[line.substring (0, bar).toStdString()].push_back (line.substring (bar + 1).getDoubleValue());
    }
}
} // namespace

int main (int argc, char** argv)
{
    const bench::PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    int rounds = 7;
    std::string referenceProgram, only;
    bool raw = false, count = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        if (argument == "--reference" && i + 1 < argc)
            referenceProgram = argv[++i];
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (argument == "--raw")
            raw = true;
        else if (argument == "--no-count")
            count = false;
        else
            rounds = std::max (1, std::atoi (argv[i]));
    }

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

    // With a reference, each patch is played by the reference and then by this build, one right
    // after the other: the load of a shared machine comes and goes over seconds, and the two
    // figures of a pair meet the same load. The speed-up is the median of the pairs' ratios.
    // Both sides run as fresh processes of their own, alike: the process that played its own
    // rounds in between was seen to run the same code up to 30 % slower than fresh ones.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::map<std::string, std::vector<double>> reference, own;
    std::vector<std::vector<double>> times (patches.size()), ratios (patches.size());
    for (int round = 0; round < rounds; ++round)
    {
        for (size_t i = 0; i < patches.size(); ++i)
        {
            const auto& name = patches[i].name;
            if (referenceProgram.empty())
            {
                times[i].push_back (instances[i]->play (blocksPerRound) / (blocksPerRound * kBlock));
                continue;
            }
            const auto& before = reference[name];
            const auto& now = own[name];
            const size_t hadBefore = before.size(), hadNow = now.size();
            runChildRound (referenceProgram, name, reference);
            runChildRound (self, name, own);
            if (now.size() == hadNow)
                continue; // this build's run gave no figure this round
            times[i].push_back (now.back());
            if (before.size() > hadBefore && now.back() > 0.0)
                ratios[i].push_back (before.back() / now.back());
        }
    }

    if (raw)
    {
        for (size_t i = 0; i < patches.size(); ++i)
            for (const double ns : times[i])
                std::printf ("%s|%.3f\n", patches[i].name.c_str(), ns);
        return 0;
    }

    std::printf ("one instance, 48 kHz, blocks of %d, a note every sixteenth at 120 BPM; thread CPU time, median of %d rounds%s\n",
                 kBlock, rounds, referenceProgram.empty() ? "" : ", alternating with the reference");
    if (referenceProgram.empty())
        std::printf ("%-26s | %10s | %8s | %s\n", "patch", "realtime", "ns/sample", "subnormal samples in 10 s");
    else
        std::printf ("%-26s | %10s | %8s | %10s | %8s | %8s | %s\n", "patch", "realtime", "ns/sample", "reference",
                     "ref ns", "speed-up", "subnormal samples in 10 s");

    const auto realtimeOf = [] (double ns) { return ns > 0.0 ? 1.0e9 / (ns * kRate) : 0.0; };
    for (size_t i = 0; i < patches.size(); ++i)
    {
        const double ns = median (times[i]);
        const auto subnormals = count ? instances[i]->countSubnormals (10.0) : (std::int64_t) -1;
        if (referenceProgram.empty())
        {
            std::printf ("%-26s | %9.1fx | %8.1f | %lld\n", patches[i].name.c_str(), realtimeOf (ns), ns,
                         (long long) subnormals);
        }
        else
        {
            const auto found = reference.find (patches[i].name);
            const double before = found != reference.end() && ! found->second.empty() ? median (found->second) : 0.0;
            std::printf ("%-26s | %9.1fx | %8.1f | %9.1fx | %8.1f | %7.2fx | %lld\n", patches[i].name.c_str(),
                         realtimeOf (ns), ns, realtimeOf (before), before, ratios[i].empty() ? 0.0 : median (ratios[i]),
                         (long long) subnormals);
        }
    }
    return 0;
}
