#pragma once

// The user's favourite sounds: a small text file beside the preset folders ("Favourites.txt" in
// the folder that holds Factory/ and User/), one preset file a line, named from that folder
// ("Factory/Snare.pk16", "User/My Kick.pk16"). Marking a favourite never touches a preset file,
// and reinstalling the factory presets leaves the marks on them.

#include "PresetLibrary.h"

#include <juce_core/juce_core.h>

class KVFavourites
{
public:
    static juce::File getFile();

    // The line that names a preset's file.
    static juce::String keyFor (const kv::PresetEntry& entry);

    // Reads the file again. A missing file is no favourites; lines that name no preset file
    // (damage, hand edits) are skipped, and a file that is no text at all counts as empty.
    void load();

    bool contains (const kv::PresetEntry& entry) const;

    // Marks or unmarks a preset and writes the file, through a temporary file moved into place.
    // When it cannot be written the marks stay as they were and the result is false.
    bool setFavourite (const kv::PresetEntry& entry, bool favourite);
    bool toggle (const kv::PresetEntry& entry) { return setFavourite (entry, ! contains (entry)); }

    int size() const noexcept { return keys.size(); }

private:
    juce::StringArray keys; // sorted, each once
};
