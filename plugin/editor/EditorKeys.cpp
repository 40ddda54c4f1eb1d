#include "PluginEditor.h"
#include "HostKeyboard.h"
#include "PresetBrowser.h"

// The panel's own keys: undo, copy and paste of step values, the value readout, the keyboard's
// right-click, Escape; with the browser open, typing searches; keys the panel does not use go on
// to the host's window.

namespace
{
bool commandAlone (const juce::ModifierKeys& mods)
{
    if (! mods.isCommandDown() || mods.isShiftDown() || mods.isAltDown())
        return false;
#if JUCE_MAC
    if (mods.isCtrlDown())
        return false;
#endif
    return true;
}

bool noCommandModifiers (const juce::ModifierKeys& mods)
{
    return ! mods.isCommandDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

int upperKeyCode (const juce::KeyPress& key)
{
    return (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
}
} // namespace

bool KVEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = upperKeyCode (key);

    // With the browser open, typing that reached the panel itself searches (a host may hand its
    // keys down to the panel's window without giving it the focus).
    if (auto* browser = presetRow.getBrowser(); browser != nullptr && browser->keyFromPanel (key))
        return true;

    // Escape gives up waiting for a controller or a trigger note.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && midiMenus.cancelLearning())
    {
        repaintChanges();
        return true;
    }

    // Shift+F10, the keyboard's right-click: the MIDI menu of the focused knob or switch.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused != nullptr && isParentOf (focused) && focused->getName().isNotEmpty()
            && instance.midiCcBindings.learnableIndexOf (focused->getName()) >= 0)
            midiMenus.showControllerMenu (*focused);
        else
            midiMenus.showRoutingMenu();
        return true;
    }

    // Escape closes an open browser wherever the keyboard focus happens to be: after a question
    // window closes, some window systems hand the focus back late or to the panel itself.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && presetRow.getBrowser() != nullptr)
    {
        presetRow.closeBrowser();
        return true;
    }

    if (commandAlone (mods) && code == 'Z')
    {
        wheelKnob = nullptr;
        // Undo while a sound is being tried in the browser takes the trial back: the sound from
        // before the browser returns, and the edits before it stay.
        const bool trialTakenBack = presetRow.getBrowser() != nullptr && presetRow.closeBrowser();
        if (! trialTakenBack)
            instance.editHistory.undoLastUiEdit();
        refreshPresetControls();
        refreshLaneLengthChoices (true);
        repaint();
        return true;
    }

    if (commandAlone (mods) && (code == 'C' || code == 'V'))
    {
        if (presetRow.getBrowser() == nullptr)
            if (auto* knob = stepKnobUnderMouse (false))
                return code == 'C' ? instance.editHistory.copySequencerValue (knob->getName())
                                   : instance.editHistory.pasteSequencerValue (knob->getName());
        return false;
    }

    if (code == 'V' && noCommandModifiers (mods))
    {
        instance.editorSettings.valueReadout.store (! instance.editorSettings.valueReadout.load (std::memory_order_relaxed), std::memory_order_relaxed);
        repaint();
        return true;
    }

    // A key the panel does not use belongs to the host's window the panel is embedded in.
    return kv::hostkeyboard::passToHost (*this, key);
}
