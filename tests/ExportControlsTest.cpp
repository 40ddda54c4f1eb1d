// The export controls of the panel, driven like a user drives them and painted into images:
// the MIDI and WAV drag sources start a drag that offers the right file, and the MUTATE key
// mutates by the amount its modifier keys choose, as one undoable edit.

#include "PluginProcessor.h"
#include "ExportTestSupport.h"
#include "sound/DragFolder.h"
#include "editor/DragSources.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "sequencer/PatternMidi.h"

#include <gtest/gtest.h>

namespace
{
struct ExportControlsFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;

    void SetUp() override
    {
        processor.editorSettings.width = 1662;
        processor.editorSettings.height = 946;
        editor = std::make_unique<KVEditor> (processor);
    }
    void TearDown() override { editor.reset(); }

    KVExportControls& controls() { return editor->getExportControls(); }

    static juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                        juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &target, &target, now, downAt, now, 1, position != downAt);
    }

    // Press on the source and move away from it, as a drag out of the window begins.
    static void dragOut (KVDragSource& source)
    {
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> from { 10.0f, 10.0f };
        source.mouseEnter (mouseEvent (source, from, from, {}));
        source.mouseDown (mouseEvent (source, from, from, button));
        source.waitUntilPrepared (60000);
        for (int step = 1; step <= 4; ++step)
            source.mouseDrag (mouseEvent (source, from + juce::Point<float> (8.0f * (float) step, 0.0f), from, button));
    }
};
} // namespace

// The three controls sit where the artwork prints their caps, invisible like every control; the
// painted panel shows the caps there.
TEST_F (ExportControlsFixture, ControlsSitOnTheirPrintedCaps)
{
    using namespace kv::layout;
    const std::pair<juce::Component*, PanelRect> placed[] = {
        { &controls().patternDrag, kPatternDragRect },
        { &controls().soundDrag, kSoundDragRect },
        { &editor->getPresetRow().key (KVPresetRow::Key::mutate), kMutateRect },
    };

    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    test::saveScreenshot (image, "screenshot-panel.png");

    for (const auto& [component, r] : placed)
    {
        EXPECT_TRUE (editor->isParentOf (component)) << component->getName();
        EXPECT_EQ (editor->getLocalArea (component, component->getLocalBounds()), toScreen (r, 1662, 946)) << component->getName();
        EXPECT_EQ (component->getAlpha(), 0.0f) << component->getName();
        // A dark cap under the middle of the hit area, cream panel just outside it.
        const auto centre = image.getPixelAt ((int) (r.x + r.w / 2.0f), (int) (r.y + r.h / 2.0f + 5.0f));
        EXPECT_LT (centre.getBrightness(), 0.35f) << component->getName();
        const auto outside = image.getPixelAt ((int) (r.x - 12.0f), (int) (r.y + r.h / 2.0f));
        EXPECT_GT (outside.getBrightness(), 0.6f) << component->getName();
    }
}

// The MIDI drag offers a MIDI file of the pattern as it plays now (the page shown, at the
// instrument's tempo without a host), in the drag folder and nowhere near the presets.
TEST_F (ExportControlsFixture, PatternDragOffersThePatternAsMidi)
{
    // Page B first: shown for the first time, it starts as a copy of page A.
    editor->switchEditPage (1);
    test::setParameter (processor, kv::ids::tempo, 100.0f);
    test::setParameter (processor, kv::ids::pitchSteps, 4.0f);
    test::setParameter (processor, kv::ids::velSteps, 3.0f);
    test::setParameter (processor, kv::stepParameterId (kv::StepFamily::Velocity, 9), 0.0f);
    const float pagePitches[] { 60.0f, 63.0f, 67.0f, 70.0f, 72.0f }; // steps 9 ... 13 (page B)
    for (int i = 0; i < 5; ++i)
        test::setParameter (processor, kv::stepParameterId (kv::StepFamily::Pitch, 8 + i), pagePitches[i]);

    auto& source = controls().patternDrag;
    dragOut (source);
    EXPECT_EQ (source.getNumDragsStarted(), 1);
    const auto offered = source.getLastOfferedFiles();
    ASSERT_EQ (offered.size(), 1);
    const juce::File file (offered[0]);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), kv::dragfolder::location());
    EXPECT_EQ (file.getFileExtension(), ".mid");
    EXPECT_FALSE (file.isAChildOf (KVPresetLibrary::getUserPresetDirectory().getParentDirectory()));

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    ASSERT_EQ (midi.getNumTracks(), 1);
    std::vector<int> notes;
    double tempo = 0.0;
    for (const auto* event : *midi.getTrack (0))
    {
        if (event->message.isNoteOn())
            notes.push_back (event->message.getNoteNumber());
        if (event->message.isTempoMetaEvent())
            tempo = 60.0 / event->message.getTempoSecondsPerQuarterNote();
    }
    EXPECT_NEAR (tempo, 100.0, 0.01);
    // Pitch over 5 steps against velocity over 4 with its second step a rest: the lanes meet after
    // 20 sixteenths, on a bar line after five bars, 80 sixteenths of which every fourth is silent.
    // Page A would play 60 throughout.
    const int twentySixteenths[] { 60, /* rest */ 67, 70, 72, /* rest */ 63, 67, 70, /* rest */ 60, 63, 67,
                                   /* rest */ 72, 60, 63, /* rest */ 70, 72 };
    ASSERT_EQ (notes.size(), 60u);
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i], twentySixteenths[i % std::size (twentySixteenths)]) << "note " << i;

    // The same pattern again: the same file; a changed pattern: a new one.
    dragOut (source);
    EXPECT_EQ (source.getLastOfferedFiles(), offered);
    test::setParameter (processor, kv::stepParameterId (kv::StepFamily::Pitch, 8), 80.0f);
    dragOut (source);
    EXPECT_NE (source.getLastOfferedFiles(), offered);
}

// The WAV drag renders in the background and offers the WAV once it is there.
TEST_F (ExportControlsFixture, SoundDragOffersTheOneShotOnceRendered)
{
    auto& source = controls().soundDrag;
    dragOut (source);
    EXPECT_EQ (source.getNumDragsStarted(), 1);
    ASSERT_EQ (source.getLastOfferedFiles().size(), 1);
    const juce::File file (source.getLastOfferedFiles()[0]);
    EXPECT_EQ (file.getParentDirectory(), kv::dragfolder::location());
    double rate = 0.0;
    int bits = 0;
    const auto audio = test::readWavFile (file, &rate, &bits);
    EXPECT_EQ (bits, -32);
    EXPECT_GT (audio.getNumSamples(), 100);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f);
}

// Click, shift-click and alt-click mutate by small, medium and wild steps; each is one undo step.
TEST_F (ExportControlsFixture, MutateKeyTakesItsAmountFromTheModifiers)
{
    using kv::mutation::Amount;
    using M = juce::ModifierKeys;
    const std::pair<int, Amount> cases[] = {
        { 0, Amount::small }, { M::shiftModifier, Amount::medium }, { M::altModifier, Amount::wild },
        { M::ctrlModifier, Amount::wild }, { M::shiftModifier | M::altModifier, Amount::wild },
    };
    for (const auto& [flags, amount] : cases)
        EXPECT_EQ (mutationAmountFor (M (flags)), amount) << flags;

    KVProcessor reference;
    kv::mutation::mutate (reference, Amount::medium);

    processor.editHistory.clearUiHistory();
    auto& key = dynamic_cast<KVTextButton&> (editor->getPresetRow().key (KVPresetRow::Key::mutate));
    const auto button = M (M::leftButtonModifier | M::shiftModifier);
    const juce::Point<float> at { 5.0f, 5.0f };
    M::currentModifiers = button;
    key.mouseDown (mouseEvent (key, at, at, button));
    key.mouseUp (mouseEvent (key, at, at, M (M::shiftModifier)));
    M::currentModifiers = M();

    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), 1u);
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            EXPECT_EQ (parameter->getValue(), reference.treeState.getParameter (parameter->getParameterID())->getValue())
                << parameter->getParameterID();
        }
}
