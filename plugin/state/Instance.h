#pragma once

// KVInstance: one instance of the instrument without the host's callbacks. It holds the rooms and
// wires them together: the parameter tree with its controller bindings and notifier, the engine,
// the preset library, the edit history and the state document, and the settings the panel keeps
// in the host state. The preset library, the state document, the edit history, mutate and the
// panel work on this and nothing wider.
//
// The plug-in's processor is one, answering the host through juce::AudioProcessor; a test or a
// tool can make another around any juce::AudioProcessor, which owns the parameters (as the
// framework's parameter tree wants) and carries the host's calls (sample rate, play head, host
// display updates).

#include "../parameters/MidiCcBindings.h"
#include "../parameters/ParameterNotifier.h"
#include "../parameters/Parameters.h"
#include "../engine/Engine.h"
#include "EditHistory.h"
#include "PresetLibrary.h"
#include "StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>
#include <vector>

class KVInstance : private juce::AudioProcessorValueTreeState::Listener
{
public:
    // `processor` is the object that owns this instance, fully constructed as a juce::AudioProcessor.
    explicit KVInstance (juce::AudioProcessor& processor);
    ~KVInstance() override;

    // ----- the host's processor, for what only it knows ----------------------------------------
    juce::AudioProcessor& audioProcessor;

    const juce::Array<juce::AudioProcessorParameter*>& getParameters() const { return audioProcessor.getParameters(); }
    double getSampleRate() const noexcept { return audioProcessor.getSampleRate(); }
    void updateHostDisplay (const juce::AudioProcessor::ChangeDetails& details = juce::AudioProcessor::ChangeDetails::getDefaultFlags())
    {
        audioProcessor.updateHostDisplay (details);
    }

    // ----- playing ---------------------------------------------------------------------------------
    // The engine's preparation for a sample rate, with the parameters as they are now; reports to
    // the host resume. release(): playing stops, and so do the reports' timer.
    void prepare (double sampleRate);
    void release() noexcept { parameterNotifier.pauseTimer(); }

    // One block as the host plays it: renderBlock with subnormal numbers flushed to zero, then the
    // block's reports to the host.
    void playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // One block: controllers, the parameter snapshot, the engine (with the processor's play head),
    // in whatever floating-point mode the calling thread has.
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
    kv::ParameterNotifier parameterNotifier;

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
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    kv::ParameterHandles parameterHandles;
    kv::BlockParameters blockParameters {};

    // Each parameter's value when a change of it last counted as an edit of the sound, in
    // parameter order. A host that tells a fresh instance its starting values sends them back as
    // its description prints them (to a few digits), which changes nothing one can hear: such a
    // change does not mark the sound modified.
    std::unique_ptr<std::atomic<float>[]> countedValues;
    std::vector<float> negligibleChange; // per parameter, a millionth-scale part of its range

    JUCE_DECLARE_NON_COPYABLE (KVInstance)
};
