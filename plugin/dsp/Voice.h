#pragma once

// The instrument's single voice: two oscillators with FM and hard sync, coloured noise, a
// click, a ladder low-pass or state-variable high-pass or band-pass, decay envelopes, an
// amplifier with attack ramp and "untz" bend, pre and post drive and a volume. Every trigger
// restarts this one voice; there is no note-off.
//
// The noise may start its envelope several times in one hit (bursts: a clap, a flam), and may
// follow its own envelope alone instead of the amplifier's: the tones then pass the amplifier
// before the filter, the noise joins them there, and the voice sounds until both have ended.

#include "../parameters/Parameters.h"
#include "DcBlocker.h"
#include "Filter.h"
#include "Oscillators.h"
#include "Smoothers.h"

#include <juce_core/juce_core.h>
#include <cmath>

class KVVoice
{
public:
    // The voice's modulated targets: written by the modulation every sample, before the voice
    // is triggered and rendered. Times in seconds, frequencies in Hz, offsets in semitones.
    struct Controls
    {
        float cutoff = 5515.448f;    // filter base cutoff, 20 .. 20000
        float resonance = 0.0f;      // 0 .. 1
        float fmAmount = 0.0f;       // 0 .. 1, reached through a 1 ms ramp
        float noiseLevel = 0.0f;
        float noiseColor = 0.0f;     // -1 dark .. +1 bright
        float noiseVcfDepth = 0.0f;  // noise to cutoff, 0 .. 1
        float vcfEgAmount = 0.0f;    // -1 .. 1
        float clickLevel = 0.0f;
        float clickFrequency = 800.0f;
        float clickDecay = 0.015f;
        float preDrive = 1.0f;       // 1 .. 10, before the trim
        float postDrive = 1.0f;      // 1 .. 10
        float untz = 0.0f;           // -1 .. 1
        float vco1Level = 0.6f, vco2Level = 0.0f;
        float vco1EgAmount = 0.0f, vco2EgAmount = 0.0f;
        float pitchOffset = 0.0f, vco1PitchOffset = 0.0f, vco2PitchOffset = 0.0f;
        float attackTime = 0.001f;   // taken by the next trigger
        float vcoDecay = 0.3f, vco2Decay = 0.3f, vcfDecay = 0.3f, vcaDecay = 0.04335182f, noiseDecay = 0.04101524f;
    };

    // The seven values that follow their parameters through a 10 ms ramp.
    struct Smoothed
    {
        float cutoff, resonance, volume, vco1Level, vco2Level, preDrive, postDrive;
    };

    // A read-only view of the voice's state.
    struct Probe
    {
        float velocity;             // of the last sounding trigger
        float amplifierLevel;       // amplifier envelope before the bend
        float amplifierTarget;      // after bend and attack ramp
        float filterLevel;          // filter envelope
        float vco1EnvelopeLevel, vco2EnvelopeLevel, noiseEnvelopeLevel; // pitch and noise envelopes
        float vco1Hz, vco2Hz;       // glide positions
        float vco1Phase, vco2Phase;
        bool clickActive;
        bool sounding;              // the amplifier, or the noise on its own, has not ended
        int burstsLeft;             // starts of the noise envelope still to come in this hit
        bool decimatorClear;
        bool filterAtRest;          // every filter state exactly 0
    };

    KVVoice();

    // Sample-rate set-up: envelope coefficients, ramp lengths, cleared filter and decimator.
    // Envelope levels and oscillator phases survive, so a ringing sound continues. A voice that
    // is sounding is not cleared at all (a host restarting its audio engine mid-note): at the
    // same rate it runs on untouched, at a new rate only its coefficients and ramp lengths
    // change.
    void prepare (double sampleRate, const kv::BlockParameters& current) noexcept;

    // Copies the block's values into the voice and sets the targets of the 10 ms ramps.
    void setBlockParameters (const kv::BlockParameters& parameters) noexcept;

    // Advances the 10 ms ramps by one sample.
    const Smoothed& advanceBlockSmoothers() noexcept;

    // The ramps' values as the last advance left them: what advancing would give while none of
    // them ramps and no new target came since.
    const Smoothed& getSmoothed() const noexcept { return smoothed; }

    void setControls (const Controls& newControls) noexcept;
    const Controls& getControls() const noexcept { return controls; }

    // For a modulation that changes only some controls: edit them in place, then tell the voice.
    Controls& editControls() noexcept { return controls; }
    void controlsChanged() noexcept;

    // What the voice works out from a control, for a modulation that changed only that one: the
    // FM ramp's target, a decay's coefficient, or the oscillator levels. The other controls are
    // read as they stand.
    enum class Derived { nothing, fm, vcoDecay, vco2Decay, vcaDecay, noiseDecay, vcfDecay, levels };
    void controlChanged (Derived which) noexcept;

    // True while one of the 10 ms ramps has not reached its target (asked every sample).
    bool areBlockSmoothersRamping() const noexcept
    {
        return cutoffSmoother.isRamping() || resonanceSmoother.isRamping() || volumeSmoother.isRamping()
               || vco1LevelSmoother.isRamping() || vco2LevelSmoother.isRamping() || preDriveSmoother.isRamping()
               || postDriveSmoother.isRamping();
    }

    // The pre trim's ramp, which the voice takes itself (not a modulation destination).
    bool isPreTrimRamping() const noexcept { return preTrimSmoother.isRamping(); }

    // Amplifier level below which the voice is silent.
    static constexpr float kRestingLevel = 0.0001f;

    // Silent with a settled filter: every sample is 0 and changes nothing until a trigger or a
    // new resonance or filter mode.
    bool isResting() const noexcept
    {
        return resting && ! (amplifierEnvelope.level > kRestingLevel) && controls.resonance == restingResonance
               && filterMode == restingFilterMode;
    }

    // Restarts the voice at a note (60 = untransposed). A velocity of 0 only moves the pitch
    // targets: a rest.
    void trigger (float note, float velocity) noexcept;

    // One output sample.
    float renderSample() noexcept
    {
        startSample();
        return finishSample();
    }

    // A sample in two parts. The first (envelopes, oscillators, noise, click, pre drive, cutoff)
    // does not wait for the filter, and the second (filter, DC blocker, amplifier, post drive)
    // waits for nothing but the first. Started before the previous sample is finished, the
    // oscillators of one sample and the filter of the one before run side by side in the
    // processor. Parts run in order: at most two samples are started and not finished, and
    // nothing may change the voice between them but the modulation's controls and a trigger.
    //   startSample   the first part; false when this sample must be finished before the next one
    //                 starts (the voice may come to rest in it).
    //   continueSample  the first half of the oldest started sample's low-pass, if it has one and
    //                 was not continued yet: more of the next sample's work can then run beside
    //                 the second half.
    //   finishSample  the rest of the oldest started sample: its output.
    bool startSample() noexcept;
    void continueSample() noexcept
    {
        if (waitingSamples != 0 && ! filterStarted)
            startWaitingFilter();
    }
    float finishSample() noexcept;
    bool hasUnfinishedSamples() const noexcept { return waitingSamples > 0; }

    Probe probe() const noexcept;

    // Seeds the voice's random generators (noise, click burst, filter seed noise).
    void setRandomSeed (juce::int64 seed) noexcept;

private:
    void changeSampleRate (double newSampleRate) noexcept;
    void startWaitingFilter() noexcept;

    // True while the noise sounds on its own after (or beyond) the amplifier's envelope.
    bool noiseSoundsAlone() const noexcept
    {
        return noiseBypassesAmplifier && (burstsLeft > 0 || noiseEnvelope.level * velocity > kRestingLevel);
    }
    bool isSounding() const noexcept { return amplifierEnvelope.level > kRestingLevel || noiseSoundsAlone(); }

    // One sample of the noise envelope: a single decay, or the bursts of a hit (each but the last
    // falls quickly, the last with the noise decay).
    float advanceNoiseEnvelope() noexcept;
    void updateBurstDecay() noexcept;

    // One sample of a pitch envelope through its 1 ms ramp, shaped; 0 while `amount` is 0.
    float followPitchEnvelope (kv::DecayEnvelope& envelope, kv::LinearSmoother& ramp, float amount, bool& followed) noexcept;

    // 2^(semitones / 12), computed again only when the offset changes.
    static float pitchFactor (float semitones, float& cachedSemitones, float& cachedFactor) noexcept
    {
        if (semitones != cachedSemitones)
        {
            cachedSemitones = semitones;
            cachedFactor = std::exp2 (semitones / 12.0f);
        }
        return cachedFactor;
    }

    // Timing
    double sampleRate = 44100.0;
    float invOversampledRate = 1.0f / (8.0f * 44100.0f);

    // Last trigger
    float note = 60.0f;
    float vco1Frequency = 261.62555f, vco2Frequency = 391.99542f;
    float velocity = 1.0f;

    // Block values
    float filterEnvelopeFollower = 0.0f;
    float vco1BaseFrequency = 261.62555f, vco2BaseFrequency = 391.99542f;
    int pitchTrackMode = 0;
    float preTrim = 1.0f;
    float velocityToVcfDecay = 0.0f;
    // The filter: the ladder low-pass, or the state-variable filter's high or band output.
    enum FilterMode { lowPass = 0, highPass = 1, bandPass = 2 };
    int filterMode = lowPass;
    bool noiseBypassesFilter = false, clickBypassesFilter = false;
    bool noiseBypassesAmplifier = false;
    int noiseBursts = 1;
    float burstSpacing = 0.0f;      // seconds, as the block gave it
    int burstSpacingSamples = 1;
    float burstDecayTime = -1.0f;   // the quick fall between bursts
    float burstCoefficient = 0.0f;
    int vcoEgShape = 1;
    kv::KVOscillators::Settings oscillatorSettings;

    Controls controls;

    // Click and noise
    bool clickActive = false;
    float clickTime = 0.0f, clickFilterState = 0.0f;
    float noiseFilterState = 0.0f;
    int burstsLeft = 0, burstCountdown = 0;

    // Amplifier and follower
    float amplifierGainSmoothed = 0.0f;
    float amplifierSmoothingCoefficient = 1.0f, followerRiseCoefficient = 1.0f;
    float amplifierTarget = 0.0f;

    kv::DecayEnvelope vcoEnvelope, vco2Envelope, amplifierEnvelope, filterEnvelope, noiseEnvelope;

    juce::Random noiseRandom { 1 };

    kv::LinearSmoother vcoEnvelopeSmoother, vco2EnvelopeSmoother, fmSmoother, attackRamp;
    bool vco1EnvelopeFollowed = true, vco2EnvelopeFollowed = true; // the ramps above follow their envelopes
    kv::MultiplicativeSmoother vco1Glide, vco2Glide;

    // The 10 ms ramps and their current values.
    kv::LinearSmoother cutoffSmoother, resonanceSmoother, volumeSmoother, vco1LevelSmoother,
        vco2LevelSmoother, preDriveSmoother, postDriveSmoother, preTrimSmoother;
    Smoothed smoothed {};

    kv::KVOscillators oscillators;
    kv::KVFilter filter;
    kv::DcBlocker dcBlocker;
    bool prepared = false;

    // What the second part of a started sample takes from its first.
    struct WaitingSample
    {
        enum Kind { sounding, mayRest, silent } kind = sounding;
        float input = 0.0f, bypassed = 0.0f, cutoff = 0.0f, resonance = 0.0f;
        float gain = 0.0f, volume = 0.0f, postDrive = 1.0f;
    };
    static constexpr int kMaxWaiting = 2; // a ring of two: slot index & 1
    WaitingSample waiting[kMaxWaiting];
    int firstWaiting = 0, waitingSamples = 0;
    bool filterStarted = false; // the oldest waiting sample's low-pass is halfway

    // Silent with a settled filter: a sample is 0 at once (see startSample).
    bool resting = false;
    int restingFilterMode = lowPass;
    float restingResonance = 0.0f;

    // Values that only change when their input does.
    float cachedPitch1 = 0.0f, cachedFactor1 = 1.0f, cachedPitch2 = 0.0f, cachedFactor2 = 1.0f;
    // The drives' normalisations 1 / tanh(d), kept as factors so no division waits in the chain.
    float cachedPreDrive = 0.0f, cachedPreDriveNorm = 1.0f;
    float cachedPostDrive = 0.0f, cachedPostDriveNorm = 1.0f;
};
