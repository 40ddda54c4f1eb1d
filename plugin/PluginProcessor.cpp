#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "sound/DragFolder.h"

KVProcessor::KVProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      KVInstance (static_cast<juce::AudioProcessor&> (*this))
{
    kv::dragfolder::cleanUpOnce(); // files the panel's drags left behind in an earlier session
}

KVProcessor::~KVProcessor() = default;

const juce::String KVProcessor::getName() const { return "PULSKAR-16"; }
double KVProcessor::getTailLengthSeconds() const { return 0.0; }
bool KVProcessor::acceptsMidi() const { return true; }
bool KVProcessor::producesMidi() const { return false; }
bool KVProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* KVProcessor::createEditor() { return new KVEditor (*this); }
void KVProcessor::releaseResources() { release(); }

bool KVProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void KVProcessor::prepareToPlay (double sampleRate, int) { prepare (sampleRate); }
void KVProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { playBlock (buffer, midi); }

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
