#pragma once

// KVProcessor: the object the host creates for each instance of the instrument. It answers the
// host's callbacks and hands them to the instance it is (KVInstance: the rooms, wired together).

#include "state/Instance.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KVProcessor : public juce::AudioProcessor,
                    public KVInstance
{
public:
    KVProcessor();
    ~KVProcessor() override;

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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVProcessor)
};
