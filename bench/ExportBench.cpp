// What the panel's export controls cost on the thread that runs them, in thread CPU time (median of
// several runs), per factory preset:
//   one-shot   one hit of the sound rendered offline at 48 kHz (the WAV drag source's background job)
//   reference  the same number of samples played by the instance itself, note 60 at the start
//   mutate     one wild mutation, its check renders included (the MUTATE key, on the message thread)
//   MIDI       the pattern file made in memory (the MIDI drag source, on the message thread)

#include "BenchSupport.h"
#include "sequencer/PatternMidi.h"
#include "sound/Mutation.h"
#include "sound/OneShot.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

double medianMs (int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
    {
        const double start = threadCpuMs();
        work();
        times.push_back (threadCpuMs() - start);
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

bool loadPreset (KVProcessor& processor, const juce::String& name)
{
    for (const auto& entry : processor.presetLibrary.getPresetEntries())
        if (entry.name == name)
            return processor.presetLibrary.loadPreset (entry);
    return false;
}

void playHit (KVProcessor& processor, int samples)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    for (int done = 0; done < samples; done += 512)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        block.clear();
        processor.processBlock (block, midi);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    bench::PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const int runs = argc > 1 ? std::max (1, juce::String (argv[1]).getIntValue()) : 5;

    juce::StringArray names;
    {
        KVProcessor probe;
        for (const auto& entry : probe.presetLibrary.getPresetEntries())
            if (entry.source == kv::PresetSource::Factory)
                names.add (entry.name);
    }

    std::printf ("thread CPU time, median of %d runs, 48 kHz\n", runs);
    std::printf ("%-18s %9s %12s %14s %11s %9s\n", "preset", "hit (s)", "one-shot ms", "reference ms", "mutate ms", "MIDI ms");
    for (const auto& name : names)
    {
        KVProcessor processor;
        loadPreset (processor, name);
        const auto request = kv::oneshot::captureSound (processor.treeState, 48000.0);
        const int length = kv::oneshot::render (request).getNumSamples();

        const double oneShot = medianMs (runs, [&] { kv::oneshot::render (request); });
        const double reference = medianMs (runs, [&] { playHit (processor, length); });
        std::vector<double> mutateTimes;
        for (int r = 0; r < runs; ++r)
        {
            KVProcessor fresh;
            loadPreset (fresh, name);
            const double start = threadCpuMs();
            kv::mutation::mutate (fresh, kv::mutation::Amount::wild);
            mutateTimes.push_back (threadCpuMs() - start);
        }
        std::sort (mutateTimes.begin(), mutateTimes.end());
        const double mutate = mutateTimes[mutateTimes.size() / 2];
        const auto settings = kv::readPatternSettings (processor.treeState, processor.engine.sequencer.isChainMode(), 0);
        const double midi = medianMs (runs, [&] { kv::patternmidi::makePatternMidiFile (settings, 120.0); });

        std::printf ("%-18s %9.3f %12.2f %14.2f %11.2f %9.3f\n", name.toRawUTF8(), length / 48000.0, oneShot, reference,
                     mutate, midi);
    }
    return 0;
}
