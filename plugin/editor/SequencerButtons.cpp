#include "SequencerButtons.h"

#include "PluginEditor.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

void setPlainValue (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}
} // namespace

void KVSequencerButtons::attach (KVEditor& editor)
{
    auto* e = &editor;
    editor.runStopButton.onClick = [e] { runStopClicked (*e); };
    editor.triggerButton.onClick = [e] { triggerClicked (*e); };
    editor.resetButton.onClick = [e] { resetClicked (*e); };
    editor.patternAButton.onClick = [e] { patternAClicked (*e); };
    editor.patternBButton.onClick = [e] { patternBClicked (*e); };
    editor.chainButton.onClick = [e] { chainClicked (*e); };
    editor.velocityClearButton.onClick = [e] { velocityClearClicked (*e); };
}

//==============================================================================
void KVSequencerButtons::runStopClicked (KVEditor& editor)
{
    auto& sequencer = editor.processor.engine.sequencer;
    const auto status = sequencer.getStatus();

    // With the transport playing, or to end a free run, a click acts at once (it never starts
    // the free run while the host plays).
    if (status.hostPlaying || (! status.switchedOut && status.freeRunning))
    {
        sequencer.clickRunSwitch();
        editor.blinkPhase = 0;
        editor.repaint();
        return;
    }

    // Transport stopped: wait a few ticks to tell a single from a double click.
    if (editor.runClickCountdown <= 0)
    {
        editor.runClickCountdown = kDoubleClickTicks;
        return;
    }

    editor.runClickCountdown = 0;
    sequencer.startFreeRun(); // ignored should the host have started meanwhile
    editor.blinkPhase = 0;
    editor.repaint();
}

void KVSequencerButtons::performRunStopSingleClick (KVEditor& editor)
{
    editor.processor.engine.sequencer.clickRunSwitch();
}

void KVSequencerButtons::triggerClicked (KVEditor& editor)
{
    editor.processor.engine.auditionRequest.store (true, relaxed);
    editor.triggerFlash = kFlashTicks;
    editor.repaint();
}

void KVSequencerButtons::resetClicked (KVEditor& editor)
{
    auto& processor = editor.processor;
    auto& sequencer = processor.engine.sequencer;
    sequencer.requestReset();

    const auto status = sequencer.getStatus();
    const bool standing = status.switchedOut || (! status.hostPlaying && ! status.freeRunning);
    editor.holdFirstStep = true;

    if (standing)
    {
        // While the sequencer stands the button toggles the reset-on-start lamp, one undo step.
        if (auto* lamp = processor.treeState.getParameter (kv::ids::seqResetOnStart))
        {
            processor.editHistory.beginUiEdit ({ kv::ids::seqResetOnStart });
            const float current = lamp->convertFrom0to1 (lamp->getValue());
            setPlainValue (*lamp, current < 0.5f ? 1.0f : 0.0f);
            processor.editHistory.endUiEdit();
        }
    }
    else
    {
        editor.resetFlash = kFlashTicks;
    }
    editor.repaint();
}

void KVSequencerButtons::patternAClicked (KVEditor& editor)
{
    editor.switchEditPage (0);
}

void KVSequencerButtons::patternBClicked (KVEditor& editor)
{
    // The first visit copies page A into page B; that copy and the page change are one undo step.
    editor.processor.editHistory.beginUiEdit ({});
    editor.switchEditPage (1);
    editor.processor.editHistory.endUiEdit();
}

void KVSequencerButtons::chainClicked (KVEditor& editor)
{
    auto& processor = editor.processor;
    auto& sequencer = processor.engine.sequencer;

    processor.editHistory.beginUiEdit ({});
    const bool chain = editor.chainButton.getToggleState();
    if (chain != sequencer.isChainMode())
        processor.presetLibrary.setModified (true);
    sequencer.setChainMode (chain);
    sequencer.markStateReplaced();
    processor.editHistory.endUiEdit();
    editor.refreshLaneLengthChoices (false);
}

void KVSequencerButtons::velocityClearClicked (KVEditor& editor)
{
    auto& processor = editor.processor;
    editor.velocityClearFlash = kFlashTicks;

    processor.editHistory.beginUiEdit ({});
    for (int step = 0; step < kv::kNumSteps; ++step)
        if (auto* velocity = processor.treeState.getParameter (kv::stepParameterId (kv::StepFamily::Velocity, step)))
            setPlainValue (*velocity, 0.0f);
    processor.editHistory.endUiEdit();
    editor.repaint();
}

//==============================================================================
void KVSequencerButtons::assignHoveredPitchFromMidi (KVEditor& editor)
{
    // With the preset browser open its list covers the step knobs: notes played to audition
    // presets must not rewrite the pattern underneath.
    if (editor.presetBrowser != nullptr)
        return;

    auto& processor = editor.processor;
    auto* knob = editor.stepKnobUnderMouse (true);
    const int note = processor.engine.lastMidiNote.load (relaxed);
    if (knob == nullptr || note < 0)
        return;

    const auto id = knob->getName();
    if (auto* pitch = processor.treeState.getParameter (id))
        processor.editHistory.performUiEdit ({ id }, [pitch, note] { setPlainValue (*pitch, (float) note); });
}
