#pragma once

// The sequencer section's keys, their lamps and what they do: RUN/STOP (a single click switches
// the sequencer in or out, a double click with the transport stopped runs it on its own clock),
// trigger, reset (restart, or the reset-on-start lamp while the sequencer stands), the page keys
// PATTERN A / PATTERN B, the A + B chain and the velocity clear; the step light; and a played
// MIDI note setting the pitch of the step under the mouse.
//
// The section owns its keys and their state. The keys sit in two places of the panel, in the
// column left of the step grid and right of it, so they are children of the panel window itself:
// the keyboard and a screen reader meet them where the panel prints them.

#include "Controls.h"
#include "PanelChanges.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KVEditor;
class KVInstance;

class KVSequencerSection
{
public:
    enum class Key
    {
        runStop,
        trigger,
        reset,
        patternA,
        patternB,
        chain,
        velocityClear
    };

    // Ticks of 41 ms within which a second RUN/STOP click makes a double click.
    static constexpr int kDoubleClickTicks = 6;

    // Makes the keys children of the editor.
    explicit KVSequencerSection (KVEditor& editor);

    // Places the keys for a panel of this size.
    void layout (int width, int height);

    // One tick of the panel: the page and the chain follow the processor, a single RUN/STOP click
    // acts once no second one came, the run lamp blinks, flashes fade, the step light moves.
    void tick();

    // The page keys show the page the panel edits.
    void showPage (int page);
    // The page keys and the chain key follow the processor (a load or an undo may have moved them).
    void followProcessor();

    // The newest played note becomes the pitch of the showing step pitch knob under the mouse.
    void assignHoveredPitchFromMidi();

    // The section's lamps and the step light, for the page the panel shows.
    void describe (kv::panel::PanelFace& face, int shownPage, int width, int height) const;

    // Click handlers (also what the keys run).
    void runStopClicked();
    void triggerClicked();
    void resetClicked();
    void patternAClicked();
    void patternBClicked();
    void chainClicked();
    void velocityClearClicked();

    // What a single RUN/STOP click does once no second click followed (run by the tick).
    void performRunStopSingleClick();

    juce::Button& key (Key which);
    bool isChainLit() const { return chainButton.getToggleState(); }

    // The lamps' state: a flash's ticks left, the run lamp's blink phase (0..23), the ticks left to
    // a single RUN/STOP click, the step the light shows (-1 none) and whether it holds on step 1
    // after a reset until the sequencer plays one.
    int getFlash (Key which) const;
    void setFlash (Key which, int ticks = kv::panel::kFlashTicks);
    int getBlinkPhase() const noexcept { return blinkPhase; }
    void setBlinkPhase (int phase) noexcept { blinkPhase = phase; }
    int getRunClickCountdown() const noexcept { return runClickCountdown; }
    int getDisplayedStep() const noexcept { return displayedStep; }
    bool isHoldingFirstStep() const noexcept { return holdFirstStep; }
    void holdOnFirstStep() noexcept { holdFirstStep = true; }

private:
    int* flashCounter (Key which);

    KVEditor& editor;
    KVInstance& instance;

    KVTextButton runStopButton { "RUN/STOP", 1 }, triggerButton { {}, 0 }, resetButton { {}, 2 };
    KVTextButton patternAButton { "PATTERN A", 1 }, patternBButton { "PATTERN B", 1 }, chainButton { "A + B", 1 };
    juce::TextButton velocityClearButton;

    int triggerFlash = 0, velocityClearFlash = 0, resetFlash = 0;
    int runClickCountdown = 0, blinkPhase = 0;
    int displayedStep = -1;
    bool holdFirstStep = false;
    int lastMidiNoteCount = 0;

    JUCE_DECLARE_NON_COPYABLE (KVSequencerSection)
};
