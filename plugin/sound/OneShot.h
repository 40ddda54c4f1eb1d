#pragma once

// The current sound, rendered offline as one hit: a note at full velocity into an engine of its
// own (nothing shared with the instance that plays), until the sound has fallen below -90 dBFS or
// 10 s have passed. The drag source of the panel and the offline
// renderer both render through here.
//
// captureSound reads the parameters (message thread); render runs on any thread and touches
// nothing but the request it is given.

#include "../parameters/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>
#include <optional>

namespace kv::oneshot
{
inline constexpr double kMaxSeconds = 10.0;
inline constexpr float kSilence = 3.1622777e-5f;  // -90 dBFS
inline constexpr double kQuietSeconds = 0.25;     // below kSilence this long, with the envelope done, is the end
inline constexpr juce::int64 kDefaultSeed = 1;    // noise of the one-shot: the same file every time

struct Request
{
    BlockParameters values {};
    // Stand-ins carrying the decay parameters' ranges (the modulation moves decays along their
    // knob travel): vcfDecay, vcaDecay, vcoDecay, noiseDecay, clickDecay.
    std::shared_ptr<const std::array<std::unique_ptr<juce::AudioParameterFloat>, 5>> decayRanges;
    double sampleRate = 48000.0;
    float note = 60.0f;
    float velocity = 1.0f;
    double tempo = 120.0;
    juce::int64 seed = kDefaultSeed;
    double maxSeconds = kMaxSeconds;

    // Where the modulation stands through the hit, in place of where a fresh engine has it: the
    // LFO held at an output (-1 .. +1), the mod lanes at a step's output (-1 .. +1, 0 is a
    // neutral step). A check of the sound plays it at the ends of its modulation; a rendered
    // file leaves the modulation as the hit plays it.
    struct Pose
    {
        std::optional<float> lfo, laneA, laneB;
    };
    Pose pose;
};

// The sound of `state` now. A sample rate that is not a usable number becomes 48000 Hz.
Request captureSound (juce::AudioProcessorValueTreeState& state, double sampleRate, float note = 60.0f,
                      float velocity = 1.0f);

// Stereo, at the request's rate; at least one sample long.
juce::AudioBuffer<float> render (const Request& request);
} // namespace kv::oneshot
