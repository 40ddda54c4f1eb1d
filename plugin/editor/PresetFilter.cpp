/*
 * Implements the header's category keys and search. Keys strictly between kAllSounds and
 * kFavourites are 1-based indices into kSoundCategories, and any other key reads as ALL.
 * matchesSearch tests a query against a preset's name and tags.
 */
#include "PresetFilter.h"

namespace kv::presetfilter
{
juce::String keyText (int key)
{
    // Key 1 reads kSoundCategories[0]. A key past kFavourites falls through to "ALL".
    if (key > kAllSounds && key < kFavourites)
        return juce::String (kSoundCategories[(size_t) key - 1]).toUpperCase();
    return key == kFavourites ? "FAVOURITES" : "ALL";
}

juce::String shownCategory (const kv::PresetEntry& entry)
{
    return entry.category.toUpperCase();
}

bool isUnderKey (const kv::PresetEntry& entry, int key, const KVFavourites& favourites)
{
    if (key > kAllSounds && key < kFavourites)
        return entry.category.equalsIgnoreCase (kSoundCategories[(size_t) key - 1]);
    if (key == kFavourites)
        return favourites.contains (entry);
    return true;
}

bool matchesSearch (const kv::PresetEntry& entry, const juce::String& query)
{
    if (query.isEmpty())
        return true;

    const auto name = entry.name.toLowerCase();
    if (name.contains (query))
        return true;

    juce::StringArray words;
    // Reached only when the whole query is not in the name. Each blank- or tab-separated word must
    // then appear in the lower-cased name or begin some tag, ignoring case.
    words.addTokens (query, " \t", {});
    words.removeEmptyStrings();
    if (words.isEmpty())
        return false;

    for (const auto& word : words)
    {
        bool found = name.contains (word);
        for (int i = 0; i < entry.tags.size() && ! found; ++i)
            found = entry.tags[i].startsWithIgnoreCase (word);
        if (! found)
            return false;
    }
    return true;
}
} // namespace kv::presetfilter
