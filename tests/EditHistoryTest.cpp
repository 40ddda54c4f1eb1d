// The edit history (gestures recorded, limited, undone, cleared) and the step clipboard.

#include "state/InstanceProcessor.h"
#include "StateTestSupport.h"
#include "SequencerStatusAccess.h"

#include <gtest/gtest.h>

namespace
{
using test::PresetFolderTest;
using Source = kv::PresetSource;

// Wraps one value change in a begin/end pair for a single id, so the whole change lands as one
// history entry, as a mouse drag would.
void drag (KVInstanceProcessor& p, const juce::String& id, float to)
{
    p.editHistory.beginUiEdit ({ id });
    test::setParameter (p, id, to);
    p.editHistory.endUiEdit();
}

TEST_F (PresetFolderTest, AKnobDragIsOneUndoableEntry)
{
    KVInstanceProcessor p;
    drag (p, "cutoff", 800.0f);

    // Many intermediate values, one entry holding the value before the drag.
    p.editHistory.beginUiEdit ({ "cutoff" });
    // Twelve intermediate values from 900 to 2000 in steps of 100; the history keeps only the
    // value held when the gesture began.
    for (float f = 900.0f; f <= 2000.0f; f += 100.0f)
        test::setParameter (p, "cutoff", f);
    p.editHistory.endUiEdit();
    ASSERT_EQ (p.editHistory.getNumUndoEntries(), 2u);

    // Undo jumps straight back to 800, the value before this gesture, and skips every intermediate
    // value.
    p.editHistory.undoLastUiEdit();
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 800.0f, 0.01f);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 1u);
    EXPECT_TRUE (p.presetLibrary.isModified());

    // Back at the Init sound: the modified mark goes with the last difference.
    p.editHistory.undoLastUiEdit();
    // 5515.448 is the cutoff the processor starts with, so both drags are now gone.
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 5515.448f, 0.01f);
    EXPECT_FALSE (p.presetLibrary.isModified());
}

TEST_F (PresetFolderTest, UndoRecomputesTheModifiedMark)
{
    KVInstanceProcessor p;
    // The loaded preset becomes the reference; the mark is cleared because the values match it
    // again, not because an edit was counted off.
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Cowbell")));
    const auto cutoff = test::getParameter (p, "cutoff");
    drag (p, "cutoff", 2000.0f);
    EXPECT_TRUE (p.presetLibrary.isModified());
    p.editHistory.undoLastUiEdit();
    EXPECT_FLOAT_EQ (test::getParameter (p, "cutoff"), cutoff);
    EXPECT_FALSE (p.presetLibrary.isModified());
}

TEST_F (PresetFolderTest, NothingChangedRecordsNothing)
{
    KVInstanceProcessor p;
    const auto cutoff = test::getParameter (p, "cutoff");

    // An entry compares the values before and after the gesture, so a gesture that ends where it
    // started records nothing.
    p.editHistory.beginUiEdit ({ "cutoff" });
    test::setParameter (p, "cutoff", 2000.0f);
    test::setParameter (p, "cutoff", cutoff);
    p.editHistory.endUiEdit();
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);

    // An end with no open edit, and an empty-id gesture that changes nothing, both leave the
    // history empty.
    p.editHistory.endUiEdit(); // no edit open
    p.editHistory.beginUiEdit ({});
    p.editHistory.endUiEdit();
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);

    p.editHistory.undoLastUiEdit(); // empty history: nothing happens
    EXPECT_EQ (test::getParameter (p, "cutoff"), cutoff);
}

TEST_F (PresetFolderTest, TheRunSwitchIsNeverRecorded)
{
    KVInstanceProcessor p;
    // Even inside an open edit with no id list, a change to the run switch is not recorded.
    p.editHistory.beginUiEdit ({});
    test::setParameter (p, "seqRun", 0.0f);
    p.editHistory.endUiEdit();
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);

    // performUiEdit runs the lambda inside one begin/end pair for the listed ids; naming seqRun
    // there still records nothing.
    p.editHistory.performUiEdit ({ "seqRun" }, [&] { test::setParameter (p, "seqRun", 1.0f); });
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);

    // The reset-on-start switch is an ordinary edit.
    p.editHistory.performUiEdit ({ "seqResetOnStart" }, [&] { test::setParameter (p, "seqResetOnStart", 1.0f); });
    ASSERT_EQ (p.editHistory.getNumUndoEntries(), 1u);
    p.editHistory.undoLastUiEdit();
    EXPECT_EQ (test::getParameter (p, "seqResetOnStart"), 0.0f);
}

TEST_F (PresetFolderTest, UndoingAPresetLoadBringsBackSoundAndName)
{
    KVInstanceProcessor p;
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Closed HH")));
    drag (p, "volume", 0.3f);
    // The edit page is changed outside any edit; undoing the load must bring it back together with
    // the preset's state.
    p.engine.sequencer.setEditPage (1);
    const auto before = test::parameterValues (p);
    // The fingerprint is kept so the check after undo can show the preset identity came back
    // exactly.
    const auto fingerprint = p.presetLibrary.getFingerprint();
    ASSERT_TRUE (p.presetLibrary.isModified());

    // An empty id list records everything the load changes, including the name, source, program
    // and page, not just parameters.
    p.editHistory.beginUiEdit ({});
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Perc Seq")));
    p.editHistory.endUiEdit();
    EXPECT_EQ (test::currentName (p), "Perc Seq");
    // The program numbers of the two factory presets; the undo further down must return to 2.
    EXPECT_EQ (p.getCurrentProgram(), 9);
    ASSERT_EQ (p.editHistory.getNumUndoEntries(), 2u);

    // Clears the flag so the check after undo shows that the undo itself asked for a state
    // replace.
    KVSequencerStatusAccess::clearStateReplaced (p.engine.sequencer);
    p.editHistory.undoLastUiEdit();
    EXPECT_EQ (test::differingValues (test::parameterValues (p), before), "");
    EXPECT_EQ (test::currentName (p), "Closed HH");
    EXPECT_EQ (test::currentSource (p), Source::Factory);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.engine.sequencer.getEditPage(), 1);
    EXPECT_TRUE (p.engine.sequencer.getStatus().stateReplacePending);
    EXPECT_EQ (p.presetLibrary.getFingerprint(), fingerprint);
    // Still modified, because the volume drag made before the load remains in the history.
    EXPECT_TRUE (p.presetLibrary.isModified());

    p.editHistory.undoLastUiEdit(); // the volume drag
    EXPECT_FALSE (p.presetLibrary.isModified());
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
}

TEST_F (PresetFolderTest, AnEditLimitedToIdsIgnoresIdentityChanges)
{
    KVInstanceProcessor p;
    // Listing ids limits the entry to those parameters, so undo restores only the cutoff; the
    // Snare name and its noiseLevel of 0.97 stay.
    p.editHistory.beginUiEdit ({ "cutoff" });
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Snare")));
    p.editHistory.endUiEdit();

    ASSERT_EQ (p.editHistory.getNumUndoEntries(), 1u); // only the cutoff change
    p.editHistory.undoLastUiEdit();
    EXPECT_EQ (test::currentName (p), "Snare");
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 5515.448f, 0.01f);
    EXPECT_NEAR (test::getParameter (p, "noiseLevel"), 0.97f, 1.0e-6f);
}

TEST_F (PresetFolderTest, BeginningAnEditClosesTheOpenOne)
{
    KVInstanceProcessor p;
    p.editHistory.beginUiEdit ({ "cutoff" });
    test::setParameter (p, "cutoff", 1000.0f);
    // Opening a new edit first closes and records the open one.
    p.editHistory.beginUiEdit ({ "resonance" }); // records the cutoff edit
    test::setParameter (p, "resonance", 0.4f);
    p.editHistory.undoLastUiEdit();              // closes and records the resonance edit, then takes it back
    EXPECT_NEAR (test::getParameter (p, "resonance"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 1000.0f, 0.01f);
    // One entry is left: the cutoff edit, which the undo did not touch.
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 1u);
    EXPECT_TRUE (p.editHistory.isUiEditPendingFor ("cutoff") == false);

    p.editHistory.beginUiEdit ({ "vcoEgShape" });
    EXPECT_TRUE (p.editHistory.isUiEditPendingFor ("vcoEgShape"));
    EXPECT_FALSE (p.editHistory.isUiEditPendingFor ("cutoff"));
    p.editHistory.endUiEdit();
    EXPECT_FALSE (p.editHistory.isUiEditPendingFor ("vcoEgShape"));
}

TEST_F (PresetFolderTest, HistoryKeepsAHundredEntries)
{
    KVInstanceProcessor p;
    // Drags to the values 1 through 101 make 101 entries; with a cap of 100, the oldest is
    // dropped.
    for (int i = 1; i <= 101; ++i)
        drag (p, "stepPitch0", (float) i);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 100u);

    // The oldest (60 -> 1) is gone: undoing everything ends at 1, not at 60.
    for (int i = 0; i < 100; ++i)
        p.editHistory.undoLastUiEdit();
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
    // Exact equality holds, because the drags set whole numbers that a float represents exactly.
    EXPECT_EQ (test::getParameter (p, "stepPitch0"), 1.0f);
}

TEST_F (PresetFolderTest, HistoryIsBoundedByItsAccountedBytes)
{
    KVInstanceProcessor p;
    // A path of 1,000,001 characters, so each identity accounts for about a megabyte.
    const auto longPath = "/" + juce::String::repeatedString ("p", 1000000);

    // Each preset-identity edit accounts the megabyte-long file path of the identity it replaced.
    for (int i = 0; i < 12; ++i)
    {
        p.editHistory.beginUiEdit ({});
        // Each restore sets a new name and a distinct long path, so every one changes the identity
        // and makes an entry.
        p.stateDocument.restoreStateFromXml (*juce::parseXML ("<ORRAKV currentPresetName=\"N" + juce::String (i) + "\"/>"), {},
                               Source::None, longPath + juce::String (i));
        p.editHistory.endUiEdit();
    }
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 8u); // 8 x ~1 MB fit in 8 MiB, 9 do not

    for (int i = 0; i < 8; ++i)
        p.editHistory.undoLastUiEdit();
    // The last name is N11; the eight kept entries step back through N10 … N4 to N3.
    EXPECT_EQ (test::currentName (p), "N3");
}

TEST_F (PresetFolderTest, UndoAfterAHostRestoreDoesNothing)
{
    KVInstanceProcessor p;
    drag (p, "cutoff", 2000.0f);
    // The host state is taken with the cutoff at 2000.
    const auto state = test::hostState (p);
    drag (p, "cutoff", 3000.0f);
    ASSERT_EQ (p.editHistory.getNumUndoEntries(), 2u);

    // A host restore clears the history, so the undo that follows finds nothing and the cutoff
    // stays at the restored 2000.
    test::setHostState (p, state);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
    p.editHistory.undoLastUiEdit();
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 2000.0f, 0.01f);

    // An edit left open across the restore is dropped.
    p.editHistory.beginUiEdit ({ "cutoff" });
    // A restore made while an edit is open drops that edit, so the change and end that follow
    // record nothing.
    test::setHostState (p, state);
    test::setParameter (p, "cutoff", 4000.0f);
    p.editHistory.endUiEdit();
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
}

TEST_F (PresetFolderTest, SwitchingProgramsClearsTheHistory)
{
    KVInstanceProcessor p;
    drag (p, "cutoff", 2000.0f);
    // The clipboard is filled here so the test can show that the program switch empties it along
    // with the history.
    ASSERT_TRUE (p.editHistory.copySequencerValue ("stepVel3"));
    p.setCurrentProgram (3);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
    EXPECT_FALSE (p.editHistory.pasteSequencerValue ("stepVel4")); // the clipboard went with it
}

// ----- step clipboard ------------------------------------------------------------------------
TEST (StepClipboard, ValueClasses)
{
    // Expected kinds: 1 for pitch, 2 for velocity, 3 shared by both mod lanes, and 0 for
    // step-active, non-step, empty and wrongly cased ids.
    const std::pair<const char*, int> cases[] = {
        { "stepPitch0", 1 }, { "stepPitch15", 1 }, { "stepVel7", 2 }, { "stepModA3", 3 }, { "stepModB7", 3 },
        { "stepActive2", 0 }, { "cutoff", 0 }, { "", 0 }, { "StepPitch1", 0 },
    };
    for (const auto& [id, kind] : cases)
        EXPECT_EQ (KVEditHistory::sequencerValueKind (id), kind) << id;
}

TEST_F (PresetFolderTest, CopyAndPasteAcrossCompatibleLanes)
{
    KVInstanceProcessor p;
    // Paste fails while the clipboard is empty; copy refuses non-lane ids, step-active ids and an
    // index with no step.
    EXPECT_FALSE (p.editHistory.pasteSequencerValue ("stepModB7")); // empty clipboard
    EXPECT_FALSE (p.editHistory.copySequencerValue ("cutoff"));
    EXPECT_FALSE (p.editHistory.copySequencerValue ("stepActive3"));
    EXPECT_FALSE (p.editHistory.copySequencerValue ("stepModA99"));

    test::setParameter (p, "stepModA3", 0.9f);
    test::setParameter (p, "stepVel7", 0.3f);
    ASSERT_TRUE (p.editHistory.copySequencerValue ("stepModA3"));

    struct Case
    {
        const char* target;
        bool pasted;
    };
    // stepModB16 names a mod lane, but no such step exists, since the step indices run to 15.
    const Case cases[] = { { "stepModB7", true }, { "stepModA0", true }, { "stepVel7", false },
                           { "stepPitch7", false }, { "cutoff", false }, { "stepModB16", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const auto entries = p.editHistory.getNumUndoEntries();
        auto* parameter = p.treeState.getParameter (c.target);
        // The parameter is null for stepModB16, so its value before the paste is read only when
        // the parameter exists.
        const float before = parameter != nullptr ? test::getParameter (p, c.target) : 0.0f;
        EXPECT_EQ (p.editHistory.pasteSequencerValue (c.target), c.pasted);
        if (c.pasted)
        {
            EXPECT_NEAR (test::getParameter (p, c.target), 0.9f, 1.0e-6f);
            // Each successful paste is one undo entry; a refused paste leaves the value and the
            // entry count unchanged.
            EXPECT_EQ (p.editHistory.getNumUndoEntries(), entries + 1);
        }
        else if (parameter != nullptr)
        {
            EXPECT_EQ (test::getParameter (p, c.target), before);
            EXPECT_EQ (p.editHistory.getNumUndoEntries(), entries);
        }
    }

    // A paste is undoable like any edit.
    p.editHistory.undoLastUiEdit();
    // Undo takes back only the last successful paste, on stepModA0, which returns to its value
    // before the paste, 0.5.
    EXPECT_NEAR (test::getParameter (p, "stepModA0"), 0.5f, 1.0e-6f);

    // Pitches go to pitches only.
    ASSERT_TRUE (p.editHistory.copySequencerValue ("stepPitch2"));
    // Copying again replaces the clipboard; a pitch pastes onto another pitch step but not onto a
    // mod lane.
    EXPECT_TRUE (p.editHistory.pasteSequencerValue ("stepPitch9"));
    EXPECT_FALSE (p.editHistory.pasteSequencerValue ("stepModB1"));
}
} // namespace
