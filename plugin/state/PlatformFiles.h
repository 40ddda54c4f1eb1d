#pragma once

// The file system calls of the state room; their platform-specific parts live in PlatformFiles.cpp.

#include <juce_core/juce_core.h>

namespace kv::state
{
// The folder below which the preset folders live: ~/Library on macOS, the XDG data folder on
// Linux, the roaming application data folder on Windows.
juce::File getApplicationDataFolder();

// A regular file (not a folder, pipe, device or socket); symbolic links are followed.
bool isRegularFile (const juce::File& file);

// What tells one version of a file from another: its size, its time of last change and which
// file it is (a file replaced by another of the same size in the same second is still told apart).
struct FileStamp
{
    juce::int64 size = 0, modified = 0, identity = 0;
    bool operator== (const FileStamp& other) const noexcept
    {
        return size == other.size && modified == other.modified && identity == other.identity;
    }
};

// The stamp of a regular file, from the one look at it that isRegularFile takes; false when it is
// no regular file.
bool regularFileStamp (const juce::File& file, FileStamp& stamp);

// Moves `source` over `target`, replacing an existing target in one step where the platform
// allows it. Fails when the target is a folder.
bool replaceFileAtomically (const juce::File& source, const juce::File& target);

// Writes the bytes to a hidden sibling of `target`, checks that every byte reached the disk and
// only then moves it over the target. The target is untouched on failure.
bool writeFileSafely (const juce::File& target, const void* data, size_t numBytes);

// The same through a temporary file of the caller's choosing, which is gone afterwards.
bool writeFileThrough (const juce::File& temporary, const juce::File& target, const void* data, size_t numBytes);

// A letter or digit of any script, and a combining mark (an accent, a vowel sign), as a preset
// name may hold them.
bool isNameLetterOrDigit (juce::juce_wchar c);
bool isNameCombiningMark (juce::juce_wchar c);
} // namespace kv::state
