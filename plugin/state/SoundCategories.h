#pragma once

// The ten categories of the factory sound library, in the order the library is filed, the
// browser offers them and the host's program list follows them. A preset names its category in
// the "category" attribute of its document's root.

namespace kv
{
inline constexpr const char* kSoundCategories[] = { "Kick", "Snare", "Clap", "Hat",  "Tom",
                                                    "Cymbal", "Percussion", "Bass", "FX", "Sequence" };
} // namespace kv
