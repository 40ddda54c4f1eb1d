// The pattern as a MIDI file: what the file holds, and that the file played into the instrument
// with its sequencer switched off gives the hits the sequencer plays.

#include "PluginProcessor.h"
#include "ExportTestSupport.h"
#include "sequencer/PatternMidi.h"
#include "sound/ExportFiles.h"

#include <gtest/gtest.h>

namespace
{
using kv::StepFamily;

struct PatternCase
{
    const char* name;
    bool chain;
    int page;
    int pitchLength, velocityLength;
    int clockMult; // choice index: 0 = "1/5", 4 = "1x", 8 = "6x"
    float swing;
    bool fractionalVelocities; // otherwise every velocity is 1 or 0 (a rest)
};

// A pattern with a rest every fifth step and pitches all over the place.
void setUpPattern (KVProcessor& p, const PatternCase& c)
{
    for (int n = 0; n < kv::kNumSteps; ++n)
    {
        test::setParameter (p, kv::stepParameterId (StepFamily::Pitch, n), (float) (30 + (n * 7) % 25));
        const float velocity = c.fractionalVelocities ? 0.2f + 0.05f * (float) n : (n % 5 == 3 ? 0.0f : 1.0f);
        test::setParameter (p, kv::stepParameterId (StepFamily::Velocity, n), velocity);
    }
    test::setParameter (p, kv::ids::pitchSteps, (float) (c.pitchLength - 1));
    test::setParameter (p, kv::ids::velSteps, (float) (c.velocityLength - 1));
    test::setParameter (p, kv::ids::clockMult, (float) c.clockMult);
    test::setParameter (p, kv::ids::swing, c.swing);
    p.engine.sequencer.setChainMode (c.chain);
    p.engine.sequencer.setEditPage (c.page);
}

kv::PatternSettings settingsOf (KVProcessor& p)
{
    return kv::readPatternSettings (p.treeState, p.engine.sequencer.isChainMode(), p.engine.sequencer.getEditPage());
}

struct Hit
{
    std::int64_t sample;
    int note;
    float velocity;
};

// The note-ons of a MIDI file, at 120 BPM and 48 kHz (50 samples to a tick), after `offset`.
std::vector<Hit> hitsOfFile (const juce::File& file, std::int64_t offset)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    EXPECT_TRUE (in.openedOk() && midi.readFrom (in));
    std::vector<Hit> hits;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* event : *midi.getTrack (t))
            if (event->message.isNoteOn())
                hits.push_back ({ offset + (std::int64_t) std::llround (event->message.getTimeStamp()) * 50,
                                  event->message.getNoteNumber(), event->message.getFloatVelocity() });
    return hits;
}
} // namespace

// How long the file is: until pitch and velocity lanes (and the swing's pairs) meet on a bar line.
TEST (PatternMidi, LastsUntilTheLanesMeetOnABarLine)
{
    struct Case { int pitch, velocity, clockMult; double swing; bool chain; int bars; };
    const Case cases[] = {
        { 8, 8, 4, 0.0, false, 1 },     // 8 sixteenths: half a bar, so one bar
        { 4, 3, 4, 0.0, false, 3 },     // 12 sixteenths meet after 3 beats: three bars
        { 3, 3, 4, 0.2, false, 3 },     // swing pairs: 6 sixteenths
        { 3, 3, 4, 0.0, false, 3 },     // without swing 3 sixteenths: three bars as well
        { 8, 8, 0, 0.0, false, 5 },     // "1/5": 8 steps of 1.25 beats = 10 beats
        { 16, 15, 0, 0.0, true, 16 },   // would take 150 bars: capped
        { 12, 8, 4, 0.0, false, 1 },    // outside chain mode a lane of 12 plays 8
        { 1, 1, 8, 0.0, false, 1 },     // "6x", one step
    };
    for (const auto& c : cases)
    {
        kv::PatternSettings s;
        s.pitchSteps = c.pitch - 1;
        s.velSteps = c.velocity - 1;
        s.clockMult = c.clockMult;
        s.swing = c.swing;
        s.chainMode = c.chain;
        EXPECT_EQ (kv::patternmidi::barsUntilLanesMeet (s), c.bars)
            << c.pitch << " against " << c.velocity << ", multiplier " << c.clockMult << ", swing " << c.swing;
    }
}

// The file itself: 480 ticks to the quarter note, the tempo, 4/4, the notes of the shown page at
// their swung places, rests left out, and its end on the last bar line.
TEST (PatternMidi, FileHoldsTheNotesAtTheirTicksWithTempoAndLength)
{
    kv::PatternSettings s;
    for (int n = 0; n < kv::kNumSteps; ++n)
        s.steps[(size_t) n] = { 40.0f + (float) n + 0.3f, n == 10 ? 0.0f : 0.5f, 0.5f, 0.5f };
    s.editPage = 1;
    s.pitchSteps = 3;   // 4 steps
    s.velSteps = 7;
    s.swing = 0.25;

    const auto file = kv::patternmidi::makePatternMidiFile (s, 93.5);
    EXPECT_EQ (file.getTimeFormat(), 480);
    ASSERT_EQ (file.getNumTracks(), 1);
    const auto& track = *file.getTrack (0);

    double tempo = 0.0;
    int numerator = 0, denominator = 0;
    std::vector<std::pair<int, int>> notes; // tick, note
    std::vector<int> velocities;
    double end = 0.0;
    for (const auto* event : track)
    {
        const auto& m = event->message;
        if (m.isTempoMetaEvent())
            tempo = 60.0 / m.getTempoSecondsPerQuarterNote();
        if (m.isTimeSignatureMetaEvent())
            m.getTimeSignatureInfo (numerator, denominator);
        if (m.isNoteOn())
        {
            notes.emplace_back ((int) m.getTimeStamp(), m.getNoteNumber());
            velocities.push_back (m.getVelocity());
        }
        end = std::max (end, m.getTimeStamp());
    }
    EXPECT_NEAR (tempo, 93.5, 0.001);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);
    EXPECT_EQ (end, 1920.0); // 4 steps against 8: one bar

    // Page B: steps 9 ... 12 (pitches 48.3 ... 51.3, rounded), a sixteenth each, the first of
    // each pair lengthened to 150 ticks by the swing. Step 11 has velocity 0: the velocity lane
    // (8 long) rests on its third place, at ticks 240 and 1200.
    const std::vector<std::pair<int, int>> expected {
        { 0, 48 }, { 150, 49 }, { 390, 51 }, { 480, 48 }, { 630, 49 }, { 720, 50 }, { 870, 51 },
        { 960, 48 }, { 1110, 49 }, { 1350, 51 }, { 1440, 48 }, { 1590, 49 }, { 1680, 50 }, { 1830, 51 }
    };
    EXPECT_EQ (notes, expected);
    for (const int v : velocities)
        EXPECT_EQ (v, 64); // 0.5 x 127, rounded
}

// The round trip through the instrument: the sequencer plays the pattern; the exported file,
// played into a second instance with its sequencer switched out, triggers the same notes at the
// same samples with the same velocities (to MIDI's resolution).
TEST (PatternMidi, ExportedFileTriggersTheHitsTheSequencerPlays)
{
    const PatternCase cases[] = {
        { "page A, 1x", false, 0, 8, 8, 4, 0.0f, true },
        { "page B, 5 against 3, swing", false, 1, 5, 3, 4, 0.25f, true },
        { "chain, 16 against 12, 2x", true, 0, 16, 12, 5, 0.0f, false },
        { "one-step pitch lane, 4x", false, 0, 1, 6, 7, 0.0f, false },
        { "1/2 with full swing", false, 0, 7, 8, 3, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KVProcessor processor;
        setUpPattern (processor, c);
        const auto settings = settingsOf (processor);
        const int bars = kv::patternmidi::barsUntilLanesMeet (settings);

        test::ScratchFolder folder;
        const auto file = folder.file ("pattern.mid");
        ASSERT_TRUE (kv::exportfiles::writePatternMidi (settings, 120.0, bars, file));

        // The sequencer from a transport start, after one sample with the transport stopped.
        test::Host host (processor);
        host.playHead.playing = false;
        host.block (1);
        host.playHead.playing = true;
        std::vector<float> out;
        host.render (bars * 96000, 512, out);

        std::vector<Hit> played;
        for (std::uint64_t i = 0; i < processor.engine.sequencer.getNumLoggedSteps(); ++i)
        {
            const auto& step = processor.engine.sequencer.getLoggedStep (i);
            if (step.velocity > 0.0f)
                played.push_back ({ step.sample, (int) step.note, step.velocity });
        }

        const auto exported = hitsOfFile (file, 1);
        ASSERT_EQ (exported.size(), played.size());
        ASSERT_FALSE (played.empty());
        for (size_t i = 0; i < played.size(); ++i)
        {
            EXPECT_EQ (exported[i].sample, played[i].sample) << "hit " << i;
            EXPECT_EQ (exported[i].note, played[i].note) << "hit " << i;
            EXPECT_NEAR (exported[i].velocity, played[i].velocity, 0.5f / 127.0f) << "hit " << i;
        }
    }
}

// End to end through the renderer: --export-midi writes the pattern of a preset, and rendering
// that file with the sequencer off gives the sequencer's own render sample for sample (velocities
// of 1 and rests, which MIDI carries exactly), also where steps begin between two samples.
TEST (PatternMidi, RendererRoundTripIsSampleExact)
{
    // Tempos whose quarter note is a whole number of microseconds, as a MIDI file keeps it; at
    // 44.1 kHz most steps begin between two samples.
    struct Case { PatternCase pattern; const char* tempo; const char* rate; };
    const Case cases[] = {
        { { "page A, 1x", false, 0, 8, 8, 4, 0.0f, false }, "120", "48000" },
        { { "5 against 3, swing", false, 0, 5, 3, 4, 0.25f, false }, "96", "44100" },
        { { "chain, 16 against 12", true, 0, 16, 12, 4, 0.0f, false }, "125", "44100" },
        { { "1/5", false, 0, 8, 6, 0, 0.0f, false }, "100", "44100" },
        { { "3x, no rests", false, 0, 7, 3, 6, 0.0f, false }, "96", "44100" },
    };

    for (const auto& [c, tempo, rate] : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + tempo + " BPM, " + rate + " Hz");
        test::ScratchFolder folder;
        const auto preset = folder.file ("pattern.pk16");
        {
            KVProcessor processor;
            setUpPattern (processor, c);
            // A rest moves the pitch of a sound still ringing, which a file without the rest cannot
            // do: the hits here are over before the next step.
            test::setParameter (processor, kv::ids::vcaDecay, 0.01f);
            ASSERT_TRUE (test::writePresetFile (processor, preset));
        }
        const auto midi = folder.file ("pattern.mid"), sequenced = folder.file ("sequencer.wav"),
                   played = folder.file ("midi.wav");

        const auto exportRun = test::runRenderer ({ "--preset", preset.getFullPathName(), "--export-midi",
                                                    midi.getFullPathName(), "--tempo", tempo, "--bars", "4" });
        ASSERT_EQ (exportRun.exitCode, 0) << exportRun.output;
        ASSERT_TRUE (midi.existsAsFile());

        const juce::StringArray common { "--preset", preset.getFullPathName(), "--tempo", tempo, "--rate", rate,
                                         "--seed", "5", "--seconds", "11" };
        auto sequencerArgs = common;
        sequencerArgs.addArray ({ "--out", sequenced.getFullPathName() });
        auto midiArgs = common;
        midiArgs.addArray ({ "--set", "seqRun=0", "--midi", midi.getFullPathName(), "--out", played.getFullPathName() });
        ASSERT_EQ (test::runRenderer (sequencerArgs).exitCode, 0);
        ASSERT_EQ (test::runRenderer (midiArgs).exitCode, 0);

        // The file covers the pattern's bars; compare that long.
        juce::FileInputStream in (midi);
        juce::MidiFile file;
        ASSERT_TRUE (file.readFrom (in));
        file.convertTimestampTicksToSeconds();
        const int length = (int) std::llround (file.getLastTimestamp() * juce::String (rate).getDoubleValue());

        const auto a = test::readWavFile (sequenced), b = test::readWavFile (played);
        ASSERT_GE (a.getNumSamples(), length);
        ASSERT_GE (b.getNumSamples(), length);
        EXPECT_GT (a.getMagnitude (0, 0, length), 0.05f);
        int firstDifference = -1;
        for (int ch = 0; ch < 2 && firstDifference < 0; ++ch)
            for (int i = 0; i < length && firstDifference < 0; ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "the renders part at sample " << firstDifference;
    }
}

// What the renderer refuses around the exports: a clear message, an error code, and no file.
TEST (PatternMidi, RendererRefusesOddExportArguments)
{
    test::ScratchFolder folder;
    const auto target = folder.file ("x.mid").getFullPathName();
    struct Case { juce::StringArray args; int exitCode; const char* message; };
    const Case cases[] = {
        { { "--export-midi", folder.file ("missing/x.mid").getFullPathName() }, 1, "does not exist" },
        { { "--export-midi", folder.dir.getFullPathName() }, 1, "is a folder" },
        { { "--export-midi", target, "--bars", "17" }, 2, "at most 16" },
        { { "--export-midi", target, "--bars", "0" }, 2, "above 0" },
        { { "--export-midi" }, 2, "needs a value" },
        { { "--one-shot", "--note", "128", "--out", folder.file ("x.wav").getFullPathName() }, 2, "--note must lie between" },
    };
    for (const auto& c : cases)
    {
        const auto run = test::runRenderer (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0)
            << c.args.joinIntoString (" ");
    }
}
