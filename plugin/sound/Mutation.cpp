#include "Mutation.h"
#include "../state/Instance.h"
#include "OneShot.h"
#include "../parameters/Destinations.h"
#include "../parameters/Fnv1a.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kv::mutation
{
namespace
{
using P = BlockParameters;

// Renders of a candidate stop after this long: the loudest part of a hit lies well inside it
// (attacks a mutation reaches last 31 ms at most).
constexpr double kCheckSeconds = 0.5;
constexpr double kCheckRate = 48000.0;
constexpr int kAttempts = 6;

float plainOf (juce::RangedAudioParameter& parameter)
{
    if (const auto* value = plainValueOf (&parameter))
        return value->load (std::memory_order_relaxed);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// What the parameter will hold when set to `value`.
float asStored (const juce::RangedAudioParameter& parameter, float value)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* data = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (! std::isfinite (data[i]))
                return std::numeric_limits<float>::quiet_NaN();
            peak = std::max (peak, std::abs (data[i]));
        }
    }
    return peak;
}

// The outputs a mod lane of the pattern can stand at (-1 .. +1): the lowest and the highest of its
// steps; nothing when the lane reaches no destination.
std::vector<float> laneEnds (int destinationChoice, const BlockParameters& values, float StepValues::*lane)
{
    if (modDestinationForChoice (destinationChoice) == mod::off)
        return {};
    float low = 1.0f, high = -1.0f;
    for (const auto& step : values.steps)
    {
        const float output = 2.0f * (step.*lane) - 1.0f;
        low = std::min (low, output);
        high = std::max (high, output);
    }
    return low < high ? std::vector<float> { low, high } : std::vector<float> { low };
}

// The poses in which the instance can play a hit of this sound: as a fresh engine plays it, and
// with every modulator that reaches something at either end of its travel (the instance's LFO
// runs on between hits, free or with the beat, and the pattern's lanes move from step to step).
std::vector<oneshot::Request::Pose> posesOf (const BlockParameters& values)
{
    std::vector<oneshot::Request::Pose> poses { {} };
    const auto lfoEnds = lfoDestinationForChoice (values.lfoDest) != mod::off ? std::vector<float> { -1.0f, 1.0f }
                                                                                : std::vector<float> {};
    const auto aEnds = laneEnds (values.modADest, values, &StepValues::modA);
    const auto bEnds = laneEnds (values.modBDest, values, &StepValues::modB);
    if (lfoEnds.empty() && aEnds.empty() && bEnds.empty())
        return poses;

    // Every corner: a modulator that reaches nothing stays as a fresh engine has it.
    const auto orNone = [] (const std::vector<float>& ends) {
        std::vector<std::optional<float>> choices (ends.begin(), ends.end());
        if (choices.empty())
            choices.push_back (std::nullopt);
        return choices;
    };
    for (const auto lfo : orNone (lfoEnds))
        for (const auto a : orNone (aEnds))
            for (const auto b : orNone (bEnds))
                poses.push_back ({ lfo, a, b });
    return poses;
}

struct Loudness
{
    float quietest = 0.0f, loudest = 0.0f;
};

// The quietest and the loudest peak of the sound over its poses (the instance's noise differs
// from hit to hit, so the hits of the check differ in noise too); NaN in both when a render is
// not finite. The render leaves non-finite samples out of its buffer; the check wants to see
// them.
Loudness renderLoudness (oneshot::Request request)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& range : ranges())
        if (! std::isfinite (request.values.*(range.field)))
            return { nan, nan };

    // The pose at rest is played with three noises, each end pose with one of its own: the
    // limit's headroom is there for the noise of other hits.
    Loudness loudness { std::numeric_limits<float>::max(), 0.0f };
    const auto poses = posesOf (request.values);
    juce::int64 nextSeed = 1;
    for (size_t i = 0; i < poses.size(); ++i)
    {
        request.pose = poses[i];
        float peak = 0.0f;
        for (int hit = 0; hit < (i == 0 ? 3 : 1); ++hit)
        {
            request.seed = nextSeed++;
            const float p = peakOf (oneshot::render (request));
            if (! std::isfinite (p))
                return { nan, nan };
            peak = std::max (peak, p);
        }
        loudness.quietest = std::min (loudness.quietest, peak);
        loudness.loudest = std::max (loudness.loudest, peak);
    }
    return loudness;
}

const Range* findRange (const juce::String& id)
{
    for (const auto& range : ranges())
        if (id == range.id)
            return &range;
    return nullptr;
}
} // namespace

const std::vector<Range>& ranges()
{
    using S = Scale;
    // id, field, scale, steps (small, medium, wild), limits
    static const std::vector<Range> table {
        { ids::vco1Freq,        &P::vco1Freq,        S::octaves,    { 1.0f / 12.0f, 0.25f, 7.0f / 12.0f }, 30.0f, 1500.0f },
        { ids::vco2Freq,        &P::vco2Freq,        S::octaves,    { 1.0f / 12.0f, 0.25f, 7.0f / 12.0f }, 30.0f, 2000.0f },
        { ids::vco1EgAmt,       &P::vco1EgAmt,       S::linear,     { 2.0f, 6.0f, 18.0f },     -36.0f, 36.0f },
        { ids::vco2EgAmt,       &P::vco2EgAmt,       S::linear,     { 2.0f, 6.0f, 18.0f },     -36.0f, 36.0f },
        { ids::fmAmount,        &P::fmAmount,        S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 0.8f },
        { ids::vcoDecay,        &P::vcoDecay,        S::normalised, { 0.03f, 0.08f, 0.2f },    0.02f, 2.0f },
        { ids::vco2Decay,       &P::vco2Decay,       S::normalised, { 0.03f, 0.08f, 0.2f },    0.02f, 2.0f },
        { ids::vco1Level,       &P::vco1Level,       S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 1.0f },
        { ids::vco2Level,       &P::vco2Level,       S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 1.0f },
        { ids::noiseLevel,      &P::noiseLevel,      S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 1.0f },
        { ids::noiseColor,      &P::noiseColor,      S::linear,     { 0.08f, 0.25f, 0.6f },    -1.0f, 1.0f },
        { ids::noiseDecay,      &P::noiseDecay,      S::normalised, { 0.03f, 0.08f, 0.2f },    0.005f, 2.0f },
        { ids::clickLevel,      &P::clickLevel,      S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 1.0f },
        { ids::clickTune,       &P::clickTune,       S::octaves,    { 0.2f, 0.6f, 1.5f },      100.0f, 6000.0f },
        { ids::clickDecay,      &P::clickDecay,      S::normalised, { 0.03f, 0.08f, 0.2f },    0.005f, 0.2f },
        // A high-pass filter keeps its cutoff at 3 kHz or below (see proposeChanges).
        { ids::cutoff,          &P::cutoff,          S::octaves,    { 0.25f, 0.75f, 2.0f },    120.0f, 18000.0f },
        { ids::resonance,       &P::resonance,       S::linear,     { 0.03f, 0.1f, 0.25f },    0.0f, 0.85f },
        { ids::vcfDecay,        &P::vcfDecay,        S::normalised, { 0.03f, 0.08f, 0.2f },    0.01f, 10.0f },
        { ids::vcfEgAmt,        &P::vcfEgAmt,        S::linear,     { 0.06f, 0.18f, 0.45f },   -1.0f, 1.0f },
        { ids::noiseVcfMod,     &P::noiseVcfMod,     S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 0.7f },
        { ids::velVcfDecaySens, &P::velVcfDecaySens, S::linear,     { 0.05f, 0.15f, 0.35f },   0.0f, 1.0f },
        { ids::vcaEg,           &P::vcaEg,           S::linear,     { 0.02f, 0.06f, 0.15f },   0.0f, 0.3f },
        { ids::vcaDecay,        &P::vcaDecay,        S::normalised, { 0.03f, 0.08f, 0.2f },    0.03f, 2.0f },
        { ids::untz,            &P::untz,            S::linear,     { 0.08f, 0.25f, 0.6f },    -1.0f, 1.0f },
        { ids::preDrive,        &P::preDrive,        S::linear,     { 0.2f, 0.8f, 2.5f },      1.0f, 6.0f },
        { ids::postDrive,       &P::postDrive,       S::linear,     { 0.2f, 0.8f, 2.5f },      1.0f, 6.0f },
        { ids::lfoRate,         &P::lfoRate,         S::octaves,    { 0.2f, 0.6f, 1.5f },      0.05f, 15.0f },
        { ids::lfoAmt,          &P::lfoAmt,          S::linear,     { 0.04f, 0.12f, 0.3f },    0.0f, 1.0f },
    };
    return table;
}

bool isPatternOrTransport (const juce::String& id)
{
    static const juce::StringArray patternAndTransport { ids::pitchSteps, ids::velSteps, ids::modASteps,
                                                         ids::modBSteps, ids::clockMult, ids::swing,
                                                         ids::seqRun, ids::tempo, ids::seqResetOnStart,
                                                         ids::seqPitchMod };
    return id.startsWith ("step") || patternAndTransport.contains (id);
}

std::uint64_t soundSeed (juce::AudioProcessorValueTreeState& state, Amount amount)
{
    // Over the bits of the plain values, in parameter order.
    kv::Fnv1a hash;
    for (auto* p : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || isPatternOrTransport (parameter->getParameterID()))
            continue;
        float value = plainOf (*parameter);
        if (value == 0.0f)
            value = 0.0f; // -0 and +0 are the same sound
        hash.add (value);
    }
    hash.add ((std::uint32_t) amount);
    return hash.value;
}

std::vector<Change> proposeChanges (juce::AudioProcessorValueTreeState& state, Amount amount, std::uint64_t seed,
                                    int attempt)
{
    constexpr std::uint64_t golden = 0x9E3779B97F4A7C15u;
    juce::Random random ((juce::int64) (seed ^ ((std::uint64_t) attempt * golden)));
    const float shrink = std::pow (0.6f, (float) attempt);
    const int amountIndex = juce::jlimit (0, 2, (int) amount);

    bool highPass = false;
    if (auto* mode = state.getParameter (ids::vcfMode))
        highPass = plainOf (*mode) >= 0.5f;

    std::vector<Change> changes;
    for (const auto& range : ranges())
    {
        // Every parameter takes its random number, moved or not, so each one's draw depends only
        // on the seed and its place in the table.
        const float u = 2.0f * random.nextFloat() - 1.0f;

        auto* parameter = state.getParameter (range.id);
        if (parameter == nullptr)
            continue;

        const float current = plainOf (*parameter);
        const float step = range.steps[amountIndex] * shrink * u;
        float value = current;
        switch (range.scale)
        {
            case Scale::linear:
                value = current + step;
                break;
            case Scale::octaves:
                value = current * std::exp2 (step);
                break;
            case Scale::normalised:
                value = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (current) + step));
                break;
        }

        const float high = highPass && juce::String (range.id) == ids::cutoff ? 3000.0f : range.high;
        const float lowest = std::min (range.low, current), highest = std::max (high, current);
        const auto& span = parameter->getNormalisableRange();
        value = juce::jlimit (std::max (lowest, span.start), std::min (highest, span.end), value);
        value = asStored (*parameter, value);

        if (std::isfinite (value) && value != current)
            changes.push_back ({ range.id, value });
    }
    return changes;
}

std::vector<Change> mutate (KVInstance& instance, Amount amount)
{
    auto& state = instance.treeState;
    const auto seed = soundSeed (state, amount);

    auto base = oneshot::captureSound (state, kCheckRate);
    base.maxSeconds = kCheckSeconds;
    // A result is heard in every pose (unless the sound was quieter than that before) and clips
    // in none.
    const float originalQuietest = renderLoudness (base).quietest;
    const float audible = std::isfinite (originalQuietest) ? std::min (kMinPeak, 0.5f * originalQuietest) : kMinPeak;

    std::vector<Change> accepted;
    for (int attempt = 0; attempt < kAttempts && accepted.empty(); ++attempt)
    {
        auto changes = proposeChanges (state, amount, seed, attempt);
        if (changes.empty())
            continue;

        auto candidate = base;
        for (const auto& change : changes)
            if (const auto* range = findRange (change.id))
                candidate.values.*(range->field) = change.value;

        auto loudness = renderLoudness (candidate);

        // Too loud: bring the volume down until the loudest pose sits below the limit.
        auto* volume = state.getParameter (ids::volume);
        for (int turn = 0; turn < 4 && volume != nullptr && std::isfinite (loudness.loudest) && loudness.loudest > kMaxPeak;
             ++turn)
        {
            const float lowered = asStored (*volume, candidate.values.volume * 0.97f * kMaxPeak / loudness.loudest);
            if (! (lowered < candidate.values.volume))
                break;
            candidate.values.volume = lowered;
            loudness = renderLoudness (candidate);
        }

        if (std::isfinite (loudness.loudest) && loudness.loudest <= kMaxPeak && loudness.quietest >= audible)
        {
            if (volume != nullptr && candidate.values.volume != plainOf (*volume))
                changes.push_back ({ ids::volume, candidate.values.volume });
            accepted = std::move (changes);
        }
    }

    if (accepted.empty())
        return {};

    juce::StringArray ids;
    for (const auto& change : accepted)
        ids.add (change.id);

    instance.editHistory.performUiEdit (ids, [&instance, &accepted] {
        const kv::ParameterNotifier::BulkChange bulkChange (instance.parameterNotifier);
        for (const auto& change : accepted)
            if (auto* parameter = instance.treeState.getParameter (change.id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (change.value));
    });
    return accepted;
}
} // namespace kv::mutation
