#pragma once

// Mutate: moves the sound a random step away from where it is. Every parameter of the table moves
// by a random amount up to its step for the chosen amount, inside limits that keep the sound
// audible and its level sensible; the pattern, the transport, the routing and the waveforms stay.
// The random numbers are seeded from the sound itself, so the same sound and amount always give
// the same result. A candidate is rendered before it is taken, with its LFO and mod lanes at the
// ends of their travel as well as at rest: one that clips in any of them, falls silent in any of
// them or is not finite is tried again with smaller steps and, if it is still too loud, a lower
// volume.

#include "../parameters/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>
#include <vector>

class KVInstance;

namespace kv::mutation
{
enum class Amount
{
    small = 0,
    medium,
    wild
};

enum class Scale
{
    linear,     // steps in the parameter's own unit
    octaves,    // steps in octaves (frequencies)
    normalised  // steps along the knob travel (the skewed times)
};

struct Range
{
    const char* id;
    float BlockParameters::*field;
    Scale scale;
    float steps[3]; // small, medium, wild
    float low, high; // where a mutation may take the value (it never moves a value further out)
};

// The parameters a mutation moves, with their steps and limits.
const std::vector<Range>& ranges();

// Whether `id` belongs to the pattern or the transport (never touched, and not part of the seed).
bool isPatternOrTransport (const juce::String& id);

// The seed of a sound: a hash of every parameter value that is not pattern or transport, and of
// the amount.
std::uint64_t soundSeed (juce::AudioProcessorValueTreeState& state, Amount amount);

struct Change
{
    juce::String id;
    float value = 0.0f; // plain value, as the parameter will hold it
};

// The new values for the sound of `state` (not applied). `attempt` > 0 gives smaller steps.
std::vector<Change> proposeChanges (juce::AudioProcessorValueTreeState& state, Amount amount, std::uint64_t seed,
                                    int attempt = 0);

// Proposes, checks by rendering, and applies the result as one undoable edit of the instance
// (message thread). Returns the changes made (empty when nothing changed).
std::vector<Change> mutate (KVInstance& instance, Amount amount);

// Peak level a mutation result may reach, and the level it must reach to count as audible (unless
// the sound was quieter than that before).
inline constexpr float kMaxPeak = 0.708f;   // -3 dBFS: room for the noise of other hits
inline constexpr float kMinPeak = 0.0316f;  // -30 dBFS
} // namespace kv::mutation
