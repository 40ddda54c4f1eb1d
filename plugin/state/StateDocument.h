#pragma once

// The state document: the one text form of the instrument's sound, written for the host's project
// and for preset files, and read back from either. The readers refuse what is not one of the
// instrument's documents and change nothing then; a document that names only some parameters
// leaves the others as they are.

#include "PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <utility>
#include <vector>

class KVInstance;

class KVStateDocument
{
public:
    explicit KVStateDocument (KVInstance& owner) : instance (owner) {}

    // The current sound with its preset identity and page flags (without the host's attributes).
    std::unique_ptr<juce::XmlElement> createStateXml();

    // Makes `document` the current sound, as the preset `presetName` (the document's own name when
    // empty) from `source` and `presetFile`.
    void restoreStateFromXml (const juce::XmlElement& document, const juce::String& presetName,
                              kv::PresetSource source, const juce::String& presetFile);

    // The host's project: the sound, the host's program and the editor's remembered settings.
    void writeHostState (juce::MemoryBlock& destData);
    void readHostState (const void* data, int sizeInBytes);

    // Fingerprint of the sound a document describes (0 for no document). Values are taken as the
    // parameters would hold them, so a preset file and the state it was loaded into compare equal.
    juce::int64 calculateSoundFingerprint (const juce::XmlElement* document) const;

    // The fingerprint of the current sound.
    juce::int64 currentFingerprint();

    // The root attributes the instrument keeps without reading them (a preset's category and tags,
    // what newer versions add), as the current sound has them. The edit history takes them back
    // together with a preset, so an undone load does not leave the other preset's category behind.
    using RootAttributes = std::vector<std::pair<juce::String, juce::String>>;
    RootAttributes getKeptRootAttributes() const;
    // Message thread: gives the current sound these attributes.
    void setKeptRootAttributes (const RootAttributes& attributes);
    // For code that replaced the whole parameter tree itself (the "Init" sound has none).
    void rememberKeptRootAttributes (const RootAttributes& attributes);

    // Readers of documents written by earlier versions.
    static void migrateLegacyModDestinationChoices (juce::XmlElement& document);
    static void migrateLegacyLfoDestinationChoice (juce::XmlElement& document);
    // A preset never carries the transport switches.
    static void removeTransportParametersFromPresetXml (juce::XmlElement& document);

private:
    void restoreDocument (juce::XmlElement& copy, const juce::String& presetName, kv::PresetSource source,
                          const juce::String& presetFile);

    KVInstance& instance;

    mutable juce::CriticalSection rootAttributesLock;
    RootAttributes keptRootAttributes;
};
