#pragma once

// Where every control sits on the panel. One unit is one pixel of the 1662 x 946 panel artwork;
// the editor scales every rectangle by width / 1662 and height / 946. The places themselves come
// from the layout the artwork is drawn from (PanelGeometry.h, generated); this file says which
// control goes to which place.

#include "PanelGeometry.h"

#include <juce_graphics/juce_graphics.h>
#include <cmath>

namespace kv::layout
{
inline constexpr float kPanelWidth = geometry::kPanelWidth;
inline constexpr float kPanelHeight = geometry::kPanelHeight;
inline constexpr int kDefaultWidth = 1320, kDefaultHeight = 751;
inline constexpr int kMinWidth = 960, kMinHeight = 546;
inline constexpr int kMaxWidth = 1662, kMaxHeight = 946;

// Every control with a place of its own on the panel, in the order of the table below.
enum class Slot : int
{
    presetBox, prevPreset, nextPreset, savePreset, deletePreset, initPreset,
    vco1Level, vco1Freq, vco1EgAmt, vcoDecay, vco2Level, vco2Freq, vco2EgAmt, vco2Decay,
    fmAmount, untz, hardSync,
    noiseLevel, noiseColor, noiseDecay, noiseVcfBypass, noiseVcaBypass, clickLevel, clickTune, clickDecay, clickVcfBypass,
    cutoff, resonance, vcfDecay, vcfEgAmt, noiseVcfMod, noiseBursts, vcfBandPass, noiseBurstSpacing,
    vcaEg, vcaDecay, volume, preDrive, postDrive,
    lfoRate, lfoAmt, lfoDest, lfoSync, lfoRetrig,
    patternA, patternB, chain, velocityClear, modADest, modBDest,
    pitchSteps, velSteps, modASteps, modBSteps,
    clockMult, swing, runStop, trigger, reset,
    count
};

enum class ControlType
{
    Knob,          // KVSlider attached to the parameter `name`
    ToggleButton,  // KVTextButton attached to the switch parameter `name` (a slide switch or a cap)
    ChoiceBox,     // KVComboBox attached to the choice parameter `name`
    LaneLength,    // lane-length KVComboBox attached to `name`
    Button         // editor button with its own action; `name` is only a label
};

struct ControlPlacement
{
    Slot slot;
    ControlType type;
    const char* name;
    PanelRect rect;
};

inline constexpr ControlPlacement kControls[] = {
    { Slot::presetBox, ControlType::Button, "presetBox", geometry::kPresetBox },
    { Slot::prevPreset, ControlType::Button, "<", geometry::button ("prevPreset").rect },
    { Slot::nextPreset, ControlType::Button, ">", geometry::button ("nextPreset").rect },
    { Slot::savePreset, ControlType::Button, "SAVE", geometry::button ("savePreset").rect },
    { Slot::deletePreset, ControlType::Button, "DELETE", geometry::button ("deletePreset").rect },
    { Slot::initPreset, ControlType::Button, "INIT", geometry::button ("initPreset").rect },
    { Slot::vco1Level, ControlType::Knob, "vco1Level", geometry::knob ("vco1Level").rect },
    { Slot::vco1Freq, ControlType::Knob, "vco1Freq", geometry::knob ("vco1Freq").rect },
    { Slot::vco1EgAmt, ControlType::Knob, "vco1EgAmt", geometry::knob ("vco1EgAmt").rect },
    { Slot::vcoDecay, ControlType::Knob, "vcoDecay", geometry::knob ("vcoDecay").rect },
    { Slot::vco2Level, ControlType::Knob, "vco2Level", geometry::knob ("vco2Level").rect },
    { Slot::vco2Freq, ControlType::Knob, "vco2Freq", geometry::knob ("vco2Freq").rect },
    { Slot::vco2EgAmt, ControlType::Knob, "vco2EgAmt", geometry::knob ("vco2EgAmt").rect },
    { Slot::vco2Decay, ControlType::Knob, "vco2Decay", geometry::knob ("vco2Decay").rect },
    { Slot::fmAmount, ControlType::Knob, "fmAmount", geometry::knob ("fmAmount").rect },
    { Slot::untz, ControlType::Knob, "untz", geometry::knob ("untz").rect },
    { Slot::hardSync, ControlType::ToggleButton, "hardSync", geometry::slideSwitch ("hardSync").rect },
    { Slot::noiseLevel, ControlType::Knob, "noiseLevel", geometry::knob ("noiseLevel").rect },
    { Slot::noiseColor, ControlType::Knob, "noiseColor", geometry::knob ("noiseColor").rect },
    { Slot::noiseDecay, ControlType::Knob, "noiseDecay", geometry::knob ("noiseDecay").rect },
    { Slot::noiseVcfBypass, ControlType::ToggleButton, "noiseVcfBypass", geometry::slideSwitch ("noiseVcfBypass").rect },
    { Slot::noiseVcaBypass, ControlType::ToggleButton, "noiseVcaBypass", geometry::slideSwitch ("noiseVcaBypass").rect },
    { Slot::clickLevel, ControlType::Knob, "clickLevel", geometry::knob ("clickLevel").rect },
    { Slot::clickTune, ControlType::Knob, "clickTune", geometry::knob ("clickTune").rect },
    { Slot::clickDecay, ControlType::Knob, "clickDecay", geometry::knob ("clickDecay").rect },
    { Slot::clickVcfBypass, ControlType::ToggleButton, "clickVcfBypass", geometry::slideSwitch ("clickVcfBypass").rect },
    { Slot::cutoff, ControlType::Knob, "cutoff", geometry::knob ("cutoff").rect },
    { Slot::resonance, ControlType::Knob, "resonance", geometry::knob ("resonance").rect },
    { Slot::vcfDecay, ControlType::Knob, "vcfDecay", geometry::knob ("vcfDecay").rect },
    { Slot::vcfEgAmt, ControlType::Knob, "vcfEgAmt", geometry::knob ("vcfEgAmt").rect },
    { Slot::noiseVcfMod, ControlType::Knob, "noiseVcfMod", geometry::knob ("noiseVcfMod").rect },
    { Slot::noiseBursts, ControlType::Knob, "noiseBursts", geometry::knob ("noiseBursts").rect },
    { Slot::vcfBandPass, ControlType::ToggleButton, "vcfBandPass", geometry::switchCap ("vcfBandPass").rect },
    { Slot::noiseBurstSpacing, ControlType::Knob, "noiseBurstSpacing", geometry::knob ("noiseBurstSpacing").rect },
    { Slot::vcaEg, ControlType::Knob, "vcaEg", geometry::knob ("vcaEg").rect },
    { Slot::vcaDecay, ControlType::Knob, "vcaDecay", geometry::knob ("vcaDecay").rect },
    { Slot::volume, ControlType::Knob, "volume", geometry::knob ("volume").rect },
    { Slot::preDrive, ControlType::Knob, "preDrive", geometry::knob ("preDrive").rect },
    { Slot::postDrive, ControlType::Knob, "postDrive", geometry::knob ("postDrive").rect },
    { Slot::lfoRate, ControlType::Knob, "lfoRate", geometry::knob ("lfoRate").rect },
    { Slot::lfoAmt, ControlType::Knob, "lfoAmt", geometry::knob ("lfoAmt").rect },
    { Slot::lfoDest, ControlType::ChoiceBox, "lfoDest", geometry::display ("lfoDest").rect },
    { Slot::lfoSync, ControlType::ToggleButton, "lfoSync", geometry::slideSwitch ("lfoSync").rect },
    { Slot::lfoRetrig, ControlType::ToggleButton, "lfoRetrig", geometry::slideSwitch ("lfoRetrig").rect },
    { Slot::patternA, ControlType::Button, "PATTERN A", geometry::button ("patternA").rect },
    { Slot::patternB, ControlType::Button, "PATTERN B", geometry::button ("patternB").rect },
    { Slot::chain, ControlType::Button, "A + B", geometry::button ("chain").rect },
    { Slot::velocityClear, ControlType::Button, "velocityClear", geometry::button ("velocityClear").rect },
    { Slot::modADest, ControlType::ChoiceBox, "modADest", geometry::display ("modADest").rect },
    { Slot::modBDest, ControlType::ChoiceBox, "modBDest", geometry::display ("modBDest").rect },
    { Slot::pitchSteps, ControlType::LaneLength, "pitchSteps", geometry::display ("pitchSteps").rect },
    { Slot::velSteps, ControlType::LaneLength, "velSteps", geometry::display ("velSteps").rect },
    { Slot::modASteps, ControlType::LaneLength, "modASteps", geometry::display ("modASteps").rect },
    { Slot::modBSteps, ControlType::LaneLength, "modBSteps", geometry::display ("modBSteps").rect },
    { Slot::clockMult, ControlType::Knob, "clockMult", geometry::knob ("clockMult").rect },
    { Slot::swing, ControlType::Knob, "swing", geometry::knob ("swing").rect },
    { Slot::runStop, ControlType::Button, "RUN/STOP", geometry::button ("runStop").rect },
    { Slot::trigger, ControlType::Button, "trigger", geometry::button ("trigger").rect },
    { Slot::reset, ControlType::Button, "reset", geometry::button ("reset").rect },
};
inline constexpr int kNumControls = (int) (sizeof (kControls) / sizeof (kControls[0]));
static_assert (kNumControls == (int) Slot::count, "every slot has one row");

constexpr bool slotsInOrder()
{
    for (int i = 0; i < kNumControls; ++i)
        if ((int) kControls[i].slot != i)
            return false;
    return true;
}
static_assert (slotsInOrder(), "rows are listed in slot order");

constexpr const PanelRect& rect (Slot slot) { return kControls[(int) slot].rect; }

// Rows of invisible buttons that pick an item of a hidden choice box, left to right.
struct ChoiceButtonRow
{
    const char* boxName;
    int numButtons;
    int itemIds[4];
    float x[4];
    float y, w, h;
};

// The item each printed button picks, for a choice laid out as a row of buttons.
constexpr ChoiceButtonRow choiceRow (const char* boxName, int first, int second, int third = 0, int fourth = 0)
{
    const auto& group = geometry::choiceGroup (boxName);
    const auto x = [&group] (int b) { return b < group.numButtons ? group.buttons[b].rect.x : 0.0f; };
    const auto& r = group.buttons[0].rect;
    return { boxName, group.numButtons, { first, second, third, fourth }, { x (0), x (1), x (2), x (3) }, r.y, r.w, r.h };
}

inline constexpr ChoiceButtonRow kChoiceButtonRows[] = {
    choiceRow ("vco1Wave", 1, 2, 3, 4),
    choiceRow ("vco2Wave", 1, 2, 3),
    choiceRow ("vcoEgShape", 2, 1, 3),
    choiceRow ("vcfMode", 1, 2),
    choiceRow ("lfoWave", 1, 3, 2, 4),
    choiceRow ("seqPitchMod", 1, 2, 3),
};
inline constexpr int kNumChoiceButtonRows = (int) (sizeof (kChoiceButtonRows) / sizeof (kChoiceButtonRows[0]));

// The step grid: column centres and the top edge of each lane's row of 45 x 45 knobs.
inline constexpr int kNumColumns = 8;
inline constexpr int kNumLanes = 4;
inline constexpr const float (&kStepColumnX)[kNumColumns] = geometry::kStepHitColumnX;
inline constexpr const float (&kStepRowY)[kNumLanes] = geometry::kStepHitRowY;
inline constexpr float kStepKnobSize = 45.0f;

constexpr PanelRect stepKnobRect (int lane, int step)
{
    return { kStepColumnX[step % kNumColumns] - 22.5f, kStepRowY[lane], kStepKnobSize, kStepKnobSize };
}

// The export controls: the pattern's and the sound's drag sources, and the mutate key.
inline constexpr PanelRect kPatternDragRect = geometry::key ("patternDrag").rect;
inline constexpr PanelRect kSoundDragRect = geometry::key ("soundDrag").rect;
inline constexpr PanelRect kMutateRect = geometry::key ("mutate").rect;

// Panel rectangle -> component bounds at the given editor size. Each value is scaled in single
// precision and rounded on its own (ties to even).
inline juce::Rectangle<int> toScreen (PanelRect r, int width, int height)
{
    const float sx = (float) width / kPanelWidth;
    const float sy = (float) height / kPanelHeight;
    return { (int) std::nearbyint (r.x * sx), (int) std::nearbyint (r.y * sy),
             (int) std::nearbyint (r.w * sx), (int) std::nearbyint (r.h * sy) };
}
} // namespace kv::layout
