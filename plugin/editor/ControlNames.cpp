// What a screen reader says of each control, and the order in which the keyboard (Tab) and a
// screen reader walk the panel. The controls are invisible hit areas over the artwork, so
// without this they would be known only by their parameter identifiers.

#include "PluginEditor.h"
#include "DragSources.h"

#include <algorithm>
#include <vector>

namespace
{
// The panel's sections in reading order: the preset row, the five sound sections left to right,
// then the sequencer: its left column, the step grid (lane by lane), the clock and transport.
// Within a section the controls go row by row, left to right.
int sectionOf (juce::Point<float> panelCentre)
{
    const float x = panelCentre.x, y = panelCentre.y;
    if (y >= 840.0f)
        return 0;  // preset row
    if (y < 540.0f)
    {
        if (x < 580.0f)  return 1;  // VCO 1, VCO 2, FM, untz
        if (x < 800.0f)  return 2;  // noise and click
        if (x < 1110.0f) return 3;  // VCF
        if (x < 1380.0f) return 4;  // VCA and drive
        return 5;                    // LFO
    }
    if (x < 360.0f)  return 6;  // pages, pitch modulation, lane destinations
    if (x < 1345.0f) return 7;  // lane lengths and the step grid
    return 8;                    // clock, swing, run, trigger, reset
}
} // namespace

void KVEditor::nameControlsForScreenReaders()
{
    std::vector<juce::Component*> order;

    const auto parameterName = [this] (const juce::String& id)
    {
        auto* parameter = instance.treeState.getParameter (id);
        return parameter != nullptr ? parameter->getName (64) : id;
    };
    const auto name = [&order] (juce::Component& control, const juce::String& title, const juce::String& description = {})
    {
        control.setTitle (title);
        control.setDescription (description);
        order.push_back (&control);
    };

    // Controls of parameters: the parameter's own name; knobs speak their value text.
    for (auto& knob : panelKnobs)
        name (*knob, parameterName (knob->getName()));
    for (auto& lane : stepKnobs)
        for (auto& knob : lane)
            name (*knob, parameterName (knob->getName()));
    for (size_t i = 0; i < toggleButtons.size() && i < toggleIds.size(); ++i)
        name (*toggleButtons[i], parameterName (toggleIds[i]));
    for (auto& box : choiceBoxes)
        name (*box, parameterName (box->getName()));
    for (auto& box : laneLengthBoxes)
        name (*box, parameterName (box->getName()), "Steps the lane plays");

    // Each button of a choice row: the parameter and the choice it selects.
    for (auto& entry : choiceButtons)
    {
        const auto& row = kv::layout::kChoiceButtonRows[entry.row];
        const auto& box = *hiddenChoiceBoxes[(size_t) entry.row];
        name (*entry.button, parameterName (row.boxName) + ": " + box.getItemText (box.indexOfItemId (entry.itemId)));
    }

    // The preset row's and the sequencer section's keys.
    using RowKey = KVPresetRow::Key;
    name (presetRow.getBox(), "Preset", "Choose a preset");
    name (presetRow.key (RowKey::previous), "Previous preset");
    name (presetRow.key (RowKey::next), "Next preset");
    name (presetRow.key (RowKey::save), "Save preset");
    name (presetRow.key (RowKey::remove), "Delete preset");
    name (presetRow.key (RowKey::init), "Init preset", "Load the initial sound");
    auto& mutate = presetRow.key (RowKey::mutate);
    name (mutate, "Mutate sound", mutate.getTooltip());
    using SequencerKey = KVSequencerSection::Key;
    auto& runStop = sequencerSection.key (SequencerKey::runStop);
    auto& reset = sequencerSection.key (SequencerKey::reset);
    name (runStop, "Run/Stop", runStop.getTooltip());
    name (sequencerSection.key (SequencerKey::trigger), "Trigger", "Play the sound once");
    name (reset, "Reset", reset.getTooltip());
    name (sequencerSection.key (SequencerKey::patternA), "Pattern A");
    name (sequencerSection.key (SequencerKey::patternB), "Pattern B");
    name (sequencerSection.key (SequencerKey::chain), "Chain A + B");
    name (sequencerSection.key (SequencerKey::velocityClear), "Velocity clear");

    // The drag sources.
    auto& drags = *exportControls;
    name (drags.patternDrag, "Drag pattern as MIDI");
    name (drags.soundDrag, "Drag sound as WAV");

    // Keyboard and screen-reader order: section by section, row by row.
    const float sx = scaleX(), sy = scaleY();
    const auto key = [this, sx, sy] (const juce::Component* c)
    {
        const auto centre = getLocalArea (c->getParentComponent(), c->getBounds()).toFloat().getCentre();
        const juce::Point<float> panel (centre.x / sx, centre.y / sy);
        // Rows: centres within 20 panel units of each other count as one row.
        return std::make_tuple (sectionOf (panel), (int) std::floor (panel.y / 20.0f), panel.x);
    };
    std::stable_sort (order.begin(), order.end(), [&key] (const juce::Component* a, const juce::Component* b) { return key (a) < key (b); });
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->setExplicitFocusOrder ((int) i + 1);

    // The preset row is a box of its own: the keyboard enters it where its first key stands.
    int rowOrder = 0;
    for (auto* child : presetRow.getChildren())
        if (const int o = child->getExplicitFocusOrder(); o > 0 && (rowOrder == 0 || o < rowOrder))
            rowOrder = o;
    presetRow.setExplicitFocusOrder (rowOrder);
}
