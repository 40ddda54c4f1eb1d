#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "sound/DragFolder.h"

KVProcessor::KVProcessor()
{
    kv::dragfolder::cleanUpOnce(); // files the panel's drags left behind in an earlier session
}

KVProcessor::~KVProcessor() = default;

bool KVProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* KVProcessor::createEditor() { return new KVEditor (*this); }

//==============================================================================
// The plug-in entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KVProcessor();
}
