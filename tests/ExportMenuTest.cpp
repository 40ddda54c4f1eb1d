// The drag keys' menu, for hosts that take no drop: "Save pattern as MIDI file..." and "Save sound
// as WAV file..." open a file chooser and write there the very file the drag offers, safely: a
// disk that cannot take the whole file gets a message and keeps nothing of it (an earlier file of
// that name stays as it was). Right click and Shift+F10 open the menu on a (virtual) screen.

#include "PluginProcessor.h"
#include "DiskLimits.h"
#include "ExportTestSupport.h"
#include "MessageLoop.h"
#include "editor/DragSources.h"
#include "editor/PluginEditor.h"
#include "editor/PresetDialogs.h"
#include "host/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// Records the messages shown instead of showing them.
struct MessageRecorder : KVPresetDialogs::Presenter
{
    juce::StringArray titles, messages;
    void showMessage (const juce::String& title, const juce::String& message) override
    {
        titles.add (title);
        messages.add (message);
    }
    void ask (const KVPresetDialogs::Question&, std::function<void (int)>) override {}
    void launchSaveChooser (juce::FileChooser&, const juce::File&, std::function<void (const juce::File&)>) override {}
};

struct ExportMenuFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;
    MessageRecorder windows;
    test::ScratchFolder scratch;

    // What the file chooser was opened with, and the answer it gives.
    juce::String chooserTitle;
    juce::File chooserStart;
    juce::String chooserPatterns;
    juce::File answer;
    int savesFinished = 0;

    void SetUp() override
    {
        KVPresetDialogs::setPresenter (&windows);
        KVExportControls::setChooserLauncher ([this] (const KVExportControls::ChooserRequest& request,
                                                      std::function<void (const juce::File&)> onResult) {
            chooserTitle = request.title;
            chooserStart = request.initialFile;
            chooserPatterns = request.patterns;
            onResult (answer);
        });
        editor = std::make_unique<KVEditor> (processor);
        controls().onSaveFinished = [this] (const juce::File&, bool) { ++savesFinished; };
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        KVExportControls::setChooserLauncher ({});
        KVPresetDialogs::setPresenter (nullptr);
    }

    KVExportControls& controls() { return editor->getExportControls(); }

    // Chooses `item` in the menu, answers the chooser with `file` and waits until the save has
    // finished (written, or a message says it was not).
    void save (int item, const juce::File& file)
    {
        answer = file;
        if (file == juce::File())
        {
            controls().menuItemChosen (item); // cancelled: nothing to wait for
            return;
        }
        const int finishedBefore = savesFinished;
        controls().menuItemChosen (item);
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return savesFinished > finishedBefore; }, 60000)) << "the save finishes";
    }

    // The file the drag offers now.
    static juce::MemoryBlock dragFile (KVDragSource& source)
    {
        source.prepare();
        source.waitUntilPrepared (60000);
        juce::MemoryBlock bytes;
        source.getPreparedFile().loadFileAsData (bytes);
        return bytes;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }
};
} // namespace

// Both keys' menus hold both items; each writes the drag's own file where the chooser says, and a
// name typed without its extension gets it.
TEST_F (ExportMenuFixture, MenuSavesTheDragsFilesWhereChosen)
{
    auto items = [] (const juce::PopupMenu& menu) {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            texts.add (it.getItem().text);
        return texts;
    };
    EXPECT_EQ (items (controls().menu()), juce::StringArray ({ "Save pattern as MIDI file...", "Save sound as WAV file..." }));

    test::setParameter (processor, kv::ids::pitchSteps, 5.0f);
    test::setParameter (processor, kv::stepParameterId (kv::StepFamily::Pitch, 2), 67.0f);

    struct Case
    {
        int item;
        const char* typed;
        const char* saved;
        const char* title;
        const char* patterns;
        const char* startName;
    };
    const Case cases[] = {
        { KVExportControls::savePattern, "groove", "groove.mid", "Save Pattern as MIDI File", "*.mid", "PULSKAR-16 pattern.mid" },
        { KVExportControls::saveSound, "hit.wav", "hit.wav", "Save Sound as WAV File", "*.wav", "PULSKAR-16.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        save (c.item, scratch.file (c.typed));
        EXPECT_EQ (chooserTitle, c.title);
        EXPECT_EQ (chooserPatterns, c.patterns);
        EXPECT_EQ (chooserStart.getFileName(), c.startName);
        EXPECT_TRUE (windows.titles.isEmpty()) << windows.messages.joinIntoString ("\n");

        const auto saved = scratch.file (c.saved);
        ASSERT_TRUE (saved.existsAsFile());
        auto& source = c.item == KVExportControls::savePattern ? controls().patternDrag : controls().soundDrag;
        const auto dragged = dragFile (source);
        EXPECT_GT (dragged.getSize(), 100u);
        EXPECT_TRUE (bytesOf (saved) == dragged) << "the drag's file, byte for byte";
        EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"),
                   c.item == KVExportControls::savePattern ? 1 : 2);
        EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file stays";

        // The next chooser starts in the folder saved to.
        save (c.item, {});
        EXPECT_EQ (chooserStart.getParentDirectory(), scratch.dir);
    }

    // Cancelled: nothing written, nothing said.
    const auto filesBefore = scratch.dir.getNumberOfChildFiles (juce::File::findFiles, "*");
    const int finished = savesFinished;
    save (KVExportControls::saveSound, {});
    test::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (savesFinished, finished);
    EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), filesBefore);
    EXPECT_TRUE (windows.titles.isEmpty());
}

// A disk that takes only part of the file: a message names the file, nothing partial stays and an
// earlier file of that name is kept as it was; with room again the same choice writes it. Run on
// a process file-size limit and on a nearly full RAM disk; where this machine may mount one (as
// root) the RAM disk must be there, so the real file-system case cannot be skipped unnoticed.
TEST_F (ExportMenuFixture, AFullDiskIsReportedAndLeavesNothingPartial)
{
    const auto folder = scratch.file ("disk");
    int kindsRun = 0;
    for (const auto& kind : test::refusingDiskKinds (folder, 256 * 1024))
    {
        SCOPED_TRACE (kind.name);
        auto disk = kind.make();
        if (! disk->available())
        {
            if (::geteuid() == 0)
                ADD_FAILURE() << "running as root, yet no " << kind.name << " could be made";
            else
                std::printf ("[ skipped  ] %s: this machine cannot make one here\n", kind.name);
            continue;
        }
        ++kindsRun;
        ASSERT_TRUE (folder.createDirectory());
        const auto earlier = folder.getChildFile ("hit.wav");
        ASSERT_TRUE (earlier.replaceWithText ("an earlier take"));
        const auto midi = folder.getChildFile ("pattern.mid");

        windows.titles.clear();
        windows.messages.clear();
        disk->fillLeaving (64);
        save (KVExportControls::saveSound, earlier);
        ASSERT_EQ (windows.titles.size(), 1);
        EXPECT_EQ (windows.titles[0], "Save Failed");
        EXPECT_TRUE (windows.messages[0].contains ("\"hit.wav\"")) << windows.messages[0];
        EXPECT_TRUE (windows.messages[0].contains ("disk may be full")) << windows.messages[0];
        EXPECT_EQ (earlier.loadFileAsString(), "an earlier take");
        // The pattern's file is small: a disk with a page left may take it, whole, or refuse it.
        save (KVExportControls::savePattern, midi);
        disk->makeRoom();
        const bool midiWritten = windows.titles.size() == 1;
        if (midiWritten)
            EXPECT_TRUE (bytesOf (midi) == dragFile (controls().patternDrag));
        else
            EXPECT_FALSE (midi.exists());
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), midiWritten ? 2 : 1)
            << "the earlier file, and the pattern only if whole";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary file stays";
        const int messages = windows.titles.size();

        // Room again: the same choices write the whole files.
        save (KVExportControls::saveSound, earlier);
        save (KVExportControls::savePattern, midi);
        EXPECT_EQ (windows.titles.size(), messages);
        EXPECT_TRUE (bytesOf (earlier) == dragFile (controls().soundDrag));
        EXPECT_TRUE (bytesOf (midi) == dragFile (controls().patternDrag));

        disk.reset();
        folder.deleteRecursively();
    }
    EXPECT_GE (kindsRun, 1);
}

// On a (virtual) screen: a right click on either key opens the menu without starting a drag, and
// so does Shift+F10 while a key has the keyboard focus.
TEST_F (ExportMenuFixture, RightClickAndShiftF10OpenTheMenu)
{
    static kv::testing::VirtualDisplay display;
    if (! display.isOpen() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto menuOpens = [] (const std::function<void()>& action) {
        const int before = juce::Desktop::getInstance().getNumComponents();
        action();
        const bool opened = test::pumpMessagesUntil ([before] { return juce::Desktop::getInstance().getNumComponents() > before; }, 2000);
        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpMessagesUntil ([before] { return juce::Desktop::getInstance().getNumComponents() == before; }, 2000);
        return opened;
    };

    for (auto* source : { &controls().patternDrag, &controls().soundDrag })
    {
        SCOPED_TRACE (source->getName());
        EXPECT_TRUE (menuOpens ([source] {
            auto* peer = source->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto position = peer->getComponent().getLocalPoint (source, source->getLocalBounds().getCentre()).toFloat();
            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                    juce::ModifierKeys::rightButtonModifier, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
        }));
        EXPECT_EQ (source->getNumDragsStarted(), 0);

        EXPECT_TRUE (source->getWantsKeyboardFocus());
        EXPECT_TRUE (menuOpens ([source] {
            source->grabKeyboardFocus();
            EXPECT_TRUE (source->keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
        }));
    }
}
