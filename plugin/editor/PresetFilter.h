#pragma once

// Which presets the browser shows and the preset row steps through: the category keys (all
// sounds, one of the ten categories, the favourites) and the search over names and tags.

#include "../state/Favourites.h"
#include "../state/PresetLibrary.h"
#include "../state/SoundCategories.h"

namespace kv::presetfilter
{
// The category keys in their order: all sounds, then kSoundCategories, then the favourites.
inline constexpr int kAllSounds = 0;
inline constexpr int kFavourites = (int) kSoundCategories.size() + 1;
inline constexpr int kNumCategoryKeys = kFavourites + 1;

// The key's text ("ALL", "KICK", ... "FAVOURITES").
juce::String keyText (int key);

// The category a row shows, in capitals; what a file says outside the ten is shown as it is.
juce::String shownCategory (const kv::PresetEntry& entry);

// Whether the entry belongs under the key. `favourites` is read only for the favourites key.
bool isUnderKey (const kv::PresetEntry& entry, int key, const KVFavourites& favourites);

// Whether the entry matches a search (already trimmed and in lower case): its name holds the
// whole query, or every word of the query is part of the name or the start of one of its tags
// ("808 sh" finds the sounds tagged "808" and "short").
bool matchesSearch (const kv::PresetEntry& entry, const juce::String& query);
} // namespace kv::presetfilter
