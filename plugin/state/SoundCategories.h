#pragma once

// The categories every factory sound belongs to, in the order the library and the browser show
// them.

#include <array>

namespace kv
{
inline constexpr std::array<const char*, 10> kSoundCategories { "Kick", "Snare", "Clap", "Hat", "Tom",
                                                                "Cymbal", "Percussion", "Bass", "FX", "Sequence" };
} // namespace kv
