#pragma once

// The preset library: the factory presets compiled into the instrument and installed into their
// own folder, the user's presets, the presets of earlier versions, the "Init" sound, the host's
// program list, and the identity of the current sound (which preset it is, from which file, and
// whether it was changed since).
//
// The identity has a lock of its own, held only to copy it; every other member is used from the
// message thread (or whichever thread the host restores state on).

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <utility>
#include <vector>

class KVInstance;

namespace kv
{
enum class PresetSource
{
    None = 0,
    Factory = 1,
    User = 2,
    Legacy = 3
};

struct PresetEntry
{
    PresetEntry() = default;
    PresetEntry (PresetSource entrySource, juce::String entryName, juce::File entryFile, juce::String entryCategory = {},
                 juce::StringArray entryTags = {})
        : source (entrySource), name (std::move (entryName)), file (std::move (entryFile)),
          category (std::move (entryCategory)), tags (std::move (entryTags))
    {
    }

    PresetSource source = PresetSource::None;
    juce::String name;
    juce::File file;

    // What the file's root element says of the sound: one of kSoundCategories (or empty, or
    // whatever a hand-made file says) and its tags, words such as "808 short dry".
    juce::String category;
    juce::StringArray tags;
};

// Which preset the current sound is: its name, source and file (full path; empty for "Init" and
// after a host restore, which names a preset without its file).
struct PresetIdentity
{
    juce::String name { "Init" };
    PresetSource source = PresetSource::None;
    juce::String file;
};
} // namespace kv

class KVPresetLibrary
{
public:
    using PresetSource = kv::PresetSource;
    using PresetEntry = kv::PresetEntry;

    explicit KVPresetLibrary (KVInstance& owner);

    // Installs the factory presets (once per process), reads the host's program list and takes the
    // parameters' current values as the "Init" sound. Called once the parameters exist.
    void initialise();

    // ----- folders -----------------------------------------------------------------------------
    // The root of the instrument's presets: it holds Factory/ and User/, and the presets that
    // earlier versions kept directly in it (listed as the legacy source).
    static juce::File getPresetRootDirectory();
    static juce::File getFactoryPresetDirectory();
    static juce::File getUserPresetDirectory();

    // ----- listing -----------------------------------------------------------------------------
    std::vector<PresetEntry> getPresetEntries() const;
    static juce::String sanitisePresetName (const juce::String& name);
    juce::File getPresetFile (const juce::String& name) const;
    bool isUserPreset (const juce::String& name) const;

    // ----- saving and loading ------------------------------------------------------------------
    bool savePreset (const juce::String& name, bool overwrite);
    // Rewrites a user preset's own file with the current sound (the file a preset was loaded
    // from, which its cleaned name may not lead back to: "Kick (old).pk16" is "Kick old").
    bool overwritePresetFile (const juce::File& file);
    bool loadPreset (const PresetEntry& entry);
    void loadInitPreset();

    // ----- identity ----------------------------------------------------------------------------
    kv::PresetIdentity identity() const;
    void setIdentity (const kv::PresetIdentity& newIdentity);

    bool isModified() const noexcept { return modified.load (std::memory_order_relaxed); }
    void setModified (bool isNowModified) noexcept { modified.store (isNowModified, std::memory_order_relaxed); }
    juce::int64 getFingerprint() const noexcept { return fingerprint.load(); }
    void setFingerprint (juce::int64 newFingerprint) noexcept { fingerprint.store (newFingerprint); }

    // Takes the current sound as the unchanged state of the current preset.
    void markCurrentSoundAsSaved();

    // The fingerprint of the sound the current identity names, read from its preset file (or the
    // "Init" sound); 0 when there is none. A restored project compares its sound with it.
    juce::int64 fingerprintOfNamedPreset() const;

    // ----- host programs -----------------------------------------------------------------------
    // Program 0 is "Init", then the factory presets in name order.
    int getNumPrograms() const noexcept { return (int) hostPrograms.size() + 1; }
    int getCurrentProgram() const noexcept { return currentProgram.load (std::memory_order_relaxed); }
    void setCurrentProgram (int index);
    juce::String getProgramName (int index) const;
    // Points the current program at the current preset; false when it is none of them.
    bool updateHostProgramIndexForCurrentPreset();
    // The program a restored project names, for a sound that is none of the programs.
    void restoreProgramIndex (int index);

private:
    bool writeUserPreset (const juce::String& clean, const juce::File& file);

    KVInstance& instance;

    mutable juce::CriticalSection identityLock;
    kv::PresetIdentity current;
    std::atomic<bool> modified { false };
    std::atomic<juce::int64> fingerprint { 0 };

    std::vector<PresetEntry> hostPrograms;
    std::atomic<int> currentProgram { 0 };
    juce::ValueTree defaultState;
};

// Sorted preset names (without extension) of one folder; empty if the folder does not exist.
juce::StringArray getPresetNamesFromDirectory (const juce::File& folder);
std::vector<kv::PresetEntry> getPresetEntriesFromDirectory (const juce::File& folder, kv::PresetSource source);
