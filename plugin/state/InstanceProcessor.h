#pragma once

// KVInstanceProcessor: a juce::AudioProcessor that is one instance of the instrument. It answers
// the host's calls that belong to the rooms (playing, programs, state, the output bus) by handing
// each to its room. It has no panel and does nothing once per session: the plug-in's processor
// adds those, and the room tests and tools use this one as it is.

#include "Instance.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KVInstanceProcessor : public juce::AudioProcessor,
                            public KVInstance
{
public:
    KVInstanceProcessor();
    ~KVInstanceProcessor() override;

    // ----- juce::AudioProcessor ----------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The host's parameter list (the instance forwards to the same one).
    using juce::AudioProcessor::getParameters;
    using juce::AudioProcessor::getSampleRate;
    using juce::AudioProcessor::updateHostDisplay;

private:
    JUCE_DECLARE_NON_COPYABLE (KVInstanceProcessor)
};
