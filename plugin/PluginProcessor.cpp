#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "sound/DragFolder.h"
#include "state/ControllerDocument.h"

KVProcessor::KVProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      treeState (*this, nullptr, "ORRAKV", kv::createParameterLayout()),
      parameterHandles (treeState)
{
    engine.sequencer.setRunParameter (treeState.getParameter (kv::ids::seqRun), &parameterNotifier);
    midiCcBindings.initialise (treeState, parameterNotifier);
    kv::controllers::loadDefault (midiCcBindings); // the controllers the player keeps as default
    presetLibrary.initialise();
    kv::dragfolder::cleanUpOnce(); // files the panel's drags left behind in an earlier session

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            treeState.addParameterListener (ranged->getParameterID(), this);

    parameterNotifier.reportAll(); // the values the instance starts with
}

KVProcessor::~KVProcessor()
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            treeState.removeParameterListener (ranged->getParameterID(), this);
}

const juce::String KVProcessor::getName() const { return "PULSKAR-16"; }
double KVProcessor::getTailLengthSeconds() const { return 0.0; }
bool KVProcessor::acceptsMidi() const { return true; }
bool KVProcessor::producesMidi() const { return false; }
bool KVProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* KVProcessor::createEditor() { return new KVEditor (*this); }
void KVProcessor::releaseResources() { parameterNotifier.pauseTimer(); }

bool KVProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void KVProcessor::prepareToPlay (double sampleRate, int)
{
    parameterNotifier.resumeTimer();
    parameterHandles.read (blockParameters);
    engine.prepare (sampleRate, blockParameters);

    // The decays are modulated along their knob travel, through the parameters' own ranges.
    engine.modulation.setDecayParameters (treeState.getParameter (kv::ids::vcfDecay), treeState.getParameter (kv::ids::vcaDecay),
                                          treeState.getParameter (kv::ids::vcoDecay), treeState.getParameter (kv::ids::noiseDecay),
                                          treeState.getParameter (kv::ids::clickDecay));
}

void KVProcessor::selectEditPage (int page)
{
    page = page > 0 ? 1 : 0;
    auto& sequencer = engine.sequencer;
    bool stepsChanged = sequencer.getEditPage() != page;
    if (page == 1 && ! sequencer.isPageBInitialised())
    {
        stepsChanged = true;
        const kv::ParameterNotifier::BulkChange bulkChange (parameterNotifier);
        for (const auto& family : kv::kStepFamilies)
        {
            for (int step = 0; step < kv::kNumSteps / 2; ++step)
            {
                auto* source = treeState.getParameter (kv::stepParameterId (family.family, step));
                auto* target = treeState.getParameter (kv::stepParameterId (family.family, step + kv::kNumSteps / 2));
                if (source != nullptr && target != nullptr)
                    target->setValueNotifyingHost (source->getValue());
            }
        }
        sequencer.setPageBInitialised (true);
        presetLibrary.setModified (true);
    }

    // Only a real change of the playing steps makes the step under the play position count as
    // played; the panel re-applies its page on every open and resize, and a raised flag there
    // would swallow whichever step starts on the next block.
    sequencer.setEditPage (page);
    if (stepsChanged)
        sequencer.markStateReplaced();
}

void KVProcessor::setRandomSeed (juce::int64 seed) { engine.setRandomSeed (seed); }

void KVProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == kv::ids::seqRun)
        engine.sequencer.applyRunState (newValue >= 0.5f, false);
    else if (parameterID != kv::ids::seqResetOnStart)
        presetLibrary.setModified (true);
}

void KVProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Subnormal numbers are flushed to zero while the engine runs: a decaying filter or
    // envelope would otherwise crawl through them at a tenth of the speed and hand them to the
    // host. The explicit rest levels of the envelopes and filters stay, for hosts and builds
    // where the processor's mode cannot be set. The host's own mode is restored on return.
    const juce::ScopedNoDenormals noDenormals;
    renderBlock (buffer, midi);
    buffer.setNotClear();
    parameterNotifier.endOfBlock();
}

void KVProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    // A VST3 host's echo of an earlier controller report does not undo a newer controller value.
    parameterNotifier.keepControllerValues ([this] (juce::AudioProcessorParameter& parameter, float value) {
        if (engine.sequencer.isRunParameter (&parameter))
            engine.sequencer.applyRunState (value >= 0.5f, false);
    });
    engine.readMidi (midi, numSamples, midiCcBindings);
    parameterHandles.read (blockParameters);

    buffer.setNotClear();
    auto* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    engine.render (left, right, numSamples, getPlayHead(), wrapperType == wrapperType_LV2, blockParameters);
}

//==============================================================================
// Programs and state belong to the preset library and the state document.
int KVProcessor::getNumPrograms() { return presetLibrary.getNumPrograms(); }
int KVProcessor::getCurrentProgram() { return presetLibrary.getCurrentProgram(); }
void KVProcessor::setCurrentProgram (int index) { presetLibrary.setCurrentProgram (index); }
const juce::String KVProcessor::getProgramName (int index) { return presetLibrary.getProgramName (index); }
void KVProcessor::changeProgramName (int, const juce::String&) {}
void KVProcessor::getStateInformation (juce::MemoryBlock& destData) { stateDocument.writeHostState (destData); }
void KVProcessor::setStateInformation (const void* data, int sizeInBytes) { stateDocument.readHostState (data, sizeInBytes); }

//==============================================================================
// The plug-in entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KVProcessor();
}
