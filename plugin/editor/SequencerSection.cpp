/*
 * Holds the sequencer keys' state and turns it into panel behaviour. The constructor wires each
 * key to a click handler and adds the keys to the editor, because the section is not a component
 * itself. tick() drives all timing: it follows the processor's page and chain, fires a pending
 * single RUN/STOP click once its countdown ends, steps the run lamp's 24-phase blink, runs down
 * the flash counters and moves the step light. describe() reads that same state to put lamps on
 * the PanelFace. Handlers that change parameters wrap them in beginUiEdit/endUiEdit so that each
 * click is one undo step.
 */
#include "SequencerSection.h"

#include "EditorLayout.h"
#include "PluginEditor.h"
#include "PresetRow.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Converts through the parameter's own range, so callers pass plain units such as a MIDI note
// number or 1.0 for on.
void setPlainValue (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}
} // namespace

KVSequencerSection::KVSequencerSection (KVEditor& e)
    : editor (e), instance (e.getInstance())
{
    setUpPanelKey (runStopButton, false);
    setUpPanelKey (triggerButton, false);
    setUpPanelKey (resetButton, false);
    setUpPanelKey (patternAButton, true);
    setUpPanelKey (patternBButton, true);
    setUpPanelKey (chainButton, true);
    setUpPanelKey (velocityClearButton, false);
    runStopButton.setTooltip ("Click to switch the sequencer in and out. Double-click to run it without the DAW transport");
    resetButton.setTooltip ("Reset sequencer now. Press while stopped to toggle the lamp: lamp on also resets to step 1 whenever playback starts");

    runStopButton.onClick = [this] { runStopClicked(); };
    triggerButton.onClick = [this] { triggerClicked(); };
    resetButton.onClick = [this] { resetClicked(); };
    patternAButton.onClick = [this] { patternAClicked(); };
    patternBButton.onClick = [this] { patternBClicked(); };
    chainButton.onClick = [this] { chainClicked(); };
    velocityClearButton.onClick = [this] { velocityClearClicked(); };

    // The keys become children of the editor, so they share its keyboard focus and accessibility
    // tree.
    for (auto which : { Key::runStop, Key::trigger, Key::reset, Key::patternA, Key::patternB, Key::chain, Key::velocityClear })
        editor.addAndMakeVisible (key (which));
}

juce::Button& KVSequencerSection::key (Key which)
{
    switch (which)
    {
        case Key::runStop:       return runStopButton;
        case Key::trigger:       return triggerButton;
        case Key::reset:         return resetButton;
        case Key::patternA:      return patternAButton;
        case Key::patternB:      return patternBButton;
        case Key::chain:         return chainButton;
        case Key::velocityClear: return velocityClearButton;
    }
    // Reached only for a Key value outside the enum; it gives the function a return on every path.
    return runStopButton;
}

// Only trigger, reset and velocity clear have flash counters; for the other keys it returns
// nullptr, so setFlash ignores them and getFlash reports 0.
int* KVSequencerSection::flashCounter (Key which)
{
    switch (which)
    {
        case Key::trigger:       return &triggerFlash;
        case Key::reset:         return &resetFlash;
        case Key::velocityClear: return &velocityClearFlash;
        case Key::runStop:
        case Key::patternA:
        case Key::patternB:
        case Key::chain:         break;
    }
    return nullptr;
}

int KVSequencerSection::getFlash (Key which) const
{
    // The const_cast only reuses the lookup; the counter is read, never written here.
    const auto* counter = const_cast<KVSequencerSection*> (this)->flashCounter (which);
    return counter != nullptr ? *counter : 0;
}

void KVSequencerSection::setFlash (Key which, int ticks)
{
    if (auto* counter = flashCounter (which))
        *counter = ticks;
}

void KVSequencerSection::layout (int width, int height)
{
    using namespace kv::layout;
    // Each slot is stored in panel units and scaled to the current window size, so layout must run
    // again after every resize.
    const auto place = [width, height] (juce::Component& component, Slot slot)
    {
        component.setBounds (toScreen (rect (slot), width, height));
    };
    place (patternAButton, Slot::patternA);
    place (patternBButton, Slot::patternB);
    place (chainButton, Slot::chain);
    place (velocityClearButton, Slot::velocityClear);
    place (runStopButton, Slot::runStop);
    place (triggerButton, Slot::trigger);
    place (resetButton, Slot::reset);
}

//==============================================================================
void KVSequencerSection::showPage (int page)
{
    // Page 0 and any negative page light A, and any page above 0 lights B. dontSendNotification
    // keeps onClick from firing, so no undo step is recorded.
    patternAButton.setToggleState (page <= 0, juce::dontSendNotification);
    patternBButton.setToggleState (page > 0, juce::dontSendNotification);
}

void KVSequencerSection::followProcessor()
{
    auto& sequencer = instance.engine.sequencer;
    const int page = sequencer.getEditPage();
    // Switches only on a difference, so the regular tick does not re-enter switchEditPage for the
    // page already shown.
    if (page != editor.getShownPage())
        editor.switchEditPage (page);
    chainButton.setToggleState (sequencer.isChainMode(), juce::dontSendNotification);
    editor.refreshLaneLengthChoices (false);
}

void KVSequencerSection::tick()
{
    // 1. Page and chain mode.
    followProcessor();

    // 2. RUN/STOP: a single click acts once no second click came within six ticks.
    if (runClickCountdown > 0)
    {
        // The first click sets the countdown to kDoubleClickTicks. For example, 6 reaches 0 on the
        // sixth tick and the single click acts then. A second click in between zeroes the
        // countdown instead, so this never fires.
        if (--runClickCountdown == 0)
        {
            performRunStopSingleClick();
            blinkPhase = 0;
            editor.repaint();
        }
    }

    // 3. Run lamp phase, 4. flash counters.
    blinkPhase = blinkPhase >= 23 ? 0 : blinkPhase + 1;
    for (auto* counter : { &triggerFlash, &velocityClearFlash, &resetFlash })
        if (*counter > 0)
            --*counter;

    // 5. Step light.
    const int step = instance.engine.sequencer.getStatus().currentStep;
    // A negative step means the sequencer plays none. After a reset, step 1 (index 0) stays lit
    // until the sequencer reports a real step, which ends the hold.
    if (step >= 0)
    {
        holdFirstStep = false;
        displayedStep = step;
    }
    else
    {
        displayedStep = holdFirstStep ? 0 : step;
    }
}

void KVSequencerSection::describe (kv::panel::PanelFace& face, int shownPage, int width, int height) const
{
    // Scales panel units to the window. A window twice kPanelWidth wide doubles every lamp's x.
    const float sx = (float) width / kv::layout::kPanelWidth, sy = (float) height / kv::layout::kPanelHeight;
    namespace geometry = kv::geometry;
    const auto led = [&] (kv::layout::PanelPoint p, bool flash) { face.lamps.push_back ({ { p.x * sx, p.y * sy }, flash }); };
    const auto buttonLed = [] (const char* id) { return geometry::button (id).led; };

    const auto patternALed = buttonLed ("patternA"), patternBLed = buttonLed ("patternB");
    if (patternAButton.getToggleState()) led (patternALed, false);
    if (patternBButton.getToggleState()) led (patternBLed, false);

    // In chain mode the pattern plays on into the page that is not shown: that page's lamp
    // flashes while it plays there.
    const int playingPage = displayedStep >= 0 ? displayedStep / 8 : -1;
    if (playingPage >= 0 && playingPage != shownPage)
        led (playingPage == 0 ? patternALed : patternBLed, true);
    if (chainButton.getToggleState())    led (buttonLed ("chain"), false);
    if (velocityClearFlash > 0) led (buttonLed ("velocityClear"), true);

    // Run lamp: dark while switched out, steady while running, blinking while it waits for the host.
    if (const auto status = instance.engine.sequencer.getStatus(); ! status.switchedOut)
    {
        const bool running = status.hostPlaying || status.freeRunning;
        // A stopped but switched-in sequencer lights the lamp in phases 0..11 of 0..23, giving
        // half of each cycle on.
        if (running || blinkPhase <= 11)
            led (buttonLed ("runStop"), false);
    }

    if (triggerFlash > 0) led (buttonLed ("trigger"), true);

    // Reset lamp: shows reset-on-start; a click blinks it to the other state for four ticks.
    const bool resetOnStart = editor.parameterValue (kv::ids::seqResetOnStart, 0.0f) >= 0.5f;
    // A running flash inverts the lamp. With reset-on-start on and resetFlash at 3 the lamp is
    // dark, and with it off a flash lights it.
    if (resetOnStart ? resetFlash == 0 : resetFlash > 0)
        led (buttonLed ("reset"), false);

    if (displayedStep >= 0 && displayedStep / 8 == shownPage)
        led (geometry::kStepLeds[displayedStep % 8], false);
}

//==============================================================================
void KVSequencerSection::runStopClicked()
{
    auto& sequencer = instance.engine.sequencer;
    const auto status = sequencer.getStatus();

    // With the transport playing, or to end a free run, a click acts at once (it never starts
    // the free run while the host plays).
    if (status.hostPlaying || (! status.switchedOut && status.freeRunning))
    {
        sequencer.clickRunSwitch();
        blinkPhase = 0;
        editor.repaint();
        return;
    }

    // Transport stopped: wait a few ticks to tell a single from a double click.
    if (runClickCountdown <= 0)
    {
        runClickCountdown = kDoubleClickTicks;
        return;
    }

    // Clearing the countdown keeps tick() from also performing the pending single click.
    runClickCountdown = 0;
    sequencer.startFreeRun(); // ignored should the host have started meanwhile
    blinkPhase = 0;
    editor.repaint();
}

void KVSequencerSection::performRunStopSingleClick()
{
    // Called from tick() once the double-click window has passed without a second click.
    instance.engine.sequencer.clickRunSwitch();
}

void KVSequencerSection::triggerClicked()
{
    // Only raises a flag for the engine to pick up; the key flashes at once whatever the engine
    // does with it.
    instance.engine.auditionRequest.store (true, relaxed);
    triggerFlash = kv::panel::kFlashTicks;
    editor.repaint();
}

void KVSequencerSection::resetClicked()
{
    auto& sequencer = instance.engine.sequencer;
    sequencer.requestReset();

    const auto status = sequencer.getStatus();
    // Counts as standing when switched out, or when neither the host transport nor the free run
    // moves it.
    const bool standing = status.switchedOut || (! status.hostPlaying && ! status.freeRunning);
    // Set in both cases, so the step light shows step 1 after any reset until the sequencer plays
    // a step.
    holdFirstStep = true;

    if (standing)
    {
        // While the sequencer stands the button toggles the reset-on-start lamp, one undo step.
        if (auto* lamp = instance.treeState.getParameter (kv::ids::seqResetOnStart))
        {
            instance.editHistory.beginUiEdit ({ kv::ids::seqResetOnStart });
            // Flips around 0.5 in plain units: 0 becomes 1, and any value of 0.5 or more becomes
            // 0.
            const float current = lamp->convertFrom0to1 (lamp->getValue());
            setPlainValue (*lamp, current < 0.5f ? 1.0f : 0.0f);
            instance.editHistory.endUiEdit();
        }
    }
    else
    {
        // While running, the click only restarts the sequence; the flash briefly shows the lamp's
        // other state.
        resetFlash = kv::panel::kFlashTicks;
    }
    editor.repaint();
}

void KVSequencerSection::patternAClicked()
{
    editor.switchEditPage (0);
}

void KVSequencerSection::patternBClicked()
{
    // The first visit copies page A into page B; that copy and the page change are one undo step.
    instance.editHistory.beginUiEdit ({});
    editor.switchEditPage (1);
    instance.editHistory.endUiEdit();
}

void KVSequencerSection::chainClicked()
{
    auto& sequencer = instance.engine.sequencer;

    instance.editHistory.beginUiEdit ({});
    // The key's toggle state is taken as the wanted mode. The preset is marked modified only when
    // that differs from the sequencer's current mode.
    const bool chain = chainButton.getToggleState();
    if (chain != sequencer.isChainMode())
        instance.presetLibrary.setModified (true);
    sequencer.setChainMode (chain);
    sequencer.markStateReplaced();
    instance.editHistory.endUiEdit();
    // Runs after the undo step closes, since the lane-length choices depend on the chain mode just
    // set.
    editor.refreshLaneLengthChoices (false);
}

void KVSequencerSection::velocityClearClicked()
{
    velocityClearFlash = kv::panel::kFlashTicks;

    instance.editHistory.beginUiEdit ({});
    // Zeroes every step's velocity inside one undo step; a step whose parameter is not found is
    // skipped.
    for (int step = 0; step < kv::kNumSteps; ++step)
        if (auto* velocity = instance.treeState.getParameter (kv::stepParameterId (kv::StepFamily::Velocity, step)))
            setPlainValue (*velocity, 0.0f);
    instance.editHistory.endUiEdit();
    editor.repaint();
}

//==============================================================================
void KVSequencerSection::assignHoveredPitchFromMidi()
{
    // The counter rises with each received note, so a repeated note still counts, while an
    // unchanged counter means nothing new to apply.
    const int noteCount = instance.engine.midiNoteCounter.load (relaxed);
    if (noteCount == lastMidiNoteCount)
        return;
    // Recorded before the browser check: a note played with the browser open is used up and is not
    // applied later.
    lastMidiNoteCount = noteCount;

    // With the preset browser open its list covers the step knobs: notes played to audition
    // presets must not rewrite the pattern underneath.
    if (editor.getPresetRow().getBrowser() != nullptr)
        return;

    auto* knob = editor.stepKnobUnderMouse (true);
    const int note = instance.engine.lastMidiNote.load (relaxed);
    if (knob == nullptr || note < 0)
        return;

    // The knob's component name is its parameter id.
    const auto id = knob->getName();
    if (auto* pitch = instance.treeState.getParameter (id))
        instance.editHistory.performUiEdit ({ id }, [pitch, note] { setPlainValue (*pitch, (float) note); });
}
