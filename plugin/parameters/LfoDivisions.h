#pragma once

// The note divisions a synced LFO runs at, longest first: one table for the LFO, the value texts
// and the panel's rate knob.

#include <cmath>

namespace kv
{
struct LfoDivision
{
    const char* label;
    double beats;
};

inline constexpr LfoDivision kLfoDivisions[] = {
    { "4 bars", 16.0 }, { "2 bars", 8.0 }, { "1 bar", 4.0 },  { "1/2", 2.0 },
    { "1/4", 1.0 },     { "1/8", 0.5 },    { "1/16", 0.25 }, { "1/32", 0.125 },
};
inline constexpr int kNumLfoDivisions = (int) (sizeof (kLfoDivisions) / sizeof (kLfoDivisions[0]));

// Row of kLfoDivisions nearest to a synced rate in cycles per beat (row 0 for rates <= 0;
// on a tie the earlier, longer row wins).
inline int nearestLfoDivision (double cyclesPerBeat) noexcept
{
    if (! (cyclesPerBeat > 0.0))
        return 0;

    int best = 0;
    double bestDistance = std::abs (std::log (cyclesPerBeat * kLfoDivisions[0].beats));
    for (int row = 1; row < kNumLfoDivisions; ++row)
    {
        const double distance = std::abs (std::log (cyclesPerBeat * kLfoDivisions[row].beats));
        if (distance < bestDistance)
        {
            best = row;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace kv
