// The panel editor: layout, size rules, the two paint passes and the control gestures, driven
// through the real processor and painted into images (no display needed).

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "SequencerStatusAccess.h"
#include "editor/EditorLayout.h"
#include "editor/KnobPointers.h"
#include "editor/PanelChanges.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <thread>
#include <cmath>

namespace
{
using kv::layout::kControls;
using kv::layout::Slot;

struct EditorFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;

    void open (int width = 0, int height = 0)
    {
        if (width > 0)
        {
            processor.editorSettings.width = width;
            processor.editorSettings.height = height;
        }
        editor = std::make_unique<KVEditor> (processor);
    }

    void TearDown() override { editor.reset(); }

    KVSlider& knob (const juce::String& id)
    {
        auto* k = editor->findKnob (id);
        EXPECT_NE (k, nullptr) << id;
        return *k;
    }

    // Where a control sits in the panel window (it may sit in a section of its own).
    juce::Rectangle<int> onPanel (const juce::Component& control) const
    {
        return editor->getLocalArea (&control, control.getLocalBounds());
    }

    float value (const juce::String& id) { return test::getParameter (processor, id); }
    void set (const juce::String& id, float v) { test::setParameter (processor, id, v); }

    // A snapshot of the editor without the artwork, so pixel checks see only what the editor draws.
    juce::Image paintWithoutArtwork()
    {
        editor->setPanelImage (juce::Image());
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    static juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                        juce::ModifierKeys mods, juce::Time time = juce::Time::getCurrentTime(), int clicks = 1)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, time, downAt, time, clicks, position != downAt);
    }

    // A press at `from`, drags through the points, release at the last one.
    static void drag (KVSlider& k, juce::Point<float> from, std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> moves,
                      juce::ModifierKeys pressMods = {})
    {
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        k.mouseDown (mouseEvent (k, from, from, pressMods.withFlags (button.getRawFlags())));
        auto last = from;
        for (const auto& [to, mods] : moves)
        {
            k.mouseDrag (mouseEvent (k, to, from, mods.withFlags (button.getRawFlags())));
            last = to;
        }
        k.mouseUp (mouseEvent (k, last, from, pressMods));
    }

    static void click (KVSlider& k, juce::ModifierKeys mods)
    {
        drag (k, { 5.0f, 5.0f }, {}, mods);
    }

    static bool press (juce::Component& target, const juce::KeyPress& key) { return target.keyPressed (key); }

    static juce::KeyPress command (char letter)
    {
        return juce::KeyPress (letter, juce::ModifierKeys (juce::ModifierKeys::commandModifier), 0);
    }

    void mouseOver (juce::Component& c)
    {
        const auto centre = c.getBounds().getCentre().toFloat();
        editor->setMousePositionOverride ([centre] { return centre; });
    }
};

juce::Rectangle<int> rounded (kv::layout::PanelRect r)
{
    return { (int) std::nearbyint (r.x), (int) std::nearbyint (r.y), (int) std::nearbyint (r.w), (int) std::nearbyint (r.h) };
}

// How much redder than grey a pixel is (0 for black, white or grey).
int redness (const juce::Image& image, float x, float y)
{
    const auto c = image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
    return (int) c.getRed() - ((int) c.getGreen() + (int) c.getBlue()) / 2;
}

bool isPointerColour (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 140 && c.getBlue() > 120;
}

// Whether the cream pointer colour shows within a pixel of the point (lines are antialiased).
bool pointerNear (const juce::Image& image, juce::Point<float> p)
{
    const int x = juce::roundToInt (p.x), y = juce::roundToInt (p.y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isPointerColour (image.getPixelAt (x + dx, y + dy)))
                return true;
    return false;
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, AtPanelSizeEveryControlHasItsPanelRectangle)
{
    open (1662, 946);
    ASSERT_EQ (editor->getWidth(), 1662);
    ASSERT_EQ (editor->getHeight(), 946);

    const std::map<Slot, juce::Component*> fixed {
        { Slot::presetBox, &editor->getPresetRow().getBox() },         { Slot::prevPreset, &editor->getPresetRow().key (KVPresetRow::Key::previous) },
        { Slot::nextPreset, &editor->getPresetRow().key (KVPresetRow::Key::next) }, { Slot::savePreset, &editor->getPresetRow().key (KVPresetRow::Key::save) },
        { Slot::deletePreset, &editor->getPresetRow().key (KVPresetRow::Key::remove) }, { Slot::initPreset, &editor->getPresetRow().key (KVPresetRow::Key::init) },
        { Slot::patternA, &editor->getSequencerSection().key (KVSequencerSection::Key::patternA) },     { Slot::patternB, &editor->getSequencerSection().key (KVSequencerSection::Key::patternB) },
        { Slot::chain, &editor->getSequencerSection().key (KVSequencerSection::Key::chain) },           { Slot::velocityClear, &editor->getSequencerSection().key (KVSequencerSection::Key::velocityClear) },
        { Slot::runStop, &editor->getSequencerSection().key (KVSequencerSection::Key::runStop) },       { Slot::trigger, &editor->getSequencerSection().key (KVSequencerSection::Key::trigger) },
        { Slot::reset, &editor->getSequencerSection().key (KVSequencerSection::Key::reset) },
    };

    for (const auto& control : kControls)
    {
        juce::Component* component = nullptr;
        switch (control.type)
        {
            case kv::layout::ControlType::Knob:         component = editor->findKnob (control.name); break;
            case kv::layout::ControlType::ToggleButton: component = editor->findToggle (control.name); break;
            case kv::layout::ControlType::ChoiceBox:
            case kv::layout::ControlType::LaneLength:   component = editor->findChoiceBox (control.name); break;
            case kv::layout::ControlType::Button:       component = fixed.at (control.slot); break;
        }
        ASSERT_NE (component, nullptr) << control.name;
        EXPECT_EQ (onPanel (*component), rounded (control.rect)) << control.name;
        EXPECT_TRUE (editor->isParentOf (component)) << control.name;
        EXPECT_EQ (component->getAlpha(), 0.0f) << control.name;
    }

    // Halves round to even, each value on its own.
    EXPECT_EQ (onPanel (editor->getPresetRow().key (KVPresetRow::Key::next)), juce::Rectangle<int> (894, 855, 40, 36));
    EXPECT_EQ (onPanel (editor->getPresetRow().key (KVPresetRow::Key::remove)), juce::Rectangle<int> (1092, 854, 40, 36));
    EXPECT_EQ (knob ("vco1Level").getBounds(), juce::Rectangle<int> (52, 191, 43, 43));

    // Step knobs: column centres less half a knob; steps i and i + 8 share a rectangle.
    EXPECT_EQ (knob ("stepPitch0").getBounds(), juce::Rectangle<int> (408, 580, 45, 45));
    EXPECT_EQ (knob ("stepModB15").getBounds(), juce::Rectangle<int> (1288, 755, 45, 45));
    EXPECT_EQ (knob ("stepVel11").getBounds(), knob ("stepVel3").getBounds());

    // Choice buttons select items of their hidden boxes, which are not laid out.
    EXPECT_EQ (editor->findChoiceButton ("vcoEgShape", 2)->getBounds(), juce::Rectangle<int> (58, 465, 30, 38));
    EXPECT_EQ (editor->findChoiceButton ("lfoWave", 3)->getBounds(), juce::Rectangle<int> (1454, 250, 30, 40));
    EXPECT_EQ (editor->findChoiceBox ("vcoEgShape")->getParentComponent(), nullptr);
}

// The parameters added after the first release each have a control of their own on the panel:
// a knob or a switch named by the parameter's identifier, laid where the artwork prints it,
// learnable from its MIDI menu like every other control.
TEST_F (EditorFixture, EveryAddedParameterHasItsControlOnThePanel)
{
    open (1662, 946);
    int added = 0;
    for (const auto& row : kv::parameterTable())
    {
        if (! kv::isAddedParameter (row.id))
            continue;
        ++added;
        SCOPED_TRACE (row.id);
        juce::Component* control = editor->findControl (row.id);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getName(), juce::String (row.id));
        EXPECT_TRUE (editor->isParentOf (control));
        EXPECT_TRUE (control->isVisible());
        EXPECT_EQ (control->getAlpha(), 0.0f);
        // A switch parameter is a switch, a choice or a range a knob.
        EXPECT_EQ (dynamic_cast<KVTextButton*> (control) != nullptr, row.type == kv::ParameterType::Switch);

        const auto placed = std::find_if (std::begin (kControls), std::end (kControls),
                                          [&row] (const auto& c) { return juce::String (c.name) == row.id; });
        ASSERT_NE (placed, std::end (kControls));
        EXPECT_EQ (onPanel (*control), rounded (placed->rect));
        EXPECT_GE (processor.midiCcBindings.learnableIndexOf (row.id), 0);
    }
    EXPECT_EQ (added, kv::kNumParameters - kv::kNumFirstParameters);
}

TEST_F (EditorFixture, AtTheSmallestSizeRectanglesScaleWithTheWindow)
{
    open (960, 546);
    ASSERT_EQ (editor->getWidth(), 960);
    ASSERT_EQ (editor->getHeight(), 546);
    EXPECT_EQ (knob ("cutoff").getBounds(), juce::Rectangle<int> (488, 139, 58, 58));
    EXPECT_EQ (onPanel (editor->getPresetRow().getBox()), juce::Rectangle<int> (142, 491, 256, 28));
    EXPECT_EQ (knob ("stepPitch8").getBounds(), juce::Rectangle<int> (235, 335, 26, 26));
}

TEST_F (EditorFixture, OpensAtTheRememberedWidthWithinTheLimits)
{
    struct Case
    {
        int storedWidth, storedHeight, width, height;
    };
    const Case cases[] = {
        { 1500, 546, 1500, 854 }, { 1500, 2000, 1500, 854 }, { 2000, 1200, 1662, 946 },
        { 900, 600, 1320, 751 },  { 1500, 545, 1320, 751 },  { 0, 0, 1320, 751 },
    };
    for (const auto& c : cases)
    {
        processor.editorSettings.width = c.storedWidth;
        processor.editorSettings.height = c.storedHeight;
        editor = std::make_unique<KVEditor> (processor);
        EXPECT_EQ (editor->getWidth(), c.width) << c.storedWidth;
        EXPECT_EQ (editor->getHeight(), c.height) << c.storedWidth;
        EXPECT_EQ (processor.editorSettings.width.load(), c.width);
        EXPECT_EQ (processor.editorSettings.height.load(), c.height);
        editor.reset();
    }
}

TEST_F (EditorFixture, ResizingKeepsTheAspectRatioAndTheLimits)
{
    open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1662.0 / 946.0, 1.0e-6);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1662);

    editor->setSize (1662, 946);
    EXPECT_EQ (processor.editorSettings.width.load(), 1662);
    EXPECT_EQ (knob ("cutoff").getBounds(), juce::Rectangle<int> (844, 241, 101, 101));
}

//==============================================================================
TEST_F (EditorFixture, ChoiceLedsLightWhereTheParametersSay)
{
    open (1662, 946);
    struct Case
    {
        const char* id;
        float value;
        float litX, litY;
        std::vector<std::pair<float, float>> dark;
    };
    const Case cases[] = {
        { "vcoEgShape", 1.0f, 72.6f, 496.8f, { { 122.4f, 496.9f }, { 172.0f, 496.9f } } },   // LIN is leftmost
        { "vcoEgShape", 0.0f, 122.4f, 496.9f, { { 72.6f, 496.8f }, { 172.0f, 496.9f } } },   // EXP in the middle
        { "lfoWave", 2.0f, 1468.6f, 283.2f, { { 1416.5f, 283.3f }, { 1520.6f, 283.1f }, { 1573.9f, 283.3f } } },
        { "lfoWave", 1.0f, 1520.6f, 283.1f, { { 1416.5f, 283.3f }, { 1468.6f, 283.2f } } },
        { "seqPitchMod", 1.0f, 224.9f, 620.2f, { { 122.4f, 620.2f }, { 320.4f, 620.3f } } },
        { "vco1Wave", 3.0f, 289.0f, 226.7f, { { 144.4f, 227.0f }, { 241.4f, 227.1f } } },
    };

    for (const auto& c : cases)
    {
        set (c.id, c.value);
        const auto image = paintWithoutArtwork();
        EXPECT_GT (redness (image, c.litX, c.litY), 100) << c.id << " " << c.value;
        for (const auto& [x, y] : c.dark)
            EXPECT_LT (redness (image, x, y), 20) << c.id << " " << c.value << " at " << x;
    }
}

TEST_F (EditorFixture, SwitchesStepLightAndLanesFollowTheirState)
{
    open (1662, 946);

    // Step 12 (index 11) lights the fourth step LED only while page B is shown.
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, 11);
    editor->timerCallback();
    EXPECT_LT (redness (paintWithoutArtwork(), 808.2f, 567.9f), 20);
    editor->switchEditPage (1);
    EXPECT_GT (redness (paintWithoutArtwork(), 808.2f, 567.9f), 100);

    // Bypass switches: thumb to the right and the switch's own LED lit, the other's dark.
    struct Case
    {
        const char* id;
        float ledX, ledY;
        int slotRightX, slotY;  // a point at the right end of the slot
        const char* other;
        float otherX, otherY;
    };
    const Case cases[] = {
        { "noiseVcfBypass", 765.4f, 275.3f, 700, 277, "noiseVcaBypass", 648.6f, 275.3f },
        { "noiseVcaBypass", 648.6f, 275.3f, 623, 277, "noiseVcfBypass", 765.4f, 275.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        set ("noiseVcfBypass", 0.0f);
        set ("noiseVcaBypass", 0.0f);
        auto before = paintWithoutArtwork();
        EXPECT_LT (redness (before, c.ledX, c.ledY), 20);
        set (c.id, 1.0f);
        auto after = paintWithoutArtwork();
        EXPECT_GT (redness (after, c.ledX, c.ledY), 100);
        EXPECT_LT (redness (after, c.otherX, c.otherY), 20) << c.other;
        EXPECT_NE (before.getPixelAt (c.slotRightX, c.slotY), after.getPixelAt (c.slotRightX, c.slotY));
    }
}

// The filter's BP cap stands in the mode row: its lamp lights while the band-pass is on, and the
// LP and HP lamps are dark meanwhile; off, the row shows the mode as before.
TEST_F (EditorFixture, BandPassCapLightsAndDarkensTheModeLamps)
{
    open (1662, 946);
    const juce::Point<float> lp (919.4f, 194.4f), bp (965.2f, 194.4f), hp (1011.0f, 194.4f);
    struct Case
    {
        float mode, bandPass;
        juce::Point<float> lit;
        std::vector<juce::Point<float>> dark;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, lp, { bp, hp } },
        { 1.0f, 0.0f, hp, { lp, bp } },
        { 0.0f, 1.0f, bp, { lp, hp } },
        { 1.0f, 1.0f, bp, { lp, hp } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.bandPass));
        set ("vcfMode", c.mode);
        set ("vcfBandPass", c.bandPass);
        const auto image = paintWithoutArtwork();
        EXPECT_GT (redness (image, c.lit.x, c.lit.y), 100);
        for (const auto& p : c.dark)
            EXPECT_LT (redness (image, p.x, p.y), 20) << p.x;
    }
}

TEST_F (EditorFixture, PointersSweepFromHalfPastSevenToHalfPastFour)
{
    open (1662, 946);

    struct Case
    {
        const char* id;
        float cx, cy, length;  // pivot and pointer length at this size
    };
    const Case cases[] = {
        { "cutoff", 894.5f, 283.5f, 0.86f * 48.5f },       // large knob: centre raised by 8
        { "vcfDecay", 867.0f, 428.2f, 0.68f * 19.5f },     // small knob: pivot from the table
        { "stepVel2", 682.9f, 660.3f, 0.68f * 21.5f },     // step knob: column and row
        { "noiseBursts", 857.0f, 178.0f, 0.68f * 19.5f },  // choice knob: one burst to eight
        { "noiseBurstSpacing", 1072.0f, 178.0f, 0.68f * 19.5f },
    };

    for (const auto& c : cases)
    {
        auto& k = knob (c.id);
        const auto pointAt = [&] (double proportion, float along)
        {
            const float angle = kv::pointers::pointerAngle (proportion);
            return juce::Point<float> (c.cx + along * c.length * std::cos (angle), c.cy + along * c.length * std::sin (angle));
        };

        for (const double proportion : { 0.0, 1.0 })
        {
            k.setValue (k.proportionOfLengthToValue (proportion), juce::sendNotificationSync);
            const auto image = paintWithoutArtwork();
            const auto tip = pointAt (proportion, 0.75f);
            const auto mirrored = pointAt (1.0 - proportion, 0.75f);
            EXPECT_TRUE (pointerNear (image, tip)) << c.id << " at " << proportion;
            EXPECT_FALSE (pointerNear (image, mirrored)) << c.id << " at " << proportion;
            // Minimum points down to the left, maximum down to the right.
            EXPECT_GT (tip.y, c.cy);
            EXPECT_EQ (tip.x < c.cx, proportion == 0.0);
        }
    }

    // Step knobs of the page not shown draw no pointer.
    knob ("stepVel10").setValue (0.0, juce::sendNotificationSync);
    knob ("stepVel2").setValue (1.0, juce::sendNotificationSync);
    const auto image = paintWithoutArtwork();
    const float angle = kv::pointers::pointerAngle (0.0);
    EXPECT_FALSE (pointerNear (image, { 682.9f + 11.0f * std::cos (angle), 660.3f + 11.0f * std::sin (angle) }));
}

TEST_F (EditorFixture, ClockMultiplierPointerAimsAtItsLamp)
{
    open (1662, 946);
    // The lamps of "1/5", "1X" and "6X" around the knob's pivot (1495.6, 612.6), where the
    // artwork has them at full size.
    const struct { int index; float x, y; } lamps[] { { 0, 1464.2f, 669.9f }, { 4, 1495.5f, 581.7f }, { 8, 1526.5f, 670.0f } };
    const juce::Point<float> pivot (1495.6f, 612.6f);
    for (const auto& lamp : lamps)
    {
        set ("clockMult", (float) lamp.index);
        const auto image = paintWithoutArtwork();
        EXPECT_GT (redness (image, lamp.x, lamp.y), 100) << lamp.index;

        const auto direction = juce::Point<float> (lamp.x, lamp.y) - pivot;
        const auto along = pivot + direction * (0.6f * 0.68f * 23.5f / direction.getDistanceFromOrigin());
        EXPECT_TRUE (pointerNear (image, along)) << lamp.index;
    }
}

TEST_F (EditorFixture, DisplayWindowsShowLaneLengthsAndDestinations)
{
    open (1662, 946);
    // A length of 12 shows "8" outside chain mode and "12" in it: the two pictures differ.
    set ("pitchSteps", 11.0f);
    const auto unchained = paintWithoutArtwork();
    set ("pitchSteps", 7.0f);
    const auto eight = paintWithoutArtwork();
    const auto window = juce::Rectangle<int> (366, 589, 38, 28);
    const auto same = [&] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = window.getY(); y < window.getBottom(); ++y)
            for (int x = window.getX(); x < window.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (unchained, eight));
    set ("pitchSteps", 11.0f);
    editor->getSequencerSection().key (KVSequencerSection::Key::chain).setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (same (paintWithoutArtwork(), eight));
}

//==============================================================================
TEST_F (EditorFixture, DragOf125PixelsFromTheMiddleReachesTheTopAndIsOneEdit)
{
    open();
    auto& cutoff = knob ("cutoff");
    cutoff.setValue (cutoff.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    const auto entries = processor.editHistory.getNumUndoEntries();

    drag (cutoff, { 20.0f, 200.0f }, { { { 20.0f, 140.0f }, {} }, { { 20.0f, 75.0f }, {} } });
    EXPECT_NEAR (value ("cutoff"), 20000.0f, 0.5f);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);

    press (*editor, command ('z'));
    EXPECT_NEAR (value ("cutoff"), 800.0f, 0.5f);
}

TEST_F (EditorFixture, ShiftDragIsEightTimesFiner)
{
    open();
    auto& cutoff = knob ("cutoff");
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    cutoff.setValue (cutoff.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    drag (cutoff, { 20.0f, 200.0f }, { { { 20.0f, 75.0f }, shift } }, shift);
    EXPECT_NEAR (cutoff.valueToProportionOfLength (cutoff.getValue()), 0.5625, 1.0e-6);

    // Shift pressed half-way through a normal drag carries on from where the knob is.
    cutoff.setValue (cutoff.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    drag (cutoff, { 20.0f, 200.0f }, { { { 20.0f, 175.0f }, {} }, { { 20.0f, 175.0f }, shift }, { { 20.0f, 75.0f }, shift } });
    EXPECT_NEAR (cutoff.valueToProportionOfLength (cutoff.getValue()), 0.6 + 0.05, 1.0e-6);
}

TEST_F (EditorFixture, CommandAndAltClickResetEachOneEdit)
{
    open();
    const auto cmd = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    struct Case
    {
        const char* id;
        float start, reset;
        juce::ModifierKeys mods;
    };
    const Case cases[] = {
        { "cutoff", 2000.0f, 5515.448f, cmd }, { "vcfEgAmt", 0.5f, 0.0f, cmd }, { "clockMult", 7.0f, 4.0f, cmd },
        { "vco1EgAmt", -12.0f, 0.0f, alt },    { "stepPitch3", 72.0f, 60.0f, cmd }, { "volume", 0.2f, 0.8f, alt },
    };
    for (const auto& c : cases)
    {
        set (c.id, c.start);
        const auto entries = processor.editHistory.getNumUndoEntries();
        click (knob (c.id), c.mods);
        EXPECT_NEAR (value (c.id), c.reset, 1.0e-3) << c.id;
        EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1) << c.id;
        EXPECT_TRUE (press (*editor, command ('z')));
        EXPECT_NEAR (value (c.id), c.start, 1.0e-3) << c.id;
    }
}

// The framework reports a double-click after the second release; the reset is still one edit.
TEST_F (EditorFixture, DoubleClickResetIsOneEdit)
{
    open();
    const struct
    {
        const char* id;
        float start, reset;
    } cases[] = { { "cutoff", 2000.0f, 5515.448f }, { "clockMult", 7.0f, 4.0f }, { "stepPitch3", 72.0f, 60.0f } };
    for (const auto& c : cases)
    {
        set (c.id, c.start);
        auto& k = knob (c.id);
        const auto entries = processor.editHistory.getNumUndoEntries();
        click (k, {});
        click (k, {});
        k.mouseDoubleClick (mouseEvent (k, { 5.0f, 5.0f }, { 5.0f, 5.0f }, {}, juce::Time::getCurrentTime(), 2));
        EXPECT_NEAR (value (c.id), c.reset, 1.0e-3) << c.id;
        EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1) << c.id;
        EXPECT_TRUE (press (*editor, command ('z')));
        EXPECT_NEAR (value (c.id), c.start, 1.0e-3) << c.id;
    }
}

TEST_F (EditorFixture, WheelNotchesWithin400MsAreOneEdit)
{
    open();
    double now = 1000.0; // the editor's clock, in milliseconds
    editor->setClockOverride ([&now] { return now; });
    auto& resonance = knob ("resonance");
    set ("resonance", 0.2f);
    const auto entries = processor.editHistory.getNumUndoEntries();

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    const auto notch = [&]
    {
        // Each event carries its own time (the framework's knob ignores a repeated one).
        const juce::Time time ((juce::int64) now);
        resonance.mouseWheelMove (mouseEvent (resonance, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}, time), wheel);
    };

    for (int n = 0; n < 5; ++n, now += 90.0) // 360 ms of notches
        notch();
    EXPECT_GT (value ("resonance"), 0.26f);
    EXPECT_LT (value ("resonance"), 0.3f);
    now += 309.0; // 399 ms after the last notch: too early to close the gesture
    editor->timerCallback();
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries);
    EXPECT_EQ (editor->getWheelKnob(), &resonance);

    now += 1.0;
    editor->timerCallback();
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);
    EXPECT_EQ (editor->getWheelKnob(), nullptr);

    // A pause of more than 400 ms starts a second edit, even before the timer has closed the first.
    notch();
    now += 401.0;
    notch();
    now += 400.0;
    editor->timerCallback();
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 3);

    press (*editor, command ('z'));
    press (*editor, command ('z'));
    press (*editor, command ('z'));
    EXPECT_NEAR (value ("resonance"), 0.2f, 1.0e-6f);

    // Another control's gesture in between closes the wheel's edit; the next notch opens its own.
    const auto before = processor.editHistory.getNumUndoEntries();
    notch();
    now += 10.0;
    processor.editHistory.performUiEdit ({ "volume" }, [&] { set ("volume", 0.3f); });
    notch();
    now += 400.0;
    editor->timerCallback();
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), before + 3);
    const float afterWheel = value ("resonance");
    press (*editor, command ('z'));
    EXPECT_LT (value ("resonance"), afterWheel);
}

TEST_F (EditorFixture, ArrowKeysStepAStepPitchBySemitones)
{
    open();
    struct Case
    {
        float start;
        int key;
        float expected;
    };
    const Case cases[] = {
        { 60.4f, juce::KeyPress::upKey, 61.0f },  { 60.4f, juce::KeyPress::downKey, 60.0f },
        { 60.0f, juce::KeyPress::upKey, 61.0f },  { 60.0f, juce::KeyPress::downKey, 59.0f },
        { 60.0f, juce::KeyPress::rightKey, 61.0f }, { 60.0f, juce::KeyPress::leftKey, 59.0f },
        { 120.0f, juce::KeyPress::upKey, 120.0f }, { 0.0f, juce::KeyPress::downKey, 0.0f },
    };
    auto& pitch = knob ("stepPitch4");
    for (const auto& c : cases)
    {
        set ("stepPitch4", c.start);
        const auto entries = processor.editHistory.getNumUndoEntries();
        EXPECT_TRUE (press (pitch, juce::KeyPress (c.key)));
        EXPECT_NEAR (value ("stepPitch4"), c.expected, 1.0e-4) << c.start;
        EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + (c.start == c.expected ? 0 : 1)) << c.start;
    }

    // Other step knobs move 5 % of their travel, panel knobs 1 %.
    set ("stepVel4", 0.5f);
    press (knob ("stepVel4"), juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (value ("stepVel4"), 0.55f, 1.0e-4);
    set ("volume", 0.5f);
    press (knob ("volume"), juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_NEAR (value ("volume"), 0.49f, 1.0e-4);

    // The clock multiplier knob has whole positions: an arrow moves one of them.
    set ("clockMult", 4.0f);
    press (knob ("clockMult"), juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (value ("clockMult"), 5.0f);
    press (knob ("clockMult"), juce::KeyPress (juce::KeyPress::downKey));
    press (knob ("clockMult"), juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (value ("clockMult"), 3.0f);
}

TEST_F (EditorFixture, SyncedLfoRateStepsThroughTempoDivisions)
{
    open();
    auto& rate = knob ("lfoRate");
    set ("lfoSync", 1.0f);
    struct Case
    {
        float start;
        int key;
        float expected;
    };
    const Case cases[] = {
        { 1.0f, juce::KeyPress::upKey, 2.0f }, { 1.0f, juce::KeyPress::downKey, 0.5f },
        { 8.0f, juce::KeyPress::upKey, 8.0f }, { 0.0625f, juce::KeyPress::downKey, 0.0625f },
    };
    for (const auto& c : cases)
    {
        set ("lfoRate", c.start);
        press (rate, juce::KeyPress (c.key));
        EXPECT_NEAR (value ("lfoRate"), c.expected, 1.0e-4) << c.start;
    }

    // One wheel notch is one division too (the framework's wheel would round a notch away).
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    set ("lfoRate", 1.0f);
    rate.mouseWheelMove (mouseEvent (rate, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}), wheel);
    EXPECT_NEAR (value ("lfoRate"), 2.0f, 1.0e-4);
    wheel.deltaY = -0.1f;
    rate.mouseWheelMove (mouseEvent (rate, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}), wheel);
    rate.mouseWheelMove (mouseEvent (rate, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}), wheel);
    EXPECT_NEAR (value ("lfoRate"), 0.5f, 1.0e-4);

    // A trackpad's small smooth steps add up to a division; its momentum moves nothing.
    wheel.isSmooth = true;
    wheel.deltaY = 0.04f;
    for (int n = 0; n < 2; ++n)
        rate.mouseWheelMove (mouseEvent (rate, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}), wheel);
    EXPECT_NEAR (value ("lfoRate"), 0.5f, 1.0e-4);
    rate.mouseWheelMove (mouseEvent (rate, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}), wheel);
    EXPECT_NEAR (value ("lfoRate"), 1.0f, 1.0e-4);
    wheel.isInertial = true;
    for (int n = 0; n < 10; ++n)
        rate.mouseWheelMove (mouseEvent (rate, { 10.0f, 10.0f }, { 10.0f, 10.0f }, {}), wheel);
    EXPECT_NEAR (value ("lfoRate"), 1.0f, 1.0e-4);

    // Bottom to top of the travel passes "4 bars" first and "1/32" last.
    EXPECT_DOUBLE_EQ (rate.proportionOfLengthToValue (0.0), 1.0 / 16.0);
    EXPECT_DOUBLE_EQ (rate.proportionOfLengthToValue (1.0), 8.0);
    EXPECT_DOUBLE_EQ (rate.valueToProportionOfLength (1.0), 4.0 / 7.0);
    set ("lfoSync", 0.0f);
    EXPECT_NEAR (rate.proportionOfLengthToValue (0.5), 2.0, 1.0e-3);  // the parameter's own skew again
}

TEST_F (EditorFixture, VTogglesTheReadoutAlsoFromAKnob)
{
    open();
    const bool before = processor.editorSettings.valueReadout.load();
    EXPECT_TRUE (press (*editor, juce::KeyPress ('v')));
    EXPECT_NE (processor.editorSettings.valueReadout.load(), before);
    EXPECT_TRUE (press (knob ("cutoff"), juce::KeyPress ('V', juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 'V')));
    EXPECT_EQ (processor.editorSettings.valueReadout.load(), before);
    EXPECT_FALSE (press (*editor, juce::KeyPress ('q')));
}

TEST_F (EditorFixture, ReadoutShowsWhileAKnobIsHeld)
{
    open (1662, 946);
    processor.editorSettings.valueReadout = true;
    auto& cutoff = knob ("cutoff");

    // For the documentation: the readout of CUTOFF on the panel, beside RESONANCE.
    {
        editor->setPressedKnob (&cutoff);
        juce::Image panel (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (panel);
        editor->paintEntireComponent (g, true);
        test::saveScreenshot (panel.getClippedImage (cutoff.getBounds().expanded (60, 40).withRight (cutoff.getRight() + 260)),
                              "screenshot-readout.png");
        editor->setPressedKnob (nullptr);
    }

    const auto idle = paintWithoutArtwork();

    const auto at = juce::Point<float> (20.0f, 20.0f);
    cutoff.mouseDown (mouseEvent (cutoff, at, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (editor->getPressedKnob(), &cutoff);
    EXPECT_EQ (editor->formatKnobValue (cutoff), "5.52 kHz"); // the default cutoff
    const auto held = paintWithoutArtwork();
    cutoff.mouseUp (mouseEvent (cutoff, at, at, {}));
    EXPECT_EQ (editor->getPressedKnob(), nullptr);

    // Dark text in the box up and to the right of the knob (844, 241, 101 x 101): the box's
    // corner is 11 px from the knob's rim on its diagonal, and it is 30 px high.
    const juce::Rectangle<int> box (938, 233, 50, 30);
    int changed = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            changed += held.getPixelAt (x, y) != idle.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 20);
    EXPECT_EQ (paintWithoutArtwork().getPixelAt (box.getCentreX(), box.getCentreY()), idle.getPixelAt (box.getCentreX(), box.getCentreY()));
}

// The readout sits on a light plate, so it reads over anything: over the black knob beside
// VCF EG AMT as over the cream panel. Here the whole panel is as dark as a knob.
TEST_F (EditorFixture, ReadoutReadsOverADarkKnob)
{
    open (1320, 751);
    juce::Image darkPanel (juce::Image::RGB, 1662, 946, false);
    darkPanel.clear (darkPanel.getBounds(), juce::Colour (0xff171615u));
    editor->setPanelImage (darkPanel);
    processor.editorSettings.valueReadout = true;
    set ("vcfEgAmt", 0.5f);
    editor->setPressedKnob (&knob ("vcfEgAmt"));

    kv::panel::PointerFace face;
    editor->describePointers (face);
    ASSERT_TRUE (face.readoutText.isNotEmpty());
    const auto box = face.readoutBox.toNearestInt();

    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    int light = 0, dark = 0, total = 0;
    for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
        for (int x = box.getX() + 2; x < box.getRight() - 2; ++x, ++total)
        {
            const float brightness = image.getPixelAt (x, y).getBrightness();
            light += brightness > 0.75f ? 1 : 0;
            dark += brightness < 0.3f ? 1 : 0;
        }
    EXPECT_GT (light, total / 2) << "the plate is light";
    EXPECT_GT (dark, 20) << "the text is dark on it";
    editor->setPressedKnob (nullptr);
}

// On a screen with two physical pixels to a point the panel is drawn from the 2x artwork: the
// title comes out as the 2x artwork has it, not as the 1x artwork enlarged.
TEST_F (EditorFixture, TwiceTheScreenPixelsUseTheTwiceAsLargeArtwork)
{
    open (1662, 946);
    const auto large = juce::ImageFileFormat::loadFrom (juce::File (PULSKAR_SOURCE_DIR "/resources/orra_kv_panel_2x.png"));
    ASSERT_EQ (large.getWidth(), 3324);
    ASSERT_EQ (large.getHeight(), 1892);

    juce::Image screen (juce::Image::RGB, 3324, 1892, true);
    {
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        editor->paintEntireComponent (g, true);
    }

    const juce::Rectangle<int> title (80, 76, 500, 100);  // "PULSKAR-16", in 2x pixels
    double difference = 0.0;
    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
            difference += std::abs (screen.getPixelAt (x, y).getBrightness() - large.getPixelAt (x, y).getBrightness());
    EXPECT_LT (difference / (double) (title.getWidth() * title.getHeight()), 0.01);
}

// The noise's VCA bypass and bursts and the filter's BP on a screen with two physical pixels to a
// point: the lamps light where the 2x artwork prints their holes.
TEST_F (EditorFixture, NoiseAndFilterAdditionsOnATwiceAsLargeScreen)
{
    open (1662, 946);
    set ("noiseVcaBypass", 1.0f);
    set ("vcfBandPass", 1.0f);
    set ("noiseBursts", 3.0f);
    set ("noiseBurstSpacing", 0.011f);
    set ("noiseLevel", 0.8f);

    juce::Image screen (juce::Image::RGB, 3324, 1892, true);
    {
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        editor->paintEntireComponent (g, true);
    }
    // For the documentation: the noise section and the filter's top row.
    test::saveScreenshot (screen.getClippedImage ({ 572 * 2, 118 * 2, (1108 - 572) * 2, (330 - 118) * 2 }),
                          "screenshot-panel-new-controls-2x.png");

    // A lit lamp is far redder than the dark red lens the artwork prints in every LED hole.
    const auto lit = [&screen] (juce::Point<float> p) { return redness (screen, 2.0f * p.x, 2.0f * p.y); };
    const int dark = lit ({ 919.4f, 194.4f });  // LP
    EXPECT_GT (lit ({ 648.6f, 275.3f }), dark + 60);  // VCA BYPASS on
    EXPECT_GT (lit ({ 965.2f, 194.4f }), dark + 60);  // BP on
    EXPECT_LT (std::abs (lit ({ 765.4f, 275.3f }) - dark), 10);  // VCF BYPASS off, dark as LP
    EXPECT_LT (std::abs (lit ({ 1011.0f, 194.4f }) - dark), 10);  // HP dark
}

TEST (ReadoutPlacement, MovesAwayFromEdgesWithoutResizing)
{
    const float W = 1662.0f, H = 946.0f;
    // Room everywhere: upper right.
    const juce::Rectangle<float> middle (800.0f, 400.0f, 43.0f, 43.0f);
    const float d = 0.70710677f * (11.0f + 21.5f);
    EXPECT_EQ (kv::pointers::placeReadout (middle, 60.0f, 30.0f, W, H, 1.0f),
               juce::Rectangle<float> (821.5f + d, 421.5f - d - 15.0f, 60.0f, 30.0f));

    // Near the top-right corner: not upper right.
    const juce::Rectangle<float> corner (1610.0f, 5.0f, 43.0f, 43.0f);
    const auto placed = kv::pointers::placeReadout (corner, 60.0f, 30.0f, W, H, 1.0f);
    EXPECT_LT (placed.getX(), corner.getCentreX());
    EXPECT_GE (placed.getY(), 3.0f);
    EXPECT_LE (placed.getRight(), W - 3.0f);

    // Wider than the editor: sticks to the left margin, keeps its size.
    const auto wide = kv::pointers::placeReadout (middle, 2000.0f, 30.0f, W, H, 1.0f);
    EXPECT_FLOAT_EQ (wide.getX(), 3.0f);
    EXPECT_FLOAT_EQ (wide.getWidth(), 2000.0f);
}

TEST_F (EditorFixture, CopyAndPasteOverStepKnobs)
{
    open();
    set ("stepModA3", 0.25f);
    set ("stepModB7", 0.75f);
    set ("stepVel7", 0.9f);

    mouseOver (knob ("stepModA3"));
    EXPECT_TRUE (press (*editor, command ('c')));
    mouseOver (knob ("stepModB7"));
    const auto entries = processor.editHistory.getNumUndoEntries();
    EXPECT_TRUE (press (*editor, command ('v')));
    EXPECT_NEAR (value ("stepModB7"), 0.25f, 1.0e-6);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);

    // Another lane class refuses the value; nothing under the mouse leaves the key to the host.
    mouseOver (knob ("stepVel7"));
    EXPECT_FALSE (press (*editor, command ('v')));
    EXPECT_NEAR (value ("stepVel7"), 0.9f, 1.0e-6);
    mouseOver (knob ("cutoff"));
    EXPECT_FALSE (press (*editor, command ('c')));
    editor->setMousePositionOverride ([] { return juce::Point<float> (-5.0f, -5.0f); });
    EXPECT_FALSE (press (*editor, command ('v')));

    // Cmd+Z takes the paste back; a knob passes Cmd+V on to the editor.
    mouseOver (knob ("stepModB7"));
    EXPECT_TRUE (press (*editor, command ('z')));
    EXPECT_NEAR (value ("stepModB7"), 0.75f, 1.0e-6);
    EXPECT_TRUE (press (knob ("stepModB7"), command ('v')));
    EXPECT_NEAR (value ("stepModB7"), 0.25f, 1.0e-6);
}

TEST_F (EditorFixture, FirstVisitToPageBCopiesPageAOnce)
{
    open();
    set ("stepPitch2", 48.0f);
    set ("stepVel5", 0.3f);
    set ("stepActive6", 0.0f);
    set ("stepPitch10", 70.0f);
    processor.presetLibrary.setModified (false);

    ASSERT_TRUE (editor->getSequencerSection().key (KVSequencerSection::Key::patternB).onClick != nullptr);
    editor->getSequencerSection().key (KVSequencerSection::Key::patternB).onClick();

    EXPECT_EQ (editor->getShownPage(), 1);
    EXPECT_EQ (processor.engine.sequencer.getEditPage(), 1);
    EXPECT_TRUE (processor.engine.sequencer.isPageBInitialised());
    EXPECT_TRUE (processor.presetLibrary.isModified());
    EXPECT_NEAR (value ("stepPitch10"), 48.0f, 1.0e-4);
    EXPECT_NEAR (value ("stepVel13"), 0.3f, 1.0e-4);
    EXPECT_EQ (value ("stepActive14"), 0.0f);
    EXPECT_TRUE (knob ("stepPitch10").isVisible());
    EXPECT_FALSE (knob ("stepPitch2").isVisible());

    // Not a second time.
    editor->switchEditPage (0);
    set ("stepPitch2", 36.0f);
    editor->switchEditPage (1);
    EXPECT_NEAR (value ("stepPitch10"), 48.0f, 1.0e-4);
}

TEST_F (EditorFixture, UndoOfTheFirstPageBVisitRestoresPageAAndTheSteps)
{
    open();
    set ("stepPitch1", 40.0f);
    set ("stepPitch9", 70.0f);

    ASSERT_TRUE (editor->getSequencerSection().key (KVSequencerSection::Key::patternB).onClick != nullptr);
    editor->getSequencerSection().key (KVSequencerSection::Key::patternB).onClick();
    ASSERT_NEAR (value ("stepPitch9"), 40.0f, 1.0e-4);

    EXPECT_TRUE (press (*editor, command ('z')));
    EXPECT_NEAR (value ("stepPitch9"), 70.0f, 1.0e-4);
    EXPECT_FALSE (processor.engine.sequencer.isPageBInitialised());
    EXPECT_EQ (processor.engine.sequencer.getEditPage(), 0);
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_TRUE (knob ("stepPitch1").isVisible());
}

TEST_F (EditorFixture, ChoiceButtonSelectsItsItemOnceAsOneEdit)
{
    open();
    set ("vcoEgShape", 0.0f);
    auto* lin = editor->findChoiceButton ("vcoEgShape", 2);
    ASSERT_NE (lin, nullptr);
    const auto entries = processor.editHistory.getNumUndoEntries();

    lin->onClick();
    EXPECT_EQ (value ("vcoEgShape"), 1.0f);
    EXPECT_EQ (editor->findChoiceBox ("vcoEgShape")->getSelectedId(), 2);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);

    lin->onClick();
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);

    press (*editor, command ('z'));
    EXPECT_EQ (value ("vcoEgShape"), 0.0f);
}

// BP turns the band-pass on and off and leaves the mode alone; LP or HP sets the mode and turns
// the band-pass off, in one edit that one undo takes back whole.
TEST_F (EditorFixture, BandPassCapAndModeCapsAreOneEditEach)
{
    open();
    auto* bandPass = editor->findToggle ("vcfBandPass");
    auto* lp = editor->findChoiceButton ("vcfMode", 1);
    auto* hp = editor->findChoiceButton ("vcfMode", 2);
    ASSERT_NE (bandPass, nullptr);
    ASSERT_NE (lp, nullptr);
    ASSERT_NE (hp, nullptr);
    set ("vcfMode", 1.0f);
    set ("vcfBandPass", 0.0f);
    const auto at = juce::Point<float> (5.0f, 5.0f);
    const auto pressBandPass = [&]
    {
        bandPass->mouseDown (mouseEvent (*bandPass, at, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        bandPass->mouseUp (mouseEvent (*bandPass, at, at, {}));
    };
    const auto entries = processor.editHistory.getNumUndoEntries();

    pressBandPass();
    EXPECT_EQ (value ("vcfBandPass"), 1.0f);
    EXPECT_EQ (value ("vcfMode"), 1.0f);
    EXPECT_TRUE (bandPass->getToggleState());
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);

    // LP: mode and band-pass change together.
    lp->onClick();
    EXPECT_EQ (value ("vcfMode"), 0.0f);
    EXPECT_EQ (value ("vcfBandPass"), 0.0f);
    EXPECT_FALSE (bandPass->getToggleState());
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 2);
    press (*editor, command ('z'));
    EXPECT_EQ (value ("vcfMode"), 1.0f);
    EXPECT_EQ (value ("vcfBandPass"), 1.0f);
    EXPECT_TRUE (bandPass->getToggleState());

    // HP while HP is the mode: only the band-pass goes off, still one edit.
    const auto beforeHp = processor.editHistory.getNumUndoEntries();
    hp->onClick();
    EXPECT_EQ (value ("vcfMode"), 1.0f);
    EXPECT_EQ (value ("vcfBandPass"), 0.0f);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), beforeHp + 1);
    hp->onClick();  // nothing left to change: no edit
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), beforeHp + 1);

    // BP on and off again leaves the mode as it was.
    pressBandPass();
    pressBandPass();
    EXPECT_EQ (value ("vcfBandPass"), 0.0f);
    EXPECT_EQ (value ("vcfMode"), 1.0f);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), beforeHp + 3);
    press (*editor, command ('z'));
    EXPECT_EQ (value ("vcfBandPass"), 1.0f);
    EXPECT_EQ (value ("vcfMode"), 1.0f);
}

// The bursts knob is a choice knob: its readout says the number of bursts, an arrow moves it by
// one, and its steps are whole; the spacing reads as a time.
TEST_F (EditorFixture, BurstKnobsStepThroughTheirChoicesAndReadTheirValues)
{
    open();
    auto& bursts = knob ("noiseBursts");
    EXPECT_EQ (value ("noiseBursts"), 0.0f);
    EXPECT_EQ (editor->formatKnobValue (bursts), "1");
    press (bursts, juce::KeyPress (juce::KeyPress::upKey));
    press (bursts, juce::KeyPress (juce::KeyPress::upKey));
    press (bursts, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (value ("noiseBursts"), 3.0f);
    EXPECT_EQ (editor->formatKnobValue (bursts), "4");
    set ("noiseBursts", 7.0f);
    EXPECT_EQ (editor->formatKnobValue (bursts), "8");
    press (bursts, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (value ("noiseBursts"), 7.0f);

    auto& spacing = knob ("noiseBurstSpacing");
    EXPECT_NEAR (value ("noiseBurstSpacing"), 0.01f, 1.0e-6f);
    EXPECT_EQ (editor->formatKnobValue (spacing), processor.treeState.getParameter ("noiseBurstSpacing")->getCurrentValueAsText());
    EXPECT_TRUE (editor->formatKnobValue (spacing).endsWith ("ms")) << editor->formatKnobValue (spacing);
}

TEST_F (EditorFixture, LaneLengthsAbove8OnlyInChainMode)
{
    open();
    set ("velSteps", 11.0f);
    auto* box = editor->findChoiceBox ("velSteps");
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isItemEnabled (8));
    EXPECT_FALSE (box->isItemEnabled (9));
    EXPECT_EQ (box->getSelectedId(), 12);

    processor.engine.sequencer.setChainMode (true);
    editor->timerCallback();
    EXPECT_TRUE (box->isItemEnabled (16));
    EXPECT_TRUE (editor->getSequencerSection().key (KVSequencerSection::Key::chain).getToggleState());
}

// Host automation and controllers change parameters on the audio thread. The controls do not hear
// of it there (that would post to the message queue from the audio thread); the panel's next tick
// shows the new values. Changes on the message thread show at once.
TEST_F (EditorFixture, ControlsShowAudioThreadChangesAtTheNextTick)
{
    open();
    auto& cutoff = knob ("cutoff");
    auto* wave = editor->findChoiceBox ("lfoWave");
    auto* sync = editor->findToggle ("lfoSync");
    ASSERT_NE (wave, nullptr);
    ASSERT_NE (sync, nullptr);
    const auto cutoffBefore = cutoff.getValue();
    const auto waveBefore = wave->getSelectedItemIndex();

    std::thread audio ([this] {
        for (const auto& [id, normalised] : { std::pair { "cutoff", 0.9f }, { "lfoWave", 1.0f }, { "lfoSync", 1.0f } })
            processor.treeState.getParameter (id)->setValueNotifyingHost (normalised);
    });
    audio.join();
    EXPECT_EQ (cutoff.getValue(), cutoffBefore);
    EXPECT_EQ (wave->getSelectedItemIndex(), waveBefore);
    EXPECT_FALSE (sync->getToggleState());

    editor->timerCallback();
    EXPECT_NEAR (cutoff.getValue(), value ("cutoff"), 1.0e-3 * value ("cutoff"));
    EXPECT_EQ (wave->getSelectedItemIndex(), wave->getNumItems() - 1);
    EXPECT_TRUE (sync->getToggleState());

    set ("cutoff", 200.0f);
    EXPECT_NEAR (cutoff.getValue(), 200.0, 0.5);
}

TEST_F (EditorFixture, ToggleButtonPressIsOneEdit)
{
    open();
    auto* sync = editor->findToggle ("lfoSync");
    ASSERT_NE (sync, nullptr);
    const auto entries = processor.editHistory.getNumUndoEntries();
    const auto at = juce::Point<float> (5.0f, 5.0f);
    sync->mouseDown (mouseEvent (*sync, at, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    sync->mouseUp (mouseEvent (*sync, at, at, {}));
    EXPECT_EQ (value ("lfoSync"), 1.0f);
    EXPECT_EQ (processor.editHistory.getNumUndoEntries(), entries + 1);
    press (*editor, command ('z'));
    EXPECT_EQ (value ("lfoSync"), 0.0f);
    EXPECT_FALSE (sync->getToggleState());
}

TEST_F (EditorFixture, RunAndResetLampsFollowTheTransportAndTheirCounters)
{
    open (1662, 946);
    auto& sequencer = processor.engine.sequencer;
    const float runX = 1407.9f, runY = 807.7f, resetX = 1583.0f, resetY = 807.7f;

    struct Case
    {
        bool switchedOut, hostPlaying, freeRunning;
        int blinkPhase;
        bool lit;
    };
    const Case cases[] = {
        { true, true, false, 0, false },   // switched out: dark even while the host plays
        { false, true, false, 20, true },  // host plays: steady
        { false, false, true, 20, true },  // free run: steady
        { false, false, false, 11, true }, // waiting for the host: blinks, on for phases 0 to 11
        { false, false, false, 12, false },
    };
    for (const auto& c : cases)
    {
        KVSequencerStatusAccess::setSwitchedOut (sequencer, c.switchedOut);
        KVSequencerStatusAccess::setHostPlaying (sequencer, c.hostPlaying);
        KVSequencerStatusAccess::setFreeRunning (sequencer, c.freeRunning);
        editor->getSequencerSection().setBlinkPhase (c.blinkPhase);
        EXPECT_EQ (redness (paintWithoutArtwork(), runX, runY) > 100, c.lit) << c.blinkPhase << c.hostPlaying;
    }

    // Reset lamp: shows reset-on-start; a flash shows the other state.
    for (const bool resetOnStart : { false, true })
    {
        set ("seqResetOnStart", resetOnStart ? 1.0f : 0.0f);
        editor->getSequencerSection().setFlash (KVSequencerSection::Key::reset, 0);
        EXPECT_EQ (redness (paintWithoutArtwork(), resetX, resetY) > 100, resetOnStart);
        editor->getSequencerSection().setFlash (KVSequencerSection::Key::reset, 4);
        EXPECT_EQ (redness (paintWithoutArtwork(), resetX, resetY) > 100, ! resetOnStart);
    }
}

TEST_F (EditorFixture, TickCountsFlashesDownAndHoldsTheFirstStep)
{
    open();
    editor->getSequencerSection().setFlash (KVSequencerSection::Key::trigger, 4);
    editor->getPresetRow().setFlash (KVPresetRow::Key::save, 1);
    editor->getSequencerSection().holdOnFirstStep();
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, -1);

    for (int tick = 1; tick <= 4; ++tick)
    {
        editor->timerCallback();
        EXPECT_EQ (editor->getSequencerSection().getFlash (KVSequencerSection::Key::trigger), 4 - tick);
        EXPECT_EQ (editor->getPresetRow().getFlash (KVPresetRow::Key::save), 0);
        EXPECT_EQ (editor->getSequencerSection().getDisplayedStep(), 0);
    }
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, 5);
    editor->timerCallback();
    EXPECT_EQ (editor->getSequencerSection().getDisplayedStep(), 5);
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, -1);
    editor->timerCallback();
    EXPECT_EQ (editor->getSequencerSection().getDisplayedStep(), -1);  // the hold ended with the first real step

    // The run lamp's phase runs 0 to 23.
    editor->getSequencerSection().setBlinkPhase (22);
    editor->timerCallback();
    EXPECT_EQ (editor->getSequencerSection().getBlinkPhase(), 23);
    editor->timerCallback();
    EXPECT_EQ (editor->getSequencerSection().getBlinkPhase(), 0);
}

TEST_F (EditorFixture, SingleRunStopClickActsSixTicksLater)
{
    open();
    auto& sequencer = processor.engine.sequencer;
    ASSERT_TRUE (editor->getSequencerSection().key (KVSequencerSection::Key::runStop).onClick != nullptr);
    ASSERT_FALSE (sequencer.getStatus().hostPlaying);
    ASSERT_FALSE (sequencer.getStatus().switchedOut);

    editor->getSequencerSection().key (KVSequencerSection::Key::runStop).onClick();
    for (int tick = 1; tick <= 5; ++tick)
    {
        editor->timerCallback();
        EXPECT_FALSE (sequencer.getStatus().switchedOut) << tick;
    }
    editor->timerCallback();
    EXPECT_TRUE (sequencer.getStatus().switchedOut);
}

#if __has_include("editor/PresetBrowser.h")
 #include "editor/PresetBrowser.h"

TEST_F (EditorFixture, UndoKeyClosesTheBrowserAndUndoes)
{
    open();
    set ("volume", 0.8f);
    auto& volume = knob ("volume");
    drag (volume, { 10.0f, 100.0f }, { { { 10.0f, 75.0f }, {} } });
    const float edited = value ("volume");
    ASSERT_GT (edited, 0.8f);

    editor->getPresetRow().openBrowser();
    ASSERT_NE (editor->getPresetRow().getBrowser(), nullptr);
    mouseOver (knob ("stepPitch0"));
    EXPECT_FALSE (press (*editor, command ('c')));  // no copy while the browser covers the panel

    EXPECT_TRUE (press (*editor, command ('z')));
    EXPECT_EQ (editor->getPresetRow().getBrowser(), nullptr);
    EXPECT_NEAR (value ("volume"), 0.8f, 1.0e-6);
}
#endif

TEST_F (EditorFixture, OpensOnThePageTheProcessorIsEditing)
{
    processor.engine.sequencer.setPageBInitialised (true);
    processor.engine.sequencer.setEditPage (1);
    open();
    EXPECT_EQ (editor->getShownPage(), 1);
    EXPECT_EQ (processor.engine.sequencer.getEditPage(), 1);
    EXPECT_TRUE (knob ("stepPitch8").isVisible());
    EXPECT_FALSE (knob ("stepPitch0").isVisible());
    EXPECT_TRUE (editor->getSequencerSection().key (KVSequencerSection::Key::patternB).getToggleState());
    editor.reset();

    processor.engine.sequencer.setEditPage (0);
    open();
    EXPECT_EQ (editor->getShownPage(), 0);
    EXPECT_TRUE (knob ("stepPitch0").isVisible());
}

// Opening the editor and resizing it re-apply the page on show; that must not make the sequencer
// treat the step under the play position as played. The steps heard are the same as without an
// editor, block for block.
TEST (EditorAndSequencer, OpeningAndResizingNeverSwallowAStep)
{
    const auto stepsHeard = [] (bool withEditor)
    {
        KVProcessor p;
        test::Host host (p, 48000.0, 480);
        host.playHead.playing = false;
        host.block (480);
        host.playHead.playing = true;

        std::unique_ptr<KVEditor> editor;
        for (int b = 0; b < 300; ++b)
        {
            if (withEditor)
            {
                if (editor == nullptr)
                    editor = std::make_unique<KVEditor> (p);
                else
                    editor->setSize (960 + (b % 40) * 17, 546 + (b % 40) * 10);
            }
            host.block (480);
        }

        std::vector<std::pair<std::int64_t, int>> steps;
        const auto& sequencer = p.engine.sequencer;
        for (std::uint64_t i = 0; i < sequencer.getNumLoggedSteps(); ++i)
            steps.emplace_back (sequencer.getLoggedStep (i).sample, sequencer.getLoggedStep (i).step);
        return steps;
    };

    const auto without = stepsHeard (false);
    ASSERT_GE (without.size(), 20u);
    EXPECT_EQ (stepsHeard (true), without);
}

