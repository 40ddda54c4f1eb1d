#pragma once

// The category and tags of a preset, as its file's root element carries them
// (category="Kick" tags="808 long sub"). The preset lists show them beside every entry, so they are
// read from the head of the file only, and kept per file until the file changes.

#include "PlatformFiles.h"

#include <juce_core/juce_core.h>

namespace kv::state
{
// Longest category and tag kept, and most tags kept per preset; anything beyond comes only from
// a damaged or hand-made file.
inline constexpr int kMaxCategoryLength = 40;
inline constexpr int kMaxTagLength = 40;
inline constexpr int kMaxTags = 32;

// How much of a file's beginning is read to find the end of its root element's start tag.
inline constexpr size_t kMetadataHeadBytes = 8192;

struct PresetMetadata
{
    juce::String category;
    juce::StringArray tags;
};

// From the beginning of a document's text: empty when the root element's start tag does not end
// within it, is not the instrument's, or does not read as text.
PresetMetadata readPresetMetadataFromHead (const char* data, size_t size);

// From a preset file, through a process-wide cache keyed by the file and its stamp.
PresetMetadata presetMetadataFor (const juce::File& file, const FileStamp& stamp);
} // namespace kv::state
