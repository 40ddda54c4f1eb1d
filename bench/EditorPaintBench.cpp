// What the panel editor costs the message thread, in thread CPU time:
//   - one full paint (both passes and the invisible controls) into a software image, at the
//     default size, the artwork's own size and the smallest size;
//   - one tick of the editor's timer when nothing changed;
//   - the panel at rest on the screen (needs a display: run it under xvfb-run) beside an empty
//     window of the same size, with the sequencer stopped and with its step light moving on every
//     sixteenth at 120 BPM, as a per cent of one core over several seconds of the editor's tick.

#include "BenchSupport.h"
#include "../tests/SequencerStatusAccess.h"
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "../tests/host/VirtualDisplay.h"

#include <juce_events/juce_events.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

void benchPaint (KVProcessor& processor, int width, int height, const juce::File& snapshotFolder)
{
    processor.editorSettings.width = width;
    processor.editorSettings.height = height;
    KVEditor editor (processor);
    editor.setSize (width, height);

    // Something lit in every group: steps, run lamp, switches, a flash, the readout.
    KVSequencerStatusAccess::showStep (processor.engine.sequencer, 3);
    editor.timerCallback();
    editor.getSequencerSection().setFlash (KVSequencerSection::Key::trigger, 4);
    processor.editorSettings.valueReadout = true;
    editor.setPressedKnob (editor.findKnob ("cutoff"));

    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto paintOnce = [&]
    {
        juce::Graphics g (image);
        const double start = threadCpuMs();
        editor.paintEntireComponent (g, true);
        return threadCpuMs() - start;
    };

    const double first = paintOnce();  // includes scaling the artwork and building the LED images
    for (int i = 0; i < 5; ++i)
        paintOnce();

    std::vector<double> times;
    for (int i = 0; i < 60; ++i)
        times.push_back (paintOnce());
    std::sort (times.begin(), times.end());

    std::printf ("full paint %4dx%-4d  median %6.2f ms  min %6.2f ms  max %6.2f ms  first %7.2f ms (thread CPU)\n",
                 width, height, times[times.size() / 2], times.front(), times.back(), first);
    editor.setPressedKnob (nullptr);
    processor.editorSettings.valueReadout = false;
    editor.getSequencerSection().setFlash (KVSequencerSection::Key::trigger, 0);

    if (snapshotFolder != juce::File())
    {
        const auto save = [&] (const juce::Image& picture, const juce::String& suffix)
        {
            auto file = snapshotFolder.getChildFile ("editor-" + juce::String (width) + "x" + juce::String (height) + suffix + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (picture, out);
        };
        save (image, {});

        // The same panel on a screen with two physical pixels to a point, readout over a knob.
        juce::Image twice (juce::Image::RGB, width * 2, height * 2, true);
        processor.editorSettings.valueReadout = true;
        editor.setPressedKnob (editor.findKnob ("vcfEgAmt"));
        {
            juce::Graphics g (twice);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            editor.paintEntireComponent (g, true);
        }
        editor.setPressedKnob (nullptr);
        processor.editorSettings.valueReadout = false;
        save (twice, "@2x");
    }
}

// One tick of the editor's timer when nothing changed: what the panel costs at rest besides the
// framework's own wake-ups.
void benchTick (KVProcessor& processor, int width, int height)
{
    processor.editorSettings.width = width;
    processor.editorSettings.height = height;
    KVEditor editor (processor);
    editor.setSize (width, height);
    for (int i = 0; i < 50; ++i)
        editor.timerCallback();
    (void) editor.takeRepaintedAreas();

    constexpr int kTicks = 4000;
    const double start = threadCpuMs();
    for (int i = 0; i < kTicks; ++i)
        editor.timerCallback();
    const double perTick = (threadCpuMs() - start) * 1000.0 / kTicks;
    std::printf ("one tick at rest %4dx%-4d  %6.2f us (thread CPU; the editor ticks every %d ms: %.3f %% of a core)\n",
                 width, height, perTick, KVEditor::kTickMs, perTick / 10.0 / KVEditor::kTickMs);
}

// The panel on the screen for several seconds of the editor's own tick, in turns: an empty window
// of the same size (what the framework's own wake-ups cost any window), the panel with the
// sequencer stopped, and the panel with its step light moving every 125 ms (a sixteenth at
// 120 BPM). The message loop runs once for the whole measurement (it cannot be restarted once
// stopped).
void benchRest (KVProcessor& processor, int width, int height)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::printf ("panel at rest: no display (run under xvfb-run)\n");
        return;
    }

    processor.editorSettings.width = width;
    processor.editorSettings.height = height;
    KVEditor editor (processor);
    editor.setSize (width, height);
    editor.setTopLeftPosition (20, 20);

    struct EmptyWindow : juce::Component
    {
        EmptyWindow() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } empty;
    empty.setBounds (editor.getBounds());

    enum Turn { emptyWindow, stopped, playing, numTurns };

    struct Driver : juce::Timer
    {
        const int kTicksPerPhase = 20;                  // 2.5 s, the first 0.5 s not measured
        const int kSettlingTicks = 4;
        const int kPhases = 1 + 3 * (int) numTurns;     // settling, then each turn three times

        KVSequencer* sequencer = nullptr;
        KVEditor* editor = nullptr;
        juce::Component* empty = nullptr;
        int tick = 0, step = 0;
        double phaseCpu = 0.0, phaseWall = 0.0, phasePixels = 0.0;
        std::vector<double> cpu[numTurns], pixels[numTurns];

        static Turn turnOf (int phase) { return (Turn) ((phase + numTurns - 1) % numTurns); }

        void show (Turn turn)
        {
            juce::Component* on = turn == emptyWindow ? empty : static_cast<juce::Component*> (editor);
            juce::Component* off = turn == emptyWindow ? static_cast<juce::Component*> (editor) : empty;
            if (off->isOnDesktop())
                off->removeFromDesktop();
            if (! on->isOnDesktop())
            {
                on->addToDesktop (0);
                on->setVisible (true);
            }
            KVSequencerStatusAccess::setHostPlaying (*sequencer, turn == playing);
            KVSequencerStatusAccess::showStep (*sequencer, -1);
        }

        void startPhase()
        {
            phaseCpu = threadCpuMs();
            phaseWall = juce::Time::getMillisecondCounterHiRes();
            phasePixels = 0.0;
        }

        void timerCallback() override
        {
            const int phase = tick / kTicksPerPhase;
            const auto turn = turnOf (phase);
            if (phase > 0 && turn == playing)
                KVSequencerStatusAccess::showStep (*sequencer, step++ % 8);
            for (const auto& area : editor->takeRepaintedAreas())
                phasePixels += (double) area.getWidth() * (double) area.getHeight();

            // A window that has just come onto the screen paints itself whole first: each turn is
            // measured from its fifth tick on.
            if (++tick % kTicksPerPhase == kSettlingTicks)
                startPhase();
            if (tick % kTicksPerPhase != 0)
                return;

            const double spent = threadCpuMs() - phaseCpu;
            const double wall = juce::Time::getMillisecondCounterHiRes() - phaseWall;
            if (phase > 0)
            {
                cpu[turn].push_back (100.0 * spent / wall);
                pixels[turn].push_back (phasePixels * 1000.0 / wall);
            }

            if (phase + 1 == kPhases)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            show (turnOf (phase + 1));
        }
    } driver;

    driver.sequencer = &processor.engine.sequencer;
    driver.editor = &editor;
    driver.empty = &empty;
    driver.show (stopped);
    driver.startPhase();
    driver.startTimer (125);
    juce::MessageManager::getInstance()->runDispatchLoop();
    KVSequencerStatusAccess::setHostPlaying (processor.engine.sequencer, false);

    auto median = [] (std::vector<double> v) { std::sort (v.begin(), v.end()); return v.empty() ? 0.0 : v[v.size() / 2]; };
    const double base = median (driver.cpu[emptyWindow]);
    std::printf ("panel at rest %4dx%-4d  empty window %5.2f %%  panel stopped %5.2f %% (+%.2f)  panel playing %5.2f %% (+%.2f) of a core\n"
                 "                          (message thread CPU, medians of 3 x 2 s; in brackets what the panel adds to an empty window)\n",
                 width, height, base, median (driver.cpu[stopped]), median (driver.cpu[stopped]) - base,
                 median (driver.cpu[playing]), median (driver.cpu[playing]) - base);
    std::printf ("panel at rest %4dx%-4d  repainted per second: stopped %.0f pixels, playing %.0f pixels (of %d)\n",
                 width, height, median (driver.pixels[stopped]), median (driver.pixels[playing]), width * height);
    if (editor.isOnDesktop())
        editor.removeFromDesktop();
    if (empty.isOnDesktop())
        empty.removeFromDesktop();
}
} // namespace

// With a folder as argument, the painted images are written there as PNG files, each also as
// painted for a 2x screen ("@2x", with the value readout shown over a knob).
int main (int argc, char** argv)
{
    bench::PrivateHome home;
    const kv::testing::VirtualDisplay display;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File snapshots = argc > 1 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])) : juce::File();
    if (snapshots != juce::File())
        snapshots.createDirectory();

    KVProcessor processor;
    benchPaint (processor, 1320, 751, snapshots);
    benchPaint (processor, 1662, 946, snapshots);
    benchPaint (processor, 960, 546, snapshots);
    benchTick (processor, 1320, 751);
    benchRest (processor, 1320, 751);
    return 0;
}
