// The engine on its own: driven without a processor or a parameter tree, from the table's
// defaults, it plays what a fresh instance of the plug-in plays.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>

namespace
{
juce::MidiBuffer noteAt (int sample, int note, int velocity)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), sample);
    return midi;
}

// Every field of a block snapshot by identifier: a Float's plain value, a Choice's index, a
// Switch's 0 or 1.
std::map<std::string, float> fieldsOf (const kv::BlockParameters& parameters)
{
    std::map<std::string, float> fields;
#define KV_FIELD_BY_NAME(id, ...) fields[#id] = (float) parameters.id;
    KV_PARAMETERS (KV_FIELD_BY_NAME)
#undef KV_FIELD_BY_NAME
    return fields;
}
} // namespace

// The defaults of the instrument's parameter list, written out by hand: what the engine driven
// alone starts from, and what a fresh instance's parameters hold.
TEST (Engine, DefaultsFromTheTableAreWhatAFreshInstanceHolds)
{
    const std::map<std::string, float> listed {
        { "vcoDecay", 0.3f }, { "vco1Freq", 75.85f }, { "vco1EgAmt", 0.0f }, { "fmAmount", 0.0f },
        { "vco2Freq", 330.0f }, { "vco2EgAmt", 0.0f }, { "noiseLevel", 0.0f }, { "vco1Level", 0.6f },
        { "vco2Level", 0.0f }, { "vco2Decay", 0.3f }, { "vcoEgShape", 1.0f }, { "cutoff", 5515.4482421875f },
        { "resonance", 0.0f }, { "vcfDecay", 0.3f }, { "vcfEgAmt", 0.0f }, { "noiseVcfMod", 0.0f },
        { "vcaDecay", 0.043351822f }, { "vcaEg", 0.0f }, { "preTrim", 0.84f }, { "volume", 0.8f },
        { "noiseColor", 0.0f }, { "velVcfDecaySens", 0.5f }, { "untz", 0.0f }, { "modADest", 0.0f },
        { "modBDest", 0.0f }, { "clockMult", 4.0f }, { "pitchSteps", 15.0f }, { "velSteps", 15.0f },
        { "modASteps", 15.0f }, { "modBSteps", 15.0f }, { "seqPitchMod", 0.0f }, { "hardSync", 0.0f },
        { "vco1Wave", 0.0f }, { "vco2Wave", 0.0f }, { "vcfMode", 0.0f }, { "clickTune", 800.0f },
        { "clickDecay", 0.015f }, { "clickLevel", 0.0f }, { "vcaAttack", 0.001f }, { "preDrive", 1.0f },
        { "postDrive", 1.0f }, { "lfoRate", 1.0f }, { "lfoWave", 0.0f }, { "lfoSync", 0.0f },
        { "lfoRetrig", 0.0f }, { "lfoDest", 0.0f }, { "lfoAmt", 0.5f }, { "seqRun", 1.0f },
        { "tempo", 120.0f }, { "swing", 0.0f }, { "noiseDecay", 0.041015241f }, { "noiseVcfBypass", 0.0f },
        { "clickVcfBypass", 0.0f }, { "seqResetOnStart", 0.0f },
        // added after the first 134
        { "noiseVcaBypass", 0.0f }, { "noiseBursts", 0.0f }, { "noiseBurstSpacing", 0.01f }, { "vcfBandPass", 0.0f },
    };

    KVProcessor processor;
    kv::ParameterHandles handles (processor.treeState);
    kv::BlockParameters fromTree {};
    handles.read (fromTree);
    const auto fromTable = kv::defaultBlockParameters();

    const std::pair<const char*, const kv::BlockParameters*> snapshots[] { { "engine alone", &fromTable },
                                                                         { "fresh instance", &fromTree } };
    for (const auto& [which, snapshot] : snapshots)
    {
        EXPECT_EQ (fieldsOf (*snapshot), listed) << which;
        for (const auto& step : snapshot->steps)
        {
            EXPECT_EQ (step.pitch, 60.0f) << which;
            EXPECT_EQ (step.velocity, 0.8f) << which;
            EXPECT_EQ (step.modA, 0.5f) << which;
            EXPECT_EQ (step.modB, 0.5f) << which;
        }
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
