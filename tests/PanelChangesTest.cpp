// The panel repaints only what changed: after each kind of change the editor's tick repaints an
// area that holds every pixel the change altered, and a panel at rest repaints nothing.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "SequencerStatusAccess.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
// Each test gets a processor and an editor opened at 1320 by 751, with two ticks already run
// before the test body starts.
struct PanelChangesFixture : ::testing::Test
{
    KVProcessor processor;
    std::unique_ptr<KVEditor> editor;

    void SetUp() override
    {
        processor.editorSettings.width = 1320;
        processor.editorSettings.height = 751;
        editor = std::make_unique<KVEditor> (processor);
        editor->timerCallback();  // the first look covers everything
        editor->timerCallback();
    }

    // Renders the whole editor into a fresh, cleared ARGB image of its current size. Comparing two
    // such images shows which pixels a change altered, apart from what the editor says it
    // repainted.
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
        // Counts the pixels that differ and lie outside every repainted area, and reports them
        // itself through ADD_FAILURE. Both images are read at the size of `before`, so `after`
        // must be at least that large.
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

    // Counts every differing pixel. The tests use it to require that a change is visible at all,
    // since an invisible change would pass the containment check with nothing to contain.
    static int changedPixels (const juce::Image& before, const juce::Image& after)
    {
        int changed = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        return changed;
    }
};

// The cases run in order on one editor, and later ones build on earlier state. "readout follows
// its knob" needs the pressed knob from "value readout", and "and back into page A" needs chain
// mode from the case before it, so reordering changes what each one checks.
TEST_F (PanelChangesFixture, EachChangeRepaintsWhereThePanelChangedAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::function<void (KVProcessor&, KVEditor&)> change;
    };
    const Case cases[] = {
        { "step light moves", [] (KVProcessor& p, KVEditor&) { KVSequencerStatusAccess::showStep (p.engine.sequencer, 5); } },
        { "step light moves on", [] (KVProcessor& p, KVEditor&) { KVSequencerStatusAccess::showStep (p.engine.sequencer, 6); } },
        { "run lamp goes dark", [] (KVProcessor& p, KVEditor&) { KVSequencerStatusAccess::setHostPlaying (p.engine.sequencer, true); KVSequencerStatusAccess::setSwitchedOut (p.engine.sequencer, true); } },
        { "knob turned by automation", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "cutoff", 300.0f); } },
        { "small knob turned", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "noiseDecay", 1.5f); } },
        { "step knob turned", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "stepPitch2", 70.0f); } },
        { "wave switch", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "vco1Wave", 2.0f); } },
        { "slide switch", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "hardSync", 1.0f); } },
        { "noise bypasses the VCA", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "noiseVcaBypass", 1.0f); } },
        { "band-pass cap", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "vcfBandPass", 1.0f); } },
        { "bursts knob turned", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "noiseBursts", 3.0f); } },
        { "destination window", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "lfoDest", 3.0f); } },
        { "lane length window", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "velSteps", 4.0f); } },
        { "clock multiplier", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "clockMult", 7.0f); } },
        { "trigger flash", [] (KVProcessor&, KVEditor& e) { e.getSequencerSection().setFlash (KVSequencerSection::Key::trigger, 4); } },
        { "value readout", [] (KVProcessor& p, KVEditor& e) { p.editorSettings.valueReadout = true; e.setPressedKnob (e.findKnob ("resonance")); } },
        { "readout follows its knob", [] (KVProcessor& p, KVEditor&) { test::setParameter (p, "resonance", 0.9f); } },
        { "readout goes", [] (KVProcessor&, KVEditor& e) { e.setPressedKnob (nullptr); } },
        { "chain mode plays into page B", [] (KVProcessor& p, KVEditor&) { p.engine.sequencer.setChainMode (true); KVSequencerStatusAccess::showStep (p.engine.sequencer, 11); } },
        { "and back into page A", [] (KVProcessor& p, KVEditor&) { KVSequencerStatusAccess::showStep (p.engine.sequencer, 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = paint();
        // Drops the areas queued before the change, so the areas taken after the tick belong to
        // this change alone.
        editor->takeRepaintedAreas();
        c.change (processor, *editor);
        // One tick must notice the change and queue its repaint before the second image is
        // painted.
        editor->timerCallback();
        const auto after = paint();
        const auto areas = editor->takeRepaintedAreas();

        EXPECT_GT (changedPixels (before, after), 0) << "the change shows";
        EXPECT_EQ (changedOutside (before, after, areas), 0);
        int repaintedPixels = 0;
        for (const auto& r : areas)
            repaintedPixels += r.getWidth() * r.getHeight();
        // The rectangles' areas are summed, so overlaps count twice and the sum is an upper bound.
        // At 1320 by 751 the limit is 991320 / 20 = 49566 pixels.
        EXPECT_LT (repaintedPixels, editor->getWidth() * editor->getHeight() / 20) << "only a small part of the panel is repainted";
    }
}

TEST_F (PanelChangesFixture, APanelAtRestRepaintsNothing)
{
    KVSequencerStatusAccess::setHostPlaying (processor.engine.sequencer, true);  // the run lamp steady, not blinking
    editor->timerCallback();
    // Discards the repaint caused by the lamp change above, so only the idle ticks are judged.
    editor->takeRepaintedAreas();
    // Thirty ticks with nothing changed; any queued area means the panel repaints while at rest.
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();
    EXPECT_TRUE (editor->takeRepaintedAreas().isEmpty());
}
} // namespace

namespace
{
// Which page and step play: in chain mode the lamp of the page that plays unseen flashes; page B
// numbers its columns 9 to 16.
TEST_F (PanelChangesFixture, ThePanelShowsWhichPageAndStepPlay)
{
    // Builds a fresh PanelFace from the editor's current state on each call, so each check sees
    // the lamps and legends after the latest tick.
    const auto lampsAt = [this]
    {
        kv::panel::PanelFace face;
        editor->describePanel (face);
        return face;
    };
    // Returns 0 when no lamp is found, 1 for a steady lamp and 2 for a flashing one. A lamp is
    // matched when its centre lies within 2 pixels of the panel point scaled into editor pixels by
    // sx and sy.
    const auto lit = [] (const kv::panel::PanelFace& face, float panelX, float panelY, float sx, float sy)
    {
        for (const auto& lamp : face.lamps)
            if (lamp.centre.getDistanceFrom ({ panelX * sx, panelY * sy }) < 2.0f)
                return lamp.flash ? 2 : 1;
        return 0;
    };
    const float sx = editor->scaleX(), sy = editor->scaleY();
    // Points in unscaled panel units: page B's lamp and the lamp of the fourth step column.
    constexpr float patternBX = 225.6f, patternBY = 553.7f, step4X = 808.2f, step4Y = 567.9f;

    processor.engine.sequencer.setChainMode (true);
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, 11);  // page B's fourth step, page A shown
    editor->timerCallback();
    auto face = lampsAt();
    EXPECT_EQ (lit (face, patternBX, patternBY, sx, sy), 2) << "page B's lamp flashes while B plays unseen";
    EXPECT_EQ (lit (face, step4X, step4Y, sx, sy), 0);

    // Steps count from 0, so 3 is page A's fourth step, just as 11 = 8 + 3 is page B's fourth.
    // With page A both playing and shown, page B's lamp goes dark and the fourth step lights
    // steady.
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, 3);
    editor->timerCallback();
    face = lampsAt();
    EXPECT_EQ (lit (face, patternBX, patternBY, sx, sy), 0);
    EXPECT_EQ (lit (face, step4X, step4Y, sx, sy), 1);

    // Page B shown: its columns are numbered 9 to 16 where page A's say 1 to 8.
    EXPECT_TRUE (face.legends.empty());
    // Pages count from 0, so 1 shows page B. Its eight column legends then run from "9" to "16",
    // while page A showed none.
    editor->switchEditPage (1);
    editor->timerCallback();
    face = lampsAt();
    ASSERT_EQ (face.legends.size(), 8u);
    EXPECT_EQ (face.legends.front().text, "9");
    EXPECT_EQ (face.legends.back().text, "16");
}
} // namespace
