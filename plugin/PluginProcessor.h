#pragma once

// KVProcessor: the object the host creates for each instance of the instrument. It answers the
// host's callbacks and wires the rooms together: the parameter tree and its controller bindings,
// the engine, the preset library, the edit history and the state document.

#include "MidiCcBindings.h"
#include "ParameterNotifier.h"
#include "Parameters.h"
#include "engine/Engine.h"
#include "state/EditHistory.h"
#include "state/PresetLibrary.h"
#include "state/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>

class KVProcessor : public juce::AudioProcessor,
                    public juce::AudioProcessorValueTreeState::Listener
{
public:
    using PresetSource = kv::PresetSource;
    using PresetEntry = kv::PresetEntry;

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

    // ----- juce::AudioProcessorValueTreeState::Listener ----------------------------------------
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // One block without the processor-mode setup of processBlock: controllers, the parameter
    // snapshot, the engine.
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Makes `page` (0 = A, 1 = B) the page the panel edits and, outside chain mode, the page that
    // plays. The first visit to page B starts it as a copy of page A.
    void selectEditPage (int page);

    // Seeds every random generator of the instrument, so a render can be repeated exactly.
    // The plug-in itself seeds them randomly.
    void setRandomSeed (juce::int64 seed);

    // ----- the rooms ---------------------------------------------------------------------------
    juce::AudioProcessorValueTreeState treeState;

    // Parameter changes made on the audio thread, and the bulk changes made elsewhere that they
    // must not wait for (hold a ParameterNotifier::BulkChange while setting many parameters).
    kv::ParameterNotifier parameterNotifier { *this, wrapperType == wrapperType_LV2
                                                         ? kv::ParameterNotifier::Delivery::atEndOfBlock
                                                         : kv::ParameterNotifier::Delivery::fromMessageThread };

    KVEngine engine;
    // The fixed controller table and the controllers the player taught this instance.
    MidiCcBindings midiCcBindings;
    KVPresetLibrary presetLibrary { *this };
    KVEditHistory editHistory { *this };
    KVStateDocument stateDocument { *this };

    // Remembered editor settings, written by the editor and stored in the host state.
    struct EditorSettings
    {
        std::atomic<int> width { 0 };
        std::atomic<int> height { 0 };
        std::atomic<bool> valueReadout { false };
    };
    EditorSettings editorSettings;

    // What the preset browser was last set to, kept while the instance lives (message thread).
    // The preset row's "<" and ">" walk the chosen category.
    struct BrowserSettings
    {
        int category = 0;      // a category key: 0 all sounds, then the ten categories, then the favourites
        bool audition = true;  // selecting a row loads its sound and plays one hit
    };
    BrowserSettings browserSettings;

private:
    kv::ParameterHandles parameterHandles;
    kv::BlockParameters blockParameters {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVProcessor)
};
