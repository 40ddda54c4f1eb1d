#include "Instance.h"
#include "ControllerDocument.h"

#include <algorithm>
#include <cmath>

KVInstance::KVInstance (juce::AudioProcessor& processor)
    : audioProcessor (processor),
      treeState (processor, nullptr, "ORRAKV", kv::createParameterLayout()),
      parameterNotifier (processor, processor.wrapperType == juce::AudioProcessor::wrapperType_LV2
                                        ? kv::ParameterNotifier::Delivery::atEndOfBlock
                                        : kv::ParameterNotifier::Delivery::fromMessageThread),
      parameterHandles (treeState)
{
    engine.sequencer.setRunParameter (treeState.getParameter (kv::ids::seqRun), &parameterNotifier);
    midiCcBindings.initialise (treeState, parameterNotifier);
    kv::controllers::loadDefault (midiCcBindings); // the controllers the player keeps as default
    presetLibrary.initialise();

    const auto& parameters = getParameters();
    countedValues = std::make_unique<std::atomic<float>[]> ((size_t) parameters.size());
    negligibleChange.assign ((size_t) parameters.size(), 0.0f);
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto index = (size_t) parameter->getParameterIndex();
            const auto& range = ranged->getNormalisableRange();
            countedValues[index].store (ranged->convertFrom0to1 (ranged->getValue()), std::memory_order_relaxed);
            // Six significant digits of the larger end of the range leave at most this much out.
            negligibleChange[index] = 1.0e-5f * std::max ({ std::abs (range.start), std::abs (range.end), range.end - range.start });
            treeState.addParameterListener (ranged->getParameterID(), this);
        }

    parameterNotifier.reportAll(); // the values the instance starts with

    // The window in which a playing host means "created during playback" counts from here, where
    // the instance is ready: reading a large user library must not use it up.
    engine.sequencer.constructionTimeMs = juce::Time::getMillisecondCounterHiRes();
}

KVInstance::~KVInstance()
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            treeState.removeParameterListener (ranged->getParameterID(), this);
}

void KVInstance::prepare (double sampleRate)
{
    parameterNotifier.resumeTimer();
    parameterHandles.read (blockParameters);
    engine.prepare (sampleRate, blockParameters);

    // The decays are modulated along their knob travel, through the parameters' own ranges.
    engine.modulation.setDecayParameters (treeState.getParameter (kv::ids::vcfDecay), treeState.getParameter (kv::ids::vcaDecay),
                                          treeState.getParameter (kv::ids::vcoDecay), treeState.getParameter (kv::ids::noiseDecay),
                                          treeState.getParameter (kv::ids::clickDecay));
}

void KVInstance::playBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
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

void KVInstance::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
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
    engine.render (left, right, numSamples, audioProcessor.getPlayHead(),
                   audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_LV2, blockParameters);
}

void KVInstance::selectEditPage (int page)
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

void KVInstance::setRandomSeed (juce::int64 seed) { engine.setRandomSeed (seed); }

void KVInstance::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == kv::ids::seqRun)
    {
        engine.sequencer.applyRunState (newValue >= 0.5f, false);
        return;
    }
    if (parameterID == kv::ids::seqResetOnStart)
        return;

    // A change too small to hear (a value sent back as printed) leaves the sound as it was; the
    // value it is measured from moves only with a change that counts, so small steps add up.
    if (auto* parameter = treeState.getParameter (parameterID))
    {
        const auto index = (size_t) parameter->getParameterIndex();
        if (index < negligibleChange.size())
        {
            if (std::abs (newValue - countedValues[index].load (std::memory_order_relaxed)) <= negligibleChange[index])
                return;
            countedValues[index].store (newValue, std::memory_order_relaxed);
        }
    }
    presetLibrary.setModified (true);
}
