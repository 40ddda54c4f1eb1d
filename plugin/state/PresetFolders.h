#pragma once

// Where the instrument keeps its files (presets and the settings beside them), and the one-time
// move of a Linux user's files out of the folder earlier versions used there.

#include <juce_core/juce_core.h>

namespace kv::state
{
// The instrument's own data folder: "Norrvale DSP/PULSKAR-16" below the XDG data folder on Linux,
// below ~/Library/Application Support on macOS.
juce::File getProductDataFolder();

// Where earlier versions kept it on Linux (an "Application Support" folder below the XDG data
// folder); a non-existent file elsewhere.
juce::File getEarlierProductDataFolder();

enum class FolderMove
{
    nothingToMove,
    moved,         // the whole folder now lives at its new place
    merged,        // both existed: every file of the old folder is now in the new one
    incomplete     // something could not be moved; whatever was not moved is still where it was
};

// Moves the folder `from` to `to`. When `to` does not exist yet the folder moves in one step
// (or, across file systems, as a copy that replaces nothing and is checked before the original
// goes). When both exist, each file of `from` joins `to`: a file `to` already holds with the same
// bytes is not kept twice, one with other bytes arrives under a free name ("Name (moved).pk16"),
// and the factory presets are left behind to be installed afresh. Nothing is ever overwritten;
// a file that cannot be moved stays where it was.
FolderMove moveProductDataFolder (const juce::File& from, const juce::File& to);

// The move as the instrument makes it on its first start in a process (Linux only; elsewhere it
// does nothing).
FolderMove moveEarlierProductDataFolder();
} // namespace kv::state
