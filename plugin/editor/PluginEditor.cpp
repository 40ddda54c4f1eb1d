/*
 * KVEditor builds the panel's knobs, toggles, choice boxes, choice buttons and step knobs from the
 * layout tables, then links each of them to its parameter in the tree state. Controls are looked
 * up by their component names, and each control kind is placed by walking kControls in the same
 * order used to create it. Every press, nudge, wheel gesture and choice is wrapped in a begin/end
 * pair on editHistory, so one gesture becomes one undo step. A timer ends idle wheel gestures,
 * pulls parameter changes into the controls, ticks the sequencer, preset and MIDI sections, and
 * repaints only the areas whose drawn state changed. The fields wheelKnob, lastWheelTime,
 * pressedKnob and shownPage are shared between the control callbacks and the timer.
 */
#include "PluginEditor.h"
#include "PanelRenderer.h"
#include "DragSources.h"

#include "BinaryData.h"
#include "parameters/ValueText.h"

#include "PresetBrowser.h"

#include <cmath>

namespace
{
using kv::layout::ControlType;
using kv::layout::Slot;

// Wheel events on the same knob that arrive less than this far apart belong to one undo edit. The
// timer ends the edit on its first tick after this much quiet.
constexpr double kWheelGestureMs = 400.0;
// Lane-length boxes offer lengths 1 to this value. refreshLaneLengthChoices enables the items
// above 8 only in chain mode.
constexpr int kLaneLengthItems = 16;

// The items of a choice that the panel shows as a button: the parameter's choices, as the panel
// letters them.
juce::StringArray itemsForHiddenBox (const juce::String& name)
{
    // If the name has no parameter row, or the row has no choices, the array stays empty and the
    // hidden box gets no items.
    juce::StringArray items;
    if (const auto* row = kv::findParameterRow (name); row != nullptr && row->choices != nullptr)
        for (const auto& label : row->choices())
            items.add (label.toUpperCase());
    return items;
}

// Item ids start at 1 because a ComboBox uses id 0 for "nothing selected", so items[0] gets id 1
// and items[3] gets id 4.
void fillBox (juce::ComboBox& box, const juce::StringArray& items)
{
    for (int i = 0; i < items.size(); ++i)
        box.addItem (items[i], i + 1);
}

// These three amounts reset to 0, the centre of their range, instead of their parameter default.
// nameControlsAndSetResetValues uses this test.
bool isBipolarEnvelopeAmount (const juce::String& id)
{
    return id == kv::ids::vco1EgAmt || id == kv::ids::vco2EgAmt || id == kv::ids::vcfEgAmt;
}

} // namespace

//==============================================================================
KVEditor::KVEditor (KVInstance& p)
    : juce::AudioProcessorEditor (p.audioProcessor),
      instance (p),
      panelImage (juce::ImageCache::getFromMemory (BinaryData::orra_kv_panel_png, BinaryData::orra_kv_panel_pngSize))
{
    using namespace kv::layout;

    // The panel opens on the page the processor is editing (and playing, outside chain mode), so
    // opening the window never changes what the sequencer plays.
    shownPage = instance.engine.sequencer.getEditPage() > 0 ? 1 : 0;

    // The remembered size is read before the constrainer can overwrite it.
    const auto startSize = kv::windowsizing::initialEditorSize (instance.editorSettings.width.load (std::memory_order_relaxed),
                                              instance.editorSettings.height.load (std::memory_order_relaxed));

    // The editor takes keyboard focus, and every control's keyHandler forwards its keys to
    // keyPressed.
    setWantsKeyboardFocus (true);
    setOpaque (true);  // the artwork covers every pixel
    // The constrainer clamps startSize to these limits and this ratio when setSize runs below.
    sizeConstrainer.setSizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    sizeConstrainer.setFixedAspectRatio ((double) (kPanelWidth / kPanelHeight));
    setConstrainer (&sizeConstrainer);
    setResizable (true, true);
    // setSize calls resized before any control exists. This is why resized bounds each vector
    // index, checks exportControls and checks stepKnobs[0][0].
    setSize (startSize.x, startSize.y);

    // The timer's first tick runs later on the message loop, after this constructor has finished
    // building everything.
    setLookAndFeel (&lookAndFeel);
    startTimer (kTickMs);

    // The order matters. Links and reset values walk kControls and index panelKnobs in the same
    // order buildControls pushed them. resized has to run again here because the earlier setSize
    // found no controls to place.
    buildControls();
    exportControls = std::make_unique<KVExportControls> (*this);
    createControlLinks();
    nameControlsAndSetResetValues();
    resized();
    nameControlsForScreenReaders();
    midiMenus.tick(); // the controllers this instance has learned, named

    // This makes the step knobs of shownPage visible and hands that page back to the instance.
    switchEditPage (shownPage);
    refreshPresetControls();
}

KVEditor::~KVEditor()
{
    // The backdrop is a child of another component (this editor's parent frame), so it is detached
    // from that frame here.
    if (windowBackdrop != nullptr)
        if (auto* frame = windowBackdrop->getParentComponent())
            frame->removeChildComponent (windowBackdrop.get());
    stopTimer();
    // This closes any undo edit that a press or wheel gesture still held open when the window
    // closed.
    instance.editHistory.endUiEdit();
    // The look-and-feel member is destroyed with the editor, so it is detached before that
    // happens.
    setLookAndFeel (nullptr);
    setConstrainer (nullptr);
}

//==============================================================================
void KVEditor::buildControls()
{
    using namespace kv::layout;

    // setupButton gives a button the panel-key setup, and the toggles flag says whether it
    // latches, then adds it as a visible child.
    const auto setupButton = [this] (juce::Button& button, bool toggles)
    {
        setUpPanelKey (button, toggles);
        addAndMakeVisible (button);
    };

    addAndMakeVisible (presetRow);

    // Knobs, parameter toggles and choice boxes of the panel.
    for (const auto& control : kControls)
    {
        const juce::String id (control.name);
        switch (control.type)
        {
            case ControlType::Knob:
            {
                auto knob = std::make_unique<KVSlider> (KVSlider::PanelKnob);
                // The LFO rate knob reads as synced while the lfoSync parameter is above 0.5.
                // formatKnobValue makes the same test.
                if (id == kv::ids::lfoRate)
                    knob->syncPredicate = [this] { return parameterValue (kv::ids::lfoSync, 0.0f) > 0.5f; };
                if (id == kv::ids::clockMult || id == kv::ids::noiseBursts)
                    knob->setMouseDragSensitivity (180);  // a choice knob: a few detents, a longer travel each
                setupKnob (*knob);
                addAndMakeVisible (*knob);
                panelKnobs.push_back (std::move (knob));
                break;
            }
            case ControlType::ToggleButton:
            {
                // Each toggle wraps its press in an undo edit of its own parameter id only.
                auto button = std::make_unique<KVTextButton> (juce::String(), 0);
                button->onPressStart = [this, id] (KVTextButton&) { instance.editHistory.beginUiEdit ({ id }); };
                button->onPressEnd = [this] (KVTextButton&) { instance.editHistory.endUiEdit(); };
                button->keyHandler = [this] (const juce::KeyPress& key) { return keyPressed (key); };
                button->setName (id);
                midiMenus.attach (*button);
                setupButton (*button, true);
                toggleButtons.push_back (std::move (button));
                // toggleIds runs parallel to toggleButtons. Index i names the parameter of button
                // i, and createControlLinks and findToggle rely on this.
                toggleIds.push_back (id);
                break;
            }
            case ControlType::ChoiceBox:
            {
                auto box = std::make_unique<KVComboBox> (KVComboBox::PanelChoice);
                // The LFO destination box gets the LFO labels, and every other ChoiceBox control
                // gets the modulation destination labels.
                fillBox (*box, id == kv::ids::lfoDest ? kv::lfoDestinationLabels() : kv::modDestinationLabels());
                box->setName (id);
                setupChoice (*box);
                addAndMakeVisible (*box);
                choiceBoxes.push_back (std::move (box));
                break;
            }
            // Lane-length boxes are built in their own loop below. Button entries create nothing
            // here.
            case ControlType::LaneLength:
            case ControlType::Button:
                break;
        }
    }

    // The hidden value holders of the choice-button rows (not children of the editor).
    for (const auto& row : kChoiceButtonRows)
    {
        // Each hidden box sits at the same index as its row in kChoiceButtonRows. It holds the
        // row's parameter value, and selectChoiceItem reaches it by that index.
        auto box = std::make_unique<KVComboBox> (KVComboBox::PanelChoice);
        fillBox (*box, itemsForHiddenBox (row.boxName));
        box->setName (row.boxName);
        setupChoice (*box);
        hiddenChoiceBoxes.push_back (std::move (box));
    }

    // Lane-length boxes.
    for (const auto& control : kControls)
    {
        if (control.type != ControlType::LaneLength)
            continue;
        auto box = std::make_unique<KVComboBox> (KVComboBox::PanelChoice);
        for (int n = 1; n <= kLaneLengthItems; ++n)
            box->addItem (juce::String (n), n);
        box->setName (control.name);
        setupChoice (*box);
        addAndMakeVisible (*box);
        laneLengthBoxes.push_back (std::move (box));
    }
    // force applies the enabled state even when the chain mode equals the laneChoicesChained value
    // already stored.
    refreshLaneLengthChoices (true);

    // Choice buttons and the velocity clear button.
    for (int r = 0; r < kNumChoiceButtonRows; ++r)
    {
        const auto& row = kChoiceButtonRows[r];
        for (int i = 0; i < row.numButtons; ++i)
        {
            ChoiceButton entry;
            entry.button = std::make_unique<juce::TextButton>();
            entry.row = r;
            entry.itemId = row.itemIds[i];
            // The button captures its row index and item id by value. A click selects that item
            // through the row's hidden box.
            entry.button->onClick = [this, r, itemId = row.itemIds[i]] { selectChoiceItem (r, itemId); };
            setupButton (*entry.button, false);
            choiceButtons.push_back (std::move (entry));
        }
    }

    // The 64 step knobs.
    for (int lane = 0; lane < kNumLanes; ++lane)
    {
        for (int step = 0; step < kv::kNumSteps; ++step)
        {
            auto knob = std::make_unique<KVSlider> (KVSlider::StepKnob);
            // Nudge settings are set before setupKnob, because setupKnob overrides them only when
            // nudgeStep is still zero or less. Pitch knobs move by a fixed 1.0, and the other
            // lanes move by a proportional 0.05.
            if (lane == (int) Lane::Pitch)
            {
                knob->nudgeStep = 1.0;
                knob->nudgeProportional = false;
            }
            else
            {
                knob->nudgeStep = 0.05;
                knob->nudgeProportional = true;
            }
            setupKnob (*knob);
            // Step knobs start hidden. switchEditPage shows the half that belongs to the shown
            // page.
            addChildComponent (*knob);
            stepKnobs[(size_t) lane][(size_t) step] = std::move (knob);
        }
    }
}

void KVEditor::createControlLinks()
{
    using namespace kv::layout;
    auto& state = instance.treeState;

    // An id with no parameter in the tree state gets no link, and nothing reports it.
    const auto attachSlider = [&] (const juce::String& id, KVSlider& knob)
    {
        if (auto* parameter = state.getParameter (id))
            controlLinks.push_back (std::make_unique<kv::SliderLink> (*parameter, knob));
    };
    const auto attachBox = [&] (const juce::String& id, KVComboBox& box)
    {
        if (auto* parameter = state.getParameter (id))
            controlLinks.push_back (std::make_unique<kv::ComboBoxLink> (*parameter, box));
    };

    // knobIndex matches each Knob entry of kControls to the panelKnobs element that buildControls
    // created for it, in the same order.
    size_t knobIndex = 0;
    for (const auto& control : kControls)
        if (control.type == ControlType::Knob)
            attachSlider (control.name, *panelKnobs[knobIndex++]);

    // The lane index is cast to StepFamily, so the lane order must match the StepFamily order for
    // the ids to land on the right knobs.
    for (int lane = 0; lane < kNumLanes; ++lane)
        for (int step = 0; step < kv::kNumSteps; ++step)
            attachSlider (kv::stepParameterId ((kv::StepFamily) lane, step), stepKnob ((Lane) lane, step));

    // Boxes are linked by their component names, which buildControls set before this runs.
    for (auto* group : { &choiceBoxes, &laneLengthBoxes, &hiddenChoiceBoxes })
        for (auto& box : *group)
            attachBox (box->getName(), *box);

    for (size_t i = 0; i < toggleButtons.size(); ++i)
        if (auto* parameter = state.getParameter (toggleIds[i]))
            controlLinks.push_back (std::make_unique<kv::ButtonLink> (*parameter, *toggleButtons[i]));
}

// Each tick calls this, so the controls catch up with host automation and MIDI controller changes.
void KVEditor::followParameters()
{
    for (auto& link : controlLinks)
        link->follow();
}

void KVEditor::nameControlsAndSetResetValues()
{
    using namespace kv::layout;

    const auto nameKnob = [this] (KVSlider& knob, const juce::String& id)
    {
        knob.setName (id);
        auto* parameter = instance.treeState.getParameter (id);
        if (parameter == nullptr)
            return;

        // The default comes back in normalised 0–1 form, and convertFrom0to1 turns it into the
        // knob's own value range.
        double value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (isBipolarEnvelopeAmount (id))
            value = 0.0;
        else if (id == kv::ids::clockMult)
            value = 4.0;

        // An alt double-click and a command click both return the knob to this same value.
        knob.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
        knob.resetOnCommandClick = true;
        knob.resetValue = value;
    };

    size_t knobIndex = 0;
    for (const auto& control : kControls)
        if (control.type == ControlType::Knob)
            nameKnob (*panelKnobs[knobIndex++], control.name);

    for (int lane = 0; lane < kNumLanes; ++lane)
        for (int step = 0; step < kv::kNumSteps; ++step)
            nameKnob (stepKnob ((Lane) lane, step), kv::stepParameterId ((kv::StepFamily) lane, step));
}

//==============================================================================
void KVEditor::setupKnob (KVSlider& knob)
{
    // A knob whose nudgeStep is still zero or less gets a proportional step of 0.01.
    if (knob.nudgeStep <= 0.0)
    {
        knob.nudgeStep = 0.01;
        knob.nudgeProportional = true;
    }

    midiMenus.attach (knob);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The knob is invisible because the editor's paint draws the artwork, but it still takes mouse
    // and keyboard input over its area.
    knob.setAlpha (0.0f);
    knob.setWantsKeyboardFocus (true);
    knob.setMouseClickGrabsKeyboardFocus (true);

    // Every value change re-diffs the panel, so only the areas that changed get repainted.
    knob.onValueChange = [this] { repaintChanges(); };
    // pressedKnob marks the knob whose value the readout shows. A full repaint happens only while
    // the readout setting is on.
    knob.onPressStart = [this] (KVSlider& k)
    {
        beginKnobEdit (k);
        pressedKnob = &k;
        if (instance.editorSettings.valueReadout.load (std::memory_order_relaxed))
            repaint();
    };
    // Clearing wheelKnob means a wheel event after a press starts a fresh edit. pressedKnob is
    // cleared only when it is this knob, so a release from another knob cannot cancel the current
    // readout.
    knob.onPressEnd = [this] (KVSlider& k)
    {
        wheelKnob = nullptr;
        instance.editHistory.endUiEdit();
        if (pressedKnob == &k)
        {
            pressedKnob = nullptr;
            if (instance.editorSettings.valueReadout.load (std::memory_order_relaxed))
                repaint();
        }
    };
    knob.keyHandler = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    knob.onNudgeStart = [this] (KVSlider& k) { beginKnobEdit (k); };
    knob.onNudgeEnd = [this] (KVSlider&)
    {
        wheelKnob = nullptr;
        instance.editHistory.endUiEdit();
    };
    // A new edit begins when the wheel moves to another knob, when more than 400 ms passed since
    // the last event, or when the edit is no longer pending. Example: events at 0 and 300 ms share
    // one edit, and an event at 800 ms opens a new one.
    knob.onWheelStart = [this] (KVSlider& k)
    {
        // Another control's gesture may have closed this wheel's edit meanwhile.
        const double now = nowMs();
        if (wheelKnob != &k || now - lastWheelTime > kWheelGestureMs || ! instance.editHistory.isUiEditPendingFor (k.getName()))
        {
            beginKnobEdit (k);
            wheelKnob = &k;
        }
        lastWheelTime = now;
    };
}

void KVEditor::setupChoice (KVComboBox& box)
{
    box.keyHandler = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    // Unnamed boxes open no undo edit.
    box.onPressStart = [this] (KVComboBox& b)
    {
        if (b.getName().isNotEmpty())
            instance.editHistory.beginUiEdit ({ b.getName() });
    };
    // The edit is closed only if it is still pending for this box's own name.
    box.onChange = [this, &box]
    {
        const auto name = box.getName();
        if (name.isNotEmpty() && instance.editHistory.isUiEditPendingFor (name))
            instance.editHistory.endUiEdit();
        repaint();
    };
    box.setJustificationType (juce::Justification::centred);
    box.setAlpha (0.0f);
    // Choice boxes ignore the wheel.
    box.setScrollWheelEnabled (false);

    // Preset boxes get one palette, and every other kind gets the panel's amber palette.
    const bool preset = box.boxKind == KVComboBox::PresetChoice;
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (preset ? 0xff141311u : 0xff080706u));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (preset ? 0xff050505u : 0x73e89a2eu));
    box.setColour (juce::ComboBox::textColourId, juce::Colour (preset ? 0xffefe7d8u : 0xffe89a2eu));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (preset ? 0xffefe7d8u : 0xffe89a2eu));
}

// Clearing wheelKnob means the next wheel event on any knob begins a new edit instead of
// continuing the one this call replaces.
void KVEditor::beginKnobEdit (KVSlider& knob)
{
    wheelKnob = nullptr;
    instance.editHistory.beginUiEdit ({ knob.getName() });
}

void KVEditor::selectChoiceItem (int row, int itemId)
{
    auto& box = *hiddenChoiceBoxes[(size_t) row];

    // A switch cap printed in the row (the filter's BP) stands for a choice of its own: pressing
    // one of the row's caps turns it off, in the same edit as the choice.
    juce::StringArray ids { box.getName() };
    // Every switch cap whose choice names this box joins the edit, so one undo step restores both
    // the choice and the cap.
    for (const auto& cap : kv::geometry::kSwitchCaps)
        if (box.getName() == cap.choice)
            ids.add (cap.id);

    instance.editHistory.beginUiEdit (ids);
    // Index 0 is the box's own id, so the loop starts at 1. Only caps that are not already 0 are
    // switched off, each inside its own host gesture.
    for (int i = 1; i < ids.size(); ++i)
        if (auto* parameter = instance.treeState.getParameter (ids[i]); parameter != nullptr && parameter->getValue() != 0.0f)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (0.0f);
            parameter->endChangeGesture();
        }
    // The synchronous notification runs the box's listeners before the edit below is closed.
    box.setSelectedId (itemId, juce::sendNotificationSync);
    instance.editHistory.endUiEdit();
}

juce::String KVEditor::formatKnobValue (const KVSlider& knob) const
{
    // A choice knob reads as its choice.
    if (const auto* row = kv::findParameterRow (knob.getName()); row != nullptr && row->choices != nullptr)
        return row->choices()[juce::roundToInt (knob.getValue())];

    const auto kind = kv::valueKindForParameter (knob.getName());
    // Only an LFO rate knob can read as synced, and only while lfoSync is above 0.5.
    const bool synced = kind == kv::ValueKind::LfoRate && parameterValue (kv::ids::lfoSync, 0.0f) > 0.5f;
    return kv::formatParameterValue (kind, (float) knob.getValue(), synced);
}

//==============================================================================
KVSlider* KVEditor::findKnob (const juce::String& parameterId) const
{
    // This is a linear search, panel knobs first and then step knobs lane by lane. The first name
    // that matches wins.
    for (auto& knob : panelKnobs)
        if (knob->getName() == parameterId)
            return knob.get();
    for (auto& lane : stepKnobs)
        for (auto& knob : lane)
            if (knob->getName() == parameterId)
                return knob.get();
    return nullptr;
}

KVComboBox* KVEditor::findChoiceBox (const juce::String& parameterId) const
{
    for (auto* group : { &choiceBoxes, &laneLengthBoxes, &hiddenChoiceBoxes })
        for (auto& box : *group)
            if (box->getName() == parameterId)
                return box.get();
    return nullptr;
}

KVTextButton* KVEditor::findToggle (const juce::String& parameterId) const
{
    for (size_t i = 0; i < toggleIds.size(); ++i)
        if (toggleIds[i] == parameterId)
            return toggleButtons[i].get();
    return nullptr;
}

// The search order is knob, then toggle, then choice box. Choice buttons are never returned here,
// and findChoiceButton covers them.
juce::Component* KVEditor::findControl (const juce::String& parameterId) const
{
    if (auto* knob = findKnob (parameterId))
        return knob;
    if (auto* toggle = findToggle (parameterId))
        return toggle;
    return findChoiceBox (parameterId);
}

// An entry must match both the item id and the name of its row's hidden box.
juce::TextButton* KVEditor::findChoiceButton (const juce::String& boxName, int itemId) const
{
    for (auto& entry : choiceButtons)
        if (entry.itemId == itemId && boxName == kv::layout::kChoiceButtonRows[entry.row].boxName)
            return entry.button.get();
    return nullptr;
}

// The raw parameter value is in the parameter's own units, not normalised. An unknown id returns
// fallback.
float KVEditor::parameterValue (const juce::String& id, float fallback) const
{
    if (auto* value = instance.treeState.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);
    return fallback;
}

juce::Point<int> KVEditor::currentMouseInEditor() const
{
    // When mousePositionOverride is set, it replaces the real mouse position.
    const auto position = mousePositionOverride ? mousePositionOverride() : getMouseXYRelative().toFloat();
    return { juce::roundToInt (position.x), juce::roundToInt (position.y) };
}

// The search runs step by step over the lanes. With pitchOnly set, only lane 0 is searched. Knobs
// on the hidden page are skipped by the isVisible test.
KVSlider* KVEditor::stepKnobUnderMouse (bool pitchOnly) const
{
    const auto point = currentMouseInEditor();
    if (! getLocalBounds().contains (point))
        return nullptr;

    for (int step = 0; step < kv::kNumSteps; ++step)
    {
        for (int lane = 0; lane < (pitchOnly ? 1 : kv::layout::kNumLanes); ++lane)
        {
            auto* knob = stepKnobs[(size_t) lane][(size_t) step].get();
            // Rectangle::contains takes the left and top edges in and leaves the others out.
            if (knob->isVisible() && knob->getBounds().contains (point))
                return knob;
        }
    }
    return nullptr;
}

//==============================================================================
void KVEditor::visibilityChanged()
{
    // Showing the window again picks up any preset load, page change or chain change made while it
    // was hidden.
    if (isVisible())
        refreshPresetControls();
}

void KVEditor::resized()
{
    using namespace kv::layout;
    const int width = getWidth(), height = getHeight();

    // The stored size is what initialEditorSize reads back when the next editor opens.
    instance.editorSettings.width.store (width, std::memory_order_relaxed);
    instance.editorSettings.height.store (height, std::memory_order_relaxed);
    panelChanges.forget();

    // place converts a rectangle in panel units into pixels for the current width and height.
    const auto place = [width, height] (juce::Component& component, PanelRect r)
    {
        component.setBounds (toScreen (r, width, height));
    };

    presetRow.layout (width, height);
    sequencerSection.layout (width, height);
    if (exportControls != nullptr)
        exportControls->layout (width, height);

    // Each kind has its own counter because each vector was filled in kControls order. The size
    // checks let this run from the constructor's setSize before any control exists.
    size_t knob = 0, toggle = 0, box = 0, lane = 0;
    for (const auto& control : kControls)
    {
        switch (control.type)
        {
            case ControlType::Knob:
                if (knob < panelKnobs.size())
                    place (*panelKnobs[knob++], control.rect);
                break;
            case ControlType::ToggleButton:
                if (toggle < toggleButtons.size())
                    place (*toggleButtons[toggle++], control.rect);
                break;
            case ControlType::ChoiceBox:
                if (box < choiceBoxes.size())
                    place (*choiceBoxes[box++], control.rect);
                break;
            case ControlType::LaneLength:
                if (lane < laneLengthBoxes.size())
                    place (*laneLengthBoxes[lane++], control.rect);
                break;
            case ControlType::Button:
                break;
        }
    }

    for (auto& entry : choiceButtons)
    {
        const auto& row = kChoiceButtonRows[entry.row];
        // The inner loop finds the x position that belongs to this entry's item id within its row.
        for (int i = 0; i < row.numButtons; ++i)
            if (row.itemIds[i] == entry.itemId)
                place (*entry.button, { row.x[i], row.y, row.w, row.h });
    }

    for (int l = 0; l < kNumLanes; ++l)
        for (int step = 0; step < kv::kNumSteps; ++step)
            if (auto& k = stepKnobs[(size_t) l][(size_t) step])
                place (*k, stepKnobRect (l, step));

    // switchEditPage dereferences every step knob, so it runs only once they exist.
    if (stepKnobs[0][0] != nullptr)
        switchEditPage (shownPage);
}

//==============================================================================
void KVEditor::switchEditPage (int page)
{
    // Any positive page becomes 1, and anything else becomes 0.
    shownPage = page > 0 ? 1 : 0;
    sequencerSection.showPage (shownPage);

    for (int column = 0; column < kv::layout::kNumColumns; ++column)
    {
        for (int lane = 0; lane < kv::layout::kNumLanes; ++lane)
        {
            // Column c shows step c on page 0 and step c + 8 on page 1. For example, column 3
            // shows step 3 or step 11.
            stepKnobs[(size_t) lane][(size_t) column]->setVisible (shownPage == 0);
            stepKnobs[(size_t) lane][(size_t) column + 8]->setVisible (shownPage == 1);
        }
    }

    // The instance is told which page the editor is now editing.
    instance.selectEditPage (shownPage);
}

void KVEditor::refreshLaneLengthChoices (bool force)
{
    const bool chain = instance.engine.sequencer.isChainMode();
    // Without force, nothing changes unless the chain mode differs from the last applied state.
    if (! force && chain == laneChoicesChained)
        return;

    laneChoicesChained = chain;
    for (auto& box : laneLengthBoxes)
        for (int id = 1; id <= kLaneLengthItems; ++id)
            box->setItemEnabled (id, id <= 8 || chain);
}

void KVEditor::refreshPresetControls()
{
    presetRow.refresh();
    // A load or an undo may have moved the page and the chain mode.
    sequencerSection.followProcessor();
}

//==============================================================================
double KVEditor::nowMs() const
{
    // When clockOverride is set, it replaces the real clock for the wheel-gesture timing.
    return clockOverride != nullptr ? clockOverride() : juce::Time::getMillisecondCounterHiRes();
}

void KVEditor::timerCallback()
{
    // 1. A wheel gesture ends 400 ms after its last event.
    if (wheelKnob != nullptr && nowMs() - lastWheelTime >= kWheelGestureMs)
    {
        // For example, with the last wheel event at 1000 ms, the first tick at or after 1400 ms
        // closes that edit.
        wheelKnob = nullptr;
        instance.editHistory.endUiEdit();
    }

    // 2. The controls show what host automation and MIDI controllers changed since the last tick.
    followParameters();

    // 3. Pitch from MIDI onto the step under the mouse.
    sequencerSection.assignHoveredPitchFromMidi();

    // 4. The preset row follows what the host or an undo loaded; its lamps fade.
    presetRow.tick();

    // 5. The sequencer section: page, chain, run switch, lamps, step light.
    sequencerSection.tick();

    // 6. A controller or a trigger note learned.
    midiMenus.tick();

    // 7.
    repaintChanges();
}

void KVEditor::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click on the editor's own area, outside any control, opens the MIDI routing
    // menu.
    if (e.mods.isPopupMenu())
        midiMenus.showRoutingMenu();
}

void KVEditor::repaintChanges()
{
    // The panel and pointer state are described again on every call. panelChanges compares them
    // with the previous description and returns only the rectangles that differ.
    kv::panel::PanelFace panel;
    kv::panel::PointerFace pointers;
    describePanel (panel);
    describePointers (pointers);
    // The lamp radius is scaled to window pixels so the compared areas cover each lamp's full
    // drawn extent.
    const auto areas = panelChanges.update (std::move (panel), std::move (pointers), kv::panel::kLampRadius * scaleX(),
                                            getLocalBounds());
    for (const auto& area : areas)
        repaint (area);
    // The repainted areas are also recorded in repaintedAreas.
    repaintedAreas.add (areas);
}
