#pragma once

// The component state of a VST3 instance as JUCE's hosting keeps it: the hosting wraps the bytes
// the plug-in's wrapper writes in an XML document ("VST3PluginState" / "IComponent", base64).
// The host tests and the fuzzer read and hand over component states through these.

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv::testing
{
inline juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state, component;
    instance.getStateInformation (state);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

inline void setComponentState (juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

inline void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    setComponentState (instance, component.getData(), component.getSize());
}
} // namespace kv::testing
