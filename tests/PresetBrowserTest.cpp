// The preset browser as a sound library: the category keys, the search over names and tags, the
// favourite marks and their file, trying sounds (each selection loads and plays one hit; closing
// brings back the sound from before exactly; LOAD keeps one as one undo step), and the preset
// row's "<" and ">" within the chosen category. Driven through the real processor, editor and
// preset folders, with presets of known categories written into the user folder.

#include "PluginProcessor.h"
#include "MessageLoop.h"
#include "TestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBrowser.h"
#include "editor/PresetDialogs.h"
#include "editor/PresetRow.h"
#include "editor/LookAndFeel.h"
#include "state/FactoryPresets.h"
#include "state/PresetMetadata.h"

#include <gtest/gtest.h>

namespace
{
namespace filter = kv::presetfilter;
using Source = kv::PresetSource;

// Indexes into the browser's category keys, which run from ALL at 0 through PERCUSSION at 7 to
// FAVOURITES at 11; keys 1 and 2 show the Kick and Snare sounds written below.
constexpr int kKickKey = 1, kSnareKey = 2;

// Stands in for the preset dialogs so no window opens: messages are only recorded by title,
// questions are never answered and the save chooser never launches.
struct QuietPresenter : KVPresetDialogs::Presenter
{
    juce::StringArray titles;
    void showMessage (const juce::String& title, const juce::String&) override { titles.add (title); }
    void ask (const KVPresetDialogs::Question&, std::function<void (int)>) override {}
    void launchSaveChooser (juce::FileChooser&, const juce::File&, std::function<void (const juce::File&)>) override {}
};

// Everything that makes up the current sound and how the instrument sees it.
struct WholeSound
{
    // The state document as XML text, compared byte for byte only when expectEqual is asked for an
    // exact match.
    juce::String document;
    juce::int64 sound = 0; // the fingerprint of the sound itself
    kv::PresetIdentity identity;
    bool modified = false;
    juce::int64 fingerprint = 0;
    // Program number and sequencer view, which closing the browser must put back as well as the
    // sound.
    int program = 0, editPage = 0;
    bool chainMode = false, pageB = false;
    // Undo entries, so a test can see whether trying or keeping a sound added a step.
    size_t undoSteps = 0;

    // The braces fill the fields in their declared order, so a field added to the struct needs its
    // value added at the same place here.
    static WholeSound of (KVProcessor& p)
    {
        const auto& sequencer = p.engine.sequencer;
        return { p.stateDocument.createStateXml()->toString(), p.stateDocument.currentFingerprint(), p.presetLibrary.identity(), p.presetLibrary.isModified(),
                 p.presetLibrary.getFingerprint(), p.presetLibrary.getCurrentProgram(), sequencer.getEditPage(),
                 sequencer.isChainMode(), sequencer.isPageBInitialised(), p.editHistory.getNumUndoEntries() };
    }

    // `exactly`: the document to the byte. Undo sets the parameters back as they report their
    // values, which for a skewed range can differ from the text of a preset file in the last bits
    // (the sound compares equal); closing the browser puts back the very document.
    void expectEqual (const WholeSound& other, bool exactly = true) const
    {
        if (exactly)
        {
            EXPECT_EQ (document, other.document);
        }
        EXPECT_EQ (sound, other.sound);
        EXPECT_EQ (identity.name, other.identity.name);
        EXPECT_EQ (identity.source, other.identity.source);
        EXPECT_EQ (identity.file, other.identity.file);
        EXPECT_EQ (modified, other.modified);
        EXPECT_EQ (fingerprint, other.fingerprint);
        EXPECT_EQ (program, other.program);
        EXPECT_EQ (editPage, other.editPage);
        EXPECT_EQ (chainMode, other.chainMode);
        EXPECT_EQ (pageB, other.pageB);
        EXPECT_EQ (undoSteps, other.undoSteps);
    }
};

// Each test gets a fresh processor, a user folder holding exactly the six sounds written in SetUp
// and no favourites file; the editor is made only when a browser is first opened.
struct BrowserFixture : ::testing::Test
{
    // Held by pointer so a test can destroy it and build a new one, as a new process would.
    std::unique_ptr<KVProcessor> processor = std::make_unique<KVProcessor>();
    std::unique_ptr<KVEditor> editor;
    QuietPresenter windows;

    static juce::File userFolder() { return KVPresetLibrary::getUserPresetDirectory(); }
    static juce::File factoryFolder() { return KVPresetLibrary::getFactoryPresetDirectory(); }

    // A user preset of a known category, tags and cutoff, made from a factory sound.
    static juce::File writeSound (const juce::String& name, const juce::String& category, const juce::String& tags, float cutoff)
    {
        // A factory file serves as the template, so the factory presets must already be installed
        // where the library looks for them.
        auto document = juce::parseXML (factoryFolder().getChildFile ("Cowbell.pk16"));
        EXPECT_NE (document, nullptr);
        // The factory sound's own filing goes; the preset is filed as the test says.
        document->removeAttribute ("category");
        document->removeAttribute ("tags");
        // An empty category or tags string writes no attribute at all, as for Plain.
        if (category.isNotEmpty())
            document->setAttribute ("category", category);
        if (tags.isNotEmpty())
            document->setAttribute ("tags", tags);
        document->setAttribute ("currentPresetName", name);
        document->setAttribute ("currentPresetSource", "user");
        // Each sound gets its own cutoff, so a load can be recognised from that parameter, e.g.
        // 2500 for Noise Clap.
        if (auto* child = document->getChildByAttribute ("id", "cutoff"))
            child->setAttribute ("value", (double) cutoff);
        // The folder may be gone after clearFolders, so it is made again before writing.
        userFolder().createDirectory();
        const auto file = userFolder().getChildFile (name + ".pk16");
        EXPECT_TRUE (file.replaceWithText (document->toString()));
        return file;
    }

    static void clearFolders()
    {
        // Both the user sounds and the marks go, so no test sees another's files.
        userFolder().deleteRecursively();
        KVFavourites::getFile().deleteFile();
    }

    void SetUp() override
    {
        clearFolders();
        // The presenter is installed before anything can show a message.
        KVPresetDialogs::setPresenter (&windows);
        writeSound ("Deep Kick", "Kick", "808 long sub", 300.0f);
        writeSound ("Short Kick", "Kick", "808 short", 900.0f);
        writeSound ("Tight Snare", "Snare", "acoustic short", 5000.0f);
        writeSound ("Noise Clap", "Clap", "808 dry", 2500.0f);
        writeSound ("Wood Block", "Percussion", "wood short", 3100.0f);
        // Plain has neither category nor tags, which the category column and search checks rely
        // on.
        writeSound ("Plain", {}, {}, 1700.0f);
    }

    void TearDown() override
    {
        editor.reset();
        KVPresetDialogs::setPresenter (nullptr);
        clearFolders();
    }

    KVPresetRow& row() { return editor->getPresetRow(); }

    // Opens the browser showing the user presets only (the sounds written above).
    KVPresetBrowser& openBrowser (bool userOnly = true)
    {
        // The editor is made once and reused across openings; the overridden mouse position lies
        // outside every component, so nothing depends on where the real pointer is.
        if (editor == nullptr)
        {
            editor = std::make_unique<KVEditor> (*processor);
            editor->setMousePositionOverride ([] { return juce::Point<float> (-100.0f, -100.0f); });
        }
        row().openBrowser();
        auto& browser = *row().getBrowser();
        if (userOnly)
            browser.userButton.onClick();
        return browser;
    }

    static juce::StringArray names (const KVPresetBrowser& browser)
    {
        juce::StringArray n;
        // filteredEntries holds what the list shows after source, category and search have been
        // applied.
        for (const auto& e : browser.filteredEntries)
            n.add (e.name);
        return n;
    }

    static int rowOf (const KVPresetBrowser& browser, const juce::String& name)
    {
        // Gives -1 when the name is not shown.
        return names (browser).indexOf (name);
    }

    static void search (KVPresetBrowser& browser, const juce::String& text)
    {
        // setText sends no change message here, so the filter is applied explicitly.
        browser.searchBox.setText (text, false);
        browser.applyFilter();
    }

    // The name of the sound the processor holds now, whether it is being tried or was kept.
    juce::String presetName() { return processor->presetLibrary.identity().name; }

    // A click on a row at x, as the list tells its model.
    static juce::MouseEvent clickOn (juce::Component& rowComponent, int x, int clicks = 1)
    {
        // y = 10 falls inside a 27-pixel row; x picks the part of the row clicked, such as the
        // star near its right edge.
        const juce::Point<float> at ((float) x, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        // The list is both the event's component and its originator, with the press at the same
        // place and time, as for a click without a drag.
        return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &rowComponent, &rowComponent, now, at, now, clicks, false };
    }

    static void clickRow (KVPresetBrowser& browser, int rowIndex, int x)
    {
        // The model is called directly, as the list box would on a click.
        browser.listBoxItemClicked (rowIndex, clickOn (browser.presetList, x));
    }
};
} // namespace

//==============================================================================
// What the listing knows of each sound
//==============================================================================
TEST (PresetMetadata, TheRootElementGivesCategoryAndTags)
{
    struct Case
    {
        const char* what;
        std::string head;
        const char* category;
        const char* tags; // joined with "|"
    };
    // 9000 spaces push the end of the start tag past the bytes read as the head.
    const std::string big (9000, ' ');
    const Case cases[] = {
        { "as written", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ORRAKV currentPresetName=\"Deep\" category=\"Kick\"\r\n        tags=\"808  long sub\">\r\n  <PARAM id=\"x\" value=\"1\"/>", "Kick", "808|long|sub" },
        { "comment first, entities, '>' in a value", "<!-- made > by hand --><ORRAKV tags='a&amp;b c&gt;d' category=\"F&amp;X\"/>", "F&X", "a&b|c>d" },
        { "no attributes", "<ORRAKV><PARAM/>", "", "" },
        { "another root", "<VST3PluginState category=\"Kick\">", "", "" },
        { "the start tag runs past the head", "<ORRAKV category=\"Kick\"" + big, "", "" },
        { "a quote never closed", "<ORRAKV category=\"Kick>", "", "" },
        { "not UTF-8", "<ORRAKV category=\"K\xff\xfe\">", "", "" },
        { "empty", "", "", "" },
        { "a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><ORRAKV category=\"&a;\">", "", "" },
    };
    // Entities are decoded and a run of spaces splits tags once; another root, an unclosed quote,
    // text that is not UTF-8, an empty head or a document type all give no category and no tags.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only the head is read, at most kMetadataHeadBytes, as when a file's first bytes are
        // read.
        const auto size = std::min (c.head.size(), kv::state::kMetadataHeadBytes);
        const auto metadata = kv::state::readPresetMetadataFromHead (c.head.data(), size);
        EXPECT_EQ (metadata.category, juce::String (c.category));
        EXPECT_EQ (metadata.tags.joinIntoString ("|"), juce::String (c.tags));
    }

    // A hand-made file cannot make a row of endless tags.
    std::string many = "<ORRAKV tags=\"";
    // A hundred tags of 54 or 55 characters each, so both the cap on the number of tags and the
    // cap on a tag's length apply.
    for (int i = 0; i < 100; ++i)
        many += "tag" + std::to_string (i) + std::string (50, 'x') + " ";
    many += "\">";
    const auto metadata = kv::state::readPresetMetadataFromHead (many.data(), many.size());
    EXPECT_EQ (metadata.tags.size(), kv::state::kMaxTags);
    EXPECT_EQ (metadata.tags[0].length(), kv::state::kMaxTagLength);
}

TEST_F (BrowserFixture, EntriesCarryTheirFilesCategoryAndTagsAndFollowAChangedFile)
{
    // Returns an empty entry when the user sound is missing, so the checks fail on its fields.
    const auto find = [this] (const juce::String& name)
    {
        // Each call lists the entries anew, so the file rewritten below is picked up.
        for (const auto& entry : processor->presetLibrary.getPresetEntries())
            if (entry.name == name && entry.source == Source::User)
                return entry;
        return kv::PresetEntry {};
    };
    EXPECT_EQ (find ("Deep Kick").category, "Kick");
    EXPECT_EQ (find ("Deep Kick").tags, juce::StringArray ({ "808", "long", "sub" }));
    EXPECT_EQ (find ("Plain").category, "");

    // Rewritten with another category: the next listing says so.
    writeSound ("Plain", "FX", "noise", 1700.0f);
    EXPECT_EQ (find ("Plain").category, "FX");
    EXPECT_EQ (find ("Plain").tags, juce::StringArray ({ "noise" }));
}

//==============================================================================
// Category keys and search
//==============================================================================
TEST_F (BrowserFixture, CategoryKeysFilterTheListAndEveryRowShowsItsCategory)
{
    auto& browser = openBrowser();
    // Twelve keys, ALL first and FAVOURITES last; ALL is chosen at first and shows all six sounds.
    ASSERT_EQ (browser.categoryButtons.size(), 12);
    EXPECT_EQ (browser.categoryButtons[0]->getButtonText(), "ALL");
    EXPECT_EQ (browser.categoryButtons[7]->getButtonText(), "PERCUSSION");
    EXPECT_EQ (browser.categoryButtons[11]->getButtonText(), "FAVOURITES");
    EXPECT_EQ (browser.getNumRows(), 6);
    EXPECT_TRUE (browser.categoryButtons[0]->getToggleState());

    const struct
    {
        int key;
        juce::StringArray expected;
    } cases[] = {
        { kKickKey, { "Deep Kick", "Short Kick" } },
        { kSnareKey, { "Tight Snare" } },
        { 7, { "Wood Block" } },
        { 10, {} },                 // Sequence
        { filter::kFavourites, {} } // nothing marked yet
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (filter::keyText (c.key));
        // Choosing a key turns every other key off, and LOAD is enabled only while the list has a
        // row.
        browser.categoryButtons[c.key]->onClick();
        EXPECT_EQ (names (browser), c.expected);
        for (int key = 0; key < browser.categoryButtons.size(); ++key)
            EXPECT_EQ (browser.categoryButtons[key]->getToggleState(), key == c.key);
        EXPECT_EQ (browser.loadButton.isEnabled(), ! c.expected.isEmpty());
    }
    browser.categoryButtons[0]->onClick();
    EXPECT_EQ (browser.getNumRows(), 6);

    // The category is drawn in its column; a sound without one leaves the column empty.
    const auto inkInCategoryColumn = [&browser] (int rowIndex)
    {
        juce::Image image (juce::Image::ARGB, 584, 27, true);
        {
            juce::Graphics g (image);
            browser.paintListBoxItem (rowIndex, g, 584, 27, false);
        }
        int ink = 0;
        for (int x = 420; x < 538; ++x)
            for (int y = 4; y < 23; ++y)
                ink += image.getPixelAt (x, y).getAlpha() > 0x60 ? 1 : 0;
        return ink;
    };
    EXPECT_GT (inkInCategoryColumn (rowOf (browser, "Wood Block")), 30);
    EXPECT_EQ (inkInCategoryColumn (rowOf (browser, "Plain")), 0);

    // The browser opens again on the category chosen last.
    browser.categoryButtons[kKickKey]->onClick();
    row().closeBrowser();
    EXPECT_EQ (names (openBrowser()), juce::StringArray ({ "Deep Kick", "Short Kick" }));
}

TEST_F (BrowserFixture, SearchFindsNamesAndTheStartsOfTags)
{
    auto& browser = openBrowser();
    const struct
    {
        const char* query;
        juce::StringArray expected;
    } cases[] = {
        { "808", { "Deep Kick", "Noise Clap", "Short Kick" } },
        { " 808 SH ", { "Short Kick" } },    // every word: "808" and a tag starting "sh"
        { "short", { "Short Kick", "Tight Snare", "Wood Block" } },
        { "wood", { "Wood Block" } },
        { "kick sub", { "Deep Kick" } },     // a word of the name and a tag
        { "ub", {} },                        // tags match from their start only
        { "ick", { "Deep Kick", "Short Kick" } },
    };
    // Matching ignores case and surrounding spaces and needs every word; a word matches inside a
    // name but only at the start of a tag, so "ick" finds both kicks while "ub" misses the tag
    // "sub".
    for (const auto& c : cases)
    {
        search (browser, c.query);
        EXPECT_EQ (names (browser), c.expected) << c.query;
    }

    // Search and category together.
    search (browser, "short");
    browser.categoryButtons[kKickKey]->onClick();
    EXPECT_EQ (names (browser), juce::StringArray ({ "Short Kick" }));
}

//==============================================================================
// Favourites
//==============================================================================
TEST_F (BrowserFixture, FavouritesLiveInTheirOwnFileAndSurviveReinstallingTheFactorySounds)
{
    // With false the browser keeps its source, so the factory sounds can be listed below; the
    // files' bytes are kept to show that marking never writes to them.
    auto& browser = openBrowser (false);
    const auto snareFile = factoryFolder().getChildFile ("Snare.pk16");
    const auto snareBytes = snareFile.loadFileAsString();
    const auto woodFile = userFolder().getChildFile ("Wood Block.pk16");
    const auto woodBytes = woodFile.loadFileAsString();

    // The star of a row toggles on a click; a click elsewhere on the row does not.
    browser.factoryButton.onClick();
    // The search words narrow the factory list to the single Snare row.
    search (browser, "snare classic tight");  // the factory's "Snare" alone
    ASSERT_EQ (names (browser), juce::StringArray ({ "Snare" }));
    const int width = browser.presetList.getVisibleRowWidth();
    // Half the row's width is not the star; 12 pixels from its right edge is.
    clickRow (browser, 0, width / 2);
    EXPECT_FALSE (browser.isFavourite (0));
    clickRow (browser, 0, width - 12);
    EXPECT_TRUE (browser.isFavourite (0));
    search (browser, {});
    browser.allButton.onClick();
    // Noise Clap is marked and unmarked again, so only Snare and Wood Block stay marked.
    browser.toggleFavourite (rowOf (browser, "Wood Block"));
    browser.toggleFavourite (rowOf (browser, "Noise Clap"));
    browser.toggleFavourite (rowOf (browser, "Noise Clap"));

    // The file's first line is dropped before comparing; the remaining lines name each mark by
    // source folder and file name.
    EXPECT_EQ (juce::StringArray::fromLines (KVFavourites::getFile().loadFileAsString().trim())
                   .joinIntoString ("|")
                   .fromFirstOccurrenceOf ("|", false, false),
               "Factory/Snare.pk16|User/Wood Block.pk16");
    EXPECT_EQ (snareFile.loadFileAsString(), snareBytes);
    EXPECT_EQ (woodFile.loadFileAsString(), woodBytes);

    browser.categoryButtons[filter::kFavourites]->onClick();
    EXPECT_EQ (names (browser), juce::StringArray ({ "Snare", "Wood Block" }));
    // Unmarked under FAVOURITES, a sound leaves the list.
    browser.toggleFavourite (1);
    EXPECT_EQ (names (browser), juce::StringArray ({ "Snare" }));
    // Snare is unmarked under FAVOURITES, then both are marked again under ALL, leaving the same
    // two marks for the reinstall.
    browser.toggleFavourite (rowOf (browser, "Snare"));
    browser.categoryButtons[0]->onClick();
    browser.toggleFavourite (rowOf (browser, "Snare"));
    browser.toggleFavourite (rowOf (browser, "Wood Block"));

    // The factory sounds installed afresh (the folder gone, then the first instance of a new
    // process): the marks are still there.
    editor.reset();
    processor.reset();
    ASSERT_TRUE (factoryFolder().deleteRecursively());
    kv::state::installFactoryPresets (factoryFolder());
    processor = std::make_unique<KVProcessor>();
    auto& again = openBrowser (false);
    again.categoryButtons[filter::kFavourites]->onClick();
    EXPECT_EQ (names (again), juce::StringArray ({ "Snare", "Wood Block" }));
    EXPECT_EQ (snareFile.loadFileAsString(), snareBytes);
}

TEST_F (BrowserFixture, AGarbledOrMissingFavouritesFileIsNoFavouritesAndIsWrittenAfresh)
{
    const juce::File file = KVFavourites::getFile();
    // Three starts: no file, a file of arbitrary bytes whose size is given explicitly since the
    // literal holds a zero byte, and text in which only Plain and Wood Block survive, each once,
    // among padding, duplicates and stray lines.
    const struct
    {
        const char* what;
        juce::MemoryBlock content;
        juce::StringArray kept;
    } cases[] = {
        { "missing", {}, {} },
        { "binary", juce::MemoryBlock ("\x00\xff\xfe\x01PK\x03\x04\x9f", 10), {} },
        { "mixed lines",
          [] { const char text[] = "# mine\n  User/Wood Block.pk16  \nFactory/Snare.pk16\x01\n../../etc/passwd\nUser/Plain.pk16\nUser/Plain.pk16\n";
               return juce::MemoryBlock (text, sizeof (text) - 1); }(),
          { "Plain", "Wood Block" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleted first so each case starts from its own content; the missing case writes nothing.
        file.deleteFile();
        if (c.content.getSize() > 0)
        {
            ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        }

        // The same editor and processor serve every case, yet the list shows only what this case's
        // file held.
        auto& browser = openBrowser();
        browser.categoryButtons[filter::kFavourites]->onClick();
        EXPECT_EQ (names (browser), c.kept);

        // A mark written now leaves a clean file with what was readable and the new mark.
        browser.categoryButtons[0]->onClick();
        browser.toggleFavourite (rowOf (browser, "Deep Kick"));
        // A separate reader loads the rewritten file: what was kept plus Deep Kick, so the
        // unreadable lines are gone from it.
        KVFavourites reread;
        reread.load();
        EXPECT_EQ (reread.size(), c.kept.size() + 1);
        // A garbled or missing file shows no message.
        EXPECT_TRUE (windows.titles.isEmpty());
        row().closeBrowser();
    }

    // A favourites file that cannot be written is told, and the mark is not shown as set.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    auto& browser = openBrowser();
    browser.toggleFavourite (0);
    EXPECT_FALSE (browser.isFavourite (0));
    EXPECT_EQ (windows.titles, juce::StringArray ({ "Save Failed" }));
    // deleteRecursively because the path is now a folder.
    file.deleteRecursively();
}

//==============================================================================
// Trying sounds
//==============================================================================
namespace
{
// Adds a host and a starting sound with history: the factory Snare, its cutoff changed as one undo
// step, page B shown, so the preset counts as modified.
struct TryingFixture : BrowserFixture
{
    std::unique_ptr<test::Host> host;

    void SetUp() override
    {
        BrowserFixture::SetUp();
        host = std::make_unique<test::Host> (*processor);
        // One block with the transport stopped, so the processor has rendered before any test
        // step.
        host->block (256); // the transport stopped

        // A sound with history: a factory preset, changed by a knob (one undo step), page B shown.
        const auto entries = processor->presetLibrary.getPresetEntries();
        for (const auto& entry : entries)
            if (entry.name == "Snare" && entry.source == Source::Factory)
            {
                ASSERT_TRUE (processor->presetLibrary.loadPreset (entry));
            }
        // performUiEdit wraps the cutoff change in one undo entry, which the asserts below count.
        processor->editHistory.performUiEdit ({ "cutoff" }, [this] { test::setParameter (*processor, "cutoff", 1234.0f); });
        processor->selectEditPage (1);
        ASSERT_TRUE (processor->presetLibrary.isModified());
        ASSERT_EQ (processor->editHistory.getNumUndoEntries(), 1u);
    }

    void TearDown() override
    {
        // The base TearDown destroys the editor while the host still exists; the host goes last.
        BrowserFixture::TearDown();
        host.reset();
    }

    // The largest magnitude in channel 0 only.
    static float peak (const juce::AudioBuffer<float>& buffer) { return buffer.getMagnitude (0, 0, buffer.getNumSamples()); }

    // Lets a hit ring out, so the next one is heard on its own.
    void ringOut() { host->block (48000); }
};
} // namespace

TEST_F (TryingFixture, SelectingARowLoadsItAndPlaysOneHitAtTheNextBlock)
{
    auto& browser = openBrowser();
    EXPECT_TRUE (browser.auditionButton.getToggleState()) << "trying is on by default";
    ringOut();
    // Silence first, so the peak after selecting comes from the tried sound.
    EXPECT_LT (peak (host->block (512)), 1.0e-4f);

    browser.presetList.selectRow (rowOf (browser, "Noise Clap"));
    EXPECT_EQ (presetName(), "Noise Clap");
    EXPECT_NEAR (test::getParameter (*processor, "cutoff"), 2500.0f, 0.5f);
    // Loading while trying raises the hit request; the next block consumes it, as the check after
    // that block shows.
    EXPECT_TRUE (processor->engine.presetHitRequest.load());
    EXPECT_TRUE (row().getDisplayText().startsWith ("USR ") && row().getDisplayText().endsWith ("  Noise Clap"))
        << "the display follows the sound being tried: " << row().getDisplayText();
    const auto hit = host->block (512);
    EXPECT_GT (peak (hit), 0.05f);
    EXPECT_GT (std::abs (hit.getSample (0, 0)) + std::abs (hit.getSample (0, 1)) + std::abs (hit.getSample (0, 2)), 0.0f)
        << "the hit starts at the block's first sample";
    EXPECT_FALSE (processor->engine.presetHitRequest.load());

    // The arrow keys try the next row.
    ringOut();
    // The list handles the down key itself, selecting and trying the next row.
    EXPECT_TRUE (browser.presetList.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (presetName(), browser.filteredEntries[(size_t) browser.selectedRow].name);
    EXPECT_GT (peak (host->block (512)), 0.05f);

    // A filter that moves the selection tries nothing.
    const auto tried = presetName();
    // Searching moves the selection to Wood Block, yet the sound stays the one tried before and no
    // hit is requested.
    search (browser, "wood");
    EXPECT_EQ (presetName(), tried);
    EXPECT_FALSE (processor->engine.presetHitRequest.load());

    // With AUDITION off, selecting only selects.
    browser.auditionButton.onClick();
    // The AUDITION switch is kept in the processor's browser settings.
    EXPECT_FALSE (processor->browserSettings.audition);
    search (browser, {});
    browser.presetList.selectRow (rowOf (browser, "Deep Kick"));
    EXPECT_EQ (presetName(), tried);
    EXPECT_FALSE (processor->engine.presetHitRequest.load());
}

TEST_F (TryingFixture, WhileTheHostPlaysATriedSoundIsHeardFromTheNextStepWithoutAnExtraHit)
{
    // The sound tried plays on every step; the sound before it rests on the first step.
    {
        // The user Noise Clap file is rewritten so all sixteen steps have velocity 1, while the
        // Snare loaded in SetUp rests on step 0.
        const auto file = userFolder().getChildFile ("Noise Clap.pk16");
        auto document = juce::parseXML (file);
        ASSERT_NE (document, nullptr);
        for (int step = 0; step < 16; ++step)
        {
            auto* velocity = document->getChildByAttribute ("id", "stepVel" + juce::String (step));
            ASSERT_NE (velocity, nullptr) << step;
            velocity->setAttribute ("value", 1.0);
        }
        ASSERT_TRUE (file.replaceWithText (document->toString()));
    }
    ASSERT_NEAR (test::getParameter (*processor, "stepVel0"), 0.0f, 1.0e-6f);

    host->playHead.playing = true;
    host->block (256);
    auto& browser = openBrowser();
    browser.presetList.selectRow (rowOf (browser, "Noise Clap"));
    EXPECT_EQ (presetName(), "Noise Clap");
    // With the transport running, selecting loads the sound but requests no hit.
    EXPECT_FALSE (processor->engine.presetHitRequest.load());

    // Rendered in short blocks up to the next step: silence until then, the tried sound from it.
    const auto stepNow = [this] { return processor->engine.sequencer.getStatus().currentStep; };
    const int stepBefore = stepNow();
    float beforeTheStep = 0.0f;
    bool stepped = false;
    // Short blocks place the step change closely; everything rendered before it must be silent.
    for (int block = 0; block < 3000 && ! stepped; ++block) // two seconds at most
    {
        const auto rendered = host->block (32);
        stepped = stepNow() != stepBefore;
        if (! stepped)
            beforeTheStep = std::max (beforeTheStep, peak (rendered));
        else
            EXPECT_GT (peak (rendered) + peak (host->block (256)), 0.05f) << "the tried sound is heard from the next step";
    }
    EXPECT_TRUE (stepped) << "the sequencer went on playing";
    EXPECT_LT (beforeTheStep, 1.0e-4f) << "no extra hit before the next step";
}

TEST_F (TryingFixture, ClosingBringsBackTheSoundFromBeforeExactlyWithoutAnUndoStep)
{
    const auto before = WholeSound::of (*processor);
    // Three ways to close: Escape, CLOSE and the editor's undo key; each case tries three sounds
    // and switches to the Kick key before closing.
    const struct
    {
        const char* how;
        std::function<void (KVEditor&, KVPresetBrowser&)> close;
    } closers[] = {
        { "Escape", [] (KVEditor&, KVPresetBrowser& b) { EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "CLOSE", [] (KVEditor&, KVPresetBrowser& b) { b.closeButton.onClick(); } },
        { "the undo key", [] (KVEditor& e, KVPresetBrowser&) { e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)); } },
    };
    for (const auto& closer : closers)
    {
        SCOPED_TRACE (closer.how);
        auto& browser = openBrowser();
        browser.presetList.selectRow (rowOf (browser, "Tight Snare"));
        browser.presetList.selectRow (rowOf (browser, "Deep Kick"));
        browser.categoryButtons[kKickKey]->onClick();
        browser.presetList.selectRow (rowOf (browser, "Short Kick"));
        ASSERT_EQ (presetName(), "Short Kick");
        // A tried sound is its preset unchanged and shows page A, so closing has a page and a
        // modified flag to put back.
        EXPECT_FALSE (processor->presetLibrary.isModified());
        EXPECT_EQ (processor->engine.sequencer.getEditPage(), 0);

        closer.close (*editor, browser);
        EXPECT_EQ (row().getBrowser(), nullptr);
        // Exact comparison: the very document from before, with no undo step added.
        WholeSound::of (*processor).expectEqual (before);
        EXPECT_TRUE (row().getDisplayText().endsWith ("  Snare *")) << row().getDisplayText();
        // The hit request left by trying is cleared, since no block is rendered here to consume
        // it.
        processor->engine.presetHitRequest = false;
    }

    // Undo afterwards still takes back the edit made before the browser opened.
    processor->editHistory.undoLastUiEdit();
    // 8000 is the Snare's own cutoff, from before the edit made in SetUp.
    EXPECT_NEAR (test::getParameter (*processor, "cutoff"), 8000.0f, 0.5f);
    EXPECT_EQ (processor->editHistory.getNumUndoEntries(), 0u);

    // From a sound that is its preset unchanged, the sound comes back unchanged too.
    for (const auto& entry : row().getMenuEntries())
        if (entry.name == "Tight Snare")
        {
            ASSERT_TRUE (processor->presetLibrary.loadPreset (entry));
        }
    ASSERT_FALSE (processor->presetLibrary.isModified());
    const auto unchanged = WholeSound::of (*processor);
    auto& browser = openBrowser();
    // The browser still shows the Kick key chosen above, so ALL is picked to bring Wood Block into
    // the list.
    browser.categoryButtons[filter::kAllSounds]->onClick();
    browser.presetList.selectRow (rowOf (browser, "Wood Block"));
    ASSERT_EQ (presetName(), "Wood Block");
    row().closeBrowser();
    WholeSound::of (*processor).expectEqual (unchanged);
}

TEST_F (TryingFixture, LoadKeepsTheChosenSoundAsOneUndoStepBackToTheSoundBefore)
{
    const auto before = WholeSound::of (*processor);
    const struct
    {
        const char* how;
        std::function<void (KVPresetBrowser&)> keep;
    } keepers[] = {
        { "LOAD", [] (KVPresetBrowser& b) { b.loadButton.onClick(); } },
        { "Return", [] (KVPresetBrowser& b) { EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); } },
        { "a double click", [] (KVPresetBrowser& b) { b.listBoxItemDoubleClicked (b.selectedRow, clickOn (b.presetList, 200, 2)); } },
    };
    for (const auto& keeper : keepers)
    {
        SCOPED_TRACE (keeper.how);
        auto& browser = openBrowser();
        // Three sounds are tried before the last is kept, yet only one undo step is added.
        browser.presetList.selectRow (rowOf (browser, "Tight Snare"));
        browser.presetList.selectRow (rowOf (browser, "Noise Clap"));
        browser.presetList.selectRow (rowOf (browser, "Wood Block"));
        keeper.keep (browser);
        EXPECT_EQ (presetName(), "Wood Block");
        EXPECT_EQ (processor->editHistory.getNumUndoEntries(), before.undoSteps + 1);

        // The browser stays open; closing it now keeps the sound.
        ASSERT_NE (row().getBrowser(), nullptr);
        row().closeBrowser();
        EXPECT_EQ (presetName(), "Wood Block");
        EXPECT_FALSE (processor->presetLibrary.isModified());

        // Undo returns to the sound from before, so the next keeper starts from the same place.
        processor->editHistory.undoLastUiEdit();
        WholeSound::of (*processor).expectEqual (before, false);
    }
}

TEST_F (TryingFixture, AHostRestoreWhileTryingIsNotUndoneByClosing)
{
    auto& browser = openBrowser();
    browser.presetList.selectRow (rowOf (browser, "Noise Clap"));

    KVProcessor other;
    test::setParameter (other, "cutoff", 777.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    // A host restore arrives while a sound is being tried; closing must keep the restored state
    // rather than return to the sound from before the browser opened.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = WholeSound::of (*processor);

    row().closeBrowser();
    WholeSound::of (*processor).expectEqual (restored);
}

TEST_F (TryingFixture, ClosingTheEditorWhileTryingKeepsTheSoundOneUndoStepAway)
{
    const auto before = WholeSound::of (*processor);
    auto& browser = openBrowser();
    browser.presetList.selectRow (rowOf (browser, "Noise Clap"));
    // Destroying the editor while trying keeps the tried sound, with one undo step back to the
    // Snare and its sound fingerprint.
    editor.reset();
    EXPECT_EQ (presetName(), "Noise Clap");
    EXPECT_EQ (processor->editHistory.getNumUndoEntries(), before.undoSteps + 1);
    processor->editHistory.undoLastUiEdit();
    EXPECT_EQ (presetName(), "Snare");
    EXPECT_EQ (processor->stateDocument.currentFingerprint(), before.sound);
}

//==============================================================================
// The preset row within the chosen category
//==============================================================================
TEST_F (BrowserFixture, PreviousAndNextWalkTheCategoryChosenInTheBrowser)
{
    auto& browser = openBrowser();
    browser.categoryButtons[kKickKey]->onClick();
    // Kick is chosen in the browser, which is closed again; the row's arrows keep to that key.
    row().closeBrowser();

    // Every kick in list order (factory kicks first, where there are any), and nothing else.
    juce::StringArray kicks;
    for (const auto& entry : row().getMenuEntries())
        if (entry.category == "Kick")
            kicks.add (entry.name);
    ASSERT_TRUE (kicks.contains ("Deep Kick") && kicks.contains ("Short Kick"));

    juce::StringArray walked;
    // Two clicks more than there are kicks, with a name added only when it changes, so the walk
    // must end on the last kick.
    for (int i = 0; i < kicks.size() + 2; ++i)
    {
        row().nextClicked();
        if (walked.isEmpty() || walked[walked.size() - 1] != presetName())
            walked.add (presetName());
    }
    EXPECT_EQ (walked, kicks) << "next stops at the last kick";

    for (int i = 0; i < kicks.size() + 2; ++i)
        row().previousClicked();
    EXPECT_EQ (presetName(), kicks[0]) << "previous stops at the first kick, never INIT";

    // From a sound of another category, next goes to the first kick after it in the list.
    for (const auto& entry : row().getMenuEntries())
        if (entry.name == "Noise Clap")
            processor->presetLibrary.loadPreset (entry);
    editor->refreshPresetControls();
    row().nextClicked();
    EXPECT_EQ (presetName(), "Short Kick");

    // Under FAVOURITES they walk the marked sounds.
    auto& favourites = openBrowser();
    // The browser opens on Kick again, so ALL is chosen before marking a snare and a kick.
    favourites.categoryButtons[0]->onClick();
    favourites.toggleFavourite (rowOf (favourites, "Tight Snare"));
    favourites.toggleFavourite (rowOf (favourites, "Deep Kick"));
    favourites.categoryButtons[filter::kFavourites]->onClick();
    row().closeBrowser();
    // From Short Kick, which is unmarked, previous goes to Deep Kick, next to Tight Snare, and
    // next again stays there, on the last mark.
    row().previousClicked();
    EXPECT_EQ (presetName(), "Deep Kick");
    row().nextClicked();
    EXPECT_EQ (presetName(), "Tight Snare");
    row().nextClicked();
    EXPECT_EQ (presetName(), "Tight Snare");
}

//==============================================================================
// The picture
//==============================================================================
TEST_F (BrowserFixture, BrowserFilteredToOneCategoryPaintsItsKeysInThePanelStyle)
{
    auto& browser = openBrowser (false);
    // AUDITION is switched off so selecting row 0 only selects, then on again so the picture shows
    // it on; row 1, if there is one, gets a star.
    browser.categoryButtons[kKickKey]->onClick();
    browser.auditionButton.onClick();
    browser.presetList.selectRow (0);
    browser.auditionButton.onClick();
    if (browser.getNumRows() > 1)
        browser.toggleFavourite (1);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    test::saveScreenshot (image, "screenshot-browser-category.png");

    const auto at = [&] (juce::Component& c, int dx, int dy) { return image.getPixelAt (c.getX() + dx, c.getY() + dy).getARGB(); };
    // Colours are read 3 pixels inside each key's corner.
    EXPECT_EQ (at (*browser.categoryButtons[kKickKey], 3, 3), kv::kBrowserHighlight) << "the chosen key is dark";
    EXPECT_EQ (at (*browser.categoryButtons[kSnareKey], 3, 3), kv::kBrowserBack);
    EXPECT_EQ (at (browser.auditionButton, 3, 3), kv::kBrowserHighlight) << "AUDITION shows that it is on";
    // Keys must sit inside the browser between the source row and the list, and the list keeps 6
    // rows of 27 pixels, 162 in all, in view.
    for (auto* key : browser.categoryButtons)
    {
        EXPECT_TRUE (browser.getLocalBounds().contains (key->getBounds()));
        EXPECT_GE (key->getY(), browser.sourceRow.getBottom());
        EXPECT_LE (key->getBottom(), browser.listArea.getY());
    }
    EXPECT_GE (browser.listArea.getHeight(), 27 * 6) << "six rows stay in view";
}
