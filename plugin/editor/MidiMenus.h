#pragma once

// The panel's MIDI menus. A knob's or switch's right-click menu (Shift+F10 from the keyboard)
// teaches it a controller: it waits, visibly, for the next controller message (Escape gives up)
// and names the controller it learned in its readout and to a screen reader. The menu of the
// panel's background sets the kit routing: the channel the instance listens to and the one note
// that plays it. Both keep the learned controllers as the player's default for new instances.

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class KVEditor;
class KVSlider;
class KVTextButton;

class KVMidiMenus
{
public:
    explicit KVMidiMenus (KVEditor& editor);

    // Item ids of both menus.
    enum Item
    {
        learn = 1,
        forget,
        saveAsDefault,
        forgetAll,
        everyNote,
        learnTriggerNote,
        firstChannel = 100, // + 0 (every channel) ... 16
        firstNote = 200     // + 0 ... 127
    };

    // What the readout of a control shows while it waits for a controller.
    static constexpr const char* kLearningText = "MOVE A CONTROLLER";

    // The knobs and switches of parameters: their right-click opens the controller menu.
    void attach (KVSlider& knob);
    void attach (KVTextButton& toggle);

    juce::PopupMenu controllerMenu (const juce::String& parameterId) const;
    void controllerMenuChosen (juce::Component& control, int item);
    void showControllerMenu (juce::Component& control);

    juce::PopupMenu routingMenu() const;
    void routingMenuChosen (int item);
    void showRoutingMenu();

    // The control waiting for a controller, or nullptr.
    juce::Component* getLearningControl() const;
    // Gives up waiting (Escape); false when nothing was waiting.
    bool cancelLearning();

    // The editor's tick: notices a controller learned or a trigger note taken, and names the
    // learned controllers again when they changed.
    void tick();

    // "CC 74" for a parameter that learned controller 74; empty otherwise.
    juce::String learnedControllerText (const juce::String& parameterId) const;

private:
    void nameLearnedControllers();
    void tellHost();

    KVEditor& editor;
    std::vector<juce::Component*> controls;
    juce::Component::SafePointer<juce::Component> learningControl;
    int namedChanges = -1;
    bool learningNote = false;
};
