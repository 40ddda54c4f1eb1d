/*
 * Builds the panel's two MIDI pop-up menus, carries out what is chosen from them, and follows the
 * learning those choices start. attach points a control's context-menu callback at
 * showControllerMenu and keeps the control so that nameLearnedControllers can later set its
 * description. Each menu answers asynchronously, through the editor's own KVMidiMenus, into
 * controllerMenuChosen or routingMenuChosen, which change the instance's midiCcBindings or its
 * engine routing. The editor's tick calls tick, which notices a learn that ended elsewhere, tells
 * the host, and names the controls again whenever the bindings' change count moves.
 */
#include "MidiMenus.h"
#include "Controls.h"
#include "PluginEditor.h"
#include "state/ControllerDocument.h"

namespace
{
// Number first, then the name with sharps and octave, middle C in octave 3: note 60 gives "60
// (C3)".
juce::String noteName (int note)
{
    return juce::String (note) + " (" + juce::MidiMessage::getMidiNoteName (note, true, true, 3) + ")";
}
} // namespace

KVMidiMenus::KVMidiMenus (KVEditor& owner) : editor (owner) {}

void KVMidiMenus::attach (KVSlider& knob)
{
    knob.onContextMenu = [this] (juce::Component& control) { showControllerMenu (control); };
    // A control attached twice is listed twice and simply named twice.
    controls.push_back (&knob);
}

void KVMidiMenus::attach (KVTextButton& toggle)
{
    toggle.onContextMenu = [this] (juce::Component& control) { showControllerMenu (control); };
    controls.push_back (&toggle);
}

//==============================================================================
juce::PopupMenu KVMidiMenus::controllerMenu (const juce::String& parameterId) const
{
    const auto& bindings = editor.getInstance().midiCcBindings;
    // A negative index means the parameter cannot learn a controller, and Learn is then greyed
    // out; Forget is enabled only when a controller number of 0 or more came back.
    const int index = bindings.learnableIndexOf (parameterId);
    const int learned = bindings.learnedController (index);

    juce::PopupMenu menu;
    // A parameter bound to controller 74 shows the header "MIDI controller: CC 74".
    menu.addSectionHeader (learned >= 0 ? "MIDI controller: CC " + juce::String (learned)
                                        : juce::String ("MIDI controller"));
    menu.addItem (learn, "Learn MIDI controller", index >= 0);
    menu.addItem (forget, "Forget MIDI controller", learned >= 0);
    menu.addSeparator();
    menu.addItem (saveAsDefault, "Save as default");
    return menu;
}

void KVMidiMenus::controllerMenuChosen (juce::Component& control, int item)
{
    auto& bindings = editor.getInstance().midiCcBindings;
    // The index is looked up again from the control's name, which is its parameter id, because the
    // bindings can change while the asynchronous menu is open.
    const int index = bindings.learnableIndexOf (control.getName());

    switch (item)
    {
        case learn:
            if (index < 0)
                return;
            bindings.startLearning (index);
            // Kept as a SafePointer, so a control deleted while it waits reads as nullptr from
            // then on.
            learningControl = &control;
            break;
        case forget:
            bindings.forget (index);
            // A forgotten binding is part of the saved state, so the host is told at once.
            tellHost();
            break;
        case saveAsDefault:
            kv::controllers::saveAsDefault (bindings);
            break;
        default:
            // Item 0 (the menu was dismissed) and unknown ids leave everything alone and skip the
            // repaint.
            return;
    }
    // Runs tick before the repaint so a change in the bindings renames the controls first.
    tick();
    editor.repaintChanges();
}

void KVMidiMenus::showControllerMenu (juce::Component& control)
{
    // Opening any control's menu first abandons a pending controller or trigger-note learn.
    cancelLearning();
    // The menu answers after this call returns, so the editor and the control are held as
    // SafePointers and the answer goes through the editor's getMidiMenus instead of a captured
    // this.
    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    juce::Component::SafePointer<juce::Component> safeControl (&control);
    controllerMenu (control.getName())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control), [safeEditor, safeControl] (int item) {
            if (safeEditor != nullptr && safeControl != nullptr)
                safeEditor->getMidiMenus().controllerMenuChosen (*safeControl, item);
        });
}

//==============================================================================
juce::PopupMenu KVMidiMenus::routingMenu() const
{
    const auto& instance = editor.getInstance();
    const auto& routing = instance.engine.routing;
    // Read only to tick the current choices, so relaxed loads are enough.
    const int channel = routing.channel.load (std::memory_order_relaxed);
    const int trigger = routing.triggerNote.load (std::memory_order_relaxed);

    juce::PopupMenu channels;
    // Channel 0 means every channel; channel c has id firstChannel + c, so channel 5 is item 105.
    channels.addItem (firstChannel, "All channels", true, channel == 0);
    for (int c = 1; c <= 16; ++c)
        channels.addItem (firstChannel + c, "Channel " + juce::String (c), true, channel == c);

    juce::PopupMenu notes;
    notes.addItem (everyNote, "Every note, at its pitch", true, trigger < 0);
    notes.addItem (learnTriggerNote, "Learn from the next note", true,
                   routing.learningTriggerNote.load (std::memory_order_relaxed));
    notes.addSeparator();
    // Eleven octave submenus cover notes 0 to 127; the last one ends at 127 because of jmin, not
    // at 131. Note n has id firstNote + n, so note 60 is item 260.
    for (int octave = 0; octave < 11; ++octave)
    {
        juce::PopupMenu octaveNotes;
        const int first = octave * 12, last = juce::jmin (127, first + 11);
        for (int n = first; n <= last; ++n)
            octaveNotes.addItem (firstNote + n, noteName (n), true, trigger == n);
        // The submenu holding the current trigger note is ticked too, so the choice can be seen
        // without opening it.
        notes.addSubMenu (noteName (first) + " - " + noteName (last), octaveNotes, true, juce::Image(),
                          trigger >= first && trigger <= last);
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("MIDI");
    menu.addSubMenu (channel == 0 ? juce::String ("Channel: all") : "Channel: " + juce::String (channel), channels);
    menu.addSubMenu (trigger < 0 ? juce::String ("Trigger note: every note") : "Trigger note: " + noteName (trigger),
                     notes);
    menu.addSeparator();
    const bool anyLearned = ! instance.midiCcBindings.learnedBindings().empty();
    menu.addItem (forgetAll, "Forget every MIDI controller", anyLearned);
    menu.addItem (saveAsDefault, "Save as default");
    return menu;
}

void KVMidiMenus::routingMenuChosen (int item)
{
    auto& instance = editor.getInstance();
    auto& routing = instance.engine.routing;

    // These ranges match the ids exactly: items 100 to 116 store channels 0 to 16, and items 200
    // to 327 store notes 0 to 127.
    if (item >= firstChannel && item <= firstChannel + 16)
        routing.channel.store (item - firstChannel);
    else if (item >= firstNote && item < firstNote + 128)
        routing.triggerNote.store (item - firstNote);
    else if (item == everyNote)
        routing.triggerNote.store (-1);
    else if (item == learnTriggerNote)
        routing.learningTriggerNote.store (learningNote = true);
    else if (item == forgetAll)
        instance.midiCcBindings.forgetAll();
    else if (item == saveAsDefault)
        kv::controllers::saveAsDefault (instance.midiCcBindings);
    else
        return;

    // Saving a default does not change the project, and a trigger-note learn only changes it once
    // a note arrives, when tick tells the host.
    if (item != saveAsDefault && item != learnTriggerNote)
        tellHost();
    tick();
}

void KVMidiMenus::showRoutingMenu()
{
    juce::Component::SafePointer<KVEditor> safeEditor (&editor);
    routingMenu().showMenuAsync (juce::PopupMenu::Options(), [safeEditor] (int item) {
        if (safeEditor != nullptr)
            safeEditor->getMidiMenus().routingMenuChosen (item);
    });
}

//==============================================================================
juce::Component* KVMidiMenus::getLearningControl() const { return learningControl.getComponent(); }

bool KVMidiMenus::cancelLearning()
{
    auto& instance = editor.getInstance();
    // Computed before anything is cleared, from all three places a learn can be pending, so Escape
    // can report whether it actually gave something up.
    const bool waiting = learningControl != nullptr || instance.midiCcBindings.learningParameter() >= 0
                         || instance.engine.routing.learningTriggerNote.load();
    instance.midiCcBindings.cancelLearning();
    instance.engine.routing.learningTriggerNote.store (false);
    learningControl = nullptr;
    learningNote = false;
    return waiting;
}

void KVMidiMenus::tick()
{
    auto& instance = editor.getInstance();
    // The bindings, not this class, end a learn; a control still recorded while the bindings no
    // longer learn means the learn ended since the last tick.
    if (learningControl != nullptr && instance.midiCcBindings.learningParameter() < 0)
    {
        learningControl = nullptr;
        tellHost(); // the project now holds a controller it did not hold before
    }
    // Reports the trigger note only once, when the flag this editor raised has been cleared by the
    // routing.
    if (learningNote && ! instance.engine.routing.learningTriggerNote.load (std::memory_order_relaxed))
    {
        learningNote = false;
        tellHost();
    }
    // namedChanges starts at -1, so the first tick names the controls unless the count itself is
    // -1.
    if (instance.midiCcBindings.changeCount() != namedChanges)
        nameLearnedControllers();
}

juce::String KVMidiMenus::learnedControllerText (const juce::String& parameterId) const
{
    const auto& bindings = editor.getInstance().midiCcBindings;
    const int controller = bindings.learnedController (bindings.learnableIndexOf (parameterId));
    // Gives an empty string when nothing is learned, which clears the control's description.
    return controller >= 0 ? "CC " + juce::String (controller) : juce::String();
}

void KVMidiMenus::nameLearnedControllers()
{
    // Recorded before naming so the next tick only renames after a further change.
    namedChanges = editor.getInstance().midiCcBindings.changeCount();
    for (auto* control : controls)
        control->setDescription (learnedControllerText (control->getName()));
}

void KVMidiMenus::tellHost()
{
    // Tells the host that the saved state changed although no parameter did.
    editor.getInstance().updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}
