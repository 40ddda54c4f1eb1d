/*
 * Keeps the set of favourite presets in memory as sorted, unique keys and mirrors it to a text
 * file in the preset root folder. keyFor turns a preset entry into the key form used as a file
 * line. load rebuilds the keys from the file, keeping only lines that isPresetLine accepts.
 * setFavourite builds a changed copy, writes a header plus the sorted keys through
 * writeFileSafely, and adopts the copy only after the write succeeds.
 */
#include "Favourites.h"
#include "DocumentReader.h"
#include "PlatformFiles.h"
#include "StateInternals.h"

namespace
{
// A favourites file is a few kilobytes; one far larger is not ours and is not read.
constexpr juce::int64 kMaxFileBytes = 4 * 1024 * 1024;
constexpr int kMaxLineLength = 1024;

constexpr const char* kHeader = "# PULSKAR-16 favourite sounds: one preset file a line, named from this folder";

// Rejects comments, over-long lines, lines without the preset extension and any line holding a
// character below space, such as a tab.
bool isPresetLine (const juce::String& line)
{
    if (line.isEmpty() || line.length() > kMaxLineLength || line.startsWithChar ('#')
        || ! line.endsWithIgnoreCase (kv::state::kPresetExtension))
        return false;
    for (auto p = line.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() < ' ')
            return false;
    return true;
}
} // namespace

juce::File KVFavourites::getFile()
{
    return KVPresetLibrary::getPresetRootDirectory().getChildFile ("Favourites.txt");
}

juce::String KVFavourites::keyFor (const kv::PresetEntry& entry)
{
    const auto root = KVPresetLibrary::getPresetRootDirectory();
    // A preset outside the root keeps its full path, so it still gets its own line; backslashes
    // become slashes, so "Factory\Snare.pk16" is stored as "Factory/Snare.pk16".
    const auto path = entry.file.isAChildOf (root) ? entry.file.getRelativePathFrom (root) : entry.file.getFullPathName();
    return path.replaceCharacter ('\\', '/');
}

void KVFavourites::load()
{
    keys.clear();
    const auto file = getFile();
    if (! kv::state::isRegularFile (file) || file.getSize() > kMaxFileBytes)
        return;

    juce::MemoryBlock data;
    juce::String text;
    if (! file.loadFileAsData (data) || ! kv::state::decodeUtf8 (data.getData(), data.getSize(), text))
        return;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trim();
        if (isPresetLine (trimmed))
            keys.add (trimmed);
    }
    // The sort is case-sensitive, so "Kick.pk16" and "kick.pk16" stay two keys.
    keys.sort (false);
    keys.removeDuplicates (false);
}

bool KVFavourites::contains (const kv::PresetEntry& entry) const
{
    return keys.contains (keyFor (entry));
}

bool KVFavourites::setFavourite (const kv::PresetEntry& entry, bool favourite)
{
    const auto key = keyFor (entry);
    // Already in the wanted state: report success without writing the file.
    if (keys.contains (key) == favourite)
        return true;
    // A key that load would skip is refused here rather than written.
    if (favourite && ! isPresetLine (key))
        return false;

    auto changed = keys;
    if (favourite)
        changed.add (key);
    else
        changed.removeString (key);
    changed.sort (false);

    const auto folder = getFile().getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // The trailing newline is added only when at least one key follows the header.
    const auto text = juce::String (kHeader) + "\n" + changed.joinIntoString ("\n") + (changed.isEmpty() ? "" : "\n");
    if (! kv::state::writeFileSafely (getFile(), text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    // Adopted only after a successful write, so a failed write leaves the marks unchanged.
    keys = changed;
    return true;
}
