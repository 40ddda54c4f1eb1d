// The panel embedded in a host's window, as a plug-in's editor is: its window becomes a child of a
// window that another process made (a small X11 program standing in for the host), the way the
// format wrappers put the editor into the window a host hands them. Driven with the window
// system's own input (xdotool): a click on the browser's search field, typing, a key the panel
// does not use, Escape; the host program writes down the keys that reached its window.
//
// Two kinds of host: one whose window lets an embedded window take the keyboard, and one that
// keeps the keyboard on a window of its own and hands every key down to the embedded window.

#include "PluginProcessor.h"
#include "MessageLoop.h"
#include "TestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBrowser.h"
#include "editor/PresetRow.h"
#include "editor/EditorLayout.h"
#include "editor/LookAndFeel.h"
#include "host/VirtualDisplay.h"

#include <gtest/gtest.h>

//==============================================================================
// The host's window around the panel
//==============================================================================
// The LV2 wrapper's frame: a component the size of the host's window that paints black and holds
// the panel, sized by the panel's limits (the wrapper sets the panel's bounds constrained).
TEST (EmbeddedPanel, AHostWindowLargerThanThePanelsLargestSizeIsFilledInThePanelsBackground)
{
    struct BlackFrame : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    KVProcessor processor;
    auto editor = std::make_unique<KVEditor> (processor);
    BlackFrame frame;
    frame.setOpaque (true);
    frame.addAndMakeVisible (*editor);

    const struct
    {
        const char* window;
        int width, height;
    } cases[] = {
        { "maximised on a large screen", 2400, 1500 },
        { "wider than the panel's shape", 2000, 946 },
        { "taller than the panel's shape", 1662, 1300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window);
        frame.setSize (c.width, c.height);
        editor->setBoundsConstrained (frame.getLocalBounds());
        EXPECT_EQ (editor->getWidth(), kv::layout::kMaxWidth);

        const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto panelEdge = pixels.getPixelColour (editor->getRight() - 1, editor->getBottom() - 1);
        // Every pixel of the bands right of and below the panel, in steps.
        int black = 0, unlike = 0, looked = 0;
        for (int y = 0; y < c.height; y += 7)
            for (int x = 0; x < c.width; x += 7)
            {
                if (editor->getBounds().contains (x, y))
                    continue;
                ++looked;
                const auto colour = pixels.getPixelColour (x, y);
                if (colour.getBrightness() < 0.02f)
                    ++black;
                if (std::abs (colour.getBrightness() - panelEdge.getBrightness()) > 0.08f)
                    ++unlike;
            }
        EXPECT_GT (looked, 0);
        EXPECT_EQ (black, 0) << "of " << looked;
        EXPECT_EQ (unlike, 0) << "of " << looked << " unlike the panel's edge " << panelEdge.toDisplayString (true);
    }

    frame.removeChildComponent (editor.get());
    editor.reset();
    EXPECT_EQ (frame.getNumChildComponents(), 0) << "the panel takes its backdrop with it";
}

// A host whose window does not shrink with the panel (it takes its size as its smallest) sizes
// the panel back to the window after a drag of the resize corner: the panel keeps the size the
// drag chose, until the window itself is resized.
TEST (EmbeddedPanel, TheResizeCornerShrinksThePanelInAHostWindowThatKeepsItsSize)
{
    KVProcessor processor;
    auto editor = std::make_unique<KVEditor> (processor);
    juce::Component frame;
    frame.setSize (1662, 946);
    frame.addAndMakeVisible (*editor);
    editor->setBoundsConstrained (frame.getLocalBounds());
    ASSERT_EQ (editor->getWidth(), 1662);

    // The corner's drag (the wrapper sizes its frame along with the panel).
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    constrainer->resizeStart();
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 1300, 740 }, false, false, true, true);
    // Meanwhile the host puts its window back, and the wrapper the panel with it.
    editor->setBoundsConstrained (frame.getLocalBounds());
    EXPECT_LT (editor->getWidth(), 1400);
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 1200, 683 }, false, false, true, true);
    frame.setSize (editor->getWidth(), editor->getHeight());
    constrainer->resizeEnd();
    const auto chosen = editor->getBounds();
    ASSERT_LT (chosen.getWidth(), 1300);

    // The host puts its window back to the size it had; the wrapper sizes the panel to it.
    frame.setSize (1662, 946);
    editor->setBoundsConstrained (frame.getLocalBounds());
    EXPECT_EQ (editor->getBounds(), chosen);
    EXPECT_EQ (processor.editorSettings.width.load(), chosen.getWidth());

    // The window itself resized: the panel follows it again.
    frame.setSize (1400, 797);
    editor->setBoundsConstrained (frame.getLocalBounds());
    EXPECT_EQ (editor->getWidth(), 1400);
    frame.setSize (1662, 946);
    editor->setBoundsConstrained (frame.getLocalBounds());
    EXPECT_EQ (editor->getWidth(), 1662);

    frame.removeChildComponent (editor.get());
}

//==============================================================================
// The preset menu
//==============================================================================
// The menu opens at its own commands whichever preset is current, and a list too long for the
// screen is laid out in columns rather than scrolled.
TEST (EmbeddedPanel, ThePresetMenuKeepsItsOwnCommandsInViewWithAPresetFarDownTheList)
{
    KVProcessor processor;
    KVEditor editor (processor);
    auto& box = editor.getPresetRow().getBox();
    ASSERT_GT (box.getNumItems(), 20);

    // The last preset of the list is the current one.
    box.setSelectedItemIndex (box.getNumItems() - 2, juce::sendNotificationSync);
    ASSERT_NE (box.getSelectedId(), KVPresetRow::kInitId);

    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    const auto options = box.getLookAndFeel().getOptionsForComboBoxPopupMenu (box, *label);
    EXPECT_EQ (options.getItemThatMustBeVisible(), KVPresetRow::kBrowseId);
    EXPECT_EQ (options.getInitiallySelectedItemId(), box.getSelectedId());
    EXPECT_GE (options.getMaximumNumColumns(), 4);
}

#if JUCE_LINUX && defined(PULSKAR_X11_HOST_WINDOW)

namespace
{
// The host program: its window, and the keys that reached it.
struct HostWindow
{
    juce::TemporaryFile logFile { ".log" };
    juce::ChildProcess process;
    unsigned long window = 0;
    unsigned long focusWindow = 0; // where it keeps the keyboard, when it keeps it

    bool start (bool keepsKeyboard)
    {
        juce::StringArray command { PULSKAR_X11_HOST_WINDOW, logFile.getFile().getFullPathName() };
        if (keepsKeyboard)
            command.add ("--keep-focus");
        if (! process.start (command, 0))
            return false;
        test::pumpMessagesUntil ([this]
                                 {
                                     const auto log = lines();
                                     if (log[0].startsWith ("window ") && log[1].startsWith ("focus "))
                                     {
                                         window = (unsigned long) log[0].fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
                                         focusWindow = (unsigned long) log[1].fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
                                     }
                                     return window != 0;
                                 },
                                 10000);
        return window != 0;
    }

    ~HostWindow() { process.kill(); }

    juce::StringArray lines() const
    {
        return juce::StringArray::fromLines (logFile.getFile().loadFileAsString().trim());
    }

    // The names of the keys that reached the host's window ("key F5 sent" gives "F5").
    juce::StringArray keys() const
    {
        juce::StringArray names;
        for (const auto& line : lines())
            if (line.startsWith ("key "))
                names.add (line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false));
        return names;
    }
};

// The window system's input, as a user gives it.
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
}

void pumpFor (int milliseconds)
{
    test::pumpMessagesUntil ([] { return false; }, (juce::uint32) milliseconds);
}
} // namespace

// The search field with the keyboard: a closed frame of one colour around it, and inside it
// nothing of the placeholder (the field is empty) and no stray pixels at its edges.
TEST (EmbeddedPanel, TheFocusedSearchFieldHasAClosedFrameAndACleanInside)
{
    static const kv::testing::VirtualDisplay display;
    if (! display.isOpen())
        GTEST_SKIP() << "no display";

    KVProcessor processor;
    auto editor = std::make_unique<KVEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpFor (300);
    auto& row = editor->getPresetRow();
    row.openBrowser();
    auto* browser = row.getBrowser();
    ASSERT_NE (browser, nullptr);
    test::pumpMessagesUntil ([&] { return browser->searchBox.hasKeyboardFocus (true); }, 3000);
    ASSERT_TRUE (browser->searchBox.hasKeyboardFocus (true));
    pumpFor (100);

    // The field's frame: a ring two pixels wide inside its bounds, every pixel of it in the frame's
    // colour; inside the ring the card's colour along every edge (six pixels deep on the left,
    // where the caret is not). On screens of one and of two pixels per point.
    const auto frameColour = KVPresetBrowser::searchFrameColour();
    const auto back = kv::paletteColour (kv::kBrowserBack);
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
               && std::abs (a.getBlue() - b.getBlue()) <= 3;
    };
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (scale) + " pixels per point");
        auto& field = browser->searchBox;
        // Another test's window on the same display may take the window system's focus at any
        // moment: the field is painted while it holds the keyboard, before and after the paint.
        juce::Image image;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (! field.hasKeyboardFocus (true))
            {
                editor->toFront (true);
                field.grabKeyboardFocus();
                test::pumpMessagesUntil ([&] { return field.hasKeyboardFocus (true); }, 500);
            }
            const bool focusedBefore = field.hasKeyboardFocus (true);
            image = field.createComponentSnapshot (field.getLocalBounds(), true, (float) scale);
            if (focusedBefore && field.hasKeyboardFocus (true))
                break;
            image = {};
        }
        ASSERT_TRUE (image.isValid()) << "the field never kept the keyboard through a paint";
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const int w = image.getWidth(), h = image.getHeight(), ring = KVSearchField::kFrameWidth * scale;
        ASSERT_EQ (w, field.getWidth() * scale);

        int frameFaults = 0, framePixels = 0, insideFaults = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool onRing = x < ring || y < ring || x >= w - ring || y >= h - ring;
                const bool byTheEdge = ! onRing
                                       && (x < ring + 6 * scale || y < ring + 2 * scale || y >= h - ring - 2 * scale
                                           || x >= w - ring - 2 * scale);
                const auto colour = pixels.getPixelColour (x, y);
                if (onRing)
                {
                    ++framePixels;
                    frameFaults += near (colour, frameColour) ? 0 : 1;
                }
                else if (byTheEdge)
                {
                    insideFaults += near (colour, back) ? 0 : 1;
                }
            }
        EXPECT_EQ (frameFaults, 0) << "of " << framePixels << " pixels of the frame";
        EXPECT_EQ (insideFaults, 0);
    }

    editor->removeFromDesktop();
    editor.reset();
}

// A host that keeps the keyboard hands the keys down to the panel's window without giving it the
// keyboard focus: they arrive where the framework's focus happens to be, on nothing (the frame the
// wrapper holds the panel in takes them) or on the panel itself. With the browser open, typing
// goes to the search either way, and a key of the panel's own (V, the value readout) is a letter
// of the search there.
TEST (EmbeddedPanel, KeysHandedDownToThePanelWithTheBrowserOpenTypeIntoTheSearch)
{
    static const kv::testing::VirtualDisplay display;
    if (! display.isOpen())
        GTEST_SKIP() << "no display";

    KVProcessor processor;
    auto editor = std::make_unique<KVEditor> (processor);
    juce::Component frame;
    frame.setSize (editor->getWidth(), editor->getHeight());
    frame.addAndMakeVisible (*editor);
    frame.addToDesktop (0);
    frame.setVisible (true);
    pumpFor (300);
    editor->getPresetRow().openBrowser();
    auto* browser = editor->getPresetRow().getBrowser();
    ASSERT_NE (browser, nullptr);
    auto* peer = frame.getPeer();
    ASSERT_NE (peer, nullptr);
    const bool readout = processor.editorSettings.valueReadout.load();

    // Focus nowhere: the window's own component is the keys' target.
    juce::Component::unfocusAllComponents();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('s', {}, 's')));
    EXPECT_EQ (browser->searchBox.getText(), "s");

    // Focus on the panel: the keys pass through the panel's own handling.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('n', {}, 'n')));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('v', {}, 'v')));
    EXPECT_EQ (browser->searchBox.getText(), "snv");
    EXPECT_EQ (processor.editorSettings.valueReadout.load(), readout);

    frame.removeFromDesktop();
    frame.removeChildComponent (editor.get());
    editor.reset();
}

TEST (EmbeddedPanel, TheSearchFieldTakesTypingInAHostsWindowAndTheHostKeepsTheKeysThePanelDoesNotUse)
{
    static const kv::testing::VirtualDisplay display;
    if (! display.isOpen())
        GTEST_SKIP() << "no display";
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is missing (scripts/install-deps.sh installs it)";

    const struct
    {
        const char* host;
        bool keepsKeyboard;
    } cases[] = {
        { "a host that lets the panel's window take the keyboard", false },
        { "a host that keeps the keyboard and hands keys down", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        HostWindow host;
        ASSERT_TRUE (host.start (c.keepsKeyboard));

        KVProcessor processor;
        auto editor = std::make_unique<KVEditor> (processor);
        {
            // The format wrappers' frame: a plain component on the host's window, the editor in it.
            juce::Component frame;
            frame.setOpaque (true);
            frame.setSize (editor->getWidth(), editor->getHeight());
            frame.addAndMakeVisible (*editor);
            frame.addToDesktop (0, (void*) (juce::pointer_sized_uint) host.window);
            frame.setVisible (true);
            pumpFor (500);

            auto& row = editor->getPresetRow();
            row.openBrowser();
            auto* browser = row.getBrowser();
            ASSERT_NE (browser, nullptr);
            pumpFor (200);

            // The user worked in the host's window since: it has the keyboard when the field is
            // clicked.
            ASSERT_TRUE (xdotool ({ "windowfocus", juce::String (host.window) }));
            pumpFor (300);

            const auto field = browser->searchBox.getScreenBounds().getCentre();
            ASSERT_TRUE (xdotool ({ "mousemove", juce::String (field.x), juce::String (field.y), "click", "1" }));
            pumpFor (300);
            if (c.keepsKeyboard)
            {
                // The host takes the keyboard back to its own window, as such hosts do once the
                // click is over; from there it hands the keys down to the panel.
                ASSERT_TRUE (xdotool ({ "windowfocus", juce::String (host.focusWindow) }));
                pumpFor (300);
            }

            ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "snare" }));
            test::pumpMessagesUntil ([&] { return browser->searchBox.getText() == "snare"; }, 5000);
            EXPECT_EQ (browser->searchBox.getText(), "snare");
            if (! c.keepsKeyboard)
            {
                EXPECT_FALSE (host.keys().contains ("s")) << "typing in the field is the panel's, not the host's";
            }

            // A key the panel does not use reaches the host's window, once.
            ASSERT_TRUE (xdotool ({ "key", "F5" }));
            test::pumpMessagesUntil ([&] { return host.keys().contains ("F5"); }, 5000);
            EXPECT_EQ (host.keys().joinIntoString (" ").indexOf ("F5"), host.keys().joinIntoString (" ").lastIndexOf ("F5"));
            EXPECT_TRUE (host.keys().contains ("F5")) << host.lines().joinIntoString (" | ");
            EXPECT_EQ (browser->searchBox.getText(), "snare");

            // Escape closes the browser and the host's window has the keyboard back.
            ASSERT_TRUE (xdotool ({ "key", "Escape" }));
            test::pumpMessagesUntil ([&] { return row.getBrowser() == nullptr; }, 5000);
            EXPECT_EQ (row.getBrowser(), nullptr);
            pumpFor (200);
            ASSERT_TRUE (xdotool ({ "key", "x" }));
            test::pumpMessagesUntil ([&] { return host.keys().contains ("x"); }, 5000);
            EXPECT_TRUE (host.keys().contains ("x")) << host.lines().joinIntoString (" | ");

            frame.removeFromDesktop();
            frame.removeChildComponent (editor.get());
        }
        editor.reset();
        pumpFor (100);
    }
}

#endif
