#pragma once

// The folder the panel's drag sources write their files into (the pattern as MIDI, the sound as
// WAV): a folder of the instrument's own inside the system's temporary folder, never a preset
// folder. Files a drag left behind are removed when the instrument next starts (its first
// instance in a process) once they are an hour old, so a file another running instance has just
// offered stays where its receiver expects it.

#include <juce_core/juce_core.h>

namespace kv::dragfolder
{
// "PULSKAR-16 Drag" inside the system's temporary folder (not created here).
juce::File location();

// Removes the old files of the folder; the first call of the process does it, later calls
// nothing. Returns the number of files removed by this call.
int cleanUpOnce();

// Removes files last written before `cutoff` (what cleanUpOnce does, without the once).
int removeFilesOlderThan (juce::Time cutoff);

// A new file in the folder (created with it if need be), named after `name` made safe for every
// file system, with `extension` (".mid", ".wav"); "Kick.wav", then "Kick (2).wav", ... Nothing
// is written yet. An empty file when the folder cannot be made.
juce::File newFile (const juce::String& name, const juce::String& extension);
} // namespace kv::dragfolder
