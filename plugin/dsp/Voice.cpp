/*
 * Renders one output sample of a synthesizer voice in two halves. startSample runs the envelopes,
 * glides, oscillators, noise, click, amplifier gain, cutoff and pre drive, and leaves the result
 * in a two-slot waiting queue. finishSample takes the oldest slot through the filter, DC blocker,
 * gain, volume and post drive. startWaitingFilter may set the low-pass going on that slot in
 * between. prepare, setBlockParameters and the controls set what these read, and the block-rate
 * calls assert that no sample is waiting. A voice that has rung out rests, and its samples come
 * back as 0 at once until a note, the resonance or the filter mode changes.
 */
#include "Voice.h"
#include "DriveCurve.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
// An amplifier level at or below this counts as silent.
constexpr float kSilenceLevel = KVVoice::kRestingLevel;
// Caps nextFloat below 1, so bipolar stays below 1.
constexpr float kMaxUniform = 0.99999988f;
// Used by trigger when a base frequency is not above 0, and as the glides' starting values.
constexpr float kDefaultVco1Hz = 261.62555f;
constexpr float kDefaultVco2Hz = 391.99542f;

// Maps a uniform 0 .. 1 to -1 .. 1; 0.25 gives -0.5.
inline float bipolar (juce::Random& random) noexcept
{
    return 2.0f * std::min (random.nextFloat(), kMaxUniform) - 1.0f;
}

// Shapes a pitch envelope value in 0 .. 1. Shape 0 squares it (0.5 gives 0.25), shape 2 takes the
// root (0.25 gives 0.5) with negatives held at 0, and any other shape leaves it as it is.
inline float shapePitchEnvelope (float e, int shape) noexcept
{
    switch (shape)
    {
        case 0: return e * e;                      // EXP
        case 2: return std::sqrt (std::max (e, 0.0f)); // LOG
        default: return e;                         // LIN
    }
}
} // namespace

KVVoice::KVVoice()
{
    noiseRandom.setSeedRandomly();
    filter.seedRandomly();

    vco1Glide.setCurrentAndTarget (kDefaultVco1Hz);
    vco2Glide.setCurrentAndTarget (kDefaultVco2Hz);
    // The attack ramp stands at 1, so nothing is muted until a trigger starts a ramp.
    attackRamp.setCurrentAndTarget (1.0f);
}

void KVVoice::setRandomSeed (juce::int64 seed) noexcept
{
    // Noise and filter get different seeds, so their streams differ but repeat for a given seed.
    noiseRandom.setSeed (seed);
    filter.setSeed (seed + 1);
}

void KVVoice::prepare (double newSampleRate, const kv::BlockParameters& current) noexcept
{
    jassert (waitingSamples == 0);
    // While a note sounds or the gain has not yet reached 0, a new prepare only changes the rate
    // and keeps every state, and at the same rate it changes nothing.
    if (prepared && (isSounding() || amplifierGainSmoothed != 0.0f))
    {
        if (newSampleRate != sampleRate)
            changeSampleRate (newSampleRate);
        return;
    }
    prepared = true;

    sampleRate = newSampleRate;
    // For example, 48 kHz gives 1 / 384000; a rate of 0 gives 0.
    invOversampledRate = newSampleRate > 0.0 ? (float) (1.0 / (kv::kOversampling * newSampleRate)) : 0.0f;

    for (auto* envelope : { &vcoEnvelope, &vco2Envelope, &amplifierEnvelope, &filterEnvelope, &noiseEnvelope })
        envelope->setSampleRate (newSampleRate);

    // The ramp length of the pitch ramps, glides and FM; floor (44.1) gives 44 steps at 44.1 kHz.
    const int oneMs = newSampleRate > 0.0 ? (int) std::floor (0.001 * newSampleRate) : 0;
    for (auto* smoother : { &vcoEnvelopeSmoother, &vco2EnvelopeSmoother, &fmSmoother })
        smoother->reset (oneMs);
    vco1Glide.reset (oneMs);
    vco2Glide.reset (oneMs);
    attackRamp.reset (oneMs);
    // reset left the attack ramp at its old target; it must stand at 1 or the voice would stay
    // scaled.
    attackRamp.setCurrentAndTarget (1.0f);

    const int tenMs = newSampleRate > 0.0 ? (int) std::floor (0.01 * newSampleRate) : 0;
    const std::pair<kv::LinearSmoother*, float> blockSmoothers[] = {
        { &cutoffSmoother, current.cutoff },       { &resonanceSmoother, current.resonance },
        { &volumeSmoother, current.volume },       { &vco1LevelSmoother, current.vco1Level },
        { &vco2LevelSmoother, current.vco2Level }, { &preDriveSmoother, current.preDrive },
        { &postDriveSmoother, current.postDrive }, { &preTrimSmoother, current.preTrim },
    };
    for (const auto& [smoother, value] : blockSmoothers)
    {
        smoother->reset (tenMs);
        smoother->setCurrentAndTarget (value);
    }
    // The per-sample values start at the block's values, with no ramp.
    smoothed = { current.cutoff, current.resonance, current.volume, current.vco1Level,
                 current.vco2Level, current.preDrive, current.postDrive };
    preTrim = current.preTrim;

    // One-pole coefficient for a 1 ms time constant, 1 - e^(-1 / (0.001 rate)): about 0.0224 at
    // 44.1 kHz. A rate of 0 gives 1, which follows the target at once.
    const float oneMsCoefficient =
        newSampleRate > 0.0 ? (float) (1.0 - std::exp (-1.0 / (0.001 * newSampleRate))) : 1.0f;
    amplifierSmoothingCoefficient = oneMsCoefficient;
    followerRiseCoefficient = oneMsCoefficient;

    oscillators.clearDecimator();
    amplifierGainSmoothed = 0.0f;
    noiseFilterState = 0.0f;

    filter.prepare (newSampleRate);
    dcBlocker.setSampleRate (newSampleRate);
    dcBlocker.reset();

    // The block's spacing is compared with -1, so setBlockParameters recomputes the spacing in
    // samples at this rate, and updateBurstDecay does not skip its work.
    burstSpacing = -1.0f; // the next block works the spacing out at this rate
    burstDecayTime = -1.0f;
}

void KVVoice::changeSampleRate (double newSampleRate) noexcept
{
    // Only what depends on the rate changes; every state and level carries on, and ramps in
    // progress keep their course over the same time.
    const double ratio = sampleRate > 0.0 && newSampleRate > 0.0 ? newSampleRate / sampleRate : 1.0;
    sampleRate = newSampleRate;
    invOversampledRate = newSampleRate > 0.0 ? (float) (1.0 / (kv::kOversampling * newSampleRate)) : 0.0f;

    for (auto* envelope : { &vcoEnvelope, &vco2Envelope, &amplifierEnvelope, &filterEnvelope, &noiseEnvelope })
        envelope->setSampleRate (newSampleRate);

    const int oneMs = newSampleRate > 0.0 ? (int) std::floor (0.001 * newSampleRate) : 0;
    for (auto* smoother : { &vcoEnvelopeSmoother, &vco2EnvelopeSmoother, &fmSmoother, &attackRamp })
        smoother->rescale (oneMs, ratio);
    vco1Glide.rescale (oneMs, ratio);
    vco2Glide.rescale (oneMs, ratio);

    const int tenMs = newSampleRate > 0.0 ? (int) std::floor (0.01 * newSampleRate) : 0;
    for (auto* smoother : { &cutoffSmoother, &resonanceSmoother, &volumeSmoother, &vco1LevelSmoother,
                            &vco2LevelSmoother, &preDriveSmoother, &postDriveSmoother, &preTrimSmoother })
        smoother->rescale (tenMs, ratio);

    const float oneMsCoefficient =
        newSampleRate > 0.0 ? (float) (1.0 - std::exp (-1.0 / (0.001 * newSampleRate))) : 1.0f;
    amplifierSmoothingCoefficient = oneMsCoefficient;
    followerRiseCoefficient = oneMsCoefficient;

    filter.changeSampleRate (newSampleRate);
    dcBlocker.setSampleRate (newSampleRate);

    // The spacing in samples depends on the rate, so the next block recomputes it.
    burstSpacing = -1.0f;
    burstDecayTime = -1.0f;
}

void KVVoice::setBlockParameters (const kv::BlockParameters& p) noexcept
{
    jassert (waitingSamples == 0); // a started sample is finished with the values it started with
    vco1BaseFrequency = p.vco1Freq;
    vco2BaseFrequency = p.vco2Freq;
    pitchTrackMode = p.seqPitchMod;
    oscillatorSettings.hardSync = p.hardSync;
    oscillatorSettings.vco1Wave = p.vco1Wave;
    oscillatorSettings.vco2Wave = p.vco2Wave;
    vcoEgShape = p.vcoEgShape;
    preTrimSmoother.setTarget (p.preTrim);
    // The band-pass flag wins; otherwise mode 1 is high pass and any other mode is low pass.
    filterMode = p.vcfBandPass ? bandPass : p.vcfMode == 1 ? highPass : lowPass;
    noiseBypassesFilter = p.noiseVcfBypass;
    clickBypassesFilter = p.clickVcfBypass;
    noiseBypassesAmplifier = p.noiseVcaBypass;
    // One burst more than the parameter, held to 1 .. 8: 0 gives a single burst, which has only
    // the noise decay.
    noiseBursts = std::clamp (p.noiseBursts + 1, 1, 8);
    if (p.noiseBurstSpacing != burstSpacing)
    {
        burstSpacing = p.noiseBurstSpacing;
        // At least one sample; 0.02 s at 44.1 kHz gives 882.
        burstSpacingSamples = std::max (1, (int) std::lround ((double) burstSpacing * sampleRate));
        updateBurstDecay();
    }
    // With a velocity of 1, the filter decay is still scaled by at least 0.02.
    velocityToVcfDecay = std::clamp (p.velVcfDecaySens, 0.0f, 0.98f);

    cutoffSmoother.setTarget (p.cutoff);
    resonanceSmoother.setTarget (p.resonance);
    volumeSmoother.setTarget (p.volume);
    vco1LevelSmoother.setTarget (p.vco1Level);
    vco2LevelSmoother.setTarget (p.vco2Level);
    preDriveSmoother.setTarget (p.preDrive);
    postDriveSmoother.setTarget (p.postDrive);
}

// Moves every block smoother one step and copies the values out, so each call is one sample of the
// ramps.
const KVVoice::Smoothed& KVVoice::advanceBlockSmoothers() noexcept
{
    smoothed.cutoff = cutoffSmoother.next();
    smoothed.resonance = resonanceSmoother.next();
    smoothed.volume = volumeSmoother.next();
    smoothed.vco1Level = vco1LevelSmoother.next();
    smoothed.vco2Level = vco2LevelSmoother.next();
    smoothed.preDrive = preDriveSmoother.next();
    smoothed.postDrive = postDriveSmoother.next();
    preTrim = preTrimSmoother.next();
    return smoothed;
}

void KVVoice::setControls (const Controls& newControls) noexcept
{
    controls = newControls;
    controlsChanged();
}

void KVVoice::controlsChanged() noexcept
{
    // Every derived value but nothing, so all state drawn from the controls is brought up to date.
    for (const auto which : { Derived::fm, Derived::vcoDecay, Derived::vco2Decay, Derived::vcaDecay, Derived::noiseDecay,
                              Derived::vcfDecay, Derived::levels })
        controlChanged (which);
}

void KVVoice::controlChanged (Derived which) noexcept
{
    switch (which)
    {
        case Derived::fm:         fmSmoother.setTarget (controls.fmAmount); break;
        case Derived::vcoDecay:   vcoEnvelope.setDecayTime (controls.vcoDecay); break;
        case Derived::vco2Decay:  vco2Envelope.setDecayTime (controls.vco2Decay); break;
        case Derived::vcaDecay:   amplifierEnvelope.setDecayTime (controls.vcaDecay); break;
        case Derived::noiseDecay:
            noiseEnvelope.setDecayTime (controls.noiseDecay);
            // The burst decay is the shorter of the noise decay and a quarter of the spacing, so
            // it must follow the noise decay while bursts are in use.
            if (noiseBursts > 1)
                updateBurstDecay();
            break;
        case Derived::vcfDecay:
            // Uses the velocity of the last hit; trigger works this out again for each new hit.
            filterEnvelope.setDecayTime (std::max (0.01f, controls.vcfDecay * (1.0f - velocity * velocityToVcfDecay)));
            break;
        case Derived::levels:
            oscillatorSettings.vco1Level = controls.vco1Level;
            oscillatorSettings.vco2Level = controls.vco2Level;
            break;
        case Derived::nothing: break;
    }
}

// Example: a spacing of 0.02 s gives 0.005 s. That is four time constants per spacing, so a burst
// falls to e^-4, about -35 dB, before the next one starts.
void KVVoice::updateBurstDecay() noexcept
{
    // A burst falls by about 35 dB before the next one starts, or faster where the noise decay
    // itself is shorter.
    const float time = std::min (controls.noiseDecay, 0.25f * std::max (burstSpacing, 0.0f));
    // An unchanged time keeps its coefficient and skips the exp.
    if (time == burstDecayTime)
        return;
    burstDecayTime = time;
    burstCoefficient = time > 0.0f && sampleRate > 0.0
                           ? kv::DecayEnvelope::decayCoefficient (-1.0 / ((double) time * sampleRate))
                           : 0.0f;
}

// trigger sets burstsLeft to bursts - 1 and the countdown to spacing + 1. With 3 bursts and a
// spacing of 882, the level restarts at 1 on samples 883 and 1765 after the hit. Every burst but
// the last falls by burstCoefficient, and the last by the noise decay.
forcedinline float KVVoice::advanceNoiseEnvelope() noexcept
{
    if (burstsLeft == 0)
        return noiseEnvelope.advance();

    if (--burstCountdown <= 0)
    {
        // A new burst starts at 1 and is multiplied below on the same sample, as the first burst
        // is on its first sample.
        noiseEnvelope.level = 1.0f;
        burstCountdown = burstSpacingSamples;
        --burstsLeft;
    }
    if (burstsLeft == 0)
        return noiseEnvelope.advance(); // the last burst: the noise decay
    noiseEnvelope.level *= burstCoefficient;
    if (noiseEnvelope.level < kv::DecayEnvelope::restLevel)
        noiseEnvelope.level = 0.0f;
    return noiseEnvelope.level;
}

void KVVoice::trigger (float newNote, float newVelocity) noexcept
{
    note = newNote;

    float f1 = vco1BaseFrequency > 0.0f ? vco1BaseFrequency : kDefaultVco1Hz;
    float f2 = vco2BaseFrequency > 0.0f ? vco2BaseFrequency : kDefaultVco2Hz;
    // Mode 0 moves both oscillators with the note, mode 1 neither, and any other mode only VCO 2.
    // Note 72 doubles both frequencies; note 48 halves them.
    if (pitchTrackMode != 1)
    {
        const float tracking = std::exp2 ((note - 60.0f) / 12.0f);
        if (pitchTrackMode == 0)
            f1 *= tracking;
        f2 *= tracking;
    }

    vco1Frequency = f1;
    vco2Frequency = f2;
    // The glides reach the new pitch over the 1 ms ramp length set in prepare.
    vco1Glide.setTarget (f1);
    vco2Glide.setTarget (f2);

    // A velocity of 0 or below, or NaN, starts no envelope.
    if (! (newVelocity > 0.0f))
        return; // a rest: only the pitch moves

    velocity = newVelocity;
    // A pitch ramp left still (its amount was 0) starts from the level the envelope had, so a hit
    // whose amount comes with it glides up over 1 ms as when the ramp had followed all along.
    for (auto [ramp, envelope, followed] : { std::tuple { &vcoEnvelopeSmoother, &vcoEnvelope, &vco1EnvelopeFollowed },
                                             std::tuple { &vco2EnvelopeSmoother, &vco2Envelope, &vco2EnvelopeFollowed } })
        if (! *followed)
        {
            ramp->setCurrentAndTarget (envelope->level);
            *followed = true;
        }
    vcoEnvelope.level = 1.0f;
    vco2Envelope.level = 1.0f;
    amplifierEnvelope.level = velocity;
    noiseEnvelope.level = 1.0f;
    burstsLeft = noiseBursts - 1;
    burstCountdown = burstSpacingSamples + 1; // this sample is the first burst's first
    filterEnvelope.level = 1.0f;
    // Velocity shortens the filter decay: a decay of 0.5 s, a sensitivity of 0.5 and a velocity of
    // 1 give 0.25 s, never under 0.01 s.
    filterEnvelope.setDecayTime (std::max (0.01f, controls.vcfDecay * (1.0f - velocityToVcfDecay * velocity)));

    // Whole samples: 0.002 s at 44.1 kHz gives 88 steps; fewer than one step means no attack ramp.
    const int attackSteps = (int) std::floor (sampleRate * (double) controls.attackTime);
    if (attackSteps > 0)
        attackRamp.startRamp (0.0f, 1.0f, attackSteps);
    else
        attackRamp.setCurrentAndTarget (1.0f);

    clickTime = 0.0f;
    clickFilterState = 0.0f;
    clickActive = true;

    // Only the metal partials restart; VCO 1 and VCO 2 keep their phases.
    oscillators.resetMetalPhases();
}

forcedinline float KVVoice::followPitchEnvelope (kv::DecayEnvelope& envelope, kv::LinearSmoother& ramp,
                                                float amount, bool& followed) noexcept
{
    // An envelope that moves no pitch (amount 0) runs on without its ramp; when an amount comes,
    // the ramp starts from where the envelope stands.
    const float before = envelope.level;
    // The envelope decays whether or not it moves the pitch, so a later amount finds it where it
    // would have been.
    const float level = envelope.advance();
    if (amount == 0.0f)
    {
        followed = false;
        return 0.0f;
    }
    if (! followed)
    {
        ramp.setCurrentAndTarget (before);
        followed = true;
    }
    // Each sample retargets the ramp at the envelope's new level, so the ramp trails the envelope
    // by about 1 ms.
    ramp.setTarget (level);
    return shapePitchEnvelope (ramp.next(), vcoEgShape);
}

bool KVVoice::startSample() noexcept
{
    jassert (waitingSamples < kMaxWaiting);
    // Two slots: the new sample goes after the ones waiting, at index (first + count) mod 2.
    auto& next = waiting[(firstWaiting + waitingSamples++) & 1];

    const float rate = (float) sampleRate;
    float filterInput = 0.0f;
    float bypassed = 0.0f;
    float white = 0.0f;
    float target = 0.0f;

    // At rest (silent, gain 0, filter settled) with the resonance it settled at, a sample
    // is 0 and changes nothing: the whole voice is skipped until a note or a new resonance.
    if (resting)
    {
        // A new hit (level above silence), a new resonance or a new filter mode ends the rest.
        if (! (amplifierEnvelope.level > kSilenceLevel) && controls.resonance == restingResonance
            && filterMode == restingFilterMode)
        {
            next.kind = WaitingSample::silent;
            return false;
        }
        resting = false;
    }

    // Tones, click and noise after the amplifier's envelope when the noise follows its own.
    float gated = 0.0f, gatedBypassed = 0.0f, freeNoise = 0.0f;
    const bool freeNoiseMode = noiseBypassesAmplifier;

    if (amplifierEnvelope.level > kSilenceLevel || noiseSoundsAlone())
    {
        // Pitch envelopes, through their 1 ms ramps.
        const float e1 = followPitchEnvelope (vcoEnvelope, vcoEnvelopeSmoother, controls.vco1EgAmount, vco1EnvelopeFollowed);
        const float e2 = followPitchEnvelope (vco2Envelope, vco2EnvelopeSmoother, controls.vco2EgAmount, vco2EnvelopeFollowed);

        // Amplifier envelope with the untz bend of its normalised curve.
        float e = amplifierEnvelope.advance();
        const float untz = controls.untz;
        const bool bend = std::abs (untz) >= 0.0001f;
        if (bend)
        {
            // The floor on velocity keeps the division finite.
            const float v = std::max (velocity, 0.000001f);
            const float x = std::clamp (e / v, 0.0f, 1.0f);
            // The bend keeps 0 and 1 in place and lifts the middle: x = 0.5 with untz 1 gives 0.5
            // · 1.72 = 0.86, which is then scaled back by velocity.
            e = std::clamp (x * (1.0f + 0.72f * untz * 4.0f * x * (1.0f - x)), 0.0f, 1.0f) * v;
        }

        const float a = attackRamp.next();

        // Filter envelope, bent the same way, followed with a 1 ms rise and an instant fall.
        float fe = filterEnvelope.advance();
        if (bend)
        {
            fe = std::clamp (fe, 0.0f, 1.0f);
            const float c = untz >= 0.0f ? 0.32f : 0.28f;
            fe = std::clamp (fe * (1.0f + untz * c * 4.0f * fe * (1.0f - fe)), 0.0f, 1.0f);
        }
        // The follower rises through the 1 ms one-pole but drops to a falling envelope at once.
        if (fe > filterEnvelopeFollower)
            filterEnvelopeFollower += (fe - filterEnvelopeFollower) * followerRiseCoefficient;
        else
            filterEnvelopeFollower = fe;

        // Pitch of this sample.
        const float g1 = vco1Glide.next();
        const float g2 = vco2Glide.next();
        const float fm = fmSmoother.next();
        const float p1 = pitchFactor (controls.pitchOffset + controls.vco1PitchOffset, cachedPitch1, cachedFactor1);
        const float p2 = pitchFactor (controls.pitchOffset + controls.vco2PitchOffset, cachedPitch2, cachedFactor2);
        const float eg1 = controls.vco1EgAmount * e1 * velocity;
        const float eg2 = controls.vco2EgAmount * e2 * velocity;
        // Increment per oversampled sample: 440 Hz at 48 kHz is 440 / 384000, about 0.00115. An
        // envelope amount of 12 semitones doubles it.
        const float inc1 = g1 * p1 * (eg1 != 0.0f ? std::exp2 (eg1 / 12.0f) : 1.0f) * invOversampledRate;
        const float vco2Hz = g2 * p2 * (eg2 != 0.0f ? std::exp2 (eg2 / 12.0f) : 1.0f);

        // The FM depth scales with VCO 2's glided frequency.
        const float o = oscillators.render (oscillatorSettings, inc1, vco2Hz, fm * g2, invOversampledRate);

        // Coloured noise.
        white = bipolar (noiseRandom);
        float coloured = white;
        const float colour = controls.noiseColor;
        if (std::abs (colour) > 0.001f)
        {
            // A negative colour low-passes with p = -0.97 colour (colour -1 gives 0.97). A
            // positive colour subtracts a low-pass with p = 1 - 0.65 colour from white (colour 1
            // gives 0.35).
            const float p = colour < 0.0f ? -0.97f * colour : 1.0f - 0.65f * colour;
            noiseFilterState = p * noiseFilterState + (1.0f - p) * white;
            coloured = colour < 0.0f ? noiseFilterState : white - noiseFilterState;
        }
        else
        {
            // With no colour the state follows the white noise, so colour can be turned on from
            // where the noise stands.
            noiseFilterState = white;
        }
        const float noise = coloured * controls.noiseLevel * advanceNoiseEnvelope();

        // Click: a short burst of low-passed noise.
        float click = 0.0f;
        if (clickActive && controls.clickLevel > 0.0f)
        {
            // clickTime reaches 1 after clickDecay seconds, where exp (-10 t) has fallen to about
            // 4.5e-5 and the click stops.
            clickTime += 1.0f / (std::max (controls.clickDecay, 0.001f) * rate);
            if (clickTime >= 1.0f)
            {
                clickTime = 1.0f;
                clickActive = false;
            }
            const float envelope = std::exp (-10.0f * clickTime);
            const float burst = bipolar (noiseRandom);
            // One-pole coefficient 2 pi f / rate: 1 kHz at 44.1 kHz gives about 0.142, held below
            // 1 so the filter cannot overshoot.
            const float kc = std::clamp (kTwoPi * controls.clickFrequency / rate, 0.0f, 0.99f);
            clickFilterState += (burst - clickFilterState) * kc;
            click = controls.clickLevel * clickFilterState * envelope * velocity * 2.0f;
        }

        if (! freeNoiseMode)
        {
            filterInput = o;
            (noiseBypassesFilter ? bypassed : filterInput) += noise;
            (clickBypassesFilter ? bypassed : filterInput) += click;
        }
        else
        {
            // The noise keeps the hit's velocity that the amplifier would have given it.
            gated = o;
            (clickBypassesFilter ? gatedBypassed : gated) += click;
            freeNoise = noise * velocity;
        }

        // The attack ramp scales the amplifier envelope.
        target = e * a;
    }
    else
    {
        // Silent: nothing of the sounding branch runs; filter and gain ring out on silence.
        if (! oscillators.isDecimatorClear())
            oscillators.clearDecimator();
        filterEnvelopeFollower = 0.0f;
        noiseFilterState = 0.0f;
    }
    amplifierTarget = target;

    // The gain follows the target through the 1 ms one-pole and snaps to 0 below 1e-6, so the rest
    // test below can see an exact 0.
    amplifierGainSmoothed += (target - amplifierGainSmoothed) * amplifierSmoothingCoefficient;
    if (std::abs (amplifierGainSmoothed) < 0.000001f)
        amplifierGainSmoothed = 0.0f;

    // Here the gain is applied before the filter, which is why the sample's gain is 1.
    if (freeNoiseMode)
    {
        // The amplifier before the filter for the tones and the click; the noise passes it by.
        filterInput = gated * amplifierGainSmoothed;
        bypassed = gatedBypassed * amplifierGainSmoothed;
        (noiseBypassesFilter ? bypassed : filterInput) += freeNoise;
    }

    // Cutoff: base, filter envelope (up by up to 8500 Hz, or down to 20 Hz) and noise.
    const float base = controls.cutoff;
    const float amount = controls.vcfEgAmount;
    // Squares the amount's size but keeps its sign: 0.5 gives 0.25. A negative range reaches 20
    // Hz: base 1000 Hz with amount -1 and a full envelope gives 1000 - 980 = 20 Hz.
    const float curve = amount * std::abs (amount);
    const float range = curve >= 0.0f ? 8500.0f : base - 20.0f;
    // The noise shifts the cutoff by up to four octaves times the depth, either way.
    const float noiseOctaves = 4.0f * controls.noiseVcfDepth * white;
    const float fc = std::clamp (base * (noiseOctaves != 0.0f ? std::exp2 (noiseOctaves) : 1.0f)
                                     + filterEnvelopeFollower * velocity * curve * range,
                                 20.0f, 20000.0f);
    // The cutoff is held to 0.425 of the rate for the low-pass and to highPassTop of the rate for
    // the other modes.
    next.cutoff = fc < 5.0f ? 5.0f : std::min ((filterMode != lowPass ? kv::KVFilter::highPassTop : 0.425f) * rate, fc);
    next.resonance = controls.resonance;

    // Pre drive: saturation normalised so that the drive itself maps to 1.
    const float d = controls.preDrive * preTrim;
    float x = filterInput * d;
    // Up to 1.01 the drive is a plain gain; above it, tanh (x) / tanh (d) maps an input of 1 to 1.
    // blendDrive combines this with the undriven value.
    if (d > 1.01f)
    {
        if (d != cachedPreDrive)
        {
            cachedPreDrive = d;
            // Computed only when the drive changes.
            cachedPreDriveNorm = 1.0f / kv::fastTanh (d);
        }
        x = kv::blendDrive (x, kv::fastTanh (x) * cachedPreDriveNorm, d);
    }
    next.input = x;
    next.bypassed = bypassed;
    next.gain = freeNoiseMode ? 1.0f : amplifierGainSmoothed;
    next.volume = std::clamp (smoothed.volume, 0.0f, 1.0f);
    next.postDrive = controls.postDrive;

    // Between notes, once the gain is 0, the filter may have rung out: then the output is exactly 0
    // and the voice comes to rest, which the next sample must know.
    const bool mayRest = target == 0.0f && amplifierGainSmoothed == 0.0f && filterInput == 0.0f && bypassed == 0.0f;
    next.kind = mayRest ? WaitingSample::mayRest : WaitingSample::sounding;
    return ! mayRest;
}

// Only a sounding low-pass sample is started here, and finishSample then collects it with
// finishLowPass. Every other sample runs whole in finishSample.
void KVVoice::startWaitingFilter() noexcept
{
    const auto& sample = waiting[firstWaiting];
    if (sample.kind != WaitingSample::sounding || filterMode != lowPass)
        return;

    filter.setCutoff (sample.cutoff);
    filter.setResonance (sample.resonance);
    filter.startLowPass (sample.input);
    filterStarted = true;
}

float KVVoice::finishSample() noexcept
{
    jassert (waitingSamples > 0);
    const auto& sample = waiting[firstWaiting]; // its slot is not written before the next start
    // Pops the oldest slot from the two-slot queue.
    firstWaiting ^= 1;
    --waitingSamples;

    // A resting sample is 0 and touches neither the filter nor the DC blocker.
    if (sample.kind == WaitingSample::silent)
        return 0.0f;

    float filtered = 0.0f;
    if (filterStarted)
    {
        filterStarted = false;
        filtered = filter.finishLowPass();
    }
    else
    {
        if (sample.kind == WaitingSample::mayRest)
        {
            filter.setResonance (sample.resonance);
            // When the filter reports it has rung out, the output is exactly 0, and the rest is
            // taken with the resonance and mode it settled at.
            if (filter.settleIfRungOut (filterMode != lowPass))
            {
                // Only after the silent branch ran: it has cleared what the next note starts from.
                resting = ! isSounding() && oscillators.isDecimatorClear();
                restingResonance = sample.resonance;
                restingFilterMode = filterMode;
                // A voice coming to rest starts its next note with a fresh DC blocker.
                dcBlocker.reset();
                return 0.0f;
            }
        }

        filter.setCutoff (sample.cutoff);
        filter.setResonance (sample.resonance);
        switch (filterMode)
        {
            case highPass: filtered = filter.processHighPass (sample.input); break;
            case bandPass: filtered = filter.processBandPass (sample.input); break;
            default:       filtered = filter.processLowPass (sample.input); break;
        }
    }

    // The filter output and the bypassed signal go through the DC blocker before gain and volume.
    float s = dcBlocker.process (filtered + sample.bypassed) * sample.gain * sample.volume;

    const float p = sample.postDrive;
    if (p > 1.01f)
    {
        if (p != cachedPostDrive)
        {
            cachedPostDrive = p;
            cachedPostDriveNorm = 1.0f / kv::fastTanh (p);
        }
        // The same normalisation as the pre drive: s = 1 comes out at tanh (p) / tanh (p) = 1.
        s = kv::blendDrive (s, kv::fastTanh (s * p) * cachedPostDriveNorm, p);
    }
    return s;
}

// A snapshot of the voice's levels, pitches, phases and rest state, read without changing
// anything.
KVVoice::Probe KVVoice::probe() const noexcept
{
    return { velocity,
             amplifierEnvelope.level,
             amplifierTarget,
             filterEnvelope.level,
             vcoEnvelope.level,
             vco2Envelope.level,
             noiseEnvelope.level,
             vco1Glide.getCurrent(),
             vco2Glide.getCurrent(),
             oscillators.getVco1Phase(),
             oscillators.getVco2Phase(),
             clickActive,
             isSounding(),
             burstsLeft,
             oscillators.isDecimatorClear(),
             filter.isAtRest() };
}
