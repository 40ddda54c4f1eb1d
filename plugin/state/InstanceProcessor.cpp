/*
 * Wraps KVInstance in a juce::AudioProcessor with a stereo output bus. Playing calls go to
 * prepare, release and playBlock; program calls go to the preset library; state calls go to the
 * state document. The processor base is listed first, so it is fully constructed before KVInstance
 * builds its parameter tree on it.
 */
#include "InstanceProcessor.h"

KVInstanceProcessor::KVInstanceProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      KVInstance (static_cast<juce::AudioProcessor&> (*this))
{
}

KVInstanceProcessor::~KVInstanceProcessor() = default;

const juce::String KVInstanceProcessor::getName() const { return "PULSKAR-16"; }
double KVInstanceProcessor::getTailLengthSeconds() const { return 0.0; }
bool KVInstanceProcessor::acceptsMidi() const { return true; }
bool KVInstanceProcessor::producesMidi() const { return false; }
// There is no panel here, so hasEditor reports false to match.
juce::AudioProcessorEditor* KVInstanceProcessor::createEditor() { return nullptr; }
bool KVInstanceProcessor::hasEditor() const { return false; }

// Only a mono or stereo main output is accepted, and a layout with no output bus is refused.
bool KVInstanceProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

// The maximum block size is ignored.
void KVInstanceProcessor::prepareToPlay (double sampleRate, int) { prepare (sampleRate); }
void KVInstanceProcessor::releaseResources() { release(); }
void KVInstanceProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { playBlock (buffer, midi); }

//==============================================================================
// Programs and state belong to the preset library and the state document.
int KVInstanceProcessor::getNumPrograms() { return presetLibrary.getNumPrograms(); }
int KVInstanceProcessor::getCurrentProgram() { return presetLibrary.getCurrentProgram(); }
void KVInstanceProcessor::setCurrentProgram (int index) { presetLibrary.setCurrentProgram (index); }
const juce::String KVInstanceProcessor::getProgramName (int index) { return presetLibrary.getProgramName (index); }
// Program names come from the preset library, and renaming through the host does nothing.
void KVInstanceProcessor::changeProgramName (int, const juce::String&) {}
void KVInstanceProcessor::getStateInformation (juce::MemoryBlock& destData) { stateDocument.writeHostState (destData); }
void KVInstanceProcessor::setStateInformation (const void* data, int sizeInBytes) { stateDocument.readHostState (data, sizeInBytes); }
