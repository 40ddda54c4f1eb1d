#pragma once

// The modulation of the voice: mod lanes A and B and the LFO, each with one destination, summed
// per destination and applied every sample by the destination's own rule; the pan law; the
// LFO's scaling of trigger velocities.

#include "../parameters/Parameters.h"
#include "../dsp/Voice.h"
#include "../parameters/Destinations.h"
#include "Lfo.h"
#include "StepRamps.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

// What the modulation hands back for one sample besides what it writes into the voice.
struct ModulationFrame
{
    float leftGain = 1.0f, rightGain = 1.0f;
    float velocityFactor = 1.0f; // 1 unless the LFO targets the velocity

    float scaleVelocity (float velocity) const noexcept
    {
        return velocityFactor == 1.0f ? velocity : juce::jmin (1.0f, velocity * velocityFactor);
    }
};

class KVModulation
{
public:
    // The LFO's current rate, amount and output, and the pan position.
    struct State
    {
        float lfoRate = 1.0f, lfoAmount = 0.0f, lfoValue = 0.0f, lfoPhase = 0.0f, pan = 0.0f;
    };

    KVModulation() = default;

    void prepare (double sampleRate) noexcept
    {
        catchUpLfo(); // at the rate it was left out at
        currentSampleRate = sampleRate;
        stepRamps.prepare (sampleRate);
        lastBlockValid = false;
    }
    void setRandomSeed (juce::int64 seed) noexcept { lfo.setSeed (seed); }
    // Where the LFO stands while its wave is KVLfo::held.
    void holdLfo (float output) noexcept { lfo.hold (output); }

    // The decays are modulated along their knob travel, so the modulation needs the parameters'
    // ranges. "VCO2 DEC" uses the range of `vcoDecay`. A missing parameter leaves its decay
    // unmodulated. Call off the audio thread (prepareToPlay).
    void setDecayParameters (const juce::RangedAudioParameter* vcfDecay, const juce::RangedAudioParameter* vcaDecay,
                             const juce::RangedAudioParameter* vcoDecay, const juce::RangedAudioParameter* noiseDecay,
                             const juce::RangedAudioParameter* clickDecay) noexcept;

    // Takes the block's parameter values.
    // `voiceResting`: the voice is silent and waits for a trigger; a block with the settings of
    // the last one then keeps everything as it is (an idle instance costs next to nothing).
    void beginBlock (const kv::BlockParameters& parameters, bool voiceResting = false) noexcept;

    // One sample, before the voice is triggered and rendered: LFO restart on a trigger, the
    // voice's 10 ms ramps, the sums, the LFO, and every destination rule into the voice.
    ModulationFrame processSample (bool triggerHere, float modAValue, float modBValue, double clockPosition,
                                   double tempo, KVVoice& voice) noexcept;

    // The LFO's fields are brought up to date first (see lfoReachesNothing).
    const State& getState() noexcept
    {
        catchUpLfo();
        return state;
    }

    // True when the samples after the one just processed would change no control and no pan
    // until a trigger or a new lane value: nothing ramps and the LFO reaches no control. Then
    // skipSamples() may stand in for processSample() over a stretch without triggers or lane
    // changes; only the LFO runs on.
    bool canSkipSamples (const KVVoice& voice) const noexcept;

    // Runs the LFO over `numSamples` samples whose clock positions are clock.at (firstSample ...).
    void skipSamples (int numSamples, const kv::ClockRamp& clock, int firstSample, double tempo) noexcept;

    // True when the samples after the one just processed, as long as the lane values stay and no
    // trigger comes, would leave every control, the pan and the frame as they are: nothing ramps
    // and the LFO reaches nothing. Then holdSamples() may stand in for processSample() over them.
    bool holdsSteady (const KVVoice& voice) const noexcept;

    // Stands in for `numSamples` calls of processSample() that would change nothing (see
    // holdsSteady); `lastClockPosition` is the clock position of the last of them.
    void holdSamples (int numSamples, double lastClockPosition, double tempo) noexcept
    {
        if (numSamples <= 0)
            return;
        lfoSamplesBehind += numSamples;
        lfoBehindClock = lastClockPosition;
        lfoBehindTempo = tempo;
    }

private:
    // A decay moved in its parameter's normalised space: +1 moves it by half its knob travel.
    struct NormalisedDecay
    {
        const juce::NormalisableRange<float>* range = nullptr;
        // The range's curve, when it is a plain skew: time = start + span * position^power, by
        // one powf instead of the range's logf and expf (the two agree to a float's rounding).
        bool skewed = false;
        float start = 0.0f, span = 0.0f, power = 1.0f;
        float plain = 0.0f, normalised = 0.0f;
        float lastPosition = -1.0f, lastTime = 0.0f;

        void setRange (const juce::NormalisableRange<float>* newRange) noexcept;
        void begin (float plainValue) noexcept;
        float time (float sum) noexcept;
    };

    float laneSum (int destination, float modAValue, float modBValue) const noexcept;
    // The LFO's amount and rate with the lanes' values.
    float lfoAmountOf (float modAValue, float modBValue) const noexcept;
    float lfoRateOf (float modAValue, float modBValue) const noexcept;

    // Runs the LFO over the samples it was left out of; their last clock position and tempo are
    // kept.
    void catchUpLfo() noexcept;

    // No control moves by itself: no block's first sample, 10 ms ramp or step ramp is under way.
    bool nothingRamps (const KVVoice& voice) const noexcept;

    // Sets the voice control(s) of one destination from the current sums.
    void applyDestination (int destination, const KVVoice::Smoothed& smoothed, KVVoice::Controls& c) noexcept;

    double currentSampleRate = 44100.0;
    kv::KVLfo lfo;
    State state;

    // Block values.
    int modADestination = 0, modBDestination = 0, lfoDestination = 0;
    int lfoWave = 0;
    bool lfoSync = false, lfoRetrig = false;
    float lfoRate = 1.0f, lfoAmount = 0.5f;
    float fmAmount = 0.0f, noiseLevel = 0.0f, vcfEgAmount = 0.0f, noiseVcfMod = 0.0f, noiseColor = 0.0f,
          clickLevel = 0.0f, clickTune = 800.0f, vcaEg = 0.0f, untz = 0.0f, vco1EgAmount = 0.0f,
          vco2EgAmount = 0.0f;
    NormalisedDecay vcfDecay, vcaDecay, vcoDecay, vco2Decay, noiseDecay, clickDecay;

    std::array<float, kv::mod::kNumDestinationCodes> sums {};
    bool allControlsDue = true; // the block's values are new: every control is set once

    // The settings of the last block. A block with the same settings while the voice rests keeps
    // the block values, the decays' conversions and the controls as they are: setting them again
    // would give each the value it has. (A sounding voice sets them all once a block, which keeps
    // its sample loop on its quickest path.)
    kv::BlockParameters lastBlock {};
    bool lastBlockValid = false;
    kv::StepRamps stepRamps;
    float panPosition = 0.0f;

    // What the sums were made of at the last sample that set the controls.
    float lastModAValue = 0.0f, lastModBValue = 0.0f, lastLfoTerm = 0.0f;
    bool lanesDriveTheLfo = false;
    float blockLfoAmount = 0.0f, blockLfoRate = 1.0f;

    // An LFO that reaches nothing in this block (no destination, or an amount of 0 that no lane
    // moves) is not run sample by sample: the samples are counted and it catches up when its
    // output is asked for, at the next block or restart. Its phase then moves exactly as it
    // would have. Not for sample-and-hold, whose draws go on from cycle to cycle.
    bool lfoReachesNothing = false;
    int lfoSamplesBehind = 0;
    double lfoBehindClock = 0.0, lfoBehindTempo = 0.0;
};
