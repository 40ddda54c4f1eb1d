// The step sequencer through the real processor: a host play head drives the transport block by
// block, and the sequencer's step log records every step event with its sample position.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "SequencerStatusAccess.h"
#include "sequencer/SequencerClock.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using LoggedStep = KVSequencer::LoggedStep;

// Every Rig runs at this rate unless given another. At the 120 BPM the tests' numbers assume, a
// sixteenth (a quarter beat) lasts 0.125 s, which is 6000 samples.
constexpr int kRate = 48000;

// One event as the tests compare them: where it fired and which step it played.
struct Hit
{
    // Absolute sample index counted from the first rendered sample, as the step log reports it.
    std::int64_t sample;
    int step;
    bool operator== (const Hit& other) const { return sample == other.sample && step == other.step; }
};

// Lets a failed EXPECT_EQ on vectors of hits print every pair, so a mismatch shows which step
// moved and by how much.
std::ostream& operator<< (std::ostream& os, const Hit& h) { return os << "{" << h.sample << ", " << h.step << "}"; }

// A processor with a host around it. The transport position is set from the number of samples
// played, as a host computes it, and the processor counts as created well before playback.
struct Rig
{
    explicit Rig (double rate = kRate)
    {
        // Moving the construction time back a minute lets a Rig whose host plays from its first
        // block still run the sequencer. InstanceCreatedDuringPlaybackStaysSwitchedOut shows that
        // an instance counted as created during playback stays switched out and logs nothing.
        processor.engine.sequencer.constructionTimeMs -= 60000.0;
        // The largest block rendered through a Rig here is 4096 samples, within the 8192 passed to
        // the host.
        host = std::make_unique<test::Host> (processor, rate, 8192);
    }

    KVSequencer& seq() { return processor.engine.sequencer; }
    // The play head the host reports to the processor. Tests write its playing, bpm, ppq and
    // hasPpq fields directly.
    test::ScriptedPlayHead& head() { return host->playHead; }

    // Folding the position reached so far into beatBase first means a stop freezes the head at the
    // beat it had reached, and a restart goes on from there. Stopping after 14000 samples at 120
    // BPM leaves the head at 14000 / 24000 beats.
    void setPlaying (bool shouldPlay)
    {
        rebase();
        head().playing = shouldPlay;
    }

    // Rebasing first keeps the beats already played at the old tempo, so only later samples
    // advance at the new one. TempoZeroHoldsTheClock relies on this when 120 BPM returns after a
    // stretch at 0.
    void setTempo (double bpm)
    {
        rebase();
        head().bpm = bpm;
    }

    // Jumps the transport without rebasing: samples played before are dropped, the head reports
    // `beat` on the next block, and the played-sample count restarts from it.
    void locate (double beat)
    {
        beatBase = beat;
        playedSamples = 0;
        head().ppq = beat;
    }

    void set (const juce::String& id, float plainValue) { test::setParameter (processor, id, plainValue); }

    // Each block's position is that of its first sample, computed from the samples played before
    // it. While the head is stopped neither the position nor playedSamples moves, but `total`
    // still counts every sample, so event positions stay absolute.
    void block (int numSamples, juce::MidiBuffer midi = {})
    {
        // After 6000 played samples at 120 BPM and 48 kHz the head reports beatBase + 6000 * 120 /
        // 2880000, that is beatBase + 0.25.
        if (head().playing)
            head().ppq = beatBase + (double) playedSamples * head().bpm / (60.0 * host->sampleRate);
        host->block (numSamples, std::move (midi));
        if (head().playing)
            playedSamples += numSamples;
        total += numSamples;
        // Draining after every block keeps the unread part of the log to what a single block
        // produced.
        drain();
    }

    // Renders up to the absolute sample `end` in blocks of at most `blockSize`.
    void renderTo (std::int64_t end, int blockSize = 512)
    {
        // The last block is shortened to land on `end`. renderTo (30001) in 512-sample blocks from
        // 0 renders 58 full blocks (29696 samples) and then 305, so sample 30000 is included and
        // 30001 is not.
        while (total < end)
            block ((int) std::min<std::int64_t> (blockSize, end - total));
    }

    // Copies each step logged since the previous drain into `events`, in log order. readIndex
    // remembers how many have been copied.
    void drain()
    {
        auto& s = seq();
        // More unread entries than kStepLogSize fail the test here; ASSERT_LE returns from drain
        // before any entry is read back.
        ASSERT_LE (s.getNumLoggedSteps() - readIndex, KVSequencer::kStepLogSize);
        for (; readIndex < s.getNumLoggedSteps(); ++readIndex)
            events.push_back (s.getLoggedStep (readIndex));
    }

    std::vector<Hit> hits() const
    {
        // Drops note, velocity and mod values, keeping only what the clock tests compare.
        std::vector<Hit> out;
        for (const auto& e : events)
            out.push_back ({ e.sample, e.step });
        return out;
    }

    // A pattern whose every value tells its step apart: pitch 40 + n, velocity 0.05 (n + 1),
    // mod A 0.05 n, mod B 1 - 0.05 n.
    void setDistinctPattern()
    {
        // Covers every step, the second page's included. For example, step 3 gets pitch 43,
        // velocity 0.2, mod A 0.15 and mod B 0.85, so any value in a logged event names the step
        // it came from.
        for (int n = 0; n < kv::kNumSteps; ++n)
        {
            set (kv::stepParameterId (kv::StepFamily::Pitch, n), 40.0f + (float) n);
            set (kv::stepParameterId (kv::StepFamily::Velocity, n), 0.05f * (float) (n + 1));
            set (kv::stepParameterId (kv::StepFamily::ModA, n), 0.05f * (float) n);
            set (kv::stepParameterId (kv::StepFamily::ModB, n), 1.0f - 0.05f * (float) n);
        }
    }

    // The value a step parameter holds (as the sequencer reads it).
    float value (kv::StepFamily family, int step)
    {
        // Reading back through the parameter, rather than recomputing 0.05 * n, makes an
        // expectation carry whatever value the parameter actually stores.
        return test::getParameter (processor, kv::stepParameterId (family, step));
    }

    // Lane lengths are counts of steps, and their parameters hold the count minus one, so setLanes
    // (5, 3, 6, 7) writes 4, 2, 5 and 6. The mod lanes default to a length of 8.
    void setLanes (int pitch, int velocity, int modA = 8, int modB = 8)
    {
        set (kv::ids::pitchSteps, (float) (pitch - 1));
        set (kv::ids::velSteps, (float) (velocity - 1));
        set (kv::ids::modASteps, (float) (modA - 1));
        set (kv::ids::modBSteps, (float) (modB - 1));
    }

    // Builds a controller change on MIDI channel 5, placed `offset` samples into the block. The
    // transport tests send controllers 119 and 110 this way.
    static juce::MidiBuffer controller (int number, int value, int offset = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (5, number, value), offset);
        return midi;
    }

    // Writes the head and beatBase together, so both hold the beat of the next unplayed sample,
    // and clears the count that block() adds on.
    void rebase()
    {
        beatBase = head().ppq = beatBase + (double) playedSamples * head().bpm / (60.0 * host->sampleRate);
        playedSamples = 0;
    }

    // Declared before host, so it exists when the constructor creates the host around it, and it
    // is destroyed after the host.
    KVProcessor processor;
    std::unique_ptr<test::Host> host;
    // Beat at which the current run of played samples started.
    double beatBase = 0.0;
    // Samples played since beatBase. It stays put while the head is stopped.
    std::int64_t playedSamples = 0;
    // Every sample rendered, playing or not. Logged step samples are compared against this count.
    std::int64_t total = 0;
    // Number of log entries already copied into events. It is compared with getNumLoggedSteps,
    // which is used here as a running total.
    std::uint64_t readIndex = 0;
    std::vector<LoggedStep> events;
};

// The first sample, counted from the start of the transport at `startBeat`, whose exact
// position reaches `boundaryBeat`.
std::int64_t idealSample (long double boundaryBeat, long double startBeat, long double bpm, long double rate)
{
    // Distance to the boundary in samples: beats times 60 / bpm gives seconds, and times the rate
    // gives samples. From beat 0.1 to 0.25 at 120 BPM and 48 kHz this is 0.15 * 60 * 48000 / 120 =
    // 3600.
    const long double x = (boundaryBeat - startBeat) * 60.0L * rate / bpm;
    const long double nearest = std::round (x);
    // A value within 1e-6 of a whole sample counts as that sample, so long double rounding cannot
    // push an exact boundary like 3600 to 3601 through ceil. Otherwise the first sample at or past
    // the boundary is taken: 2.4 becomes 3, the {3, 1} of the start at 0.2499.
    return (std::int64_t) (std::abs (x - nearest) < 1.0e-6L ? nearest : std::ceil (x));
}

// Step boundaries of a grid (step length and swing as the sequencer takes them), from `first`.
long double boundaryBeat (std::int64_t k, const kv::StepGrid& grid)
{
    // Floor division by two. C++ division truncates toward zero, so negative k is lowered by one
    // first: k = -1 gives q = -1 and the second step of that pair, and k = 3 gives q = 1 and its
    // second step. With the 2x grid and swing 0.25 of the block test, pairs are 6000 samples, so k
    // = 3 lands at 6000 + 3750 = 9750.
    const std::int64_t q = (k >= 0 ? k : k - 1) / 2;
    const bool second = (k - 2 * q) == 1;
    return (long double) q * (long double) grid.pairBeats + (second ? (long double) grid.longStepBeats : 0.0L);
}

// Gaps between successive events. Fewer than two events give an empty vector.
std::vector<std::int64_t> intervals (const std::vector<LoggedStep>& events)
{
    std::vector<std::int64_t> out;
    for (size_t i = 1; i < events.size(); ++i)
        out.push_back (events[i].sample - events[i - 1].sample);
    return out;
}
} // namespace

//==============================================================================
// Clock

TEST (SequencerClock, StepsFallOnTheFirstSampleReachingEachSixteenth)
{
    // Each start beat plays step 0 on its first sample; the next step waits for the next sixteenth
    // of the host's beat grid. From 0.1 that boundary is 0.25, 3600 samples on; from 0.2499 it is
    // 2.4 samples on, so sample 3. Beat 7.75 lies on a sixteenth and so matches the start at 0.
    struct Case { double startBeat; std::vector<Hit> expected; };
    const Case cases[] = {
        { 0.0, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 3 }, { 24000, 4 }, { 30000, 5 } } },
        { 0.1, { { 0, 0 }, { 3600, 1 }, { 9600, 2 }, { 15600, 3 }, { 21600, 4 }, { 27600, 5 } } },
        { 0.2499, { { 0, 0 }, { 3, 1 }, { 6003, 2 }, { 12003, 3 }, { 18003, 4 }, { 24003, 5 } } },
        { 7.75, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 3 }, { 24000, 4 }, { 30000, 5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startBeat);
        Rig rig;
        rig.locate (c.startBeat);
        rig.setPlaying (true);
        // Ending at 30001 includes the boundary at sample 30000.
        rig.renderTo (30001);
        EXPECT_EQ (rig.hits(), c.expected);
    }
}

TEST (SequencerClock, StepEventsDoNotDependOnBlockBoundaries)
{
    // 2x with swing 0.25 and four lanes of different lengths.
    auto run = [] (std::function<int()> nextBlockSize)
    {
        // Each run builds a fresh Rig, so runs share nothing but the block sizes they are handed.
        Rig rig;
        rig.setDistinctPattern();
        rig.setLanes (5, 3, 6, 7);
        // Index 5 gives 3000-sample steps at 120 BPM, the 2x of the multiplier table in
        // EveryMultiplierHasItsStepLength.
        rig.set (kv::ids::clockMult, 5.0f);
        rig.set (kv::ids::swing, 0.25f);
        rig.setPlaying (true);
        // The last block is clipped, so every run ends at two seconds, 96000 samples.
        while (rig.total < 2 * kRate)
            rig.block ((int) std::min<std::int64_t> (nextBlockSize(), 2 * kRate - rig.total));
        return rig.events;
    };

    // A second Rig, used only to read back the values the pattern stores.
    Rig values;
    values.setDistinctPattern();
    // Blocks of 4096 do not divide the 6000-sample pairs, so the reference itself crosses block
    // boundaries mid-step.
    const auto reference = run ([] { return 4096; });

    // The reference itself lies on the ideal grid: pairs of 6000 samples split 3750 / 2250.
    const auto grid = kv::StepGrid::make (5, 0.25);
    // Two seconds hold 16 pairs of 6000 samples: 32 steps, the last at 90000 + 3750 = 93750.
    ASSERT_EQ (reference.size(), 32u);
    for (size_t k = 0; k < reference.size(); ++k)
    {
        EXPECT_EQ (reference[k].sample, idealSample (boundaryBeat ((std::int64_t) k, grid), 0.0L, 120.0L, kRate)) << k;
        // The pitch lane has 5 steps and the step number follows it. Velocity, mod A and mod B
        // cycle through 3, 6 and 7 steps.
        EXPECT_EQ (reference[k].step, (int) (k % 5));
        EXPECT_EQ (reference[k].velocity, values.value (kv::StepFamily::Velocity, (int) (k % 3)));
        EXPECT_EQ (reference[k].modA, values.value (kv::StepFamily::ModA, (int) (k % 6)));
        EXPECT_EQ (reference[k].modB, values.value (kv::StepFamily::ModB, (int) (k % 7)));
    }

    // A fixed seed makes the random block sizes the same on every run.
    std::mt19937 random (1234);
    std::uniform_int_distribution<int> anySize (1, 3000);
    // Sizes of 1 and 7 put a block edge at or near every sample, while 480 and random sizes up to
    // 3000 stagger the edges against the grid.
    const std::pair<const char*, std::function<int()>> blockings[] = {
        { "1", [] { return 1; } },       { "7", [] { return 7; } },     { "64", [] { return 64; } },
        { "480", [] { return 480; } },   { "random", [&] { return anySize (random); } },
    };

    for (const auto& [name, sizes] : blockings)
    {
        SCOPED_TRACE (name);
        const auto events = run (sizes);
        ASSERT_EQ (events.size(), reference.size());
        // Every field must match the reference, not just the timing, so lane values cannot depend
        // on where a block starts.
        for (size_t k = 0; k < events.size(); ++k)
        {
            EXPECT_EQ (events[k].sample, reference[k].sample) << k;
            EXPECT_EQ (events[k].step, reference[k].step) << k;
            EXPECT_EQ (events[k].note, reference[k].note) << k;
            EXPECT_EQ (events[k].velocity, reference[k].velocity) << k;
            EXPECT_EQ (events[k].modA, reference[k].modA) << k;
            EXPECT_EQ (events[k].modB, reference[k].modB) << k;
        }
    }
}

TEST (SequencerClock, FullSwingMakesPairsOfThreeQuartersAndOneQuarter)
{
    Rig rig;
    // At 1x, full swing splits each 12000-sample pair into 9000 and 3000.
    rig.set (kv::ids::swing, 0.5f);
    rig.setPlaying (true);
    // Sample 96001 takes in eight pairs and the downbeat of the ninth: 17 events, hence 16
    // intervals.
    rig.renderTo (8 * 12000 + 1);

    const std::vector<std::int64_t> expected { 9000, 3000, 9000, 3000, 9000, 3000, 9000, 3000,
                                               9000, 3000, 9000, 3000, 9000, 3000, 9000, 3000 };
    EXPECT_EQ (intervals (rig.events), expected);
}

TEST (SequencerClock, EveryMultiplierHasItsStepLength)
{
    // Samples per step at 120 BPM and 48 kHz, "1/5" ... "6x".
    const std::int64_t stepSamples[] = { 30000, 24000, 18000, 12000, 6000, 3000, 2000, 1500, 1000 };

    // Index 4 is 1x, with 6000 samples a step.
    for (int index = 0; index < 9; ++index)
    {
        SCOPED_TRACE (index);
        Rig rig;
        rig.set (kv::ids::clockMult, (float) index);
        rig.setPlaying (true);
        // Blocks of 441 divide none of the step lengths. Ending one sample past the sixth boundary
        // gives exactly seven events.
        rig.renderTo (6 * stepSamples[index] + 1, 441);

        ASSERT_EQ (rig.events.size(), 7u);
        for (size_t k = 0; k < rig.events.size(); ++k)
        {
            EXPECT_EQ (rig.events[k].sample, (std::int64_t) k * stepSamples[index]);
            // With no lane length set, steps cycle through 8.
            EXPECT_EQ (rig.events[k].step, (int) (k % 8));
        }
    }
}

TEST (SequencerClock, MultiplierOrSwingChangeWhileRunningNeitherJumpsNorReplays)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        float before, after;
        std::int64_t changeAt;
        std::vector<Hit> expected;
    };
    // Index 3 is 1/2, 4 is 1x, 5 is 2x and 8 is 6x. In the 1x to 2x and 1x to 6x cases the change
    // lands on a boundary of the new grid (9000, 7000) that is mid-step on the old one, and no
    // step fires there. In swing 0 to 0.5, step 1 already played at 6000 and the swung boundary at
    // 9000 plays step 2.
    const Case cases[] = {
        // Mid-step: the playing step goes on; the next step comes on the new grid.
        { "1x to 2x", kv::ids::clockMult, 4, 5, 9000, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 15000, 3 }, { 18000, 4 } } },
        { "2x to 1/2", kv::ids::clockMult, 5, 3, 10000,
          { { 0, 0 }, { 3000, 1 }, { 6000, 2 }, { 9000, 3 }, { 12000, 4 }, { 24000, 5 } } },
        { "1x to 6x", kv::ids::clockMult, 4, 8, 7000, { { 0, 0 }, { 6000, 1 }, { 8000, 2 }, { 9000, 3 }, { 10000, 4 } } },
        // On a boundary of both grids: the step of that boundary still plays.
        { "1x to 2x on a step", kv::ids::clockMult, 4, 5, 12000,
          { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 15000, 3 }, { 18000, 4 } } },
        // Swing moving the boundary back past the position does not replay the previous step.
        { "swing 0 to 0.5", kv::ids::swing, 0.0f, 0.5f, 7000,
          { { 0, 0 }, { 6000, 1 }, { 9000, 2 }, { 12000, 3 }, { 21000, 4 } } },
        // ... nor does swing moving it forward past the position fire the next step early.
        { "swing 0.5 to 0", kv::ids::swing, 0.5f, 0.0f, 7000,
          { { 0, 0 }, { 12000, 1 }, { 18000, 2 }, { 24000, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // Blocks of 500 reach every changeAt exactly, so each change takes effect at that sample.
        rig.set (c.parameter, c.before);
        rig.setPlaying (true);
        rig.renderTo (c.changeAt, 500);
        rig.set (c.parameter, c.after);
        rig.renderTo (c.expected.back().sample + 1, 500);
        EXPECT_EQ (rig.hits(), c.expected);
    }
}

TEST (SequencerClock, NegativePositionsKeepAnEvenGrid)
{
    struct Case { double startBeat; std::vector<Hit> expected; };
    // At -0.6 the next sixteenth is -0.5, which is 0.1 beat or 2400 samples on. -1.0 lies on the
    // grid itself, like 0.
    const Case cases[] = {
        { -1.0, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 3 }, { 24000, 4 }, { 30000, 5 } } },
        { -0.6, { { 0, 0 }, { 2400, 1 }, { 8400, 2 }, { 14400, 3 }, { 20400, 4 }, { 26400, 5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startBeat);
        Rig rig;
        rig.locate (c.startBeat);
        rig.setPlaying (true);
        rig.renderTo (c.expected.back().sample + 1, 700);
        EXPECT_EQ (rig.hits(), c.expected);
    }
}

// Hosts round their positions: a transport started on a bar line may report a position a
// fraction of a sample before it. The first sample still plays the bar's step, and the pattern
// stays on the grid instead of playing that step for one sample and everything after it a step
// late.
TEST (SequencerClock, AStartAHairBeforeAStepBoundaryCountsAsOnIt)
{
    // samplesEarly is how far before barBeat the start lies, in samples. A negative value marks
    // the first case, which uses the reported position as given.
    struct Case { double bpm; double rate; double barBeat; double samplesEarly; };
    const Case cases[] = {
        { 123.0, 48000.0, 16.0, -1.0 }, // the position a host reported: 15.99999377 beats
        { 123.0, 48000.0, 16.0, 0.146 },  { 123.0, 44100.0, 16.0, 0.2 },   { 97.3, 96000.0, 4.0, 0.24 },
        { 174.0, 44100.0, 1024.0, 0.1 },  { 60.0, 192000.0, 8.0, 0.249 },  { 140.0, 48000.0, 12.75, 0.2 },
        { 120.0, 22050.0, 100000.0, 0.2 },
    };

    for (const auto& c : cases)
    {
        const double beatsPerSample = c.bpm / (60.0 * c.rate);
        // At 123 BPM and 48 kHz one sample is 123 / 2880000 beats, so 0.146 samples early is about
        // 6.2e-6 beats before beat 16.
        const double start = c.samplesEarly < 0.0 ? 15.99999377 : c.barBeat - c.samplesEarly * beatsPerSample;
        // Recomputed from the double start, so the rounding of the subtraction is included. The
        // first case comes out at about 0.146 samples.
        const double early = (c.barBeat - start) / beatsPerSample;
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, " + juce::String (c.rate) + " Hz, " + juce::String (early, 3)
                      + " samples before beat " + juce::String (c.barBeat));
        // The start must really lie before the bar, or the case would test nothing.
        ASSERT_GT (early, 0.0);

        Rig rig (c.rate);
        rig.setTempo (c.bpm);
        rig.locate (start);
        rig.setPlaying (true);
        // One sixteenth in samples. At 123 BPM and 48 kHz it is about 5853.7, so the boundaries do
        // not fall on whole samples.
        const double stepSamples = 0.25 / beatsPerSample;
        // Four and a half sixteenths take in the first step and four boundaries: five events.
        rig.renderTo ((std::int64_t) std::ceil (4.5 * stepSamples), 512);

        const auto hits = rig.hits();
        ASSERT_EQ (hits.size(), 5u);
        for (size_t k = 0; k < hits.size(); ++k)
        {
            EXPECT_EQ (hits[k].step, (int) k);
            // Boundaries count from the bar, which lies `early` samples after the start, so step k
            // sits near k * stepSamples + early. A pattern running a step late would miss by
            // thousands of samples.
            EXPECT_NEAR ((double) hits[k].sample, k == 0 ? 0.0 : (double) k * stepSamples + early, 1.0) << k;
        }
    }
}

TEST (SequencerClock, TempoZeroHoldsTheClock)
{
    Rig rig;
    rig.setTempo (0.0);
    rig.setPlaying (true);
    rig.renderTo (48000);
    // At 0 BPM the head never moves, so only the step at the start plays in a whole second.
    ASSERT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 } }));
    const double held = rig.seq().getClockPosition();
    EXPECT_DOUBLE_EQ (held, 0.0);

    // The tempo comes back: the next step plays on the grid.
    rig.setTempo (120.0);
    // When 120 BPM returns at sample 48000 the head is still at beat 0, so the next boundary lies
    // 6000 samples on, at 54000, followed by 60000.
    rig.renderTo (60001);
    EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 54000, 1 }, { 60000, 2 } }));

    // Switching in at tempo 0 gives up waiting for the host grid after a pair of steps at 120 BPM.
    Rig joining;
    joining.setTempo (0.0);
    // At 0 BPM the head stays at beat 1.1, so no host boundary ever arrives.
    joining.locate (1.1);
    joining.setPlaying (true);
    joining.renderTo (1000);
    // As SwitchingInDuringPlaybackWaitsForTheNextHostStep shows through seqRun, false switches out
    // here and true switches back in.
    joining.processor.engine.sequencer.applyRunState (false, true);
    joining.renderTo (2000);
    joining.processor.engine.sequencer.applyRunState (true, true);
    EXPECT_TRUE (joining.seq().getStatus().followHostGrid);
    joining.renderTo (20000, 333);
    // The wait ends 12000 samples after switching in, two sixteenths at 120 BPM. Step 1 plays
    // then, although the host grid has not moved.
    EXPECT_EQ (joining.hits(), (std::vector<Hit> { { 0, 0 }, { 2000 + 12000, 1 } }));
}

TEST (SequencerClock, AbsurdHostValuesLeaveTheOutputAndTheClockSane)
{
    // A host may report any finite tempo and position, and may hand over a buffer without
    // channels. The LFO, locked to the position and on the pan, turns any overflow of the clock
    // into non-finite output.
    constexpr double huge = std::numeric_limits<double>::max();
    // hasPpq false makes the head report no beat position, and 0 channels hands the processor an
    // empty buffer.
    struct Case
    {
        const char* name;
        double bpm;
        bool hasPpq;
        double ppq;
        int channels;
    };
    const Case cases[] = {
        { "tempo 1e300", 1.0e300, true, 0.0, 2 },
        { "largest tempo", huge, true, 0.0, 2 },
        { "largest tempo, no beat position", huge, false, 0.0, 2 },
        { "position 1e19", 120.0, true, 1.0e19, 2 },
        { "position -1e19", 120.0, true, -1.0e19, 2 },
        { "largest position", 120.0, true, huge, 2 },
        { "no channels", 120.0, true, 0.0, 0 },
        { "no channels, largest tempo and position", huge, true, huge, 0 },
    };

    // One case; a failed assertion ends only its own case.
    const auto run = [] (const Case& c) {
        Rig rig;
        for (const auto& [id, value] : { std::pair { "lfoSync", 1.0f }, { "lfoRetrig", 0.0f }, { "lfoWave", 1.0f },
                                         { "lfoRate", 1.0f }, { "lfoDest", 18.0f }, { "lfoAmt", 1.0f } })
            rig.set (id, value);
        rig.setPlaying (true);
        // Written straight to the head, bypassing rebase, since every block below sets the
        // position again.
        rig.head().bpm = c.bpm;
        rig.head().hasPpq = c.hasPpq;

        for (int b = 0; b < 100; ++b)
        {
            // The position is pinned rather than advanced, so every one of the 100 blocks reports
            // the same extreme value.
            rig.head().ppq = c.ppq;
            juce::AudioBuffer<float> buffer (c.channels, 512);
            juce::MidiBuffer midi;
            // A note-on at sample 7 of every tenth block keeps a voice sounding, so non-finite
            // output would show in the buffer.
            if (b % 10 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 7);
            // Calls processBlock directly to pass a buffer of c.channels channels, which
            // Rig::block cannot do. The sample count and log drain are therefore done by hand.
            rig.processor.processBlock (buffer, midi);
            rig.total += 512;
            rig.drain();

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << b << " sample " << i;
            // A failed ASSERT returns only from the run lambda, so the next case still runs.
            ASSERT_LE (std::abs (rig.seq().getClockPosition()), 1.0e12 + 1.0e6) << "block " << b;
            ASSERT_GE (rig.seq().getBlockTempo(), 0.0);
            ASSERT_LE (rig.seq().getBlockTempo(), 10000.0);
            // Checked even with no channels, where the buffer would show nothing.
            ASSERT_TRUE (std::isfinite (rig.processor.engine.modulation.getState().lfoValue));
        }

        // Sane values return (the host relocates to beat 4): the steps run on the grid again.
        rig.head().bpm = 120.0;
        rig.head().hasPpq = true;
        rig.locate (4.0);
        const auto from = rig.events.size();
        const auto start = rig.total;
        // Beat 4 lies on the grid, so the first step plays at `start`. The 24001 samples that
        // follow hold boundaries at 0, 6000, …, 24000: five events.
        rig.renderTo (start + 24001);
        ASSERT_EQ (rig.events.size() - from, 5u);
        for (size_t k = 0; k < 5; ++k)
        {
            const auto& e = rig.events[from + k];
            EXPECT_EQ (e.sample, start + 6000 * (std::int64_t) k);
            if (k > 0)
            {
                // Only the order of steps is checked, since the test does not fix the step reached
                // during the absurd blocks.
                EXPECT_EQ (e.step, (rig.events[from + k - 1].step + 1) % 8);
            }
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        run (c);
    }
}

TEST (SequencerClock, AHostWithoutBeatPositionCountsStepsFromTheStart)
{
    // Without a beat position the sequencer counts the steps itself from the sample it starts
    // on, so the first step lasts a whole step like every other, however long the instance had
    // been running before.
    struct Case
    {
        const char* name;
        std::int64_t stopAt, startAgainAt; // 0, 0: plays from the first block on
        int blockSize;
        std::int64_t firstStep;
    };
    const Case cases[] = {
        { "from the first block", 0, 0, 512, 0 },
        { "restarted at an odd sample", 14000, 24321, 512, 24321 },
        { "restarted at an odd sample, odd blocks", 14000, 24321, 333, 24321 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // Reset on start makes the restart play step 0, as the expected k % 8 requires.
        rig.set (kv::ids::seqResetOnStart, 1.0f);
        rig.head().hasPpq = false;
        rig.setPlaying (true);
        if (c.startAgainAt > 0)
        {
            // renderTo clips its last block, so the host starts again exactly at 24321, a sample
            // that lies on no sixteenth of the earlier count.
            rig.renderTo (c.stopAt, c.blockSize);
            rig.setPlaying (false);
            rig.renderTo (c.startAgainAt, c.blockSize);
            rig.setPlaying (true);
        }
        const auto before = rig.events.size();
        // 60001 samples past the first step cover eleven steps, at offsets 0 to 60000.
        rig.renderTo (c.firstStep + 60001, c.blockSize);

        ASSERT_EQ (rig.events.size() - before, 11u);
        for (size_t k = 0; k < 11; ++k)
        {
            // Steps follow every 6000 samples from the restart sample itself, not from sample 0 or
            // the earlier run.
            EXPECT_EQ (rig.events[before + k].sample, c.firstStep + 6000 * (std::int64_t) k) << k;
            EXPECT_EQ (rig.events[before + k].step, (int) (k % 8)) << k;
        }
    }
}

//==============================================================================
// Run state and transport

TEST (SequencerTransport, SwitchingInDuringPlaybackWaitsForTheNextHostStep)
{
    struct Case
    {
        const char* name;
        bool hasPpq;
        bool resetOnStart;
        std::vector<Hit> expected;
    };
    // With a beat position, switching in at 32000 waits for the host's next sixteenth. The head
    // has played 32000 samples, so that sixteenth falls at 36000. Reset on start plays that step
    // as 0.
    const Case cases[] = {
        { "continues after the last step", true, false, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 36000, 3 }, { 42000, 4 } } },
        { "reset on start", true, true, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 36000, 0 }, { 42000, 1 } } },
        // Without a beat position there is no grid to wait for: the next step plays at once.
        { "no beat position", false, false, { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 32000, 3 }, { 38000, 4 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig.head().hasPpq = c.hasPpq;
        rig.set (kv::ids::seqResetOnStart, c.resetOnStart ? 1.0f : 0.0f);
        rig.setPlaying (true);
        rig.renderTo (14000);
        // Switches out at 14000, after step 2 played at 12000, so the steps due from 18000 to
        // 30000 do not play.
        rig.processor.engine.sequencer.applyRunState (false, true);
        // Switching out through applyRunState also moves the seqRun parameter.
        EXPECT_LT (test::getParameter (rig.processor, kv::ids::seqRun), 0.5f);
        rig.renderTo (32000);
        rig.processor.engine.sequencer.applyRunState (true, true);
        EXPECT_GT (test::getParameter (rig.processor, kv::ids::seqRun), 0.5f);
        rig.renderTo (c.expected.back().sample + 1, 256);
        EXPECT_EQ (rig.hits(), c.expected);
    }
}

TEST (SequencerTransport, TransportStartResumesOrRestarts)
{
    for (const bool resetOnStart : { false, true })
    {
        SCOPED_TRACE (resetOnStart);
        Rig rig;
        rig.set (kv::ids::seqResetOnStart, resetOnStart ? 1.0f : 0.0f);
        rig.setPlaying (true);
        rig.renderTo (14000);
        rig.setPlaying (false);
        rig.renderTo (24000);
        // Once the host stops, the clock stops too, and the shown step stays at the last one
        // played.
        EXPECT_FALSE (rig.seq().isClockRunning());
        EXPECT_EQ (rig.seq().getStatus().currentStep, 2);

        rig.setPlaying (true); // the host resumes at beat 14000 / 24000
        rig.renderTo (34001);
        // A resume plays a step at once at 24000. The next host sixteenth, at transport sample
        // 18000, comes 4000 samples later at 28000.
        const int first = resetOnStart ? 0 : 3;
        EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 24000, first },
                                                   { 28000, first + 1 }, { 34000, first + 2 } }));
    }
}

TEST (SequencerTransport, ResetWhileStoppedShowsTheFirstStepAndStartsFromIt)
{
    for (const int page : { 0, 1 })
    {
        SCOPED_TRACE (page);
        Rig rig;
        // Set before playing; page 1 numbers its steps 8 to 15.
        rig.seq().setEditPage (page);
        rig.setPlaying (true);
        rig.renderTo (20000);
        rig.setPlaying (false);
        rig.renderTo (21000);
        // By 20000, four steps have played, at 0, 6000, 12000 and 18000.
        EXPECT_EQ (rig.seq().getStatus().currentStep, page * 8 + 3);

        rig.seq().requestReset();
        // One 64-sample block is enough for the reset request to move the shown step to the page's
        // first and to clear the request.
        rig.renderTo (21064, 64);
        EXPECT_EQ (rig.seq().getStatus().currentStep, page * 8);
        EXPECT_FALSE (KVSequencerStatusAccess::isResetRequested (rig.seq()));

        rig.setPlaying (true);
        rig.renderTo (30000);
        // Four steps before the stop, plus the step played at once on resuming and the one at the
        // next host sixteenth, 21064 + 4000 = 25064.
        ASSERT_EQ (rig.events.size(), 6u);
        EXPECT_EQ (rig.hits()[4], (Hit { 21064, page * 8 }));
        EXPECT_EQ (rig.events[5].step, page * 8 + 1);
    }
}

TEST (SequencerTransport, ResetWhileRunningPlaysTheFirstStepNext)
{
    Rig rig;
    rig.setDistinctPattern();
    // With a 5-step velocity lane and 6- and 7-step mod lanes, an unreset fourth event would read
    // step 3 in each of them, so reading step 0 shows all lanes restarted.
    rig.setLanes (8, 5, 6, 7);
    rig.setPlaying (true);
    rig.renderTo (14000);
    rig.seq().requestReset();
    // The reset asked for mid-step plays step 0 at the next boundary, 18000, not at once, and the
    // grid stays where it was.
    rig.renderTo (24001);

    EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 0 }, { 24000, 1 } }));
    // All four lanes start over at the reset.
    const auto& restart = rig.events[3];
    EXPECT_EQ (restart.velocity, rig.value (kv::StepFamily::Velocity, 0));
    EXPECT_EQ (restart.modA, rig.value (kv::StepFamily::ModA, 0));
    EXPECT_EQ (restart.modB, rig.value (kv::StepFamily::ModB, 0));
}

TEST (SequencerTransport, FreeRunPlaysOnTheInstrumentsTempoWhileTheHostIsStopped)
{
    Rig rig;
    rig.set (kv::ids::tempo, 100.0f); // 7200 samples per step
    rig.renderTo (1000);
    // The head was never set playing here, and no free run is on, so nothing plays.
    EXPECT_TRUE (rig.events.empty());

    // The free run starts at the block edge, sample 1000, and plays its first step there.
    rig.processor.engine.sequencer.startFreeRun();
    rig.renderTo (1000 + 3 * 7200 + 1, 300);
    EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 1000, 0 }, { 8200, 1 }, { 15400, 2 }, { 22600, 3 } }));

    rig.processor.engine.sequencer.stopFreeRun();
    rig.renderTo (40000);
    // Stopping at 22601 keeps the step due at 29800 from playing.
    EXPECT_EQ (rig.events.size(), 4u);

    // A new free run starts its clock at 0 and continues with the next step.
    rig.processor.engine.sequencer.startFreeRun();
    rig.renderTo (40000 + 7200 + 1);
    EXPECT_EQ (rig.hits().back(), (Hit { 47200, 5 }));
    // The step count resumes at 4 rather than restarting, while the clock restarts at the new free
    // run's first sample.
    EXPECT_EQ (rig.hits()[4], (Hit { 40000, 4 }));

    // The host starting ends the free run; the sequencer follows the host from there.
    rig.locate (0.0);
    // The host starts from beat 0 at sample 47201. The count carries on with 6 there and 7 one
    // host sixteenth later.
    rig.setPlaying (true);
    rig.renderTo (60000);
    EXPECT_FALSE (rig.seq().getStatus().freeRunning);
    EXPECT_EQ (rig.hits()[6], (Hit { 47201, 6 }));
    EXPECT_EQ (rig.hits()[7], (Hit { 47201 + 6000, 7 }));
}

TEST (SequencerTransport, InstanceCreatedDuringPlaybackStaysSwitchedOut)
{
    // Without a Rig, the construction time is not moved back.
    KVProcessor processor; // its first block arrives at once, with the host playing
    test::Host host (processor);
    host.playHead.playing = true;
    for (int i = 0; i < 20; ++i)
        host.block (512);
    EXPECT_TRUE (processor.engine.sequencer.getStatus().switchedOut);
    EXPECT_EQ (processor.engine.sequencer.getNumLoggedSteps(), 0u);

    // Switching in explicitly lets the steps run with the host already playing.
    processor.engine.sequencer.applyRunState (true, true);
    for (int i = 0; i < 20; ++i)
        host.block (512);
    EXPECT_GT (processor.engine.sequencer.getNumLoggedSteps(), 0u);
}

TEST (SequencerTransport, Controller119SwitchesAtOnceAndMovesSeqRun)
{
    Rig rig;
    rig.setPlaying (true);
    rig.renderTo (8000);

    // Controller 119 at value 0 arrives at sample 100 of the block that starts at 8000.
    rig.block (4000, Rig::controller (119, 0, 100));
    EXPECT_TRUE (rig.seq().getStatus().switchedOut);
    EXPECT_FALSE (rig.seq().isClockRunning());
    EXPECT_LT (test::getParameter (rig.processor, kv::ids::seqRun), 0.5f);
    rig.renderTo (20000);
    // The steps due at 12000 and 18000 do not play.
    EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 6000, 1 } }));

    // Back in: it joins the host grid at its next step and continues the pattern.
    rig.block (1000, Rig::controller (119, 127));
    EXPECT_GT (test::getParameter (rig.processor, kv::ids::seqRun), 0.5f);
    rig.renderTo (30001);
    // Switched in at 20000, the sequencer waits for the host sixteenth at 24000 and plays step 2
    // there, continuing the pattern.
    EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 6000, 1 }, { 24000, 2 }, { 30000, 3 } }));
}

TEST (SequencerTransport, SwitchingInAgainWhileRunningKeepsThePattern)
{
    Rig rig;
    // Reset on start is on, yet switching in while already in leaves the pattern and its count
    // unchanged.
    rig.set (kv::ids::seqResetOnStart, 1.0f);
    rig.setPlaying (true);
    rig.renderTo (15000);
    rig.block (1000, Rig::controller (119, 127));
    rig.processor.engine.sequencer.applyRunState (true, true);
    rig.renderTo (30001);
    EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 3 }, { 24000, 4 }, { 30000, 5 } }));
}

TEST (SequencerTransport, Controller110StartsAndStopsFreeRunOnlyWhileTheHostIsStopped)
{
    // While the host plays, 110 changes nothing.
    {
        Rig rig;
        rig.setPlaying (true);
        rig.renderTo (7000);
        rig.block (1000, Rig::controller (110, 127));
        rig.renderTo (13000);
        rig.block (1000, Rig::controller (110, 0));
        rig.renderTo (18001);
        EXPECT_FALSE (rig.seq().getStatus().freeRunning);
        EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 3 } }));
    }

    // Host stopped and switched out: 110 at 127 switches in, moves seqRun to 1 and runs free.
    {
        Rig rig;
        rig.set (kv::ids::tempo, 150.0f); // 4800 samples per step
        // Switches out with the host stopped.
        rig.processor.engine.sequencer.applyRunState (false, true);
        rig.renderTo (1000);
        ASSERT_LT (test::getParameter (rig.processor, kv::ids::seqRun), 0.5f);

        // The controller at sample 1000 switches in and starts a free run, whose first step plays
        // on that sample.
        rig.block (500, Rig::controller (110, 127));
        EXPECT_TRUE (rig.seq().getStatus().freeRunning);
        EXPECT_FALSE (rig.seq().getStatus().switchedOut);
        EXPECT_GT (test::getParameter (rig.processor, kv::ids::seqRun), 0.5f);
        rig.renderTo (1000 + 4800 + 1);
        EXPECT_EQ (rig.hits(), (std::vector<Hit> { { 1000, 0 }, { 5800, 1 } }));

        // Value 0 at sample 5801 ends the free run, so no step plays by 20000.
        rig.block (500, Rig::controller (110, 0));
        rig.renderTo (20000);
        EXPECT_FALSE (rig.seq().getStatus().freeRunning);
        EXPECT_EQ (rig.events.size(), 2u);
    }
}

TEST (SequencerTransport, RunSwitchClickAndAutomationFollowTheRunState)
{
    struct Case
    {
        const char* name;
        bool hostPlaying, switchedOut, freeRun;
        bool switchedOutAfter, freeRunAfter, clockRunsAfter;
    };
    // The click toggles the switch: switched-out states come back in, and switched-in states go
    // out, a free run ending with them. Unlike controller 110, clicking in starts no free run. The
    // clock then runs only if the host plays.
    const Case cases[] = {
        { "switched out, host stopped", false, true, false, false, false, false },
        { "switched out, host playing", true, true, false, false, false, true },
        { "waiting for the host", false, false, false, true, false, false },
        { "following the host", true, false, false, true, false, false },
        { "free running", false, false, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig.setPlaying (c.hostPlaying);
        // Automating seqRun to 0 switches the sequencer out.
        if (c.switchedOut)
            rig.set (kv::ids::seqRun, 0.0f); // host automation
        if (c.freeRun)
            rig.processor.engine.sequencer.startFreeRun();
        rig.renderTo (6500);
        ASSERT_EQ (rig.seq().getStatus().switchedOut, c.switchedOut);
        // The clock runs only when switched in and either the host plays or a free run is on.
        ASSERT_EQ (rig.seq().isClockRunning(), ! c.switchedOut && (c.hostPlaying || c.freeRun));

        rig.seq().clickRunSwitch();
        rig.renderTo (13000);
        EXPECT_EQ (rig.seq().getStatus().switchedOut, c.switchedOutAfter);
        EXPECT_EQ (test::getParameter (rig.processor, kv::ids::seqRun) > 0.5f, ! c.switchedOutAfter);
        EXPECT_EQ (rig.seq().getStatus().freeRunning, c.freeRunAfter);
        EXPECT_EQ (rig.seq().isClockRunning(), c.clockRunsAfter);
    }
}

//==============================================================================
// Lanes, pages and chain mode

TEST (SequencerLanes, LanesOfDifferentLengthsDriftAgainstEachOther)
{
    struct Case { int pitchLength, velocityLength; int period; };
    // The period is the least common multiple of the two lane lengths (12, 3 and 40), after which
    // the two lanes line up again.
    const Case cases[] = { { 4, 3, 12 }, { 1, 3, 3 }, { 8, 5, 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitchLength * 100 + c.velocityLength);
        Rig rig;
        rig.setDistinctPattern();
        rig.setLanes (c.pitchLength, c.velocityLength, 2, 7);
        rig.set (kv::ids::clockMult, 8.0f); // 1000 samples a step
        rig.setPlaying (true);
        // Two periods at 1000 samples a step give 2 * period events; the end sample itself is not
        // rendered.
        rig.renderTo (2 * c.period * 1000);

        // One event per clock step, also with a pitch lane of one step.
        ASSERT_EQ (rig.events.size(), (size_t) (2 * c.period));
        for (size_t k = 0; k < rig.events.size(); ++k)
        {
            const auto& e = rig.events[k];
            EXPECT_EQ (e.sample, (std::int64_t) k * 1000);
            // The step number follows the pitch lane.
            EXPECT_EQ (e.step, (int) k % c.pitchLength);
            EXPECT_FLOAT_EQ (e.note, 40.0f + (float) ((int) k % c.pitchLength));
            EXPECT_EQ (e.velocity, rig.value (kv::StepFamily::Velocity, (int) k % c.velocityLength));
            EXPECT_EQ (e.modA, rig.value (kv::StepFamily::ModA, (int) k % 2));
            EXPECT_EQ (e.modB, rig.value (kv::StepFamily::ModB, (int) k % 7));
        }
        // The mod lanes hand their last values to the modulation as -1 ... +1.
        EXPECT_FLOAT_EQ (rig.seq().getModAValue(), 2.0f * rig.events.back().modA - 1.0f);
        EXPECT_FLOAT_EQ (rig.seq().getModBValue(), 2.0f * rig.events.back().modB - 1.0f);
    }
}

TEST (SequencerLanes, PagesAndChainModeChooseTheStepsThatPlay)
{
    struct Case { bool chain; int page; int length; std::vector<int> steps; };
    // In normal mode the edit page supplies 8 steps and a lane plays at most 8 of them: page 1
    // with length 16 plays 8 to 15, and with length 3 plays 8 to 10. Chain mode plays from step 0
    // across both pages, whatever the edit page.
    const Case cases[] = {
        { false, 0, 16, { 0, 1, 2, 3, 4, 5, 6, 7, 0, 1 } },   // normal mode plays at most 8
        { false, 1, 16, { 8, 9, 10, 11, 12, 13, 14, 15, 8, 9 } },
        { false, 1, 3, { 8, 9, 10, 8, 9, 10, 8, 9, 10, 8 } },
        { true, 1, 16, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1 } },
        { true, 0, 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.chain ? 100 : 0) + c.page * 10 + c.length);
        Rig rig;
        rig.setDistinctPattern();
        rig.setLanes (c.length, c.length);
        rig.seq().setChainMode (c.chain);
        rig.seq().setEditPage (c.page);
        rig.set (kv::ids::clockMult, 8.0f);
        rig.setPlaying (true);
        // Ends one sample before the next boundary, so exactly steps.size() events play.
        rig.renderTo ((std::int64_t) c.steps.size() * 1000);

        ASSERT_EQ (rig.events.size(), c.steps.size());
        for (size_t k = 0; k < c.steps.size(); ++k)
        {
            EXPECT_EQ (rig.events[k].step, c.steps[k]);
            EXPECT_FLOAT_EQ (rig.events[k].note, 40.0f + (float) c.steps[k]);
            EXPECT_EQ (rig.events[k].velocity, rig.value (kv::StepFamily::Velocity, c.steps[k]));
        }
    }
}

TEST (SequencerLanes, SwitchingPagesOrStatesDuringPlaybackReplaysNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (Rig&)> change;
        std::vector<Hit> expected;
    };
    // At 15000, step 2 of page 0 is playing. A page switch plays the same position of page 1, step
    // 11 at 18000, with or without markStateReplaced. Turning chain mode on in page 0 simply
    // continues. With the pitch lane cut to 2 steps and markStateReplaced, the step under the
    // position counts as played, so 18000 plays 1.
    const Case cases[] = {
        { "page switch", [] (Rig& r) { r.seq().setEditPage (1); r.seq().markStateReplaced(); },
          { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 11 }, { 24000, 12 } } },
        { "page switch, no request", [] (Rig& r) { r.seq().setEditPage (1); },
          { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 11 }, { 24000, 12 } } },
        { "chain mode on", [] (Rig& r) { r.seq().setChainMode (true); r.seq().markStateReplaced(); },
          { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 3 }, { 24000, 4 } } },
        // A state replacement that shortens the pitch lane: the step now under the position
        // counts as played.
        { "state replaced", [] (Rig& r) { r.set (kv::ids::pitchSteps, 1.0f); r.seq().markStateReplaced(); },
          { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 18000, 1 }, { 24000, 0 } } },
        // The same length change by itself moves the lane at once.
        { "lane length only", [] (Rig& r) { r.set (kv::ids::pitchSteps, 1.0f); },
          { { 0, 0 }, { 6000, 1 }, { 12000, 2 }, { 15000, 0 }, { 18000, 1 }, { 24000, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig.setPlaying (true);
        // 500-sample blocks reach 15000 exactly, so the change lands mid-step 2.
        rig.renderTo (15000, 500);
        c.change (rig);
        rig.renderTo (24001, 500);
        EXPECT_EQ (rig.hits(), c.expected);
    }
}

TEST (SequencerLanes, ChainModeOffWhileStepTwelvePlaysGoesOnInThePage)
{
    Rig rig;
    rig.seq().setChainMode (true);
    rig.set (kv::ids::clockMult, 8.0f);
    rig.setPlaying (true);
    // At 1000 samples a step, step 12 fired at 12000 and is still playing at 12500.
    rig.renderTo (12500);
    ASSERT_EQ (rig.seq().getStatus().currentStep, 12);

    rig.seq().setChainMode (false);
    rig.seq().markStateReplaced();
    rig.renderTo (15001);
    const auto hits = rig.hits();
    ASSERT_EQ (hits.size(), 16u);
    EXPECT_EQ (hits[12], (Hit { 12000, 12 }));
    // Step 13 would come next in chain mode. With chain off it plays the same place in page 0, 13
    // - 8 = 5, and goes on with 6 and 7.
    EXPECT_EQ (hits[13], (Hit { 13000, 5 }));
    EXPECT_EQ (hits[14], (Hit { 14000, 6 }));
    EXPECT_EQ (hits[15], (Hit { 15000, 7 }));
}

TEST (SequencerLanes, ChangesWhileStoppedDoNotSwallowTheFirstStep)
{
    Rig rig;
    rig.set (kv::ids::seqResetOnStart, 1.0f);
    rig.setPlaying (true);
    rig.renderTo (14000);
    rig.setPlaying (false);
    rig.renderTo (16000);

    // A preset load and a page switch while the host is stopped.
    rig.seq().markStateReplaced();
    rig.seq().setEditPage (1);
    rig.renderTo (18000);

    rig.setPlaying (true);
    rig.renderTo (18001);
    // With reset on start and page 1 selected, the restart plays 8, page 1's first step, at once
    // at 18000.
    EXPECT_EQ (rig.hits().back(), (Hit { 18000, 8 }));
}

//==============================================================================
// Ten minutes of playback: every step event on the ideal grid, to the sample.

TEST (SequencerClock, TenMinutesNeverDriftFromTheGrid)
{
    struct Case
    {
        double rate, bpm;
        int multiplier;
        float swing;
        bool freeRun;
    };
    const Case cases[] = {
        { 44100.0, 120.0, 4, 0.0f, false },  // 5512.5 samples a step
        { 44100.0, 137.0, 6, 0.3f, false },
        { 96000.0, 174.0, 4, 0.2f, false },
        { 96000.0, 97.0, 7, 0.25f, true },
    };

    // Sizes hosts use, and now and then any size at all.
    const int usualSizes[] = { 32, 64, 128, 256, 441, 480, 512, 1000, 1024, 2048, 4096 };
    // A fixed seed keeps the block sizes reproducible.
    std::mt19937 random (99);

    KVProcessor processor;
    // The processor exists only to supply the parameter tree these handles read.
    kv::ParameterHandles handles (processor.treeState);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM, x" + juce::String (c.multiplier)
                      + ", swing " + juce::String (c.swing) + (c.freeRun ? ", free run" : ""));

        kv::BlockParameters parameters {};
        // Starts from the tree's current values, then overrides multiplier, swing and tempo for
        // the case.
        handles.read (parameters);
        parameters.clockMult = c.multiplier;
        parameters.swing = c.swing;
        parameters.tempo = (float) c.bpm;

        KVSequencer sequencer;
        // Set far in the past, so playback from the first block does not leave the sequencer
        // switched out.
        sequencer.constructionTimeMs = -1.0e9;
        sequencer.prepare (c.rate);
        test::ScriptedPlayHead head;
        head.bpm = c.bpm;
        // The free-run case keeps the host stopped, so steps follow parameters.tempo, set to the
        // same bpm, and the ideal grid still starts at beat 0.
        head.playing = ! c.freeRun;
        if (c.freeRun)
            sequencer.startFreeRun();

        const auto grid = kv::StepGrid::make (c.multiplier, (double) c.swing);
        // Ten minutes of samples, 26,460,000 at 44.1 kHz.
        const auto total = (std::int64_t) (600.0 * c.rate);
        std::int64_t done = 0, maxDrift = 0, checked = 0;
        std::uint64_t read = 0;

        while (done < total)
        {
            // On average one block in 16 takes a random size from 1 to 4096; the others take one
            // of the usual sizes.
            int n = random() % 16 == 0 ? (int) (random() % 4096) + 1 : usualSizes[random() % std::size (usualSizes)];
            n = (int) std::min<std::int64_t> (n, total - done);

            // Position of the block's first sample, with beat 0 at sample 0.
            head.ppq = (double) done * c.bpm / (60.0 * c.rate);
            // Each block takes the same order: beginBlock with the head, the parameters and the
            // block length, advanceSample for every sample index in turn, then endBlock.
            sequencer.beginBlock (&head, parameters, n);
            for (int i = 0; i < n; ++i)
                sequencer.advanceSample (i, parameters.steps);
            sequencer.endBlock();
            done += n;

            ASSERT_LE (sequencer.getNumLoggedSteps() - read, KVSequencer::kStepLogSize);
            for (; read < sequencer.getNumLoggedSteps(); ++read, ++checked)
            {
                // The log index counts steps from the first at beat 0, so it is also the boundary
                // number on the ideal grid.
                const auto ideal = idealSample (boundaryBeat ((std::int64_t) read, grid), 0.0L, c.bpm, c.rate);
                maxDrift = std::max (maxDrift, std::abs (sequencer.getLoggedStep (read).sample - ideal));
            }
        }

        EXPECT_EQ (maxDrift, 0);
        // Every boundary inside the ten minutes played.
        std::int64_t expected = 0;
        // Counts the ideal boundaries below `total`, so a skipped or extra step fails even when
        // every logged step sits on the grid.
        while (idealSample (boundaryBeat (expected, grid), 0.0L, c.bpm, c.rate) < total)
            ++expected;
        EXPECT_EQ (checked, expected);
    }
}
