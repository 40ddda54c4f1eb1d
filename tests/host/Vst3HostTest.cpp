// The built VST3 bundle, loaded the way a DAW loads it: through JUCE's own VST3 hosting.

#include "../MessageLoop.h"
#include "VirtualDisplay.h"
#include "Vst3ComponentState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <thread>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

namespace
{
#if JUCE_LINUX
Display* screen = nullptr; // this program's own connection to the display, made in main()
#endif

// Mean brightness (0..1) of an area of the screen as it shows now, or -1 where it cannot be read.
double screenBrightness (juce::Rectangle<int> area)
{
#if JUCE_LINUX
    if (screen == nullptr)
        return -1.0;
    // Only what lies on the screen can be read back (a window may reach past a small screen's
    // edge; reading there is an X error).
    area = area.getIntersection ({ DisplayWidth (screen, DefaultScreen (screen)), DisplayHeight (screen, DefaultScreen (screen)) });
    if (area.isEmpty())
        return -1.0;
    XImage* image = XGetImage (screen, DefaultRootWindow (screen), area.getX(), area.getY(), (unsigned) area.getWidth(),
                               (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1.0;
    double sum = 0.0;
    for (int y = 0; y < area.getHeight(); y += 4)
        for (int x = 0; x < area.getWidth(); x += 4)
        {
            const auto pixel = XGetPixel (image, x, y);
            sum += (double) (((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / (3.0 * 255.0);
        }
    const double count = std::ceil (area.getHeight() / 4.0) * std::ceil (area.getWidth() / 4.0);
    XDestroyImage (image);
    return sum / count;
#else
    juce::ignoreUnused (area);
    return -1.0;
#endif
}

// The bundle under test: the one built beside this program, or the one PULSKAR_VST3_BUNDLE names
// (an installed bundle, e.g. /usr/lib/vst3/PULSKAR-16.vst3 from the packages).
juce::File bundle()
{
    if (const char* chosen = std::getenv ("PULSKAR_VST3_BUNDLE"); chosen != nullptr && *chosen != 0)
        return juce::File (chosen);
    return juce::File (PULSKAR_VST3_BUNDLE);
}

juce::PluginDescription describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    EXPECT_EQ (types.size(), 1) << bundle().getFullPathName();
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (0, 2, rate, block);
        instance->prepareToPlay (rate, block);
    }
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

struct Render
{
    float peak = 0.0f;
    int nonFinite = 0;
};

Render renderBlocks (juce::AudioPluginInstance& instance, int blocks, int blockSize,
                     const std::function<void (int, juce::MidiBuffer&)>& midiForBlock = {})
{
    Render r;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (midiForBlock)
            midiForBlock (b, midi);
        buffer.clear();
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample (ch, i);
                if (! std::isfinite (s))
                    ++r.nonFinite;
                else
                    r.peak = std::max (r.peak, std::abs (s));
            }
    }
    return r;
}

// Hosts deliver controller changes to a VST3 instrument as parameter changes of its MIDI
// mapping; the instrument sees them as controller messages again. Parameters follow a block later.
void sendController (juce::AudioPluginInstance& instance, int controller, int value)
{
    renderBlocks (instance, 2, 256, [&] (int block, juce::MidiBuffer& midi) {
        if (block == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 10);
    });
}
} // namespace

TEST (Vst3Host, IdentityBusesAndParameters)
{
    const auto d = describe();
    EXPECT_EQ (d.name, "PULSKAR-16");
    EXPECT_EQ (d.manufacturerName, "NORRVALE DSP");
    EXPECT_EQ (d.version, "1.4.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument")) << d.category;
    EXPECT_TRUE (d.category.contains ("Synth")) << d.category;
    // A bundle with a module description (JUCE 8 writes one) is scanned from that file alone,
    // which names no channels: the host learns them from the instance.
    const bool describedByModuleInfo = bundle().getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile()
                                       || bundle().getChildFile ("Contents/moduleinfo.json").existsAsFile();
    if (! describedByModuleInfo)
    {
        EXPECT_EQ (d.numInputChannels, 0);
        EXPECT_EQ (d.numOutputChannels, 2);
    }

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");

    // The instrument's own 134 parameters come first, in their fixed order.
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 134);
    EXPECT_EQ (parameters[0]->getName (100), "VCO Decay");
    EXPECT_EQ (parameters[30]->getName (100), "Step Pitch 1");
    EXPECT_EQ (parameters[93]->getName (100), "Step Mod B 16");
    EXPECT_EQ (parameters[133]->getName (100), "SEQ Reset On Start");
    EXPECT_EQ (parameters[11]->getCurrentValueAsText(), "5.52 kHz");

    // Mono is accepted, surround is not.
    instance->releaseResources();
    auto layout = instance->getBusesLayout();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (instance->setBusesLayout (layout));
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (instance->setBusesLayout (layout));
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);
}

TEST (Vst3Host, NotesSoundAndStayFinite)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto silent = renderBlocks (*instance, 20, 512);
    EXPECT_EQ (silent.nonFinite, 0);

    const auto played = renderBlocks (*instance, 40, 512, [] (int block, juce::MidiBuffer& midi) {
        if (block % 10 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block / 10, (juce::uint8) 120), 100);
    });
    EXPECT_EQ (played.nonFinite, 0);
    EXPECT_GT (played.peak, 0.01f);
    EXPECT_LT (played.peak, 4.0f);
}

// The instrument's own parameter values, read from the state the bundle hands the host
// (the host's view of a parameter changed by the instrument itself only follows later, on the
// message thread).
std::map<juce::String, double> instrumentValues (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, double> values;
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return values;

    juce::MemoryBlock component;
    component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText());
    const auto* bytes = static_cast<const char*> (component.getData());
    for (size_t i = 0; i + 8 < component.getSize(); ++i)
    {
        if (std::memcmp (bytes + i, "VC2!", 4) != 0)
            continue;
        if (auto document = juce::AudioProcessor::getXmlFromBinary (bytes + i, (int) (component.getSize() - i)))
            for (auto* child : document->getChildWithTagNameIterator ("PARAM"))
                values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
        break;
    }
    return values;
}

TEST (Vst3Host, ControllersReachBoundParametersAndTheTransport)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_FALSE (instrumentValues (*instance).empty());

    struct Case { int controller; int value; const char* id; double expected; };
    const Case cases[] = {
        { 25, 127, "cutoff", 20000.0 },  { 25, 0, "cutoff", 20.0 },       { 102, 63, "hardSync", 0.0 },
        { 102, 64, "hardSync", 1.0 },    { 105, 64, "vcfMode", 1.0 },     { 106, 127, "clockMult", 8.0 },
        { 106, 0, "clockMult", 0.0 },    { 106, 64, "clockMult", 4.0 },   { 103, 70, "vco1Wave", 2.0 },
        { 37, 127, "stepPitch0", 120.0 }, { 118, 0, "lfoAmt", 0.0 },      { 119, 0, "seqRun", 0.0 },
        { 119, 127, "seqRun", 1.0 },     { 10, 127, "cutoff", 20.0 },     { 123, 127, "cutoff", 20.0 },
    };
    for (const auto& c : cases)
    {
        sendController (*instance, c.controller, c.value);
        const auto values = instrumentValues (*instance);
        ASSERT_TRUE (values.count (c.id)) << c.id;
        EXPECT_NEAR (values.at (c.id), c.expected, std::abs (c.expected) * 1e-4 + 1e-6)
            << "CC " << c.controller << " = " << c.value;
    }
}

// A host that saves the project a moment after a controller moved saves the controller's value:
// one block of 512 at 48 kHz with the controller (on channel 16), a few milliseconds of message
// loop, the state; controller after controller, with the host's echoes of the earlier reports
// arriving in between.
TEST (Vst3Host, AStateReadRightAfterAControllerHoldsIt)
{
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    const auto runMessageLoop = [] (juce::uint32 ms) { test::pumpMessagesUntil ([] { return false; }, ms); };

    struct Case { int controller; int value; const char* id; double expected; };
    const Case cases[] = {
        { 25, 64, "cutoff", 829.156 },  { 25, 127, "cutoff", 20000.0 },  { 25, 0, "cutoff", 20.0 },
        { 25, 127, "cutoff", 20000.0 }, { 102, 64, "hardSync", 1.0 },    { 102, 63, "hardSync", 0.0 },
        { 102, 127, "hardSync", 1.0 },  { 106, 127, "clockMult", 8.0 },  { 106, 0, "clockMult", 0.0 },
        { 106, 64, "clockMult", 4.0 },  { 103, 70, "vco1Wave", 2.0 },    { 103, 127, "vco1Wave", 3.0 },
        { 103, 0, "vco1Wave", 0.0 },    { 20, 127, "vcoDecay", 2.0 },    { 20, 0, "vcoDecay", 0.01 },
        { 20, 127, "vcoDecay", 2.0 },  { 119, 0, "seqRun", 0.0 },       { 119, 127, "seqRun", 1.0 },
        { 119, 0, "seqRun", 0.0 },      { 110, 127, "seqRun", 1.0 },     { 119, 0, "seqRun", 0.0 },
        { 110, 127, "seqRun", 1.0 },    { 28, 0, "volume", 0.0 },        { 28, 127, "volume", 1.0 },
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
        {
            renderBlocks (*instance, 1, 512, [&] (int, juce::MidiBuffer& midi) {
                midi.addEvent (juce::MidiMessage::controllerEvent (16, c.controller, c.value), 100);
            });
            runMessageLoop (5);
            const auto values = instrumentValues (*instance);
            ASSERT_TRUE (values.count (c.id)) << c.id;
            EXPECT_NEAR (values.at (c.id), c.expected, std::abs (c.expected) * 1e-4 + 1e-6)
                << "CC " << c.controller << " = " << c.value << ", round " << round;
        }
}

TEST (Vst3Host, StateRoundTripsIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    findParameter (*first, "Cutoff")->setValueNotifyingHost (0.25f);
    findParameter (*first, "Swing")->setValueNotifyingHost (0.6f);
    findParameter (*first, "LFO Dest")->setValueNotifyingHost (1.0f);
    renderBlocks (*first, 2, 256);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 9u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    renderBlocks (*second, 2, 256);

    for (int i = 0; i < 134; ++i)
        EXPECT_FLOAT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue())
            << first->getParameters()[i]->getName (100);

    // Garbage from a host changes nothing and crashes nothing.
    const char garbage[] = "VC2!\xff\xff\xff\xff<not xml";
    second->setStateInformation (garbage, (int) sizeof (garbage));
    for (int i = 0; i < 134; ++i)
        EXPECT_FLOAT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue());
}


// ---- host-style stress, as a DAW or a plug-in validator exercises an instrument ---------------

TEST (Vst3Stress, ManyInstancesInARowAndAtOnce)
{
    for (int i = 0; i < 8; ++i)
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (renderBlocks (*instance, 2, 64).nonFinite, 0);
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 12; ++i)
        instances.push_back (load (44100.0 + 1000.0 * i, 256));
    for (auto& instance : instances)
    {
        ASSERT_NE (instance, nullptr);
        const auto r = renderBlocks (*instance, 4, 256, [] (int block, juce::MidiBuffer& midi) {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
        });
        EXPECT_EQ (r.nonFinite, 0);
        EXPECT_GT (r.peak, 0.0f);
    }

    // A DAW with several audio threads renders its tracks' instances in parallel: four threads,
    // three instances each, while the message thread reads every instance's state.
    std::atomic<int> nonFinite { 0 }, silent { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (int i = t; i < (int) instances.size(); i += 4)
            {
                const auto r = renderBlocks (*instances[(size_t) i], 40, 256, [i] (int block, juce::MidiBuffer& midi) {
                    if (block % 10 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 110), block % 7);
                });
                nonFinite += r.nonFinite;
                if (r.peak <= 0.0f)
                    ++silent;
            }
        });
    for (int round = 0; round < 3; ++round)
        for (auto& instance : instances)
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            EXPECT_GT (state.getSize(), 100u);
        }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (silent.load(), 0);
    instances.clear();
}

TEST (Vst3Stress, RandomBlocksRatesAutomationStatesAndPrograms)
{
    auto instance = load (48000.0, 8192);
    ASSERT_NE (instance, nullptr);
    juce::Random random (1234);
    const auto& parameters = instance->getParameters();
    const int numPrograms = instance->getNumPrograms();
    EXPECT_GE (numPrograms, 1);

    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 8000.0 };
    juce::AudioBuffer<float> buffer (2, 8192);
    float peak = 0.0f;
    int nonFinite = 0;

    for (int round = 0; round < 400; ++round)
    {
        if (round % 50 == 0)
        {
            const double rate = rates[random.nextInt ((int) std::size (rates))];
            instance->releaseResources();
            instance->setPlayConfigDetails (0, 2, rate, 8192);
            instance->prepareToPlay (rate, 8192);
        }

        // Automation, including values at and past the ends of every range.
        for (int k = 0; k < 10; ++k)
        {
            const float choices[] = { 0.0f, 1.0f, -0.5f, 1.5f, random.nextFloat() };
            parameters[random.nextInt (juce::jmin (134, parameters.size()))]->setValue (choices[random.nextInt (5)]);
        }
        if (round % 37 == 0 && numPrograms > 1)
            instance->setCurrentProgram (random.nextInt (numPrograms));

        const int n = 1 + random.nextInt (8192);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (int e = 0; e < 4; ++e)
            midi.addEvent (juce::MidiMessage::noteOn (1, 24 + random.nextInt (72), (juce::uint8) (1 + random.nextInt (127))),
                           random.nextInt (n));
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = buffer.getSample (ch, i);
                if (! std::isfinite (v))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (v));
            }

        if (round % 25 == 0)
        {
            // State saved and restored while processing; the restored state equals the saved one.
            juce::MemoryBlock saved, again;
            instance->getStateInformation (saved);
            instance->setStateInformation (saved.getData(), (int) saved.getSize());
            instance->getStateInformation (again);
            EXPECT_EQ (saved, again) << "round " << round;
        }
    }

    EXPECT_EQ (nonFinite, 0);
    // Extreme random settings (full resonance in high-pass, drive off) legitimately reach peaks
    // near 14; a runaway would grow without bound.
    EXPECT_LT (peak, 64.0f) << "output ran away";
}

TEST (Vst3Stress, EditorOpenedAndClosedWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        int block = 0;
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            if (block++ % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
            buffer.clear();
            instance->processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    ++nonFinite;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Five times: the host opens the instrument's view in a window on the screen, lets it run
    // (paint, its tick following the audio thread) for a while on the message loop, and closes it.
    struct Driver : juce::Timer
    {
        juce::AudioPluginInstance* plugin = nullptr;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int tick = 0, opened = 0, shown = 0;

        void timerCallback() override
        {
            const int phase = tick++ % 20;
            if (phase == 0)
            {
                editor.reset (plugin->createEditorIfNeeded());
                if (editor == nullptr)
                    return finish();
                editor->setTopLeftPosition (40, 40);
                editor->addToDesktop (0);
                editor->setVisible (true);
                ++opened;
            }
            else if (phase == 15 && editor != nullptr)
            {
                // The panel is a light enamel face: the window shows it, not an empty black frame.
                // A screen that cannot be read back shows nothing.
                const double brightness = screenBrightness (editor->getScreenBounds().reduced (20));
                if (editor->getWidth() > 0 && editor->getHeight() > 0 && editor->isShowing() && brightness > 0.3)
                    ++shown;
            }
            else if (phase == 19)
            {
                editor.reset();
                if (opened == 5)
                    finish();
            }
        }

        void finish()
        {
            stopTimer();
            editor.reset();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    } driver;

    driver.plugin = instance.get();
    driver.startTimer (20);
    juce::MessageManager::getInstance()->runDispatchLoop();
    EXPECT_EQ (driver.opened, 5);
    EXPECT_EQ (driver.shown, 5);

    stop = true;
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
}

// A DAW automates, saves, restores and switches programs on its message thread while its audio
// thread renders notes and controllers: the threads a real host gives the instrument, at once.
TEST (Vst3Stress, AutomationStatesAndProgramsFromTheMessageThreadWhileAudioRuns)
{
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    const int numParameters = juce::jmin (134, parameters.size());
    const int numPrograms = instance->getNumPrograms();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&] {
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, 512);
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            if (random.nextInt (4) == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + random.nextInt (60), (juce::uint8) 100), random.nextInt (512));
            if (random.nextInt (8) == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + random.nextInt (100), random.nextInt (128)), 0);
            buffer.clear();
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    juce::Random random (4);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    for (int round = 0; round < 200 || blocks.load() < 200; ++round)
    {
        for (int k = 0; k < 5; ++k)
            parameters[random.nextInt (numParameters)]->setValueNotifyingHost (random.nextFloat());

        switch (round % 4)
        {
            case 0: instance->getStateInformation (saved); break;
            case 1: instance->setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 2: if (numPrograms > 1) instance->setCurrentProgram (random.nextInt (numPrograms)); break;
            default: instance->getProgramName (instance->getCurrentProgram()); break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (round > 20000)
            break;
    }

    stop = true;
    audio.join();
    EXPECT_GE (blocks.load(), 200);
    EXPECT_EQ (nonFinite.load(), 0);
}

// ---- values and states a hostile host hands over ------------------------------------------------

using kv::testing::componentState;
using kv::testing::setComponentState;

// NaN from the host on the parameters that once crashed the triangle's harmonics or silenced the
// output: the instrument plays on with finite samples, and its state holds only numbers.
TEST (Vst3Host, NotANumberFromTheHostIsNeverPlayedNorSaved)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    findParameter (*instance, "VCO 1 Wave")->setValueNotifyingHost (1.0f / 3.0f); // triangle
    findParameter (*instance, "SEQ Run")->setValueNotifyingHost (0.0f);
    renderBlocks (*instance, 2, 256);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* name : { "VCO 1 EG Amt", "FM Amount", "VCO 2 EG Amt", "Volume", "Cutoff", "Hard Sync" })
    {
        auto* parameter = findParameter (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValue (nan);
    }

    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
    }
    EXPECT_GT (peak, 0.01f);

    // (The host's own copy of a value it set is the host's business; what the instrument holds
    // shows in its state.)
    const auto component = componentState (*instance);
    ASSERT_GT (component.getSize(), 9u);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8,
                                              (int) component.getSize() - 8).toLowerCase();
    for (auto* spelling : { "\"nan", "\"-nan", "\"inf", "\"-inf" })
        EXPECT_FALSE (text.contains (spelling)) << spelling;

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    setComponentState (*fresh, component);
    for (auto* parameter : fresh->getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);
    EXPECT_NEAR (findParameter (*fresh, "Volume")->getValue(), 0.8f, 1.0e-4f);
}

// The framework's VST3 wrapper reads the private data it appends to the component state (the
// bypass switch) from the end of the state, trusting the 64-bit size stored before
// "JUCEPrivateData". With a size beyond the data it reads far outside the state and crashes
// before the instrument sees anything (README, known limitations). This documents the case: when
// the framework guards it, the test fails and the limitation can go.
TEST (Vst3HostLimitation, WrapperTrustsTheSizeOfItsPrivateData)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto withTail = [] (juce::MemoryBlock state, juce::uint64 size) {
        juce::MemoryOutputStream out (state, true);
        out.writeInt64 ((juce::int64) size);
        out << "JUCEPrivateData";
        out.flush();
        return state;
    };

    // A tail whose size fits the data is read, and the state before it loads.
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        findParameter (*instance, "Cutoff")->setValueNotifyingHost (0.25f);
        const auto state = componentState (*instance);
        findParameter (*instance, "Cutoff")->setValueNotifyingHost (0.75f);
        setComponentState (*instance, withTail (state, 0));
        EXPECT_NEAR (findParameter (*instance, "Cutoff")->getValue(), 0.25f, 1.0e-4f);
    }

    // The crash must come from reading that state: a marker goes out just before it, a missing
    // instance leaves quietly, and so does a state that was set (exit code 0 fails the
    // expectation), before the instance is taken apart: a crash there proves nothing.
    EXPECT_DEATH (
        {
            auto instance = load();
            if (instance == nullptr)
                std::_Exit (0);
            const auto state = componentState (*instance);
            std::fputs ("setting a state whose private data claims 1 TiB\n", stderr);
            std::fflush (stderr);
            setComponentState (*instance, withTail (state, 0x10000000040ull));
            std::fputs ("the state was set\n", stderr);
            std::fflush (stderr);
            std::_Exit (0);
        },
        "setting a state whose private data claims 1 TiB");
}

int main (int argc, char** argv)
{
    // Windows on a bare virtual display need the window-manager atoms made first; the same
    // connection reads the screen back.
    const kv::testing::VirtualDisplay virtualDisplay;
#if JUCE_LINUX
    screen = static_cast<Display*> (virtualDisplay.getConnection());
#endif
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("pulskar-vst3-home-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    // The editor's drag sources keep their files in the temporary folder: a private one too.
    home.getChildFile ("tmp").createDirectory();
    setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    if (! GTEST_FLAG_GET (list_tests))
        std::fprintf (stderr, "VST3 bundle under test: %s\n", bundle().getFullPathName().toRawUTF8());
    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
