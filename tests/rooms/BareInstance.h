#pragma once

// An instance of the instrument inside the plainest juce::AudioProcessor: no panel, no drag folder,
// no format wrapper. It answers a host's calls the way the plug-in's processor does, by handing
// them to the rooms (the engine, the preset library, the state document), and it is linked without
// the processor's sources: the room tests prove the rooms stand on their own.

#include "state/Instance.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace test
{
class BareInstance : public juce::AudioProcessor,
                     public KVInstance
{
public:
    BareInstance()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          KVInstance (static_cast<juce::AudioProcessor&> (*this))
    {
    }

    using juce::AudioProcessor::getParameters;
    using juce::AudioProcessor::getSampleRate;
    using juce::AudioProcessor::updateHostDisplay;
    using juce::AudioProcessor::processBlock;

    void prepareToPlay (double sampleRate, int) override { prepare (sampleRate); }
    void releaseResources() override { release(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { playBlock (buffer, midi); }

    int getNumPrograms() override { return presetLibrary.getNumPrograms(); }
    int getCurrentProgram() override { return presetLibrary.getCurrentProgram(); }
    void setCurrentProgram (int index) override { presetLibrary.setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return presetLibrary.getProgramName (index); }
    void getStateInformation (juce::MemoryBlock& destData) override { stateDocument.writeHostState (destData); }
    void setStateInformation (const void* data, int sizeInBytes) override { stateDocument.readHostState (data, sizeInBytes); }

    const juce::String getName() const override { return "bare instance"; }
    void changeProgramName (int, const juce::String&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
};
} // namespace test
