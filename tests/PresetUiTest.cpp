// The panel's working controls, driven through the real processor and editor: the preset row
// (menu, display text, previous / next, INIT), the preset dialogs (suggestions, overwrite,
// failures, delete), the preset browser (counts, search, filter, selection, load, delete) and the
// sequencer buttons (RUN/STOP through simulated ticks, reset, pages, chain, velocity clear, pitch
// from MIDI). Windows are answered through a recording presenter instead of the screen.

#include "PluginProcessor.h"
#include "DiskLimits.h"
#include "MessageLoop.h"
#include "SequencerStatusAccess.h"
#include "StateTestSupport.h"
#include "TestSupport.h"
#include "host/VirtualDisplay.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBrowser.h"
#include "editor/LookAndFeel.h"
#include "editor/PresetDialogs.h"
#include "editor/PresetIdentity.h"
#include "editor/PresetRow.h"
#include "editor/SequencerSection.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
using Source = kv::PresetSource;

// The factory sounds as the preset menu lists them (by name, ignoring letter case), taken from the
// presets compiled into the instrument; the user and legacy sections count on after them.
const juce::StringArray& factoryNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray n;
        for (const auto& resource : kv::state::getFactoryPresetResources())
            n.add (resource.fileName.upToLastOccurrenceOf (".pk16", false, false));
        n.sort (true);
        return n;
    }();
    return names;
}
int factoryCount() { return factoryNames().size(); }
// Menu ids: 1 is INIT, the factory sounds follow from 2, then the user and legacy entries.
int factoryId (const juce::String& name) { return factoryNames().indexOf (name) + 2; }
int afterFactoryId (int i) { return factoryCount() + 2 + i; }
// The display's place number of a menu id ("FAC 010" for id 11).
juce::String place (int menuId) { return juce::String (menuId - 1).paddedLeft ('0', 3); }
juce::String idText (int menuId) { return "#" + juce::String (menuId); }

// Catches the windows the dialogs would show and lets the test answer them.
struct RecordingPresenter : KVPresetDialogs::Presenter
{
    struct Message
    {
        juce::String title, text;
    };
    std::vector<Message> messages;

    KVPresetDialogs::Question question;
    std::function<void (int)> answer;
    int questionsAsked = 0;

    juce::File chooserStart;
    std::function<void (const juce::File&)> chooserResult;
    int choosersLaunched = 0;

    void showMessage (const juce::String& title, const juce::String& text) override { messages.push_back ({ title, text }); }

    void ask (const KVPresetDialogs::Question& q, std::function<void (int)> a) override
    {
        question = q;
        answer = std::move (a);
        ++questionsAsked;
    }

    void launchSaveChooser (juce::FileChooser&, const juce::File& initialFile,
                            std::function<void (const juce::File&)> onResult) override
    {
        chooserStart = initialFile;
        chooserResult = std::move (onResult);
        ++choosersLaunched;
    }

    juce::StringArray buttonTexts() const
    {
        juce::StringArray texts;
        for (const auto& b : question.buttons)
            texts.add (b.text + "=" + juce::String (b.result) + (b.shortcut.isValid() ? "+" + juce::String (b.shortcut.getKeyCode()) : ""));
        return texts;
    }
};

struct PresetUiFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;
    RecordingPresenter windows;

    static juce::File userFolder() { return KVPresetLibrary::getUserPresetDirectory(); }
    static juce::File legacyFolder() { return KVPresetLibrary::getPresetRootDirectory(); }
    static juce::File factoryFolder() { return KVPresetLibrary::getFactoryPresetDirectory(); }

    static void clearPrivateFolders()
    {
        userFolder().deleteRecursively();
        for (const auto& f : legacyFolder().findChildFiles (juce::File::findFiles, false, "*.pk16"))
            f.deleteFile();
    }

    void SetUp() override
    {
        clearPrivateFolders();
        KVPresetDialogs::setPresenter (&windows);
    }

    void TearDown() override
    {
        editor.reset();
        KVPresetDialogs::setPresenter (nullptr);
        clearPrivateFolders();
    }

    void open()
    {
        editor = std::make_unique<KVEditor> (processor);
        editor->setMousePositionOverride ([] { return juce::Point<float> (-100.0f, -100.0f); });
    }

    // A preset file made from a factory preset, placed in a folder under a new name.
    static juce::File addPresetFile (const juce::File& folder, const juce::String& name)
    {
        folder.createDirectory();
        const auto target = folder.getChildFile (name + ".pk16");
        EXPECT_TRUE (factoryFolder().getChildFile ("Cowbell.pk16").copyFileTo (target));
        return target;
    }

    juce::String presetName()
    {
        return processor.presetLibrary.identity().name;
    }

    Source presetSource()
    {
        return processor.presetLibrary.identity().source;
    }

    void setIdentity (const juce::String& name, Source source)
    {
        processor.presetLibrary.setIdentity ({ name, source, processor.presetLibrary.identity().file });
    }

    // The preset box as text: "text#id" per item, "---" for separators, "[heading]" for headings.
    juce::StringArray menu()
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (*editor->getPresetRow().getBox().getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.add ("---");
            else if (item.isSectionHeader)
                items.add ("[" + item.text + "]");
            else
                items.add (item.text + "#" + juce::String (item.itemID));
        }
        return items;
    }

    juce::StringArray factoryMenu (const juce::String& starredEntry = {})
    {
        juce::StringArray items { "Browse Presets...#990002", "---", "INIT#1", "[FACTORY]" };
        for (const auto& name : factoryNames())
            items.add (name + (name == starredEntry ? " *" : "") + idText (factoryId (name)));
        return items;
    }

    // A parameter's value as a preset file stores it (NaN when absent).
    static double savedValue (const juce::File& file, const juce::String& id)
    {
        if (auto xml = juce::parseXML (file))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return param->getDoubleAttribute ("value");
        return std::nan ("");
    }

    // Typing into the search field (the field reports its change asynchronously).
    static void search (KVPresetBrowser& browser, const juce::String& text)
    {
        browser.searchBox.setText (text, false);
        browser.applyFilter();
    }

    void choose (int itemId) { editor->getPresetRow().getBox().setSelectedId (itemId, juce::sendNotificationSync); }
    void undo() { editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)); }
    float value (const juce::String& id) { return test::getParameter (processor, id); }
    void set (const juce::String& id, float v) { test::setParameter (processor, id, v); }
};

//==============================================================================
// Preset row
//==============================================================================
TEST_F (PresetUiFixture, FactoryMenuHasInitTheThirteenPresetsAndTheTwoActions)
{
    open();
    auto expected = factoryMenu();
    expected.addArray ({ "---", "Save As User...#990003" });
    EXPECT_EQ (menu(), expected);
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), 1);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "INIT 000  Init");
    EXPECT_EQ (editor->getPresetRow().getMenuIds().size(), (size_t) factoryCount() + 1);
    EXPECT_EQ (editor->getPresetRow().getMenuIds().front(), 1);
    EXPECT_EQ (editor->getPresetRow().getMenuIds().back(), factoryCount() + 1);
    EXPECT_FALSE (editor->getPresetRow().key (KVPresetRow::Key::remove).isEnabled());

    // Choosing Snare loads it as one undoable edit; the display shows its place in the list.
    set ("cutoff", 1234.0f);
    choose (factoryId ("Snare"));
    EXPECT_EQ (presetName(), "Snare");
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "FAC " + place (factoryId ("Snare")) + "  Snare");
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), factoryId ("Snare"));

    set ("cutoff", 950.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "FAC " + place (factoryId ("Snare")) + "  Snare *");
    EXPECT_TRUE (menu().contains ("Snare *" + idText (factoryId ("Snare"))));

    undo();  // the load (the knob move above was not a panel edit)
    EXPECT_EQ (presetName(), "Init");
    EXPECT_NEAR (value ("cutoff"), 1234.0f, 0.5f);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "INIT 000  Init *");
    EXPECT_TRUE (menu().contains ("INIT *#1"));
}

TEST_F (PresetUiFixture, UserAndLegacySectionsFollowTheFactoryListAndCountOnFromIt)
{
    addPresetFile (userFolder(), "Kick A");
    addPresetFile (userFolder(), "boom");
    addPresetFile (legacyFolder(), "Old Tom");
    open();

    auto expected = factoryMenu();
    expected.addArray ({ "[USER]", "boom" + idText (afterFactoryId (0)), "Kick A" + idText (afterFactoryId (1)), "[LEGACY]",
                         "Old Tom" + idText (afterFactoryId (2)), "---", "Save As User...#990003" });
    EXPECT_EQ (menu(), expected);
    ASSERT_EQ (editor->getPresetRow().getMenuEntries().size(), (size_t) factoryCount() + 3);
    EXPECT_EQ (editor->getPresetRow().getMenuEntries()[(size_t) factoryCount()].name, "boom");

    choose (afterFactoryId (0));
    EXPECT_EQ (presetName(), "boom");
    EXPECT_EQ (presetSource(), Source::User);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  boom");
    EXPECT_TRUE (editor->getPresetRow().key (KVPresetRow::Key::remove).isEnabled());

    choose (afterFactoryId (2));
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "LEG " + place (afterFactoryId (2)) + "  Old Tom");
    EXPECT_FALSE (editor->getPresetRow().key (KVPresetRow::Key::remove).isEnabled());
}

TEST_F (PresetUiFixture, CurrentPresetWithoutEntryGetsTheStarItem)
{
    const auto file = addPresetFile (userFolder(), "Gone");
    open();
    choose (afterFactoryId (0));
    ASSERT_EQ (presetName(), "Gone");
    ASSERT_TRUE (file.deleteFile());

    editor->refreshPresetControls();
    EXPECT_EQ (menu()[menu().size() - 1], "Gone *#990001");
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), KVPresetRow::kNameWithStarId);
    EXPECT_FALSE (editor->getPresetRow().key (KVPresetRow::Key::remove).isEnabled());
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR 000  Gone");

    // Choosing the star item does nothing; Previous does nothing; Next goes to the first preset.
    choose (KVPresetRow::kNameWithStarId);
    EXPECT_EQ (presetName(), "Gone");
    editor->getPresetRow().previousClicked();
    EXPECT_EQ (presetName(), "Gone");
    EXPECT_EQ (editor->getPresetRow().getFlash (KVPresetRow::Key::previous), 4);
    editor->getPresetRow().nextClicked();
    EXPECT_EQ (presetName(), factoryNames()[0]);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "FAC 001  " + factoryNames()[0]);
}

TEST_F (PresetUiFixture, NameWithoutSourceSelectsOnlyAnUnambiguousEntry)
{
    addPresetFile (userFolder(), "Snare");
    open();

    struct Case
    {
        const char* name;
        int selectedId;
        const char* display;
    };
    // Cowbell exists once (factory); Snare exists in the factory and the user folder.
    for (const auto& c : { Case { "Cowbell", factoryId ("Cowbell"), "FAC 000  Cowbell" }, Case { "Snare", KVPresetRow::kNameWithStarId, "USR 000  Snare" },
                           Case { "Nowhere", KVPresetRow::kNameWithStarId, "LEG 000  Nowhere" } })
    {
        setIdentity (c.name, Source::None);
        processor.presetLibrary.setModified (false);
        editor->refreshPresetControls();
        EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), c.selectedId) << c.name;
        EXPECT_EQ (editor->getPresetRow().getDisplayText(), c.display) << c.name;
        EXPECT_EQ (menu().contains (juce::String (c.name) + " *#990001"), c.selectedId == KVPresetRow::kNameWithStarId) << c.name;
    }
}

TEST_F (PresetUiFixture, PreviousAndNextStopAtBothEndsAndCrossSections)
{
    addPresetFile (userFolder(), "My Zap");
    open();

    editor->getPresetRow().previousClicked();  // on INIT
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), 0u);

    editor->getPresetRow().nextClicked();
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "FAC 001  " + factoryNames()[0]);

    choose (factoryCount() + 1);  // the last factory preset
    editor->getPresetRow().nextClicked();
    EXPECT_EQ (presetName(), "My Zap");
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  My Zap");

    const auto entries = processor.editHistory.getNumUndoEntries();
    editor->getPresetRow().nextClicked();  // the last entry
    EXPECT_EQ (presetName(), "My Zap");
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries);

    editor->getPresetRow().previousClicked();
    EXPECT_EQ (presetName(), factoryNames()[factoryCount() - 1]);
    undo();
    EXPECT_EQ (presetName(), "My Zap");
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  My Zap");
}

TEST_F (PresetUiFixture, InitButtonAndBrowseItemLeaveTheBoxOnTheCurrentPreset)
{
    open();
    choose (factoryId ("Snare"));
    editor->getPresetRow().initClicked();
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (editor->getPresetRow().getFlash (KVPresetRow::Key::init), 4);
    undo();
    EXPECT_EQ (presetName(), "Snare");

    choose (KVPresetRow::kBrowseId);
    ASSERT_TRUE (editor->getPresetRow().getBrowser() != nullptr);
    EXPECT_EQ (editor->getPresetRow().getBrowser()->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), factoryId ("Snare"));

    choose (KVPresetRow::kSaveAsUserId);
    EXPECT_EQ (windows.choosersLaunched, 1);
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), factoryId ("Snare"));
}

//==============================================================================
// Dialogs
//==============================================================================
TEST_F (PresetUiFixture, SaveSuggestsAUniqueNameInTheUserFolder)
{
    addPresetFile (userFolder(), "snare");
    open();

    // Init: "New Preset".
    editor->getPresetRow().saveClicked();
    EXPECT_EQ (editor->getPresetRow().getFlash (KVPresetRow::Key::save), 4);
    EXPECT_EQ (windows.chooserStart, userFolder().getChildFile ("New Preset.pk16"));
    EXPECT_TRUE (editor->getPresetRow().getFileChooser() != nullptr);

    // A factory preset whose name exists in the user folder in another letter case.
    choose (factoryId ("Snare"));
    editor->getPresetRow().saveClicked();
    EXPECT_EQ (windows.questionsAsked, 0);
    EXPECT_EQ (windows.chooserStart.getFileName(), "Snare 2.pk16");
    addPresetFile (userFolder(), "SNARE 2");
    editor->getPresetRow().saveClicked();
    EXPECT_EQ (windows.chooserStart.getFileName(), "Snare 3.pk16");

    // The naming rule on its own.
    EXPECT_EQ (KVPresetDialogs::uniqueSaveName ({ "Kick", "kick 2" }, "  Kick!  "), "Kick 3");
    EXPECT_EQ (KVPresetDialogs::uniqueSaveName ({}, "?!"), "New Preset");
}

TEST_F (PresetUiFixture, SaveOnAUserPresetAsksToOverwriteOrSaveACopy)
{
    addPresetFile (userFolder(), "Kick");
    open();
    choose (afterFactoryId (0));
    set ("cutoff", 4321.0f);
    ASSERT_TRUE (processor.presetLibrary.isModified());

    editor->getPresetRow().saveClicked();
    ASSERT_EQ (windows.questionsAsked, 1);
    EXPECT_EQ (windows.question.title, "Save PULSKAR-16 Preset");
    EXPECT_EQ (windows.question.message, "Save changes to \"Kick\"?");
    EXPECT_EQ (windows.question.icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (windows.question.associatedComponent, editor.get());
    EXPECT_EQ (windows.buttonTexts(), juce::StringArray ({ "Overwrite=1", "Save As...=2", "Cancel=0" }));

    windows.answer (2);
    EXPECT_EQ (windows.chooserStart.getFileName(), "Kick Copy.pk16");
    addPresetFile (userFolder(), "KICK copy");
    windows.answer (2);
    EXPECT_EQ (windows.chooserStart.getFileName(), "Kick Copy 2.pk16");

    windows.answer (0);
    EXPECT_TRUE (processor.presetLibrary.isModified());

    windows.answer (1);
    EXPECT_FALSE (processor.presetLibrary.isModified());
    EXPECT_NEAR (savedValue (userFolder().getChildFile ("Kick.pk16"), "cutoff"), 4321.0, 0.1);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  Kick");
}

// While the question is open the host may switch to a factory program that shares its name with a
// user preset: "Overwrite" then must not put the factory sound into the user's file.
TEST_F (PresetUiFixture, OverwriteNeverReplacesAUserPresetWithAnotherSourcesSound)
{
    const auto userSnare = addPresetFile (userFolder(), "Snare");
    const auto before = userSnare.loadFileAsString();
    open();
    choose (afterFactoryId (0));
    set ("cutoff", 4321.0f);
    editor->getPresetRow().saveClicked();
    ASSERT_EQ (windows.questionsAsked, 1);

    ASSERT_TRUE (processor.presetLibrary.loadPreset (test::factoryEntry ("Snare")));
    windows.answer (1);
    EXPECT_EQ (userSnare.loadFileAsString(), before);
    EXPECT_EQ (windows.choosersLaunched, 1);
    EXPECT_EQ (windows.chooserStart.getFileNameWithoutExtension(), "Snare 2");
}

TEST_F (PresetUiFixture, SaveDialogResultRefusesOtherFoldersAndTakenNames)
{
    addPresetFile (userFolder(), "Taken");
    open();
    const auto before = userFolder().findChildFiles (juce::File::findFiles, false).size();

    struct Case
    {
        juce::File chosen;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        { factoryFolder().getChildFile ("Mine.pk16"), "Use User Presets",
          "Factory presets are read-only. Save edited presets in the User folder." },
        { userFolder().getChildFile ("tAKEN.pk16"), "Preset Exists",
          "A preset named \"tAKEN\" already exists. Choose a new name to avoid overwriting it." },
    };
    for (const auto& c : cases)
    {
        windows.messages.clear();
        KVPresetDialogs::handleSaveChooserResult (*editor, c.chosen);
        ASSERT_EQ (windows.messages.size(), 1u) << c.title;
        EXPECT_EQ (windows.messages[0].title, c.title);
        EXPECT_EQ (windows.messages[0].text, c.text);
    }

    // Cancelled and empty names end silently.
    windows.messages.clear();
    KVPresetDialogs::handleSaveChooserResult (*editor, juce::File());
    KVPresetDialogs::handleSaveChooserResult (*editor, userFolder().getChildFile ("%%%.pk16"));
    EXPECT_TRUE (windows.messages.empty());
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false).size(), before);
    EXPECT_FALSE (factoryFolder().getChildFile ("Mine.pk16").exists());
    EXPECT_EQ (presetName(), "Init");

    // A new name through the dialog's own callback: saved, current, listed in the open browser.
    editor->getPresetRow().openBrowser();
    editor->getPresetRow().saveClicked();
    ASSERT_TRUE (windows.chooserResult != nullptr);
    windows.chooserResult (userFolder().getChildFile ("Fresh Hit.txt"));
    EXPECT_TRUE (editor->getPresetRow().getFileChooser() == nullptr);
    EXPECT_TRUE (userFolder().getChildFile ("Fresh Hit.pk16").existsAsFile());
    EXPECT_EQ (presetName(), "Fresh Hit");
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  Fresh Hit");
    EXPECT_EQ (editor->getPresetRow().getBrowser()->getNumRows(), factoryCount() + 2);
}

TEST_F (PresetUiFixture, PanelDeleteAsksThenLoadsInitForTheCurrentUserPreset)
{
    const auto file = addPresetFile (userFolder(), "Kick");
    open();

    // Init and factory presets: only the LED.
    editor->getPresetRow().deleteClicked();
    choose (factoryId ("Snare"));
    editor->getPresetRow().deleteClicked();
    EXPECT_EQ (windows.questionsAsked, 0);
    EXPECT_EQ (editor->getPresetRow().getFlash (KVPresetRow::Key::remove), 4);

    choose (afterFactoryId (0));
    editor->getPresetRow().deleteClicked();
    ASSERT_EQ (windows.questionsAsked, 1);
    EXPECT_EQ (windows.question.title, "Delete Preset");
    EXPECT_EQ (windows.question.message, "Delete preset \"Kick\"?");
    EXPECT_EQ (windows.question.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (windows.question.associatedComponent, nullptr);
    juce::StringArray expectedButtons;
    expectedButtons.add ("Delete=1+" + juce::String (juce::KeyPress::returnKey));
    expectedButtons.add ("Cancel=0+" + juce::String (juce::KeyPress::escapeKey));
    EXPECT_EQ (windows.buttonTexts(), expectedButtons);

    windows.answer (0);
    EXPECT_TRUE (file.existsAsFile());

    set ("cutoff", 777.0f);
    windows.answer (1);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "INIT 000  Init");
    EXPECT_FALSE (menu().contains ("Kick" + idText (afterFactoryId (0))));

    // The Init sound replaced the deleted one as one edit: undo brings back the whole sound, whose
    // name can be saved again.
    processor.editHistory.undoLastUiEdit();
    EXPECT_EQ (presetName(), "Kick");
    EXPECT_NEAR (test::getParameter (processor, "cutoff"), 777.0f, 0.01f);
    ASSERT_TRUE (processor.presetLibrary.savePreset ("Kick", false));
    EXPECT_TRUE (file.existsAsFile());
    ASSERT_TRUE (file.deleteFile());
    processor.presetLibrary.loadInitPreset();

    // Asking again for a file that is gone: "Delete Failed".
    KVPresetDialogs::answerDeleteQuestion (*editor, 1, "Kick");
    ASSERT_EQ (windows.messages.size(), 1u);
    EXPECT_EQ (windows.messages[0].title, "Delete Failed");
    EXPECT_EQ (windows.messages[0].text, "Could not delete preset \"Kick\".");
}

TEST_F (PresetUiFixture, AnswersArrivingAfterTheEditorClosedAreIgnored)
{
    const auto file = addPresetFile (userFolder(), "Kick");
    open();
    choose (afterFactoryId (0));

    editor->getPresetRow().deleteClicked();
    auto deleteAnswer = windows.answer;
    editor->getPresetRow().saveClicked();
    auto overwriteAnswer = windows.answer;
    editor->getPresetRow().saveClicked();
    windows.answer (2);
    auto chooserResult = windows.chooserResult;

    editor.reset();
    deleteAnswer (1);
    overwriteAnswer (1);
    overwriteAnswer (2);
    chooserResult (userFolder().getChildFile ("Late.pk16"));

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (userFolder().getChildFile ("Late.pk16").exists());
    EXPECT_EQ (presetName(), "Kick");
    EXPECT_EQ (windows.choosersLaunched, 1);
}

//==============================================================================
// Browser
//==============================================================================
TEST_F (PresetUiFixture, BrowserCountsFiltersAndSearches)
{
    open();
    editor->getPresetRow().openBrowser();
    auto& browser = *editor->getPresetRow().getBrowser();

    const auto names = [&browser]
    {
        juce::StringArray n;
        for (const auto& e : browser.filteredEntries)
            n.add (e.name);
        return n;
    };

    EXPECT_EQ (browser.getNumRows(), factoryCount());
    EXPECT_TRUE (browser.allButton.getToggleState());
    EXPECT_EQ (browser.selectedRow, 0);
    EXPECT_TRUE (browser.loadButton.isEnabled());
    EXPECT_FALSE (browser.deleteButton.isEnabled());

    browser.factoryButton.onClick();
    EXPECT_EQ (browser.getNumRows(), factoryCount());
    EXPECT_TRUE (browser.factoryButton.getToggleState());
    EXPECT_FALSE (browser.allButton.getToggleState());

    browser.sourceFilter = 2;
    browser.applyFilter();
    EXPECT_EQ (browser.getNumRows(), 0);
    EXPECT_EQ (browser.selectedRow, -1);
    EXPECT_FALSE (browser.loadButton.isEnabled());
    EXPECT_FALSE (browser.deleteButton.isEnabled());
    EXPECT_TRUE (browser.saveAsUserButton.isEnabled());

    browser.sourceFilter = 0;
    for (const auto* query : { "hh", "  HH " })
    {
        search (browser, query);
        EXPECT_EQ (names(), juce::StringArray ({ "Closed HH", "Other HH" })) << query;
    }

    search (browser, "xyzzy");
    EXPECT_EQ (browser.getNumRows(), 0);
    EXPECT_EQ (browser.presetList.getNumSelectedRows(), 0);
    search (browser, {});
    EXPECT_EQ (browser.selectedRow, 0);
    EXPECT_TRUE (browser.presetList.isRowSelected (0));

    // The selection is kept by position: the fifth row becomes the last of three.
    browser.presetList.selectRow (4);
    EXPECT_EQ (browser.selectedRow, 4);
    search (browser, "syn tom");  // Syn Tom High, Syn Tom Low, Syn Tom Mid
    EXPECT_EQ (browser.getNumRows(), 3);
    EXPECT_EQ (browser.selectedRow, 2);
    EXPECT_TRUE (browser.presetList.isRowSelected (2));

    // The card is 620 x 430 at every editor size, centred, with the bands in place.
    EXPECT_EQ (browser.getBounds(), editor->getLocalBounds());
    const int x0 = browser.getWidth() / 2 - 310 + 18, y0 = browser.getHeight() / 2 - 215 + 12;
    EXPECT_EQ (browser.closeButton.getBounds(), juce::Rectangle<int> (x0 + 510, y0, 74, 28));
    EXPECT_EQ (browser.searchBox.getBounds(), juce::Rectangle<int> (x0 + 76, y0 + 37, 508, 28));
    EXPECT_EQ (browser.userButton.getBounds(), juce::Rectangle<int> (x0 + 418, y0 + 74, 166, 30));
    // The category keys sit between the source row and the list, in two rows of six.
    EXPECT_EQ (browser.categoryButtons[0]->getBounds(), juce::Rectangle<int> (x0, y0 + 112, 92, 22));
    EXPECT_EQ (browser.categoryButtons[11]->getBounds(), juce::Rectangle<int> (x0 + 490, y0 + 138, 94, 22));
    EXPECT_EQ (browser.listArea, juce::Rectangle<int> (x0, y0 + 188, 584, 175));
    EXPECT_EQ (browser.deleteButton.getBounds(), juce::Rectangle<int> (x0 + 388, y0 + 372, 196, 34));
}

TEST_F (PresetUiFixture, BrowserLoadsMarksAndDeletesUserPresets)
{
    addPresetFile (userFolder(), "Kick");
    addPresetFile (userFolder(), "Other");
    addPresetFile (legacyFolder(), "Old Tom");
    open();
    editor->getPresetRow().openBrowser();
    auto& browser = *editor->getPresetRow().getBrowser();
    browser.setAuditioning (false);  // rows are selected here without trying their sounds
    ASSERT_EQ (browser.getNumRows(), factoryCount() + 3);

    // Legacy entries show only under ALL and cannot be deleted.
    browser.presetList.selectRow (factoryCount() + 2);
    EXPECT_EQ (browser.filteredEntries[(size_t) factoryCount() + 2].source, Source::Legacy);
    EXPECT_FALSE (browser.deleteButton.isEnabled());
    browser.userButton.onClick();
    EXPECT_EQ (browser.getNumRows(), 2);

    // Return loads the selected row and keeps the browser open.
    browser.presetList.selectRow (0);
    EXPECT_TRUE (browser.deleteButton.isEnabled());
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (presetName(), "Kick");
    ASSERT_TRUE (editor->getPresetRow().getBrowser() != nullptr);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  Kick");

    // The painted list marks the current preset with a dot on its (selected) row.
    {
        juce::Image image (juce::Image::ARGB, 400, 27, true);
        juce::Graphics g (image);
        browser.paintListBoxItem (0, g, 400, 27, true);
        EXPECT_EQ (image.getPixelAt (12, 13).getARGB(), kv::kBrowserBack);
        EXPECT_EQ (image.getPixelAt (4, 4).getARGB(), kv::kBrowserHighlight);
        browser.paintListBoxItem (1, g, 400, 27, true);
        EXPECT_EQ (image.getPixelAt (12, 13).getARGB(), kv::kBrowserHighlight);
    }

    // Deleting another user preset leaves the sound alone; deleting the current one loads Init.
    browser.presetList.selectRow (1);
    browser.deleteSelectedPreset();
    EXPECT_EQ (windows.question.message, "Delete user preset \"Other\"?");
    windows.answer (1);
    EXPECT_FALSE (userFolder().getChildFile ("Other.pk16").exists());
    EXPECT_EQ (presetName(), "Kick");
    EXPECT_EQ (browser.getNumRows(), 1);

    browser.presetList.selectRow (0);
    browser.deleteSelectedPreset();
    windows.answer (1);
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (browser.getNumRows(), 0);
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "INIT 000  Init");

    // A load failure is reported; a late delete answer after closing is ignored.
    browser.sourceFilter = 0;
    browser.reload();
    browser.filteredEntries[0].file = userFolder().getChildFile ("missing.pk16");
    browser.filteredEntries[0].name = "missing";
    browser.loadSelectedPreset();
    ASSERT_EQ (windows.messages.size(), 1u);
    EXPECT_EQ (windows.messages[0].title, "Load Failed");
    EXPECT_EQ (windows.messages[0].text, "Could not load preset \"missing\".");

    browser.presetList.selectRow (factoryCount());
    browser.deleteSelectedPreset();  // Old Tom is legacy: DELETE is disabled, but the answer must refuse it too
    auto lateAnswer = windows.answer;
    lateAnswer (1);
    EXPECT_TRUE (legacyFolder().getChildFile ("Old Tom.pk16").existsAsFile());
    EXPECT_EQ (windows.messages.back().title, "Delete Failed");

    EXPECT_TRUE (editor->getPresetRow().getBrowser()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (editor->getPresetRow().getBrowser() == nullptr);
}

TEST_F (PresetUiFixture, UndoKeyInTheBrowserClosesItAndUndoesTheLoad)
{
    open();
    editor->getPresetRow().openBrowser();
    editor->getPresetRow().getBrowser()->presetList.selectRow (factoryNames().indexOf ("Snare"));
    editor->getPresetRow().getBrowser()->loadSelectedPreset();
    ASSERT_EQ (presetName(), "Snare");

    EXPECT_TRUE (editor->getPresetRow().getBrowser()->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (editor->getPresetRow().getBrowser() == nullptr);
    EXPECT_EQ (presetName(), "Init");
}

TEST_F (PresetUiFixture, BrowserCardPaintsOverTheDimmedPanel)
{
    open();
    editor->getPresetRow().openBrowser();
    auto& browser = *editor->getPresetRow().getBrowser();
    juce::Image image (juce::Image::ARGB, browser.getWidth(), browser.getHeight(), true);
    {
        juce::Graphics g (image);
        browser.paintEntireComponent (g, true);
    }
    const auto card = juce::Rectangle<int> (browser.getWidth() / 2 - 310, browser.getHeight() / 2 - 215, 620, 430);
    const auto dim = image.getPixelAt (5, 5);
    EXPECT_EQ (dim.getAlpha(), 0x99);
    EXPECT_LE (dim.getRed(), 6);
    EXPECT_EQ (image.getPixelAt (card.getX() + 10, card.getBottom() - 10).getARGB(), kv::kBrowserBack);
    // The ALL filter is active: dark.
    EXPECT_EQ (image.getPixelAt (browser.allButton.getX() + 3, browser.allButton.getY() + 3).getARGB(), kv::kBrowserHighlight);
    // The first row is selected.
    EXPECT_EQ (image.getPixelAt (browser.listArea.getX() + 3, browser.listArea.getY() + 3).getARGB(), kv::kBrowserHighlight);
}

//==============================================================================
// Which file, and failures
//==============================================================================
// "Kick (old).pk16" and "Kick old.pk16" both clean to "Kick old": after loading the first, the
// panel marks, overwrites and deletes the first, never its namesake.
TEST_F (PresetUiFixture, OverwriteAndDeleteActOnTheFileThatWasLoaded)
{
    const auto first = addPresetFile (userFolder(), "Kick (old)");
    const auto second = addPresetFile (userFolder(), "Kick old");
    const auto secondText = second.loadFileAsString();
    open();

    choose (afterFactoryId (0));  // "Kick (old)", listed before "Kick old"
    EXPECT_EQ (presetName(), "Kick old");
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), afterFactoryId (0));
    EXPECT_EQ (editor->getPresetRow().getDisplayText(), "USR " + place (afterFactoryId (0)) + "  Kick old");
    EXPECT_TRUE (editor->getPresetRow().key (KVPresetRow::Key::remove).isEnabled());

    set ("cutoff", 4321.0f);
    editor->timerCallback();
    EXPECT_TRUE (menu().contains ("Kick (old) *" + idText (afterFactoryId (0))));
    EXPECT_TRUE (menu().contains ("Kick old" + idText (afterFactoryId (1))));

    // The browser's dot sits on the loaded file's row only.
    editor->getPresetRow().openBrowser();
    {
        juce::Image image (juce::Image::ARGB, 400, 27, true);
        juce::Graphics g (image);
        editor->getPresetRow().getBrowser()->paintListBoxItem (factoryCount(), g, 400, 27, false);
        EXPECT_EQ (image.getPixelAt (12, 13).getARGB(), kv::kBrowserHot);
        image.clear (image.getBounds());
        editor->getPresetRow().getBrowser()->paintListBoxItem (factoryCount() + 1, g, 400, 27, false);
        EXPECT_NE (image.getPixelAt (12, 13).getARGB(), kv::kBrowserHot);
    }
    editor->getPresetRow().closeBrowser();

    editor->getPresetRow().saveClicked();
    ASSERT_EQ (windows.questionsAsked, 1);
    EXPECT_EQ (windows.question.message, "Save changes to \"Kick old\"?");
    windows.answer (1);
    EXPECT_NEAR (savedValue (first, "cutoff"), 4321.0, 0.1);
    EXPECT_EQ (second.loadFileAsString(), secondText);
    EXPECT_FALSE (processor.presetLibrary.isModified());
    EXPECT_TRUE (windows.messages.empty());
    EXPECT_EQ (editor->getPresetRow().getBox().getSelectedId(), afterFactoryId (0));

    editor->getPresetRow().deleteClicked();
    ASSERT_EQ (windows.questionsAsked, 2);
    windows.answer (1);
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (second.loadFileAsString(), secondText);
    EXPECT_EQ (presetName(), "Init");

    // Undo brings the deleted sound back under its file; SAVE then goes through the save dialog,
    // since that file is gone, and never into the namesake.
    processor.editHistory.undoLastUiEdit();
    EXPECT_EQ (presetName(), "Kick old");
    editor->getPresetRow().saveClicked();
    EXPECT_EQ (windows.questionsAsked, 2);
    EXPECT_EQ (windows.choosersLaunched, 1);
    EXPECT_EQ (second.loadFileAsString(), secondText);
}

// A save that fails tells the user; a long name saves.
TEST_F (PresetUiFixture, FailedSavesAreTold)
{
    const auto failed = [] (const juce::String& name)
    {
        return "Could not save preset \"" + name + "\". The disk may be full, or the User presets folder cannot be written.";
    };

    // A full disk under Overwrite: the file keeps its sound, the sound stays marked as changed.
    const auto kick = addPresetFile (userFolder(), "Kick");
    const auto kickText = kick.loadFileAsString();
    open();
    choose (afterFactoryId (0));
    set ("cutoff", 4321.0f);
    editor->getPresetRow().saveClicked();
    {
        test::FileSizeLimit disk;
        disk.fillLeaving (4096);
        windows.answer (1);
    }
    ASSERT_EQ (windows.messages.size(), 1u);
    EXPECT_EQ (windows.messages[0].title, "Save Failed");
    EXPECT_EQ (windows.messages[0].text, failed ("Kick"));
    EXPECT_EQ (kick.loadFileAsString(), kickText);
    EXPECT_TRUE (processor.presetLibrary.isModified());

    // The same through the save dialog.
    windows.messages.clear();
    {
        test::FileSizeLimit disk;
        disk.fillLeaving (4096);
        KVPresetDialogs::handleSaveChooserResult (*editor, userFolder().getChildFile ("Fresh.pk16"));
    }
    ASSERT_EQ (windows.messages.size(), 1u);
    EXPECT_EQ (windows.messages[0].text, failed ("Fresh"));
    EXPECT_FALSE (userFolder().getChildFile ("Fresh.pk16").exists());

    // A User folder that cannot be written: a file in its place, a read-only disk (where this
    // machine can mount one) and, for users other than root, a folder without write permission.
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<void>()> make;  // nullptr when not possible here
    };
    const Case cases[] = {
        { "a file in its place", []
          {
              userFolder().deleteRecursively();
              userFolder().replaceWithText ("not a folder");
              return std::shared_ptr<void> (nullptr, [] (void*) { userFolder().deleteFile(); });
          } },
        { "read-only disk", []() -> std::shared_ptr<void>
          {
              auto disk = std::make_shared<test::NearlyFullRamDisk> (userFolder(), 64 * 1024, true);
              return disk->available() ? disk : nullptr;
          } },
        { "no write permission", []() -> std::shared_ptr<void>
          {
              if (::geteuid() == 0)
                  return nullptr;
              userFolder().createDirectory();
              ::chmod (userFolder().getFullPathName().toRawUTF8(), 0555);
              return std::shared_ptr<void> (nullptr, [] (void*) { ::chmod (userFolder().getFullPathName().toRawUTF8(), 0755); });
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        windows.messages.clear();
        auto unwritable = c.make();
        if (unwritable == nullptr && std::string (c.name) != "a file in its place")
        {
            std::printf ("[ skipped  ] %s: not possible on this machine\n", c.name);
            continue;
        }
        KVPresetDialogs::handleSaveChooserResult (*editor, userFolder().getChildFile ("Fresh.pk16"));
        ASSERT_EQ (windows.messages.size(), 1u);
        EXPECT_EQ (windows.messages[0].title, "Save Failed");
        EXPECT_EQ (windows.messages[0].text, failed ("Fresh"));
        EXPECT_EQ (presetName(), "Kick");
    }

    // A name of 240 characters saves (its temporary file's name is short) and becomes current.
    windows.messages.clear();
    const auto longName = juce::String::repeatedString ("Long", 60);
    KVPresetDialogs::handleSaveChooserResult (*editor, userFolder().getChildFile (longName + ".pk16"));
    EXPECT_TRUE (windows.messages.empty());
    EXPECT_TRUE (userFolder().getChildFile (longName + ".pk16").existsAsFile());
    EXPECT_EQ (presetName(), longName);
}

#if JUCE_LINUX
// Windows on a bare virtual display need the window-manager atoms made first.
const kv::testing::VirtualDisplay virtualDisplay;

// Delivers messages and window-system events until `done` holds or the time is up.
bool pumpUntil (const std::function<bool()>& done, juce::uint32 milliseconds = 2000)
{
    return test::pumpMessagesUntil (done, milliseconds);
}

// A left click as the window system delivers it to a window: press and release at the centre of
// `target`, through the peer of its window.
void clickThroughWindow (juce::Component& target)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
}

// Tests that need the window system's keyboard focus on the panel's own window. ctest runs this
// suite alone (tests/CMakeLists.txt): another test's window appearing meanwhile could take it, and
// a component takes the focus only in a window that has it.
struct PresetUiFocusFixture : PresetUiFixture
{
    // Opens the panel in a window of its own and waits until that window has the focus.
    ::testing::AssertionResult openFocused()
    {
        open();
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        if (pumpUntil ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the panel's window should have the window system's keyboard focus";
    }
};

// The delete question answered with the mouse closes its window, which had taken the keyboard
// focus: the browser gets it back, so Escape (delivered the way the window system delivers keys)
// still closes it. Several rounds, as the failure depended on where the focus went.
TEST_F (PresetUiFocusFixture, EscapeClosesTheBrowserAfterTheDeleteQuestionWasAnsweredWithTheMouse)
{
    if (! virtualDisplay.isOpen() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    KVPresetDialogs::setPresenter (nullptr);  // the framework's own question windows
    constexpr int rounds = 6;
    for (int i = 0; i < rounds; ++i)
        addPresetFile (userFolder(), "Doomed " + juce::String (i));

    ASSERT_TRUE (openFocused());

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        editor->getPresetRow().openBrowser();
        auto* browser = editor->getPresetRow().getBrowser();
        browser->userButton.onClick();
        ASSERT_EQ (browser->getNumRows(), rounds - round);
        browser->presetList.selectRow (0);

        clickThroughWindow (browser->deleteButton);
        ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        auto* question = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (question, nullptr);
        if (round == 0)
        {
            // The question is drawn in the panel's enamel and lettering, not the framework's dark style.
            EXPECT_NE (dynamic_cast<KVLookAndFeel*> (&question->getLookAndFeel()), nullptr);
            const auto face = question->createComponentSnapshot (question->getLocalBounds());
            EXPECT_EQ (face.getPixelAt (face.getWidth() / 2, 6).withAlpha ((juce::uint8) 0xff),
                       juce::Colour (kv::kPanelBase));
            test::saveScreenshot (face, "screenshot-dialog.png");
        }
        juce::Button* deleteAnswer = nullptr;
        for (auto* child : question->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Delete")
                deleteAnswer = button;
        ASSERT_NE (deleteAnswer, nullptr);

        pumpUntil ([question] { return question->getPeer() != nullptr && question->getPeer()->isFocused(); });
        clickThroughWindow (*deleteAnswer);
        const auto file = userFolder().getChildFile ("Doomed " + juce::String (round) + ".pk16");
        ASSERT_TRUE (pumpUntil ([&file] { return ! file.exists() && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        // The focus comes back to the browser once the window system has delivered its late focus
        // events of the closed window; the user presses Escape then.
        const bool focusBack = pumpUntil ([this]
                                          {
                                              auto* focused = juce::Component::getCurrentlyFocusedComponent();
                                              auto* open = editor->getPresetRow().getBrowser();
                                              return open != nullptr && (focused == open || open->isParentOf (focused));
                                          }, 5000);
        ASSERT_TRUE (focusBack) << "the browser should have the keyboard focus back";
        // On a loaded machine the focus may not have come back yet: Escape still closes.
        if (round % 2 == 1)
            juce::Component::unfocusAllComponents();
        EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (editor->getPresetRow().getBrowser() == nullptr);
        editor->getPresetRow().closeBrowser();
    }
    editor->removeFromDesktop();
}

// The keyboard drives the browser from wherever its focus is, with keys delivered as the window
// system delivers them: typing searches at once, Down goes into the list, typing there goes back
// to the search, Return loads, Escape closes.
TEST_F (PresetUiFocusFixture, TheKeyboardDrivesTheBrowser)
{
    if (! virtualDisplay.isOpen() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    addPresetFile (userFolder(), "Keyboard Kick");
    addPresetFile (userFolder(), "Keyboard Snare");
    ASSERT_TRUE (openFocused());
    const auto press = [this] (const juce::KeyPress& key) { return editor->getPeer()->handleKeyPress (key); };
    const auto type = [&press] (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress ((int) c, {}, c));
    };

    editor->getPresetRow().openBrowser();
    auto* browser = editor->getPresetRow().getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->searchBox.hasKeyboardFocus (false)) << "typing searches at once";

    type ("keyboard");
    EXPECT_EQ (browser->searchBox.getText(), "keyboard");
    ASSERT_TRUE (pumpUntil ([browser] { return browser->getNumRows() == 2; }));  // the search reports its text asynchronously

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (browser->presetList.hasKeyboardFocus (true)) << "Down moves into the list";
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (browser->presetList.getSelectedRow(), 1);

    type (" s");
    EXPECT_TRUE (browser->searchBox.hasKeyboardFocus (false)) << "typing in the list goes to the search";
    EXPECT_EQ (browser->searchBox.getText(), "keyboard s");
    ASSERT_TRUE (pumpUntil ([browser] { return browser->getNumRows() == 1; }));

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (kv::presetui::readCurrentPreset (processor).name, "Keyboard Snare") << "Return loads";

    ASSERT_NE (editor->getPresetRow().getBrowser(), nullptr);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (editor->getPresetRow().getBrowser(), nullptr) << "Escape closes from the search field";
    editor->removeFromDesktop();
}
#endif

//==============================================================================
// Sequencer buttons
//==============================================================================
struct SequencerButtonsFixture : PresetUiFixture
{
    std::unique_ptr<test::Host> host;

    void SetUp() override
    {
        PresetUiFixture::SetUp();
        host = std::make_unique<test::Host> (processor);
        open();
        host->block (256);  // a first block with the transport stopped
    }

    void TearDown() override
    {
        PresetUiFixture::TearDown();
        host.reset();
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            host->block (256);
            editor->timerCallback();
        }
    }

    auto& seq() { return processor.engine.sequencer; }
};

TEST_F (SequencerButtonsFixture, RunStopWithTheTransportStoppedWaitsForADoubleClick)
{
    ASSERT_FALSE (seq().getStatus().switchedOut);
    ASSERT_FALSE (seq().getStatus().freeRunning);

    // One click: the sequencer switches out about a quarter of a second later.
    editor->getSequencerSection().runStopClicked();
    EXPECT_EQ (editor->getSequencerSection().getRunClickCountdown(), 6);
    ticks (5);
    EXPECT_FALSE (seq().getStatus().switchedOut);
    ticks (1);
    EXPECT_TRUE (seq().getStatus().switchedOut);
    EXPECT_LT (value ("seqRun"), 0.5f);

    // Another single click switches it in again.
    editor->getSequencerSection().runStopClicked();
    ticks (6);
    EXPECT_FALSE (seq().getStatus().switchedOut);
    EXPECT_FALSE (seq().getStatus().freeRunning);

    // Two clicks within six ticks: free run, and no single-click action afterwards.
    editor->getSequencerSection().runStopClicked();
    ticks (3);
    editor->getSequencerSection().runStopClicked();
    EXPECT_EQ (editor->getSequencerSection().getRunClickCountdown(), 0);
    EXPECT_TRUE (seq().getStatus().freeRunning);
    ticks (8);
    EXPECT_TRUE (seq().getStatus().freeRunning);

    // A third click stops the free run at once.
    editor->getSequencerSection().runStopClicked();
    EXPECT_FALSE (seq().getStatus().freeRunning);
    EXPECT_EQ (editor->getSequencerSection().getRunClickCountdown(), 0);
    EXPECT_FALSE (seq().getStatus().switchedOut);
}

TEST_F (SequencerButtonsFixture, RunStopWithTheTransportPlayingActsAtOnce)
{
    host->playHead.playing = true;
    ticks (2);
    ASSERT_TRUE (seq().getStatus().hostPlaying);
    ASSERT_FALSE (seq().getStatus().switchedOut);

    editor->getSequencerSection().runStopClicked();
    EXPECT_TRUE (seq().getStatus().switchedOut);
    EXPECT_EQ (editor->getSequencerSection().getRunClickCountdown(), 0);

    editor->getSequencerSection().runStopClicked();
    EXPECT_FALSE (seq().getStatus().switchedOut);

    // A quick second pair of clicks is two switches, never a free run.
    editor->getSequencerSection().runStopClicked();
    editor->getSequencerSection().runStopClicked();
    ticks (8);
    EXPECT_FALSE (seq().getStatus().freeRunning);
    EXPECT_FALSE (seq().getStatus().switchedOut);
}

TEST_F (SequencerButtonsFixture, ResetWhileStoppedTogglesTheLampAsOneUndoStep)
{
    ASSERT_LT (value ("seqResetOnStart"), 0.5f);
    editor->getSequencerSection().resetClicked();
    EXPECT_GE (value ("seqResetOnStart"), 0.5f);
    EXPECT_TRUE (editor->getSequencerSection().isHoldingFirstStep());
    EXPECT_EQ (editor->getSequencerSection().getFlash (KVSequencerSection::Key::reset), 0);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), 1u);
    undo();
    EXPECT_LT (value ("seqResetOnStart"), 0.5f);

    // Running (host playing): a flash, the lamp stays as it is.
    host->playHead.playing = true;
    ticks (2);
    KVSequencerStatusAccess::clearResetRequest (seq());
    editor->getSequencerSection().resetClicked();
    EXPECT_TRUE (KVSequencerStatusAccess::isResetRequested (seq()));
    EXPECT_EQ (editor->getSequencerSection().getFlash (KVSequencerSection::Key::reset), 4);
    EXPECT_LT (value ("seqResetOnStart"), 0.5f);
    ticks (4);
    EXPECT_EQ (editor->getSequencerSection().getFlash (KVSequencerSection::Key::reset), 0);
}

TEST_F (SequencerButtonsFixture, VelocityClearIsOneUndoStepOverBothPages)
{
    for (int i = 0; i < 16; ++i)
        set ("stepVel" + juce::String (i), 0.05f * (float) (i + 1));
    const auto entries = processor.editHistory.getNumUndoEntries();

    editor->getSequencerSection().velocityClearClicked();
    EXPECT_EQ (editor->getSequencerSection().getFlash (KVSequencerSection::Key::velocityClear), 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (value ("stepVel" + juce::String (i)), 0.0f) << i;
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);

    undo();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (value ("stepVel" + juce::String (i)), 0.05f * (float) (i + 1), 1e-5f) << i;
}

TEST_F (SequencerButtonsFixture, PagesChainAndTriggerButtons)
{
    set ("stepPitch2", 72.0f);
    editor->getSequencerSection().key (KVSequencerSection::Key::patternB).onClick();
    EXPECT_EQ (editor->getShownPage(), 1);
    EXPECT_EQ (value ("stepPitch10"), 72.0f);
    EXPECT_TRUE (seq().isPageBInitialised());

    undo();
    editor->timerCallback();
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_FALSE (seq().isPageBInitialised());

    editor->getSequencerSection().key (KVSequencerSection::Key::chain).setToggleState (true, juce::dontSendNotification);
    editor->getSequencerSection().chainClicked();
    EXPECT_TRUE (seq().isChainMode());
    EXPECT_TRUE (processor.presetLibrary.isModified());
    EXPECT_TRUE (editor->laneLengthBox (KVEditor::Lane::Pitch).isItemEnabled (16));
    undo();
    editor->timerCallback();
    EXPECT_FALSE (seq().isChainMode());
    EXPECT_FALSE (editor->getSequencerSection().key (KVSequencerSection::Key::chain).getToggleState());
    EXPECT_FALSE (editor->laneLengthBox (KVEditor::Lane::Pitch).isItemEnabled (9));

    editor->getSequencerSection().triggerClicked();
    EXPECT_TRUE (processor.engine.auditionRequest.load());
    EXPECT_EQ (editor->getSequencerSection().getFlash (KVSequencerSection::Key::trigger), 4);
    host->block (256);
    EXPECT_FALSE (processor.engine.auditionRequest.load());
}

TEST_F (SequencerButtonsFixture, PlayedNoteSetsThePitchOfTheStepUnderTheMouse)
{
    editor->getSequencerSection().patternBClicked();
    // The fourth pitch knob from the left on page B is step 11 (centre 808.9, 603 on the panel).
    const auto centre = juce::Point<float> (808.9f * editor->scaleX(), 603.0f * editor->scaleY());
    editor->setMousePositionOverride ([centre] { return centre; });

    for (const auto& [note, expected] : { std::pair<int, float> { 64, 64.0f }, { 127, 120.0f } })
    {
        processor.engine.lastMidiNote = note;
        ++processor.engine.midiNoteCounter;
        editor->timerCallback();
        EXPECT_EQ (value ("stepPitch11"), expected) << note;
    }
    EXPECT_EQ (value ("stepPitch3"), 60.0f);

    // Over the open preset browser (auditioning presets from a keyboard) nothing changes.
    editor->getPresetRow().openBrowser();
    ASSERT_NE (editor->getPresetRow().getBrowser(), nullptr);
    processor.engine.lastMidiNote = 50;
    ++processor.engine.midiNoteCounter;
    editor->timerCallback();
    EXPECT_EQ (value ("stepPitch11"), 120.0f);
    editor->getPresetRow().closeBrowser();

    // Away from the knobs nothing changes.
    editor->setMousePositionOverride ([] { return juce::Point<float> (20.0f, 20.0f); });
    processor.engine.lastMidiNote = 40;
    ++processor.engine.midiNoteCounter;
    editor->timerCallback();
    EXPECT_EQ (value ("stepPitch11"), 120.0f);
}
} // namespace
