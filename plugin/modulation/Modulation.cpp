#include "Modulation.h"
#include "../dsp/Voice.h"

#include <algorithm>
#include <cmath>

namespace
{
// 2^(2m): two octaves per unit; exactly 1 without modulation.
inline float twoOctaves (float m) noexcept { return m != 0.0f ? std::exp2 (2.0f * m) : 1.0f; }

// The gains that move through step ramps (the pan ramps in the pan law): they are worked out on
// every sample, so that a ramp once started runs its course.
constexpr int kStepRampedDestinations[] = { kv::mod::noise, kv::mod::preDrive, kv::mod::postDrive, kv::mod::vco1Level,
                                            kv::mod::vco2Level };

// What the voice works out from each destination's control.
KVVoice::Derived derivedFrom (int destination) noexcept
{
    namespace d = kv::mod;
    using D = KVVoice::Derived;
    switch (destination)
    {
        case d::fmAmount:   return D::fm;
        case d::vcoDecay:   return D::vcoDecay;
        case d::vco2Decay:  return D::vco2Decay;
        case d::vcaDecay:   return D::vcaDecay;
        case d::noiseDecay: return D::noiseDecay;
        case d::vcfDecay:   return D::vcfDecay;
        case d::vco1Level:
        case d::vco2Level:  return D::levels;
        default:            return D::nothing;
    }
}

bool isStepRamped (int destination) noexcept
{
    return std::find (std::begin (kStepRampedDestinations), std::end (kStepRampedDestinations), destination)
           != std::end (kStepRampedDestinations);
}
} // namespace

void KVModulation::NormalisedDecay::setRange (const juce::NormalisableRange<float>* newRange) noexcept
{
    range = newRange;
    skewed = false;
    if (range == nullptr || range->symmetricSkew || ! (range->skew > 0.0f))
        return;

    start = range->start;
    span = range->end - range->start;
    power = 1.0f / range->skew;
    // The range's own conversion must be this curve (a range built from functions is not).
    skewed = true;
    for (const float position : { 0.1f, 0.5f, 0.9f })
        skewed = skewed && std::abs (start + span * std::pow (position, power) - range->convertFrom0to1 (position))
                               <= 1.0e-5f * std::abs (span);
}

void KVModulation::NormalisedDecay::begin (float plainValue) noexcept
{
    plain = plainValue;
    normalised = range != nullptr ? range->convertTo0to1 (plainValue) : 0.0f;
    lastPosition = -1.0f;
}

float KVModulation::NormalisedDecay::time (float sum) noexcept
{
    if (range == nullptr)
        return plain;

    const float position = std::clamp (normalised + 0.5f * sum, 0.0f, 1.0f);
    if (position != lastPosition)
    {
        lastPosition = position;
        lastTime = skewed ? start + span * std::pow (position, power) : range->convertFrom0to1 (position);
    }
    return lastTime;
}

void KVModulation::setDecayParameters (const juce::RangedAudioParameter* vcf, const juce::RangedAudioParameter* vca,
                                       const juce::RangedAudioParameter* vco, const juce::RangedAudioParameter* noise,
                                       const juce::RangedAudioParameter* click) noexcept
{
    auto rangeOf = [] (const juce::RangedAudioParameter* p) { return p != nullptr ? &p->getNormalisableRange() : nullptr; };
    vcfDecay.setRange (rangeOf (vcf));
    vcaDecay.setRange (rangeOf (vca));
    vcoDecay.setRange (rangeOf (vco));
    vco2Decay.setRange (rangeOf (vco));
    noiseDecay.setRange (rangeOf (noise));
    clickDecay.setRange (rangeOf (click));
    lastBlockValid = false;
}

void KVModulation::beginBlock (const kv::BlockParameters& p, bool voiceResting) noexcept
{
    catchUpLfo(); // with the last block's settings

    if (voiceResting && lastBlockValid && kv::sameSettings (p, lastBlock))
        return;
    lastBlock = p;
    lastBlockValid = true;

    modADestination = kv::modDestinationForChoice (p.modADest);
    modBDestination = kv::modDestinationForChoice (p.modBDest);
    lfoDestination = kv::lfoDestinationForChoice (p.lfoDest);
    lfoWave = p.lfoWave;
    lfoSync = p.lfoSync;
    lfoRetrig = p.lfoRetrig;
    lfoRate = p.lfoRate;
    lfoAmount = p.lfoAmt;

    fmAmount = p.fmAmount;
    noiseLevel = p.noiseLevel;
    vcfEgAmount = p.vcfEgAmt;
    noiseVcfMod = p.noiseVcfMod;
    noiseColor = p.noiseColor;
    clickLevel = p.clickLevel;
    clickTune = p.clickTune;
    vcaEg = p.vcaEg;
    untz = p.untz;
    vco1EgAmount = p.vco1EgAmt;
    vco2EgAmount = p.vco2EgAmt;

    vcfDecay.begin (p.vcfDecay);
    vcaDecay.begin (p.vcaDecay);
    vcoDecay.begin (p.vcoDecay);
    vco2Decay.begin (p.vco2Decay);
    noiseDecay.begin (p.noiseDecay);
    clickDecay.begin (p.clickDecay);
    sums.fill (0.0f); // the destinations may have changed
    allControlsDue = true;
    // Without a lane on them, the LFO's rate and amount are the knobs' (the lane values do not count).
    namespace d = kv::mod;
    lanesDriveTheLfo = modADestination == d::lfoAmount || modBDestination == d::lfoAmount
                       || modADestination == d::lfoRate || modBDestination == d::lfoRate;
    blockLfoAmount = lfoAmountOf (0.0f, 0.0f);
    blockLfoRate = lfoRateOf (0.0f, 0.0f);
    lfoReachesNothing = ! lanesDriveTheLfo && (lfoDestination == d::off || blockLfoAmount == 0.0f)
                        && lfoWave != kv::KVLfo::sampleAndHold;
}

void KVModulation::catchUpLfo() noexcept
{
    if (lfoSamplesBehind <= 0)
        return;

    // Locked to the beat position, the phase follows from the last position alone.
    const int samples = lfoSamplesBehind;
    lfoSamplesBehind = 0;
    state.lfoValue = lfoSync && ! lfoRetrig
                         ? lfo.advance (lfoWave, blockLfoRate, lfoSync, lfoRetrig, lfoBehindClock, lfoBehindTempo, currentSampleRate)
                         : lfo.runFree (samples, lfoWave, blockLfoRate, lfoSync, lfoBehindTempo, currentSampleRate);
    state.lfoPhase = lfo.getPhase();
}

void KVModulation::applyDestination (int destination, const KVVoice::Smoothed& smoothed, KVVoice::Controls& c) noexcept
{
    namespace d = kv::mod;
    using Ramp = kv::StepRamps;
    const auto& m = sums;

    switch (destination)
    {
        case d::cutoff:      c.cutoff = std::clamp (smoothed.cutoff * twoOctaves (m[d::cutoff]), 20.0f, 20000.0f); break;
        case d::resonance:   c.resonance = std::clamp (smoothed.resonance + 0.5f * m[d::resonance], 0.0f, 1.0f); break;
        case d::fmAmount:    c.fmAmount = std::clamp (fmAmount + m[d::fmAmount], 0.0f, 1.0f); break;
        case d::noise:       c.noiseLevel = stepRamps.follow (Ramp::noiseLevel, std::clamp (noiseLevel + m[d::noise], 0.0f, 1.0f)); break;
        case d::vcfDecay:    c.vcfDecay = vcfDecay.time (m[d::vcfDecay]); break;
        case d::vcaDecay:    c.vcaDecay = vcaDecay.time (m[d::vcaDecay]); break;
        case d::vcaEg:       c.attackTime = 0.001f + 0.099f * std::clamp (vcaEg + 0.5f * m[d::vcaEg], 0.0f, 1.0f); break;
        case d::vcoDecay:    c.vcoDecay = vcoDecay.time (m[d::vcoDecay]); break;
        case d::clickTune:   c.clickFrequency = std::clamp (clickTune * twoOctaves (m[d::clickTune]), 20.0f, 8000.0f); break;
        case d::preDrive:    c.preDrive = stepRamps.follow (Ramp::preDrive, std::clamp (smoothed.preDrive + 4.5f * m[d::preDrive], 1.0f, 10.0f)); break;
        case d::pitch:       c.pitchOffset = 12.0f * m[d::pitch]; break;
        case d::vcfEg:       c.vcfEgAmount = std::clamp (vcfEgAmount + 0.5f * m[d::vcfEg], -1.0f, 1.0f); break;
        case d::noiseVcf:    c.noiseVcfDepth = std::clamp (noiseVcfMod + m[d::noiseVcf], 0.0f, 1.0f); break;
        case d::vco1Pitch:   c.vco1PitchOffset = 12.0f * m[d::vco1Pitch]; break;
        case d::vco2Pitch:   c.vco2PitchOffset = 12.0f * m[d::vco2Pitch]; break;
        case d::noiseColor:  c.noiseColor = std::clamp (noiseColor + m[d::noiseColor], -1.0f, 1.0f); break;
        case d::clickLevel:  c.clickLevel = std::clamp (clickLevel + m[d::clickLevel], 0.0f, 1.0f); break;
        case d::vco2Decay:   c.vco2Decay = vco2Decay.time (m[d::vco2Decay]); break;
        case d::postDrive:   c.postDrive = stepRamps.follow (Ramp::postDrive, std::clamp (smoothed.postDrive + 4.5f * m[d::postDrive], 1.0f, 10.0f)); break;
        case d::untz:        c.untz = std::clamp (untz + m[d::untz], -1.0f, 1.0f); break;
        // Only the LFO reaches the noise and click decays; otherwise they are the knob values.
        case d::noiseDecay:  c.noiseDecay = lfoDestination == d::noiseDecay ? noiseDecay.time (m[d::noiseDecay]) : noiseDecay.plain; break;
        case d::clickDecay:  c.clickDecay = lfoDestination == d::clickDecay ? clickDecay.time (m[d::clickDecay]) : clickDecay.plain; break;
        case d::vco1Level:   c.vco1Level = stepRamps.follow (Ramp::vco1Level, std::clamp (smoothed.vco1Level + m[d::vco1Level], 0.0f, 1.0f)); break;
        case d::vco2Level:   c.vco2Level = stepRamps.follow (Ramp::vco2Level, std::clamp (smoothed.vco2Level + m[d::vco2Level], 0.0f, 1.0f)); break;
        case d::vco1PitchEg: c.vco1EgAmount = std::clamp (vco1EgAmount + 30.0f * m[d::vco1PitchEg], -60.0f, 60.0f); break;
        case d::vco2PitchEg: c.vco2EgAmount = std::clamp (vco2EgAmount + 30.0f * m[d::vco2PitchEg], -60.0f, 60.0f); break;
        default: break; // off, velocity, pan and the LFO's own rate and amount are not voice controls
    }
}

float KVModulation::lfoAmountOf (float modAValue, float modBValue) const noexcept
{
    return std::clamp (lfoAmount + 0.5f * laneSum (kv::mod::lfoAmount, modAValue, modBValue), 0.0f, 1.0f);
}

float KVModulation::lfoRateOf (float modAValue, float modBValue) const noexcept
{
    return std::clamp (lfoRate * twoOctaves (laneSum (kv::mod::lfoRate, modAValue, modBValue)), 0.01f, 20.0f);
}

float KVModulation::laneSum (int destination, float modAValue, float modBValue) const noexcept
{
    // The same additions, in the same order, as the sums of every destination.
    float sum = 0.0f;
    if (modADestination == destination)
        sum += modAValue;
    if (modBDestination == destination)
        sum += modBValue;
    return sum;
}

ModulationFrame KVModulation::processSample (bool triggerHere, float modAValue, float modBValue,
                                             double clockPosition, double tempo, KVVoice& voice) noexcept
{
    namespace d = kv::mod;

    if (lfoRetrig && triggerHere)
    {
        catchUpLfo();
        lfo.retrigger (lfoWave);
    }

    // While a 10 ms ramp runs (including the sample on which it ends) every control follows it.
    const bool ramping = voice.areBlockSmoothersRamping();

    // The lanes may drive the LFO's own rate and amount; when they do not, both hold for the block.
    const float amount = lanesDriveTheLfo ? lfoAmountOf (modAValue, modBValue) : blockLfoAmount;
    const float rate = lanesDriveTheLfo ? lfoRateOf (modAValue, modBValue) : blockLfoRate;
    float value = 0.0f; // an LFO that reaches nothing adds 0 wherever it goes
    if (lfoReachesNothing)
        holdSamples (1, clockPosition, tempo);
    else
        value = lfo.advance (lfoWave, rate, lfoSync, lfoRetrig, clockPosition, tempo, currentSampleRate);
    const bool lfoInSums = lfoDestination != d::velocity && lfoDestination != d::off;
    const float lfoTerm = lfoInSums ? value * kv::kLfoDestinationScales[(size_t) lfoDestination] * amount : 0.0f;

    // With the same lane values and LFO term as the last sample, no 10 ms ramp and no step ramp
    // moving, every destination would be given the value it has: the controls stay as they are.
    const bool steady = ! allControlsDue && ! ramping && stepRamps.atRest() && modAValue == lastModAValue
                        && modBValue == lastModBValue && lfoTerm == lastLfoTerm;
    const bool lanesMoved = modAValue != lastModAValue || modBValue != lastModBValue;
    if (steady)
    {
        if (voice.isPreTrimRamping())
            voice.advanceBlockSmoothers();
    }
    else
    {
        lastModAValue = modAValue;
        lastModBValue = modBValue;
        lastLfoTerm = lfoTerm;

        // The ramps took their targets at the block's first sample; once they stand, advancing
        // them hands back what they hold.
        const auto& smoothed = allControlsDue || ramping || voice.isPreTrimRamping() ? voice.advanceBlockSmoothers()
                                                                                        : voice.getSmoothed();

        // Only the three destinations of the block are ever summed into; every other sum stays 0.
        auto& m = sums;
        m[(size_t) modADestination] = 0.0f;
        m[(size_t) modBDestination] = 0.0f;
        m[(size_t) lfoDestination] = 0.0f;
        m[(size_t) modADestination] += modAValue;
        m[(size_t) modBDestination] += modBValue;
        if (lfoDestination != d::velocity)
            m[(size_t) lfoDestination] += value * kv::kLfoDestinationScales[(size_t) lfoDestination] * amount;

        // Every control is set on the first sample of a block and during ramps; otherwise only the
        // (at most three) destinations of the lanes and the LFO move, and the rest keep their
        // values. The stepped gains follow their step ramps on every such sample, so a step runs
        // its whole course.
        auto& c = voice.editControls();
        const bool onlyLfoMoved = ! allControlsDue && ! ramping && ! lanesMoved && stepRamps.atRest();
        if (allControlsDue || ramping)
        {
            for (int destination = 0; destination < kv::mod::kNumDestinationCodes; ++destination)
                applyDestination (destination, smoothed, c);
            allControlsDue = false;
        }
        else if (onlyLfoMoved)
        {
            // Only the LFO's term moved: the other destinations, stepped gains included, would
            // be given the values they have, and the voice need only follow this one.
            applyDestination (lfoDestination, smoothed, c);
            voice.controlChanged (derivedFrom (lfoDestination));
        }
        else
        {
            const auto applyUnramped = [&] (int destination)
            {
                if (! isStepRamped (destination))
                    applyDestination (destination, smoothed, c);
            };
            applyUnramped (modADestination);
            if (modBDestination != modADestination)
                applyUnramped (modBDestination);
            if (lfoDestination != modADestination && lfoDestination != modBDestination)
                applyUnramped (lfoDestination);
            for (const auto destination : kStepRampedDestinations)
                applyDestination (destination, smoothed, c);
        }
        if (! onlyLfoMoved)
            voice.controlsChanged();

        // Pan law: the far side fades out, the near side stays at full level.
        if (! onlyLfoMoved || lfoDestination == d::pan)
            panPosition = stepRamps.follow (kv::StepRamps::pan, std::clamp (m[d::pan], -1.0f, 1.0f));
    }

    ModulationFrame frame;
    frame.leftGain = panPosition > 0.0f ? 1.0f - panPosition : 1.0f;
    frame.rightGain = panPosition < 0.0f ? 1.0f + panPosition : 1.0f;
    if (lfoDestination == d::velocity)
        frame.velocityFactor = std::clamp (1.0f + value * amount, 0.0f, 2.0f);

    state.lfoRate = rate;
    state.lfoAmount = amount;
    state.pan = panPosition;
    if (! lfoReachesNothing)
    {
        state.lfoValue = value;
        state.lfoPhase = lfo.getPhase();
    }
    return frame;
}

bool KVModulation::canSkipSamples (const KVVoice& voice) const noexcept
{
    namespace d = kv::mod;
    const bool lfoMovesNothing = lfoDestination == d::off || lfoDestination == d::velocity || state.lfoAmount == 0.0f;
    return lfoMovesNothing && nothingRamps (voice);
}

bool KVModulation::nothingRamps (const KVVoice& voice) const noexcept
{
    return ! allControlsDue && stepRamps.atRest() && ! voice.areBlockSmoothersRamping() && ! voice.isPreTrimRamping();
}

bool KVModulation::holdsSteady (const KVVoice& voice) const noexcept
{
    // An LFO that reaches nothing adds 0 to its sum on every sample, as it did on the last one
    // that set the controls.
    return lfoReachesNothing && lastLfoTerm == 0.0f && nothingRamps (voice);
}

void KVModulation::skipSamples (int numSamples, const kv::ClockRamp& clock, int firstSample, double tempo) noexcept
{
    if (numSamples <= 0)
        return;
    catchUpLfo();
    const float value = lfo.advanceBlock (numSamples, lfoWave, state.lfoRate, lfoSync, lfoRetrig, clock, firstSample,
                                          tempo, currentSampleRate);
    state.lfoValue = value;
    state.lfoPhase = lfo.getPhase();
}
