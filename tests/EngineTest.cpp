// The engine on its own: driven without a processor or a parameter tree, from the table's
// defaults, it plays what a fresh instance of the plug-in plays.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{
juce::MidiBuffer noteAt (int sample, int note, int velocity)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), sample);
    return midi;
}
} // namespace

TEST (Engine, DefaultsFromTheTableAreWhatAFreshInstanceHolds)
{
    KVProcessor processor;
    kv::ParameterHandles handles (processor.treeState);
    kv::BlockParameters fromTree {};
    handles.read (fromTree);
    const auto fromTable = kv::defaultBlockParameters();

#define KV_COMPARE_FIELD(id, ...) EXPECT_EQ (fromTable.id, fromTree.id) << #id;
    KV_PARAMETERS (KV_COMPARE_FIELD)
#undef KV_COMPARE_FIELD
    for (size_t step = 0; step < fromTree.steps.size(); ++step)
    {
        EXPECT_EQ (fromTable.steps[step].pitch, fromTree.steps[step].pitch);
        EXPECT_EQ (fromTable.steps[step].velocity, fromTree.steps[step].velocity);
        EXPECT_EQ (fromTable.steps[step].modA, fromTree.steps[step].modA);
        EXPECT_EQ (fromTable.steps[step].modB, fromTree.steps[step].modB);
    }
}

// Notes in odd places of odd blocks, the default sound, the sequencer at rest: the engine alone
// and the plug-in give the same samples.
TEST (Engine, DrivenAloneItPlaysWhatThePlugInPlays)
{
    constexpr double rate = 44100.0;
    const int blocks[] = { 64, 1, 333, 512, 17, 1024, 250, 4096 };

    KVProcessor processor;
    processor.setRandomSeed (11);
    processor.prepareToPlay (rate, 4096);

    KVEngine engine;
    engine.setRandomSeed (11);
    auto parameters = kv::defaultBlockParameters();
    engine.prepare (rate, parameters);
    engine.modulation.setDecayParameters (processor.treeState.getParameter (kv::ids::vcfDecay),
                                          processor.treeState.getParameter (kv::ids::vcaDecay),
                                          processor.treeState.getParameter (kv::ids::vcoDecay),
                                          processor.treeState.getParameter (kv::ids::noiseDecay),
                                          processor.treeState.getParameter (kv::ids::clickDecay));
    MidiCcBindings noControllers;

    int block = 0;
    float peak = 0.0f;
    for (int n : blocks)
    {
        SCOPED_TRACE ("block " + juce::String (block));
        auto midi = block % 2 == 0 ? noteAt (n / 2, 48 + block, 90 + block) : juce::MidiBuffer();

        juce::AudioBuffer<float> plugIn (2, n);
        auto copy = midi;
        processor.processBlock (plugIn, copy);

        juce::AudioBuffer<float> alone (2, n);
        alone.clear();
        {
            const juce::ScopedNoDenormals noDenormals;
            engine.readMidi (midi, n, noControllers);
            engine.render (alone.getWritePointer (0), alone.getWritePointer (1), n, nullptr, false, parameters);
        }

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (alone.getSample (channel, i), plugIn.getSample (channel, i)) << channel << " " << i;
        peak = std::max (peak, plugIn.getMagnitude (0, n));
        ++block;
    }
    EXPECT_GT (peak, 0.05f); // the hits did sound
}
