// The host-facing parameter set: order, identifiers, names, ranges, defaults and choices.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "parameters/ValueText.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <set>

namespace
{
// Reads the parameter at a position in the host-facing list as a ranged parameter, so its
// identifier, range and text can be checked; a failed cast is recorded as a failure.
juce::RangedAudioParameter& parameterAt (KVProcessor& p, int index)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
    EXPECT_NE (parameter, nullptr);
    return *parameter;
}

// Gives the atomic holding the parameter's plain value, in its range's units rather than 0 to 1,
// such as 30 or 5515.448.
const std::atomic<float>* plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return kv::plainValueOf (&parameter);
}

// Looks the parameter up by identifier in the processor's tree state; the identifier goes into the
// failure message, so a misspelt one is named.
juce::RangedAudioParameter& parameter (KVProcessor& p, const juce::String& id)
{
    auto* parameter = p.treeState.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}
} // namespace

TEST (Parameters, HostSeesAllParametersInTheirFixedOrder)
{
    KVProcessor p;
    // ASSERT rather than EXPECT: with a wrong count the index lookups below could run past the
    // list.
    ASSERT_EQ (p.getParameters().size(), kv::kNumParameters);

    // Positions sample the edges of each group: the per-step parameters take four places each from
    // 30, so step 15's last sits at 30 + 4 x 15 + 3 = 93.
    const std::pair<int, const char*> positions[] = {
        { 0, "vcoDecay" },    { 10, "vcoEgShape" }, { 11, "cutoff" },      { 23, "modADest" },
        { 29, "modBSteps" },  { 30, "stepPitch0" }, { 31, "stepVel0" },    { 33, "stepModB0" },
        { 34, "stepPitch1" }, { 93, "stepModB15" }, { 94, "seqPitchMod" }, { 105, "lfoRate" },
        { 110, "lfoAmt" },    { 111, "stepActive0" }, { 126, "stepActive15" }, { 127, "seqRun" },
        { 128, "tempo" },     { 133, "seqResetOnStart" },
    };
    for (auto [index, id] : positions)
        EXPECT_EQ (parameterAt (p, index).getParameterID(), id) << index;

    std::set<juce::String> unique;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_TRUE (unique.insert (ranged->getParameterID()).second) << ranged->getParameterID();
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getVersionHint(), 0);
    }
}

TEST (Parameters, NamesFollowTheirSteps)
{
    KVProcessor p;
    // Step names count from 1 while identifiers count from 0: stepPitch3 is shown as Step Pitch 4.
    const std::pair<const char*, const char*> names[] = {
        { "stepPitch3", "Step Pitch 4" },        { "stepActive15", "Step Active 16" },
        { "stepVel0", "Step Velocity 1" },       { "stepModB15", "Step Mod B 16" },
        { "velVcfDecaySens", "Vel VCF Decay" },  { "untz", "UNTZ" },
        { "noiseVcfBypass", "Noise Bypass VCF" }, { "modBDest", "Mod B Destination" },
    };
    for (auto [id, name] : names)
        EXPECT_EQ (parameter (p, id).getName (100), name) << id;
}

TEST (Parameters, DefaultsAndChoiceLabels)
{
    KVProcessor p;
    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] = {
        { "cutoff", 5515.4482421875f, "5.52 kHz" },
        { "vco1Freq", 75.85f, "75.8 Hz" },
        { "vcaDecay", 0.043351822f, "43 ms" },
        { "noiseDecay", 0.041015241f, "41 ms" },
        { "pitchSteps", 15.0f, "16" },
        { "clockMult", 4.0f, "1x" },
        { "seqPitchMod", 0.0f, "VCO 1+2" },
        { "vcoEgShape", 1.0f, "LIN" },
        { "lfoDest", 0.0f, "OFF" },
        { "seqRun", 1.0f, nullptr },
        { "stepActive7", 1.0f, nullptr },
        { "tempo", 120.0f, "120.00 BPM" },
    };
    for (const auto& c : cases)
    {
        auto& param = parameter (p, c.id);
        // The default is stored normalised; converting it back gives the plain value listed, e.g.
        // 15 for pitchSteps, the choice index whose text reads 16.
        EXPECT_FLOAT_EQ (param.convertFrom0to1 (param.getDefaultValue()), c.plain) << c.id;
        if (c.text != nullptr)
        {
            EXPECT_EQ (param.getCurrentValueAsText(), c.text) << c.id;
        }
    }

    // A choice's step count is its number of entries, 26 against 29 here, and index 18 names a
    // different destination in each list.
    EXPECT_EQ (parameter (p, "modADest").getNumSteps(), 26);
    EXPECT_EQ (parameter (p, "lfoDest").getNumSteps(), 29);
    EXPECT_EQ (kv::modDestinationLabels()[18], "LFO RATE");
    EXPECT_EQ (kv::lfoDestinationLabels()[18], "PAN");
}

TEST (Parameters, SkewedRangesPutTheirCentreAtMidTravel)
{
    KVProcessor p;
    struct Case { const char* id; float centre; double skew; };
    const Case cases[] = {
        { "vcoDecay", 0.4f, 0.42531070 },  { "cutoff", 800.0f, 0.21372369 }, { "vcfDecay", 1.5f, 0.36427587 },
        { "clickTune", 600.0f, 0.26439190 }, { "clickDecay", 0.035f, 0.37031007 },
        { "vcaAttack", 0.02f, 0.21209049 }, { "preDrive", 2.5f, 0.38685280 }, { "lfoRate", 2.0f, 0.30044124 },
        { "tempo", 120.0f, 0.63092977 },    { "noiseDecay", 0.3f, 0.36263394 },
    };
    for (const auto& c : cases)
    {
        auto& param = parameter (p, c.id);
        // With JUCE's skew, plain = start + (end - start) x p^(1/skew); for tempo, 0.63092977 = ln
        // 0.5 / ln(1/3), so mid-travel (p = 0.5) lands a third of the way along the range.
        EXPECT_NEAR (param.getNormalisableRange().skew, c.skew, 1e-6) << c.id;
        // The tolerance is one part in ten thousand of the centre, so centres as small as 0.02 and
        // as large as 800 are held alike.
        EXPECT_NEAR (param.convertFrom0to1 (0.5f), c.centre, c.centre * 1e-4) << c.id;
        EXPECT_EQ (param.getNormalisableRange().interval, 0.0f) << c.id;
    }
}

TEST (Parameters, LinearValuesSnapSkewedValuesDoNot)
{
    KVProcessor p;
    test::setParameter (p, "volume", 0.123f);
    // Volume is linear and snaps to a step of its range: 0.123 is stored as 0.12.
    EXPECT_FLOAT_EQ (test::getParameter (p, "volume"), 0.12f);
    test::setParameter (p, "vcoDecay", 0.123f);
    // vcoDecay is skewed with a zero interval, so the same value comes back within 1e-6.
    EXPECT_NEAR (test::getParameter (p, "vcoDecay"), 0.123f, 1e-6);

    // Out-of-range values are clamped by the parameter.
    test::setParameter (p, "resonance", 7.0f);
    EXPECT_FLOAT_EQ (test::getParameter (p, "resonance"), 1.0f);
}

TEST (Parameters, LfoRateTextFollowsTheSyncSwitch)
{
    KVProcessor p;
    auto& rate = parameter (p, "lfoRate");
    // The rate's text depends on lfoSync: the same default reads in hertz while free and as a note
    // length once synced.
    EXPECT_EQ (rate.getCurrentValueAsText(), "1.0 Hz");
    test::setParameter (p, "lfoSync", 1.0f);
    EXPECT_EQ (rate.getCurrentValueAsText(), "1/4");
    // Text parsing follows the switch too: "2 Bars" is read in sync mode and converts to the plain
    // value 0.125.
    EXPECT_NEAR (rate.convertFrom0to1 (rate.getValueForText ("2 Bars")), 0.125f, 1e-6);
}

TEST (Parameters, ModDestinationIdentifiers)
{
    EXPECT_EQ (kv::makeModDestinationParameterId (0), "modADest");
    EXPECT_EQ (kv::makeModDestinationParameterId (1), "modBDest");
}

// Values from outside that are not numbers: a host's automation or parameter call, a controller,
// a document. A float or a switch stays where it was, a choice (whose index the framework rounds
// from the value before the instrument sees it) takes its first entry; each reports a number.
// Infinities are clamped.
TEST (Parameters, ValuesThatAreNotNumbersLeaveTheParameterWhereItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    KVProcessor p;
    for (auto* each : p.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (each);
        SCOPED_TRACE (ranged.getParameterID());
        // Each parameter is first moved off its default, switches on and the rest to three
        // quarters, so keeping a value can be told from a reset.
        ranged.setValueNotifyingHost (ranged.isBoolean() ? 1.0f : 0.75f);
        // A choice given NaN goes to its first entry, so for choices the expected normalised and
        // plain values are both 0.
        const bool choice = dynamic_cast<juce::AudioParameterChoice*> (&ranged) != nullptr;
        const float before = choice ? 0.0f : ranged.getValue();
        const float plainBefore = choice ? 0.0f : plainValueOf (ranged)->load();

        // The direct path, then the notifying one with a NaN whose sign bit is set; EXPECT_EQ
        // compares exactly.
        ranged.setValue (nan);
        EXPECT_EQ (ranged.getValue(), before);
        EXPECT_EQ (plainValueOf (ranged)->load(), plainBefore);

        ranged.setValueNotifyingHost (-nan);
        EXPECT_EQ (ranged.getValue(), before);
        EXPECT_EQ (plainValueOf (ranged)->load(), plainBefore);

        // Infinities clamp to the ends: +inf to 1 and the range's end, -inf to 0 and its start.
        ranged.setValue (inf);
        EXPECT_EQ (ranged.getValue(), 1.0f);
        EXPECT_EQ (plainValueOf (ranged)->load(), ranged.getNormalisableRange().end);
        ranged.setValue (-inf);
        EXPECT_EQ (ranged.getValue(), 0.0f);
        EXPECT_EQ (plainValueOf (ranged)->load(), ranged.getNormalisableRange().start);
        ranged.setValue (7.0f);
        EXPECT_EQ (ranged.getValue(), 1.0f);
    }
}

// The voice with NaN from the host on the parameters that once crashed the triangle or silenced
// the output: the sound goes on, finite, and the state written afterwards holds only numbers.
TEST (Parameters, NotANumberFromTheHostKeepsTheOutputFiniteAndTheStateClean)
{
    KVProcessor p;
    test::setParameter (p, kv::ids::vco1Wave, 1.0f); // triangle
    test::setParameter (p, kv::ids::vco2Wave, 1.0f);
    test::setParameter (p, kv::ids::vco1EgAmt, 30.0f);
    test::setParameter (p, kv::ids::fmAmount, 0.5f);
    test::setParameter (p, kv::ids::hardSync, 1.0f); // a switch away from its default, so a reset would show
    test::Host host (p);

    // What each parameter holds before the host sends NaN, for the parameter and for the engine.
    // (A choice given NaN takes its first entry, README says why: the LFO destination's is its own.)
    const char* const fed[] { kv::ids::vco1EgAmt, kv::ids::fmAmount, kv::ids::vco2EgAmt, kv::ids::volume,
                              kv::ids::cutoff, kv::ids::lfoDest, kv::ids::hardSync };
    // Plain values in the order of fed: the four set above or left at their defaults, cutoff's
    // default 5515.448, lfoDest's first entry 0 and hardSync on.
    const std::vector<float> plainBefore { 30.0f, 0.5f, 0.0f, 0.8f, 5515.448f, 0.0f, 1.0f };
    for (size_t i = 0; i < std::size (fed); ++i)
        ASSERT_NEAR (test::getParameter (p, fed[i]), plainBefore[i], 1.0e-3f) << fed[i];
    for (auto* id : fed)
        p.treeState.getParameter (id)->setValue (std::numeric_limits<float>::quiet_NaN());

    juce::MidiBuffer midi;
    // One note at full velocity at the first sample of the first block; later blocks get an empty
    // buffer, so it is played once.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    float peak = 0.0f;
    bool finite = true;
    for (int block = 0; block < 40; ++block)
    {
        auto buffer = host.block (512, block == 0 ? midi : juce::MidiBuffer());
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                finite = finite && std::isfinite (buffer.getSample (ch, i));
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
    }
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.01f);
    for (size_t i = 0; i < std::size (fed); ++i)
    {
        EXPECT_NEAR (test::getParameter (p, fed[i]), plainBefore[i], 1.0e-3f) << fed[i];
        EXPECT_NEAR (kv::plainValueOf (p.treeState.getParameter (fed[i]))->load(), plainBefore[i], 1.0e-3f) << fed[i];
    }
    EXPECT_EQ (test::getParameter (p, kv::ids::vco1Wave), 1.0f); // still the triangle

    juce::MemoryBlock state;
    p.getStateInformation (state);
    // Lower-cased so every capitalisation is caught; each spelling starts with a quote, so it
    // matches only at the start of an attribute value.
    const auto text = state.toString().toLowerCase();
    for (auto* spelling : { "\"nan", "\"-nan", "\"inf", "\"-inf" })
        EXPECT_FALSE (text.contains (spelling)) << spelling;
}
