// What a screen reader hears of the panel: every control has a spoken title (never a bare
// parameter identifier), knobs speak their value text, and the keyboard walks the panel
// section by section.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "editor/PluginEditor.h"
#include "host/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
// Each test gets a fresh processor and an editor opened at a stored size, and TearDown releases
// the editor before the processor it was built from.
struct ControlNamesFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;

    // A screen reader reaches the controls of a window on the screen only.
    void SetUp() override
    {
        // A function-local static, so one virtual display is opened once for the whole run and
        // kept open; without one, every test here is skipped instead of failing.
        static kv::testing::VirtualDisplay display;
        if (! display.isOpen())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        // The stored size is set before the editor is built, because the editor reads it while it
        // is constructed.
        processor.editorSettings.width = 1320;
        processor.editorSettings.height = 751;
        editor = std::make_unique<KVEditor> (processor);
        // With no style flags the editor gets its own native window, and setVisible then shows it
        // so its children can be reached through accessibility.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override { editor.reset(); }
};

TEST_F (ControlNamesFixture, EveryControlHasATitleAScreenReaderCanSpeak)
{
    // Collects the titles seen so far; insert().second is false when a title was already there,
    // which flags two controls sharing one name.
    std::set<juce::String> titles;
    int controls = 0;
    // The controls of the panel window and of its preset row.
    auto children = editor->getChildren();
    // The preset row is swapped for its own children, so its box and keys are checked as controls
    // while the row itself, a container, is not.
    children.removeFirstMatchingValue (&editor->getPresetRow());
    children.addArray (editor->getPresetRow().getChildren());
    for (auto* child : children)
    {
        // Hidden children and the framework's resize corner are passed over; only visible panel
        // controls are counted and checked.
        if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        ++controls;
        auto* handler = child->getAccessibilityHandler();
        // The test stops at the first child without a handler and names it, since the lines below
        // would dereference a null handler.
        ASSERT_NE (handler, nullptr) << child->getName();
        const auto title = handler->getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << "control " << child->getName() << " at " << child->getBounds().toString();
        // getParameter returns null unless the title is exactly a parameter identifier, so a
        // non-null result means the control speaks a raw id such as "cutoff".
        EXPECT_EQ (processor.treeState.getParameter (title), nullptr) << "a name, not the identifier " << title;
        EXPECT_TRUE (titles.insert (title).second) << "two controls are called " << title;
    }
    // The lower bound makes sure the loop really walked the panel and did not pass on only a
    // handful of controls.
    EXPECT_GT (controls, 100);  // knobs, step knobs of a page, switches, choice keys, boxes and keys
    // getName (64) is the parameter's display name cut to at most 64 characters; the knob's title
    // must match it exactly.
    EXPECT_EQ (editor->findKnob ("cutoff")->getAccessibilityHandler()->getTitle(),
               processor.treeState.getParameter ("cutoff")->getName (64));

    // A choice box says what it sets; the chosen item is its value.
    auto* destination = editor->findChoiceBox ("lfoDest")->getAccessibilityHandler();
    ASSERT_NE (destination, nullptr);
    EXPECT_EQ (destination->getTitle(), processor.treeState.getParameter ("lfoDest")->getName (64));
    ASSERT_NE (destination->getValueInterface(), nullptr);
    // The box's spoken value must be the text it shows, so a reader hears the chosen item and not
    // an index.
    EXPECT_EQ (destination->getValueInterface()->getCurrentValueAsString(), editor->findChoiceBox ("lfoDest")->getText());
}

TEST_F (ControlNamesFixture, KnobsSpeakTheirValueText)
{
    // These values are set first so the comparison covers moved values as well as defaults; the
    // other knobs in the list keep their defaults.
    test::setParameter (processor, "cutoff", 5520.0f);
    test::setParameter (processor, "vcfEgAmt", 0.5f);
    test::setParameter (processor, "noiseBursts", 3.0f);
    for (const auto* id : { "cutoff", "vcfEgAmt", "vcaDecay", "stepPitch0", "swing", "noiseBursts", "noiseBurstSpacing" })
    {
        SCOPED_TRACE (id);
        auto* handler = editor->findKnob (id)->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        // The knob's spoken value must equal the parameter's own value text character for
        // character, units and rounding included.
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(),
                   processor.treeState.getParameter (id)->getCurrentValueAsText());
    }
}

// The controls of the parameters added after the first release speak their parameters' names.
TEST_F (ControlNamesFixture, AddedParametersControlsSpeakTheirNames)
{
    // Walks the whole parameter table and checks only the rows that isAddedParameter selects.
    for (const auto& row : kv::parameterTable())
    {
        if (! kv::isAddedParameter (row.id))
            continue;
        SCOPED_TRACE (row.id);
        // findControl covers any kind of control, so the test need not know whether a row is a
        // knob or a switch.
        juce::Component* control = editor->findControl (row.id);
        ASSERT_NE (control, nullptr);
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), processor.treeState.getParameter (row.id)->getName (64));
    }
}

TEST_F (ControlNamesFixture, TheKeyboardWalksThePanelSectionBySection)
{
    // getAllComponents lists the focusable components in the order the keyboard visits them inside
    // the editor.
    const auto order = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    // Gives a component's index in that order, or order.size() when the component is not in it.
    const auto position = [&order] (juce::Component* c) { return std::find (order.begin(), order.end(), c) - order.begin(); };

    ASSERT_FALSE (order.empty());
    // Keyboard focus starts at the preset box.
    EXPECT_EQ (order.front(), &editor->getPresetRow().getBox());
    // A sample of the controls, taken section by section across the panel; the controls between
    // them are not checked.
    const juce::Component* walk[] = { editor->findKnob ("vco1Level"), editor->findKnob ("vco2Freq"),  editor->findKnob ("noiseLevel"),
                                      editor->findKnob ("clickDecay"), editor->findToggle ("vcfBandPass"),
                                      editor->findKnob ("noiseBursts"), editor->findKnob ("noiseBurstSpacing"), editor->findKnob ("cutoff"),    editor->findKnob ("noiseVcfMod"),
                                      editor->findKnob ("vcaEg"),      editor->findKnob ("postDrive"), editor->findKnob ("lfoRate"),
                                      &editor->getSequencerSection().key (KVSequencerSection::Key::patternA),         editor->findKnob ("stepPitch0"), editor->findKnob ("stepPitch7"),
                                      editor->findKnob ("stepVel0"),   editor->findKnob ("clockMult"),  &editor->getSequencerSection().key (KVSequencerSection::Key::reset) };
    // Starts at 1 so each control is compared with the one before it, and each must come strictly
    // earlier in the walk.
    for (size_t i = 1; i < std::size (walk); ++i)
        EXPECT_LT (position (const_cast<juce::Component*> (walk[i - 1])), position (const_cast<juce::Component*> (walk[i])))
            << walk[i - 1]->getTitle() << " comes before " << walk[i]->getTitle();
}
} // namespace
