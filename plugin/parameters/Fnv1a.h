#pragma once

// A 64-bit FNV-1a hash of a few numbers, byte by byte from the lowest: a short, stable key for
// "what was this made from" (the drag files, the mutation's seed). Not for security.

#include <cstdint>
#include <cstring>

namespace kv
{
struct Fnv1a
{
    std::uint64_t value = 14695981039346656037ull;

    Fnv1a& add (std::uint64_t bits, int numBytes = 8) noexcept
    {
        for (int b = 0; b < numBytes; ++b)
        {
            value ^= (bits >> (8 * b)) & 0xffu;
            value *= 1099511628211ull;
        }
        return *this;
    }

    Fnv1a& add (std::uint32_t word) noexcept { return add ((std::uint64_t) word, 4); }

    Fnv1a& add (double x) noexcept
    {
        std::uint64_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        return add (bits);
    }

    Fnv1a& add (float x) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        return add (bits);
    }
};
} // namespace kv
