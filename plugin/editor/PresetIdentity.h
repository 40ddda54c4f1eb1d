#pragma once

// The current preset as the preset controls see it: its name, source and file, and which listed
// entry and which file it is.
//
// A preset is the file it was loaded from or saved to, not its name: "Kick (old).pk16" and
// "Kick old.pk16" both clean to the name "Kick old", and the panel must mark, overwrite and delete
// the one that was loaded.

#include "../state/Instance.h"

namespace kv::presetui
{
inline juce::String readPresetName (KVInstance& instance)
{
    return instance.presetLibrary.identity().name;
}

inline kv::PresetSource readPresetSource (KVInstance& instance)
{
    return instance.presetLibrary.identity().source;
}

using CurrentPreset = kv::PresetIdentity;

inline CurrentPreset readCurrentPreset (KVInstance& instance)
{
    return instance.presetLibrary.identity();
}

// The default sound: no name, or "Init".
inline bool namesInit (const juce::String& name)
{
    return name.isEmpty() || name == "Init";
}

// Whether a listed entry is the current preset: the same source and the same file; by name only
// when no file is known (a host restore names a preset without its file).
inline bool isCurrentEntry (const kv::PresetEntry& entry, const CurrentPreset& current)
{
    if (entry.source != current.source)
        return false;
    if (current.file.isNotEmpty())
        return entry.file.getFullPathName() == current.file;
    return entry.name == current.name;
}

// The file of the current user preset that SAVE overwrites and DELETE removes: the file it came
// from, or without one the user-folder file of its name; an empty File when the current sound is
// no user preset or its file is gone.
inline juce::File currentUserPresetFile (KVInstance& instance)
{
    const auto current = readCurrentPreset (instance);
    if (namesInit (current.name) || current.source != kv::PresetSource::User)
        return {};

    const auto file = current.file.isNotEmpty() ? juce::File (current.file) : instance.presetLibrary.getPresetFile (current.name);
    if (file.getParentDirectory() != KVPresetLibrary::getUserPresetDirectory() || ! file.existsAsFile())
        return {};
    return file;
}
} // namespace kv::presetui
