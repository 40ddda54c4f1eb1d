/*
 * Works out, in screen pixels, what the editor draws over its children: a pointer line for each
 * visible knob, the lit lamp of the clock multiplier's chosen ratio with a pointer aimed at it,
 * and a value readout plate beside the held or learning control. describePointers fills a
 * PointerFace from the knobs, the parameter tree and the MIDI menus. paintOverChildren calls it on
 * every paint and draws only what meets the clip region. Panel coordinates from kv::geometry are
 * scaled by scaleX and scaleY, and knobPointer and placeReadout supply the per-knob line and the
 * readout's position.
 */
#include "KnobPointers.h"
#include "PanelChanges.h"

#include "Fonts.h"
#include "LookAndFeel.h"
#include "PanelRenderer.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
using kv::layout::PanelPoint;

constexpr juce::uint32 kPointerColour = 0xfff5efe0u;
constexpr float kPointerThickness = 1.6f;
// Multiplied by scaleX both when the text is measured in describePointers and when it is painted,
// so the measured width matches the drawn text.
constexpr float kReadoutFontHeight = 23.0f;  // panel units

// The readout's plate reaches this far beyond its text box at the sides (panel units).
constexpr float kReadoutPlateMargin = 3.0f;
} // namespace

namespace kv::pointers
{
kv::layout::PanelPoint clockMultiplierLed (int index)
{
    // The index is clamped to 0..8, so out-of-range values land on the end lamps and kClockLeds
    // needs at least nine points.
    return kv::geometry::kClockLeds[juce::jlimit (0, 8, index)];
}

juce::Rectangle<float> placeReadout (juce::Rectangle<float> knob, float w, float h, float width, float height, float sx)
{
    // m is the margin kept from the editor's edges; with sx 1 it is 3 pixels.
    const float m = 3.0f * sx;
    const juce::Rectangle<float> allowed (m, m, width - 2.0f * m, height - 2.0f * m);
    const auto c = knob.getCentre();
    // d is the per-axis offset of a point lying diagonally 11 scaled units beyond the knob's
    // inscribed radius. For example, with sx 1 and a knob 40 wide, d = 0.70710677 × 31 ≈ 21.9.
    const float d = 0.70710677f * (11.0f * sx + juce::jmin (knob.getWidth(), knob.getHeight()) * 0.5f);

    // The order of preference is upper right, upper left, lower right, lower left. Each box is
    // vertically centred on its diagonal point, and the left-hand boxes end at that point rather
    // than start there.
    const juce::Point<float> candidates[] = {
        { c.x + d, c.y - d - h * 0.5f },
        { c.x - d - w, c.y - d - h * 0.5f },
        { c.x + d, c.y + d - h * 0.5f },
        { c.x - d - w, c.y + d - h * 0.5f },
    };

    // If no candidate fits inside the margins, the upper-right one is kept and clamped below.
    auto chosen = candidates[0];
    for (const auto& candidate : candidates)
    {
        if (candidate.x >= allowed.getX() && candidate.y >= allowed.getY()
            && candidate.x + w <= allowed.getRight() && candidate.y + h <= allowed.getBottom())
        {
            chosen = candidate;
            break;
        }
    }

    // jmax keeps the upper bound at least m, so a box wider than the editor is pinned to the left
    // margin and jlimit never gets an inverted range.
    const float x = juce::jlimit (m, juce::jmax (m, width - m - w), chosen.x);
    const float y = juce::jlimit (m, juce::jmax (m, height - m - h), chosen.y);
    return { x, y, w, h };
}
} // namespace kv::pointers

//==============================================================================
juce::Line<float> KVEditor::knobPointer (const KVSlider& knob) const
{
    // An empty line has zero length, so paintOverChildren skips it.
    if (! knob.isVisible())
        return {};

    const float sx = scaleX(), sy = scaleY();
    const auto b = knob.getBounds().toFloat();
    const bool stepKnob = knob.knobKind == KVSlider::StepKnob;
    // The same diameter reduction drawRotarySlider uses (2 pixels for step knobs, 4 for the rest),
    // so the pointer fits the drawn knob.
    const float r = (juce::jmin (b.getWidth(), b.getHeight()) - (stepKnob ? 2.0f : 4.0f)) * 0.5f;
    const auto name = knob.getName();

    // This is the default pivot: the hit area's centre lifted 3 scaled units. It applies to the
    // clock knob and to any knob not found in the tables below.
    juce::Point<float> centre = b.getCentre().translated (0.0f, -3.0f * sy);
    bool large = false;

    if (stepKnob)
    {
        kv::StepFamily family;
        int step = 0;
        // Falls back to the default pivot when the name is not a step parameter or its family lies
        // beyond the laid-out lanes; step % 8 keeps the column inside the eight-entry table.
        if (kv::findStepParameter (name, family, step) && (int) family < kv::layout::kNumLanes)
            centre = { kv::geometry::kStepKnobColumnX[step % 8] * sx, kv::geometry::kStepKnobRowY[(int) family] * sy };
    }
    else
    {
        // Small knobs turn around the printed body's centre (not centred in its hit area); large
        // knobs around the centre of their hit area on the screen, lifted as printed; the clock
        // multiplier's pointer sits a little above its hit area's centre.
        for (const auto& entry : kv::geometry::kKnobs)
        {
            if (name != entry.id)
                continue;
            if (entry.kind == kv::geometry::KnobKind::large)
            {
                // lift is how far the printed centre sits above the middle of the rect, in panel
                // units. For example, rect y 100, h 60 and centre y 125 give a lift of 5, so the
                // pivot is 5·sy above the on-screen centre.
                const float lift = entry.rect.y + entry.rect.h * 0.5f - entry.centre.y;
                centre = b.getCentre().translated (0.0f, -lift * sy);
                large = true;
            }
            else if (entry.kind != kv::geometry::KnobKind::clock)
            {
                // Small knobs use the printed centre directly, regardless of where the slider's
                // bounds sit.
                centre = { entry.centre.x * sx, entry.centre.y * sy };
            }
            break;
        }
    }

    // valueToProportionOfLength is not const, hence the cast. It maps the value through the
    // slider's range to 0..1.
    const double proportion = const_cast<KVSlider&> (knob).valueToProportionOfLength (knob.getValue());
    const float angle = kv::pointers::pointerAngle (proportion);
    const float length = r * (large ? 0.86f : 0.68f);
    return { centre, { centre.x + length * std::cos (angle), centre.y + length * std::sin (angle) } };
}

void KVEditor::describePointers (kv::panel::PointerFace& face) const
{
    // Cleared first so a reused face keeps nothing from an earlier call. While the browser is
    // open, the face stays empty and nothing is drawn over the panel.
    face.pointers.clear();
    face.lamps.clear();
    face.readoutText = {};
    face.readoutBox = {};
    if (presetRow.getBrowser() != nullptr)
        return;

    const float sx = scaleX(), sy = scaleY();
    KVSlider* clockKnob = nullptr;

    // 1. The panel knobs.
    for (auto& knob : panelKnobs)
    {
        // The clock knob is only noted here; its pointer is built in step 2 and aimed at the lamp
        // instead of following the value.
        if (knob->getName() == kv::ids::clockMult)
            clockKnob = knob.get();
        else
            face.pointers.push_back (knobPointer (*knob));
    }

    // 2. Clock multiplier: the lamp of the chosen ratio and a pointer aimed at it.
    {
        const auto* parameter = instance.treeState.getRawParameterValue (kv::ids::clockMult);
        // The raw value is rounded and clamped to 0..8. A missing parameter falls back to index 4.
        const int index = parameter != nullptr ? juce::jlimit (0, 8, (int) std::round (parameter->load (std::memory_order_relaxed)))
                                               : 4;
        const auto ledPoint = kv::pointers::clockMultiplierLed (index);
        const juce::Point<float> lamp (ledPoint.x * sx, ledPoint.y * sy);
        face.lamps.push_back ({ lamp, false });

        juce::Line<float> pointer;
        if (clockKnob != nullptr)
        {
            const juce::Point<float> pivot (kv::pointers::kClockMultiplierPivot.x * sx, kv::pointers::kClockMultiplierPivot.y * sy);
            // The pointer runs from the pivot toward the lamp, with its length set to 0.68 of half
            // the knob's smaller side. If the lamp coincides with the pivot, the line stays empty.
            const auto direction = lamp - pivot;
            const float distance = direction.getDistanceFromOrigin();
            const auto b = clockKnob->getBounds().toFloat();
            const float length = 0.68f * 0.5f * juce::jmin (b.getWidth(), b.getHeight());
            if (distance > 0.0f)
                pointer = { pivot, pivot + direction * (length / distance) };
        }
        // Pushed even when empty or when no clock knob was found; the paint loop skips zero-length
        // lines.
        face.pointers.push_back (pointer);
    }

    // 3. Step knobs of the shown page.
    for (auto& lane : stepKnobs)
        for (auto& knob : lane)
            face.pointers.push_back (knobPointer (*knob));

    // 4. Value readout beside the held knob (with the controller it learned); a knob or switch
    // waiting for a controller says so, readout or not.
    const juce::Component* readoutControl = nullptr;
    juce::String text;
    // A visible control waiting for MIDI learn shows the learning text, whether or not the value
    // readout setting is on.
    if (auto* learning = midiMenus.getLearningControl(); learning != nullptr && learning->isVisible())
    {
        readoutControl = learning;
        text = KVMidiMenus::kLearningText;
    }
    else if (instance.editorSettings.valueReadout.load (std::memory_order_relaxed) && pressedKnob != nullptr
             && pressedKnob->getName() != kv::ids::clockMult && pressedKnob->isVisible())
    {
        readoutControl = pressedKnob;
        text = formatKnobValue (*pressedKnob);
        // The learned controller is appended after two spaces only when both the value text and
        // the controller text are non-empty.
        const auto controller = midiMenus.learnedControllerText (pressedKnob->getName());
        if (text.isNotEmpty() && controller.isNotEmpty())
            text << "  " << controller;
    }

    if (readoutControl != nullptr && text.isNotEmpty())
    {
        // The text is measured with the same font paintOverChildren draws with, plus 5 scaled
        // units of slack. The plate height is a fixed 30 scaled units.
        const auto font = kv::fonts::condensed (kReadoutFontHeight * sx, true);
        const float w = kv::fonts::textWidth (font, text) + 5.0f * sx;
        const float h = 30.0f * sx;
        face.readoutText = text;
        // The box is placed from the text size and then widened by the plate margin at the sides
        // only. paintOverChildren reduces it by the same margin to recover the text area.
        face.readoutBox = kv::pointers::placeReadout (readoutControl->getBounds().toFloat(), w, h, (float) getWidth(),
                                                      (float) getHeight(), sx)
                              .expanded (kReadoutPlateMargin * sx, 0.0f);
    }
}

void KVEditor::paintOverChildren (juce::Graphics& g)
{
    // Rebuilt on every paint, so nothing carries over between repaints.
    kv::panel::PointerFace face;
    describePointers (face);

    // Only what reaches the area being painted is drawn.
    const float lampRadius = kv::panel::kLampRadius * scaleX();
    for (const auto& lamp : face.lamps)
        if (g.clipRegionIntersects (kv::panel::litLampArea (lamp.centre, lampRadius).getSmallestIntegerContainer()))
            kv::panel::drawLitPanelLed (g, lamp.centre, lampRadius, lamp.flash);

    g.setColour (juce::Colour (kPointerColour));
    // The line's bounding box is grown by the stroke thickness plus 2 pixels, so strokes that only
    // touch the clip area at their ends are still drawn.
    for (const auto& pointer : face.pointers)
        if (pointer.getLength() > 0.0f
            && g.clipRegionIntersects (juce::Rectangle<float> (pointer.getStart(), pointer.getEnd())
                                           .expanded (kPointerThickness + 2.0f)
                                           .getSmallestIntegerContainer()))
            g.drawLine (pointer, kPointerThickness);

    if (face.readoutText.isNotEmpty())
    {
        // A small enamel plate under the text, so it reads over neighbouring knobs and legends.
        const float sx = scaleX();
        const auto plate = face.readoutBox;
        // An alpha of 0xf2 leaves the plate almost opaque.
        g.setColour (juce::Colour (kv::kPanelBase).withAlpha ((juce::uint8) 0xf2));
        g.fillRoundedRectangle (plate, 3.0f * sx);
        g.setColour (juce::Colour (kv::kDivider));
        // The outline is inset half a pixel and is at least one pixel wide at any scale.
        g.drawRoundedRectangle (plate.reduced (0.5f), 3.0f * sx, juce::jmax (1.0f, sx));

        g.setFont (kv::fonts::condensed (kReadoutFontHeight * sx, true));
        g.setColour (juce::Colour (0xff26231fu));
        // The last argument turns off the ellipsis. The text is centred in the plate minus its
        // side margins, which is the box placeReadout returned.
        g.drawText (face.readoutText, plate.reduced (kReadoutPlateMargin * sx, 0.0f), juce::Justification::centred, false);
    }
}
