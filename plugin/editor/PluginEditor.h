#pragma once

// KVEditor: the panel window. A bitmap panel with invisible controls laid over their printed
// counterparts; the editor's two paint passes (PanelRenderer.cpp, KnobPointers.cpp) draw
// everything that moves. A 41 ms tick mirrors the instance's state into the panel.
//
// The panel reaches the instrument through KVInstance (state/Instance.h): its parameters, engine,
// presets, history and settings, never the host's callbacks.
//
// The editor holds the sound's knobs, switches and choices and the step grid; the preset row
// (PresetRow.h), the sequencer section's keys (SequencerSection.h) and the export controls
// (DragSources.h) own their controls and state.

#include "../state/Instance.h"
#include "ControlLinks.h"
#include "Controls.h"
#include "EditorLayout.h"
#include "LookAndFeel.h"
#include "MidiMenus.h"
#include "PanelChanges.h"
#include "PresetRow.h"
#include "SequencerSection.h"
#include "WindowSizing.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class KVExportControls;

class KVEditor : public juce::AudioProcessorEditor,
                 public juce::Timer
{
public:
    // The panel's tick: lamps, flashes, the step light and whatever the host changed.
    static constexpr int kTickMs = 41;

    enum class Lane
    {
        Pitch = 0,
        Velocity,
        ModA,
        ModB
    };

    explicit KVEditor (KVInstance& instance);
    ~KVEditor() override;

    // ----- juce::Component / juce::Timer --------------------------------------------------------
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;              // PanelRenderer.cpp
    void paintOverChildren (juce::Graphics& g) override;  // KnobPointers.cpp
    bool keyPressed (const juce::KeyPress& key) override;
    // A right-click on the panel's background opens its MIDI menu (kit routing).
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void timerCallback() override;
    // A host's window larger than the panel's largest size: the band beside and below the panel
    // is painted in the panel's background (a backdrop behind the panel, in the frame the format
    // wrapper holds the panel in).
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;

    // ----- frame --------------------------------------------------------------------------------
    void switchEditPage (int page);
    void refreshLaneLengthChoices (bool force);
    void refreshPresetControls();

    // ----- controls -----------------------------------------------------------------------------
    // Gives a box the panel's look and makes each of its choices one undoable edit.
    void setupChoice (KVComboBox& box);
    juce::String formatKnobValue (const KVSlider& knob) const;

    KVSlider& stepKnob (Lane lane, int step) { return *stepKnobs[(size_t) lane][(size_t) step]; }
    KVSlider* findKnob (const juce::String& parameterId) const;
    KVComboBox* findChoiceBox (const juce::String& parameterId) const;
    KVTextButton* findToggle (const juce::String& parameterId) const;
    // The control of a parameter, whichever kind it is (knob, switch or choice box); nullptr for none.
    juce::Component* findControl (const juce::String& parameterId) const;
    juce::TextButton* findChoiceButton (const juce::String& boxName, int itemId) const;

    // The mouse position in editor coordinates, rounded.
    juce::Point<int> currentMouseInEditor() const;
    // The showing step knob under the mouse (steps 0..15, pitch, velocity, mod A, mod B in that
    // order per step), or nullptr. Only pitch knobs when pitchOnly is true.
    KVSlider* stepKnobUnderMouse (bool pitchOnly) const;

    // Plain value of a parameter, or fallback when there is no such parameter.
    float parameterValue (const juce::String& id, float fallback) const;

    // Repaints the parts of the panel whose state changed since the last look (the editor's tick
    // and a moved knob call it). Tests take the areas it repainted since they last took them.
    void repaintChanges();
    juce::RectangleList<int> takeRepaintedAreas() { return std::exchange (repaintedAreas, {}); }

    // What the two paint passes show now (PanelRenderer.cpp, KnobPointers.cpp).
    void describePanel (kv::panel::PanelFace& face) const;
    void describePointers (kv::panel::PointerFace& face) const;

    // Scale factors of the current size against the panel artwork.
    float scaleX() const { return (float) getWidth() / kv::layout::kPanelWidth; }
    float scaleY() const { return (float) getHeight() / kv::layout::kPanelHeight; }

    KVInstance& getInstance() const noexcept { return instance; }
    KVPresetRow& getPresetRow() noexcept { return presetRow; }
    KVSequencerSection& getSequencerSection() noexcept { return sequencerSection; }
    KVExportControls& getExportControls() noexcept { return *exportControls; }
    KVMidiMenus& getMidiMenus() noexcept { return midiMenus; }

    // The page of the pattern the step grid shows (0 = A, 1 = B).
    int getShownPage() const noexcept { return shownPage; }
    // The knob being held with the mouse (its value readout shows), or nullptr.
    KVSlider* getPressedKnob() const noexcept { return pressedKnob; }
    void setPressedKnob (KVSlider* knob) noexcept { pressedKnob = knob; }
    // The knob whose wheel gesture is open (one undo step until 400 ms after its last event).
    KVSlider* getWheelKnob() const noexcept { return wheelKnob; }
    // The lane-length boxes of the four lanes.
    KVComboBox& laneLengthBox (Lane lane) { return *laneLengthBoxes[(size_t) lane]; }

    // Tests point this at a fixed position instead of the real mouse (headless runs have none).
    void setMousePositionOverride (std::function<juce::Point<float>()> position) { mousePositionOverride = std::move (position); }
    // Tests run the wheel's gesture grouping on a clock of their own (milliseconds) instead of the
    // steady clock.
    void setClockOverride (std::function<double()> clock) { clockOverride = std::move (clock); }
    // Tests paint over other artwork (an empty image paints the plain background).
    void setPanelImage (const juce::Image& image) { panelImage = image; scaledPanelImage = {}; }

private:
    void setupKnob (KVSlider& knob);
    void beginKnobEdit (KVSlider& knob);
    void buildControls();
    void createControlLinks();
    void followParameters();
    void nameControlsAndSetResetValues();
    void nameControlsForScreenReaders();  // ControlNames.cpp
    void selectChoiceItem (int row, int itemId);
    juce::Line<float> knobPointer (const KVSlider& knob) const;  // KnobPointers.cpp

    std::function<juce::Point<float>()> mousePositionOverride;
    std::function<double()> clockOverride;
    double nowMs() const;

    // ----- members, in construction order -------------------------------------------------------
    KVInstance& instance;
    KVSizeConstrainer sizeConstrainer { *this };
    KVLookAndFeel lookAndFeel;
    juce::Image panelImage;

    KVSlider* pressedKnob = nullptr;
    KVSlider* wheelKnob = nullptr;
    double lastWheelTime = 0.0;

    KVPresetRow presetRow { *this };
    KVSequencerSection sequencerSection { *this };
    KVMidiMenus midiMenus { *this };

    // Knobs of the panel, in layout-table order (clockMult and swing included).
    std::vector<std::unique_ptr<KVSlider>> panelKnobs;
    // Parameter toggles, in layout-table order: the slide switches and the switch caps (the filter's BP).
    std::vector<std::unique_ptr<KVTextButton>> toggleButtons;
    std::vector<juce::String> toggleIds;
    // Visible choice boxes (lfoDest, modADest, modBDest), lane-length boxes and the hidden value
    // holders of the choice-button rows.
    std::vector<std::unique_ptr<KVComboBox>> choiceBoxes;
    std::vector<std::unique_ptr<KVComboBox>> laneLengthBoxes;
    std::vector<std::unique_ptr<KVComboBox>> hiddenChoiceBoxes;
    // One button per item of each choice-button row, row by row.
    struct ChoiceButton
    {
        std::unique_ptr<juce::TextButton> button;
        int row = 0;
        int itemId = 0;
    };
    std::vector<ChoiceButton> choiceButtons;
    std::array<std::array<std::unique_ptr<KVSlider>, kv::kNumSteps>, kv::layout::kNumLanes> stepKnobs;

    int shownPage = 0;
    bool laneChoicesChained = false;

    // The controls' links to their parameters (ControlLinks.h); the tick shows what changed on
    // other threads.
    std::vector<std::unique_ptr<kv::ParameterLink>> controlLinks;

    // The pattern's and the sound's drag sources and the mutate key (DragSources.h).
    std::unique_ptr<KVExportControls> exportControls;

    // Artwork scaled to the current size (physical pixels), rebuilt when the size changes.
    juce::Image scaledPanelImage;

    kv::panel::PanelChanges panelChanges;
    juce::RectangleList<int> repaintedAreas;

    // The backdrop in the frame around the panel (see parentSizeChanged), and the frame it is in.
    std::unique_ptr<juce::Component> windowBackdrop;
    void placeWindowBackdrop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVEditor)
};
