// The panel repaints only what changed: after each kind of change the editor's tick repaints an
// area that holds every pixel the change altered, and a panel at rest repaints nothing.

#include "TestSupport.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
struct PanelChangesFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;

    void SetUp() override
    {
        processor.editorWidth = 1320;
        processor.editorHeight = 751;
        editor = std::make_unique<KVEditor> (processor);
        editor->timerCallback();  // the first look covers everything
        editor->timerCallback();
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    // Pixels of `after` that differ from `before` outside `areas`.
    static int changedOutside (const juce::Image& before, const juce::Image& after, const juce::RectangleList<int>& areas)
    {
        int outside = 0;
        juce::Rectangle<int> where;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y) && ! areas.containsPoint ({ x, y }))
                {
                    ++outside;
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                }
        if (outside > 0)
            ADD_FAILURE() << "changed outside the repainted areas: " << where.toString() << " (repainted "
                          << areas.getBounds().toString() << ")";
        return outside;
    }

    static int changedPixels (const juce::Image& before, const juce::Image& after)
    {
        int changed = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        return changed;
    }
};

TEST_F (PanelChangesFixture, EachChangeRepaintsWhereThePanelChangedAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::function<void (KVProcessor&, KVEditor&)> change;
    };
    const Case cases[] = {
        { "step light moves", [] (KVProcessor& p, KVEditor&) { p.sequencer.currentStep = 5; } },
        { "step light moves on", [] (KVProcessor& p, KVEditor&) { p.sequencer.currentStep = 6; } },
        { "run lamp goes dark", [] (KVProcessor& p, KVEditor&) { p.sequencer.hostPlaying = true; p.sequencer.sequencerSwitchedOut = true; } },
        { "knob turned by automation", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "cutoff", 300.0f); } },
        { "small knob turned", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "noiseDecay", 1.5f); } },
        { "step knob turned", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "stepPitch2", 70.0f); } },
        { "wave switch", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "vco1Wave", 2.0f); } },
        { "slide switch", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "hardSync", 1.0f); } },
        { "destination window", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "lfoDest", 3.0f); } },
        { "lane length window", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "velSteps", 4.0f); } },
        { "clock multiplier", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "clockMult", 7.0f); } },
        { "trigger flash", [] (KVProcessor&, KVEditor& e) { e.triggerFlash = 4; } },
        { "value readout", [] (KVProcessor& p, KVEditor& e) { p.valueReadout = true; e.pressedKnob = e.findKnob ("resonance"); } },
        { "readout follows its knob", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "resonance", 0.9f); } },
        { "readout goes", [] (KVProcessor&, KVEditor& e) { e.pressedKnob = nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = paint();
        editor->takeRepaintedAreas();
        c.change (processor, *editor);
        editor->timerCallback();
        const auto after = paint();
        const auto areas = editor->takeRepaintedAreas();

        EXPECT_GT (changedPixels (before, after), 0) << "the change shows";
        EXPECT_EQ (changedOutside (before, after, areas), 0);
        int repaintedPixels = 0;
        for (const auto& r : areas)
            repaintedPixels += r.getWidth() * r.getHeight();
        EXPECT_LT (repaintedPixels, editor->getWidth() * editor->getHeight() / 20) << "only a small part of the panel is repainted";
    }
}

TEST_F (PanelChangesFixture, APanelAtRestRepaintsNothing)
{
    processor.sequencer.hostPlaying = true;  // the run lamp steady, not blinking
    editor->timerCallback();
    editor->takeRepaintedAreas();
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();
    EXPECT_TRUE (editor->takeRepaintedAreas().isEmpty());
}
} // namespace
