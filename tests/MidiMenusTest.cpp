// The panel's MIDI menus on a (virtual) screen: a knob or switch learns a controller from its
// right-click menu and forgets it again, waits visibly, gives up on Escape and names what it
// learned; the background's menu sets the kit routing. Through the real processor and editor.

#include "PluginProcessor.h"
#include "MessageLoop.h"
#include "StateTestSupport.h"
#include "editor/PluginEditor.h"
#include "host/VirtualDisplay.h"
#include "state/ControllerDocument.h"

#include <gtest/gtest.h>

namespace
{
struct MidiMenusFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;

    void SetUp() override
    {
        static kv::testing::VirtualDisplay display;
        if (! display.isOpen() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

        editor = std::make_unique<KVEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        test::setParameter (processor, kv::ids::seqRun, 0.0f);
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
    }

    void sendController (int number, int value)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        processor.processBlock (buffer, midi);
        editor->timerCallback();
    }

    juce::String readout()
    {
        kv::panel::PointerFace face;
        editor->describePointers (face);
        return face.readoutText;
    }

    // A press of the given button as the window system delivers it, at the centre of `target`.
    static void pressThroughWindow (juce::Component& target, juce::ModifierKeys button)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, button,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
    }

    // Whether a right-click on `target` opens a menu on the screen (closed again afterwards).
    bool rightClickOpensAMenu (juce::Component& target)
    {
        const int before = juce::Desktop::getInstance().getNumComponents();
        pressThroughWindow (target, juce::ModifierKeys::rightButtonModifier);
        const bool opened = test::pumpMessagesUntil ([before] { return juce::Desktop::getInstance().getNumComponents() > before; }, 2000);
        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpMessagesUntil ([before] { return juce::Desktop::getInstance().getNumComponents() == before; }, 2000);
        return opened;
    }

    // The menu's items: text and whether each can be chosen, "-" for a disabled one.
    static juce::StringArray items (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID != 0)
                texts.add ((item.isEnabled ? "" : "-") + item.text + (item.isTicked ? " *" : ""));
        }
        return texts;
    }
};
} // namespace

TEST_F (MidiMenusFixture, AKnobLearnsAControllerWaitsVisiblyAndForgetsIt)
{
    auto& cutoff = *editor->findKnob (kv::ids::cutoff);
    auto& menus = editor->getMidiMenus();
    auto& bindings = processor.midiCcBindings;

    // A right-click opens the knob's menu and neither moves the knob nor opens an undo step.
    const float before = test::getParameter (processor, kv::ids::cutoff);
    EXPECT_TRUE (rightClickOpensAMenu (cutoff));
    EXPECT_EQ (test::getParameter (processor, kv::ids::cutoff), before);
    EXPECT_FALSE (processor.editHistory.isUiEditPendingFor (kv::ids::cutoff));
    EXPECT_EQ (items (menus.controllerMenu (kv::ids::cutoff)),
               juce::StringArray ({ "Learn MIDI controller", "-Forget MIDI controller", "Save as default" }));

    // Waiting shows on the knob, readout or not; Escape gives up.
    menus.controllerMenuChosen (cutoff, KVMidiMenus::learn);
    EXPECT_EQ (readout(), KVMidiMenus::kLearningText);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (bindings.learningParameter(), -1);
    EXPECT_EQ (readout(), "");
    sendController (74, 127);
    EXPECT_TRUE (bindings.learnedBindings().empty());

    // The next controller is learned: the knob follows it and names it.
    menus.controllerMenuChosen (cutoff, KVMidiMenus::learn);
    sendController (74, 0);
    EXPECT_EQ (readout(), "");
    EXPECT_EQ (cutoff.getDescription(), "CC 74");
    EXPECT_FLOAT_EQ (test::getParameter (processor, kv::ids::cutoff), 20.0f);
    processor.editorSettings.valueReadout = true;
    editor->setPressedKnob (&cutoff);
    EXPECT_TRUE (readout().endsWith ("  CC 74")) << readout();
    editor->setPressedKnob (nullptr);
    EXPECT_TRUE (test::hostStateText (processor).contains ("<CC number=\"74\" id=\"cutoff\"/>"));
    EXPECT_EQ (items (menus.controllerMenu (kv::ids::cutoff)),
               juce::StringArray ({ "Learn MIDI controller", "Forget MIDI controller", "Save as default" }));

    // Forgotten: the fixed table's cutoff controller plays again, and the name is gone.
    menus.controllerMenuChosen (cutoff, KVMidiMenus::forget);
    EXPECT_TRUE (bindings.learnedBindings().empty());
    EXPECT_EQ (cutoff.getDescription(), "");
    sendController (25, 127);
    EXPECT_FLOAT_EQ (test::getParameter (processor, kv::ids::cutoff), 20000.0f);

    // A switch learns the same way, through Shift+F10 from the keyboard as well as the mouse.
    auto& hardSync = *editor->findToggle (kv::ids::hardSync);
    EXPECT_TRUE (rightClickOpensAMenu (hardSync));
    EXPECT_EQ (test::getParameter (processor, kv::ids::hardSync), 0.0f);
    hardSync.grabKeyboardFocus();
    const int beforeKey = juce::Desktop::getInstance().getNumComponents();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (test::pumpMessagesUntil ([beforeKey] { return juce::Desktop::getInstance().getNumComponents() > beforeKey; }, 2000));
    juce::PopupMenu::dismissAllActiveMenus();
    menus.controllerMenuChosen (hardSync, KVMidiMenus::learn);
    sendController (80, 127);
    EXPECT_EQ (hardSync.getDescription(), "CC 80");
    EXPECT_EQ (test::getParameter (processor, kv::ids::hardSync), 1.0f);

    // "Save as default": a new instance starts with it.
    menus.controllerMenuChosen (hardSync, KVMidiMenus::saveAsDefault);
    KVProcessor fresh;
    EXPECT_EQ (fresh.midiCcBindings.learnedController (fresh.midiCcBindings.learnableIndexOf (kv::ids::hardSync)), 80);
    kv::controllers::defaultSettingsFile().deleteFile();
}

// The controls of the parameters added after the first release have the same menu: a right-click
// opens it without touching the value, and a learned controller moves the control.
TEST_F (MidiMenusFixture, AddedParametersControlsLearnControllers)
{
    auto& menus = editor->getMidiMenus();
    int controller = 90;
    for (const auto& row : kv::parameterTable())
    {
        if (! kv::isAddedParameter (row.id))
            continue;
        SCOPED_TRACE (row.id);
        juce::Component* control = editor->findControl (row.id);
        ASSERT_NE (control, nullptr);

        const float before = test::getParameter (processor, row.id);
        EXPECT_TRUE (rightClickOpensAMenu (*control));
        EXPECT_EQ (test::getParameter (processor, row.id), before);
        EXPECT_FALSE (processor.editHistory.isUiEditPendingFor (row.id));

        menus.controllerMenuChosen (*control, KVMidiMenus::learn);
        sendController (controller, 127);
        processor.parameterNotifier.flush();  // the report of the audio thread's change
        editor->timerCallback();
        EXPECT_EQ (control->getDescription(), "CC " + juce::String (controller));
        EXPECT_EQ (processor.treeState.getParameter (row.id)->getValue(), 1.0f);
        if (auto* knob = dynamic_cast<KVSlider*> (control))
            EXPECT_EQ (knob->valueToProportionOfLength (knob->getValue()), 1.0);
        else
            EXPECT_TRUE (dynamic_cast<juce::Button*> (control)->getToggleState());
        ++controller;
    }
    EXPECT_EQ (controller, 90 + kv::kNumParameters - kv::kNumFirstParameters);
}

TEST_F (MidiMenusFixture, TheBackgroundMenuSetsTheKitRouting)
{
    EXPECT_TRUE (rightClickOpensAMenu (*editor));

    auto& menus = editor->getMidiMenus();
    auto& routing = processor.engine.routing;
    const auto menu = menus.routingMenu();
    EXPECT_TRUE (items (menu).contains ("All channels *"));
    EXPECT_TRUE (items (menu).contains ("Every note, at its pitch *"));
    EXPECT_TRUE (items (menu).contains ("Channel 16"));
    EXPECT_TRUE (items (menu).contains ("-Forget every MIDI controller"));

    menus.routingMenuChosen (KVMidiMenus::firstChannel + 10);
    menus.routingMenuChosen (KVMidiMenus::firstNote + 38);
    EXPECT_EQ (routing.channel.load(), 10);
    EXPECT_EQ (routing.triggerNote.load(), 38);
    EXPECT_TRUE (items (menus.routingMenu()).contains ("Channel 10 *"));
    EXPECT_TRUE (items (menus.routingMenu()).contains ("38 (D1) *"));
    const auto text = test::hostStateText (processor);
    EXPECT_TRUE (text.contains ("midiChannel=\"10\"") && text.contains ("triggerNote=\"38\"")) << text;

    // "Learn from the next note" waits for a note of the instance's channel; Escape gives up.
    menus.routingMenuChosen (KVMidiMenus::learnTriggerNote);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (routing.learningTriggerNote.load());
    menus.routingMenuChosen (KVMidiMenus::learnTriggerNote);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    editor->timerCallback();
    EXPECT_EQ (routing.triggerNote.load(), 42);

    menus.routingMenuChosen (KVMidiMenus::everyNote);
    menus.routingMenuChosen (KVMidiMenus::firstChannel);
    EXPECT_EQ (routing.triggerNote.load(), -1);
    EXPECT_EQ (routing.channel.load(), 0);
}
