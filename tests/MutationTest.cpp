// Mutate: one undoable edit that moves the sound and nothing else, repeatable from the same sound,
// and whose results stay audible, finite and below full scale when rendered.

#include "state/InstanceProcessor.h"
#include "TestSupport.h"
#include "sound/Mutation.h"

#include <gtest/gtest.h>

namespace
{
using kv::mutation::Amount;

std::map<juce::String, float> allValues (KVInstanceProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[parameter->getParameterID()] = parameter->getValue();
    return values;
}

bool loadPreset (KVInstanceProcessor& processor, const juce::String& name)
{
    if (name == "Init")
    {
        processor.presetLibrary.loadInitPreset();
        return true;
    }
    for (const auto& entry : processor.presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory && entry.name == name)
            return processor.presetLibrary.loadPreset (entry);
    return false;
}

// Peak of `hits` hits (note 60, full velocity) the instance plays at 44.1 kHz, `spacing` samples
// apart; NaN when any sample is not finite.
float peakOfHits (KVInstanceProcessor& processor, int hits, int spacing)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    float peak = 0.0f;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int hit = 0; hit < hits; ++hit)
        for (int done = 0; done < spacing; done += blockSize)
        {
            const int n = std::min (blockSize, spacing - done);
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, n);
            part.clear();
            juce::MidiBuffer midi;
            if (done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            processor.processBlock (part, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = part.getSample (ch, i);
                    if (! std::isfinite (x))
                        return std::numeric_limits<float>::quiet_NaN();
                    peak = std::max (peak, std::abs (x));
                }
        }
    return peak;
}

// Peak of one hit over two seconds.
float playedPeak (KVInstanceProcessor& processor) { return peakOfHits (processor, 1, 88200); }

// Peak of `hits` hits spread over one cycle of the instance's free LFO, each given 0.3 s at
// least, with the same noise every time.
float peakOverTheLfoCycle (KVInstanceProcessor& processor, int hits)
{
    processor.setRandomSeed (7);
    const double lfoHz = test::getParameter (processor, "lfoRate");
    return peakOfHits (processor, hits, std::max ((int) (0.3 * 44100.0), (int) (44100.0 / lfoHz / hits)));
}
} // namespace

// One mutation is one undo step; it marks the preset modified, leaves the pattern and the
// transport alone, and undo brings back every value exactly and the unmodified mark.
TEST (Mutation, IsOneUndoableEditOfTheSoundOnly)
{
    for (const auto amount : { Amount::small, Amount::medium, Amount::wild })
    {
        KVInstanceProcessor processor;
        ASSERT_TRUE (loadPreset (processor, "Snare"));
        processor.editHistory.clearUiHistory();
        const auto before = allValues (processor);
        ASSERT_FALSE (processor.presetLibrary.isModified());

        const auto changes = kv::mutation::mutate (processor, amount);
        ASSERT_FALSE (changes.empty());
        EXPECT_EQ (processor.editHistory.getNumUndoEntries(), 1u);
        EXPECT_TRUE (processor.presetLibrary.isModified());

        const auto after = allValues (processor);
        int moved = 0;
        for (const auto& [id, value] : before)
        {
            if (kv::mutation::isPatternOrTransport (id))
            {
                EXPECT_EQ (after.at (id), value) << id << " belongs to the pattern or the transport";
            }
            moved += after.at (id) != value ? 1 : 0;
        }
        EXPECT_EQ (moved, (int) changes.size());

        processor.editHistory.undoLastUiEdit();
        EXPECT_EQ (allValues (processor), before);
        EXPECT_FALSE (processor.presetLibrary.isModified());
    }
}

// The seed comes from the sound: the same sound and amount give the same result in any instance;
// another amount, or the mutated sound, gives another.
TEST (Mutation, SameSoundAndAmountGiveTheSameSound)
{
    KVInstanceProcessor a, b;
    ASSERT_TRUE (loadPreset (a, "Cowbell"));
    ASSERT_TRUE (loadPreset (b, "Cowbell"));
    // The pattern is not part of the sound.
    test::setParameter (b, "stepPitch3", 72.0f);

    kv::mutation::mutate (a, Amount::wild);
    kv::mutation::mutate (b, Amount::wild);
    auto va = allValues (a), vb = allValues (b);
    va.erase ("stepPitch3");
    vb.erase ("stepPitch3");
    EXPECT_EQ (va, vb);

    KVInstanceProcessor c;
    ASSERT_TRUE (loadPreset (c, "Cowbell"));
    kv::mutation::mutate (c, Amount::medium);
    auto vc = allValues (c);
    vc.erase ("stepPitch3");
    EXPECT_NE (vc, va);

    kv::mutation::mutate (a, Amount::wild);
    auto again = allValues (a);
    again.erase ("stepPitch3");
    EXPECT_NE (again, va);
}

// Wild mutations, five in a row from every factory preset and Init: each result, played by the
// instance itself, is finite, audible (above -40 dBFS) and below 0 dBFS.
TEST (Mutation, WildResultsStayAudibleFiniteAndBelowFullScale)
{
    KVInstanceProcessor probe;
    juce::StringArray names { "Init" };
    for (const auto& entry : probe.presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory)
            names.add (entry.name);

    for (const auto& name : names)
    {
        KVInstanceProcessor processor;
        ASSERT_TRUE (loadPreset (processor, name));
        for (int round = 0; round < 5; ++round)
        {
            kv::mutation::mutate (processor, Amount::wild);
            const float peak = playedPeak (processor);
            EXPECT_TRUE (std::isfinite (peak)) << name << ", round " << round;
            EXPECT_LT (peak, 1.0f) << name << ", round " << round;
            EXPECT_GT (peak, 0.01f) << name << ", round " << round;
        }
    }
}

// The instance's LFO runs on between hits, so a hit can meet it anywhere in its cycle: the results
// of wild mutations from every factory preset whose LFO runs free and reaches something stay below
// 0 dBFS wherever it stands. (Shaker Groove after four, checked with the LFO where a fresh engine
// has it, once peaked at 1.43 here.)
TEST (Mutation, WildResultsStayBelowFullScaleWhereverTheLfoStands)
{
    KVInstanceProcessor probe;
    int checked = 0;
    for (const auto& entry : probe.presetLibrary.getPresetEntries())
    {
        if (entry.source != kv::PresetSource::Factory)
            continue;
        KVInstanceProcessor processor;
        ASSERT_TRUE (loadPreset (processor, entry.name));
        if (test::getParameter (processor, "lfoDest") == 0.0f || test::getParameter (processor, "lfoRetrig") != 0.0f)
            continue;
        ++checked;
        for (int round = 0; round < 4; ++round)
        {
            kv::mutation::mutate (processor, Amount::wild);
            const float peak = peakOverTheLfoCycle (processor, 12);
            EXPECT_TRUE (std::isfinite (peak)) << entry.name << ", round " << round;
            EXPECT_LT (peak, 1.0f) << entry.name << ", round " << round;
        }
    }
    EXPECT_GE (checked, 5);
}
