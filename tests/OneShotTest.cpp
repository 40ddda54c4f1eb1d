// One hit of the sound: the file the panel's drag source makes equals the renderer's --one-shot,
// it is the hit the instrument itself plays for the note, it ends where the sound falls below
// -90 dBFS, the drag folder keeps to itself, and an exported file that does not fit on the disk
// is not left behind.

#include "PluginProcessor.h"
#include "ExportTestSupport.h"
#include "sound/DragFolder.h"
#include "editor/DragSources.h"
#include "sound/ExportFiles.h"
#include "sound/OneShot.h"
#include "DiskLimits.h"

#include <gtest/gtest.h>

namespace
{
bool loadFactoryPreset (KVProcessor& processor, const juce::String& name)
{
    for (const auto& entry : processor.presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory && entry.name == name)
            return processor.presetLibrary.loadPreset (entry);
    return false;
}

juce::StringArray factoryPresetNames()
{
    KVProcessor probe;
    juce::StringArray names;
    for (const auto& entry : probe.presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory)
            names.add (entry.name);
    return names;
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int length)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;
    return -1;
}
} // namespace

// The drag source of an instance at the host's rate, after a note the host played, against the
// renderer's --one-shot of the same preset, rate and note: the same samples, 32-bit float, in the
// instrument's temporary folder.
TEST (OneShot, DragSourceFileEqualsTheRenderersOneShot)
{
    struct Case { const char* preset; double rate; int playedNote; };
    const Case cases[] = {
        { "Snare", 44100.0, -1 },
        { "Visionaire Kick", 96000.0, -1 },
        { "Closed HH", 48000.0, -1 },
        { "Melodi", 48000.0, 67 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        KVProcessor processor;
        ASSERT_TRUE (loadFactoryPreset (processor, c.preset));
        test::Host host (processor, c.rate);
        if (c.playedNote >= 0)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, c.playedNote, (juce::uint8) 100), 0);
            host.block (64, midi);
        }

        KVDragSource source (processor, KVDragSource::Kind::sound);
        source.prepare();
        ASSERT_TRUE (source.waitUntilPrepared (60000));
        const auto file = source.getPreparedFile();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), kv::dragfolder::location());
        EXPECT_EQ (file.getFileExtension(), ".wav");

        double rate = 0.0;
        int bits = 0;
        const auto dragged = test::readWavFile (file, &rate, &bits);
        EXPECT_EQ (rate, c.rate);
        EXPECT_EQ (bits, -32); // float

        test::ScratchFolder folder;
        const auto rendered = folder.file ("one-shot.wav");
        juce::StringArray args { "--preset", c.preset, "--one-shot", "--rate", juce::String (c.rate),
                                 "--out", rendered.getFullPathName() };
        if (c.playedNote >= 0)
            args.addArray ({ "--note", juce::String (c.playedNote) });
        const auto run = test::runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto expected = test::readWavFile (rendered);

        ASSERT_EQ (dragged.getNumSamples(), expected.getNumSamples());
        ASSERT_EQ (dragged.getNumChannels(), 2);
        EXPECT_GT (dragged.getMagnitude (0, dragged.getNumSamples()), 0.01f);
        EXPECT_EQ (firstDifference (dragged, expected, dragged.getNumSamples()), -1);
    }
}

// The one-shot is the hit the instrument plays: every factory preset, note 60 at full velocity
// into a fresh instance with its random generators seeded alike, gives the same samples; and
// where the one-shot ends the instance's sound stays below -90 dBFS.
TEST (OneShot, IsTheHitTheInstrumentPlays)
{
    const auto names = factoryPresetNames();
    ASSERT_GE (names.size(), 120);
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        KVProcessor processor;
        ASSERT_TRUE (loadFactoryPreset (processor, name));
        processor.setRandomSeed (kv::oneshot::kDefaultSeed);

        const auto oneShot = kv::oneshot::render (kv::oneshot::captureSound (processor.treeState, 48000.0));
        const int length = oneShot.getNumSamples();
        ASSERT_LT (length, (int) (kv::oneshot::kMaxSeconds * 48000.0) + 1);

        // The instance without a host transport, like a sampler's source: one note at the start.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        const int total = length + 24000;
        juce::AudioBuffer<float> played (2, total);
        for (int done = 0; done < total; done += 512)
        {
            const int n = std::min (512, total - done);
            juce::AudioBuffer<float> block (2, n);
            juce::MidiBuffer midi;
            if (done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                played.copyFrom (ch, done, block, ch, 0, n);
        }

        EXPECT_EQ (firstDifference (oneShot, played, length), -1);
        const float last = std::max (std::abs (oneShot.getSample (0, length - 1)), std::abs (oneShot.getSample (1, length - 1)));
        EXPECT_GE (last, kv::oneshot::kSilence) << "the one-shot ends on its last audible sample";
        EXPECT_LT (played.getMagnitude (length, total - length), kv::oneshot::kSilence);
    }
}

// The drag folder: new names never overwrite, odd names are made safe, and the clean-up at
// start-up removes only what is an hour old.
TEST (OneShot, DragFolderNamesFilesSafelyAndCleansOnlyOldOnes)
{
    const auto first = kv::dragfolder::newFile ("Kick: \"deep\" / 2", ".wav");
    ASSERT_NE (first, juce::File());
    EXPECT_EQ (first.getParentDirectory(), kv::dragfolder::location());
    EXPECT_FALSE (first.getFileName().containsAnyOf (":/\""));
    ASSERT_TRUE (first.replaceWithText ("x"));
    const auto second = kv::dragfolder::newFile ("Kick: \"deep\" / 2", ".wav");
    EXPECT_NE (second, first);
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (kv::dragfolder::newFile ("..", ".mid").getFileName().startsWith ("PULSKAR-16"));

    auto old = kv::dragfolder::location().getChildFile ("old.mid");
    ASSERT_TRUE (old.replaceWithText ("x"));
    ASSERT_TRUE (old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
    const auto now = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    EXPECT_EQ (kv::dragfolder::removeFilesOlderThan (now), 1);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (first.existsAsFile());
}

// On a disk that takes only part of a file, an export reports failure and leaves nothing; a
// reported success is the whole file.
TEST (ExportFiles, AFileThatDoesNotFitIsNotLeftBehind)
{
    KVProcessor processor;
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("ExportOnDisk");
    const auto pattern = kv::readPatternSettings (processor.treeState, false, 0);
    juce::MemoryOutputStream wholeMidi;
    kv::patternmidi::makePatternMidiFile (pattern, 120.0, 16.0).writeTo (wholeMidi, 1);
    juce::AudioBuffer<float> second (2, 4800); // a tenth of a second
    second.clear();

    test::forEachRefusingDisk (folder, [&] (test::RefusingDisk& disk) {
        ASSERT_TRUE (folder.createDirectory());
        const auto wav = folder.getChildFile ("hit.wav"), midi = folder.getChildFile ("pattern.mid");
        disk.fillLeaving (64);
        EXPECT_FALSE (kv::exportfiles::writeWav (second, 48000.0, wav));
        const bool midiWritten = kv::exportfiles::writePatternMidi (pattern, 120.0, 16.0, midi);
        disk.makeRoom();

        EXPECT_FALSE (wav.exists());
        if (midiWritten)
        {
            juce::MemoryBlock onDisk;
            ASSERT_TRUE (midi.loadFileAsData (onDisk));
            EXPECT_TRUE (onDisk == wholeMidi.getMemoryBlock());
        }
        else
        {
            EXPECT_FALSE (midi.exists());
        }
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), midiWritten ? 1 : 0)
            << "no temporary file stays";

        // With room again both go through.
        EXPECT_TRUE (kv::exportfiles::writeWav (second, 48000.0, wav));
        EXPECT_TRUE (kv::exportfiles::writePatternMidi (pattern, 120.0, 16.0, midi));
    });
}
