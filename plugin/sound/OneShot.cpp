/*
 * Turns the current parameters into a self-contained request and plays it offline as one hit.
 * captureSound copies the parameter values and gives the request its own copies of the five decay
 * parameters' ranges, clamping sample rate, note and velocity to usable values. render feeds that
 * request to a fresh KVEngine behind a stopped play head, with one note-on at the first sample, in
 * blocks of 512. It stops when the output has stayed below kSilence for kQuietSeconds and the
 * voice no longer sounds, or when maxSeconds have passed. The buffer is cut after the last sample
 * at or above kSilence.
 */
#include "OneShot.h"
#include "../engine/Engine.h"

#include <cmath>
#include <vector>

namespace kv::oneshot
{
namespace
{
// The last block is shorter: at 48000 Hz and 10 s, maxSamples is 480000, which is 937 full blocks
// plus one of 256 samples.
constexpr int kBlockSize = 512;

// A host that stands still at a tempo: the clock a synced LFO follows while nothing plays.
struct StoppedHost final : juce::AudioPlayHead
{
    double bpm = 120.0;

    // Only the tempo and the stopped state are reported; every other position field stays unset.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (bpm);
        position.setIsPlaying (false);
        return position;
    }
};

// Builds a free-standing parameter with the state's range, defaulting to the range start. An id
// the state lacks gets the range 0..1.
std::unique_ptr<juce::AudioParameterFloat> rangeCopy (juce::AudioProcessorValueTreeState& state, const char* id)
{
    juce::NormalisableRange<float> range (0.0f, 1.0f);
    if (auto* parameter = state.getParameter (id))
        range = parameter->getNormalisableRange();
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, range, range.start);
}
} // namespace

Request captureSound (juce::AudioProcessorValueTreeState& state, double sampleRate, float note, float velocity)
{
    Request request;
    ParameterHandles (state).read (request.values);

    // The slot order must match the argument order of setDecayParameters in render. The shared
    // pointer lets copies of a request share one set of copies.
    auto ranges = std::make_shared<std::array<std::unique_ptr<juce::AudioParameterFloat>, 5>>();
    (*ranges)[0] = rangeCopy (state, ids::vcfDecay);
    (*ranges)[1] = rangeCopy (state, ids::vcaDecay);
    (*ranges)[2] = rangeCopy (state, ids::vcoDecay);
    (*ranges)[3] = rangeCopy (state, ids::noiseDecay);
    (*ranges)[4] = rangeCopy (state, ids::clickDecay);
    request.decayRanges = std::move (ranges);

    // NaN, 0 or 1e6 all become 48000; 44100 is kept.
    request.sampleRate = std::isfinite (sampleRate) && sampleRate >= 8000.0 && sampleRate <= 768000.0 ? sampleRate : 48000.0;
    request.note = std::isfinite (note) ? juce::jlimit (0.0f, 127.0f, note) : 60.0f;
    request.velocity = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 1.0f;
    return request;
}

juce::AudioBuffer<float> render (const Request& request)
{
    // As on the audio thread: subnormals flushed, so the hit is the one the instrument plays.
    const juce::ScopedNoDenormals noDenormals;

    // An engine of its own, played as the instance plays a note: a note-on at the first sample,
    // no host transport, no controllers.
    const double rate = request.sampleRate;
    // A local copy, because an LFO pose overwrites lfoWave and the request must stay untouched.
    auto values = request.values;
    KVEngine engine;
    engine.setRandomSeed (request.seed);
    engine.prepare (rate, values);
    if (const auto lfo = request.pose.lfo)
    {
        values.lfoWave = kv::KVLfo::held;
        engine.modulation.holdLfo (*lfo);
    }
    // When only one lane is posed, the other is held at 0, the neutral step.
    if (request.pose.laneA || request.pose.laneB)
        engine.sequencer.poseModValues (request.pose.laneA.value_or (0.0f), request.pose.laneB.value_or (0.0f));
    if (request.decayRanges != nullptr)
    {
        const auto& r = *request.decayRanges;
        engine.modulation.setDecayParameters (r[0].get(), r[1].get(), r[2].get(), r[3].get(), r[4].get());
    }
    MidiCcBindings noControllers;
    juce::MidiBuffer noteOn;
    // Velocity 0 rounds to 0 and is raised to 1, so the message stays a note-on. Velocity 1.0
    // gives 127, and note 60.4 gives 60.
    noteOn.addEvent (juce::MidiMessage::noteOn (1, juce::jlimit (0, 127, juce::roundToInt (request.note)),
                                                (juce::uint8) juce::jlimit (1, 127, juce::roundToInt (request.velocity * 127.0f))),
                     0);
    const juce::MidiBuffer nothing;
    StoppedHost host;
    // A tempo of zero, a negative tempo or NaN falls back to 120.
    host.bpm = request.tempo > 0.0 ? request.tempo : 120.0;

    // At 48000 Hz the shortest allowed run, 0.001 s, is 48 samples.
    const auto maxSamples = (int) std::ceil (juce::jlimit (0.001, kMaxSeconds, request.maxSeconds) * rate);
    const auto quietSamples = (int) std::ceil (kQuietSeconds * rate);

    std::vector<float> left, right;
    left.reserve ((size_t) rate);
    right.reserve ((size_t) rate);

    // -1 means no sample has reached kSilence yet.
    int lastLoud = -1;
    for (int done = 0; done < maxSamples;)
    {
        const int n = std::min (kBlockSize, maxSamples - done);
        left.resize ((size_t) (done + n));
        right.resize ((size_t) (done + n));
        engine.readMidi (done == 0 ? noteOn : nothing, n, noControllers);
        engine.render (left.data() + done, right.data() + done, n, &host, false, values);

        for (int i = done; i < done + n; ++i)
            if (! (std::abs (left[(size_t) i]) < kSilence && std::abs (right[(size_t) i]) < kSilence))
                lastLoud = i;
        done += n;

        // The end is checked only after whole blocks, so rendering can run up to one block past
        // the quiet stretch; at 48000 Hz that stretch is 12000 samples.
        if (done - (lastLoud + 1) >= quietSamples && ! engine.voice.probe().sounding)
            break;
    }

    // lastLoud is always below done, so it lies within the vectors. A hit that never reaches
    // kSilence still yields one sample.
    const int length = std::max (1, lastLoud + 1);
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        // Nothing that is not a number goes into a file.
        audio.setSample (0, i, std::isfinite (left[(size_t) i]) ? left[(size_t) i] : 0.0f);
        audio.setSample (1, i, std::isfinite (right[(size_t) i]) ? right[(size_t) i] : 0.0f);
    }
    return audio;
}
} // namespace kv::oneshot
