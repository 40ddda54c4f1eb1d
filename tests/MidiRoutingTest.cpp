// MIDI the way a studio wires it: learned controllers above the fixed table, kept with the
// project and as the player's default but never with a sound, and kit routing by channel and
// trigger note, through the real processor and its state documents.

#include "PluginProcessor.h"
#include "StateTestSupport.h"
#include "state/ControllerDocument.h"

#include <gtest/gtest.h>

namespace
{
using test::PresetFolderTest;

int indexOf (KVProcessor& p, const juce::String& id) { return p.midiCcBindings.learnableIndexOf (id); }

juce::MidiBuffer controller (int channel, int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
    return midi;
}

juce::MidiBuffer noteOn (int channel, int note, int offset = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 127), offset);
    return midi;
}

// A processor with its sequencer switched out and the host stopped: only MIDI plays it.
struct Quiet
{
    Quiet()
    {
        processor.setRandomSeed (5);
        test::setParameter (processor, kv::ids::seqRun, 0.0f);
    }

    // The notes a block played: how many, and the last one's pitch.
    std::pair<int, int> play (const juce::MidiBuffer& midi)
    {
        const int before = processor.engine.midiNoteCounter.load();
        host.block (256, midi);
        return { processor.engine.midiNoteCounter.load() - before, processor.engine.lastMidiNote.load() };
    }

    KVProcessor processor;
    test::Host host { processor };
};

juce::String learnedText (KVProcessor& p)
{
    juce::StringArray entries;
    for (const auto& [number, index] : p.midiCcBindings.learnedBindings())
        entries.add (juce::String (number) + "=" + p.midiCcBindings.parameterIdOf (index));
    return entries.joinIntoString (" ");
}
} // namespace

// Channel and trigger note decide which note-ons and controllers reach the instance.
TEST (KitRouting, ChannelAndTriggerNoteChooseWhatPlays)
{
    struct Case { int channel, trigger, noteChannel, note; int played, heardAs; };
    const Case cases[] = {
        { 0, -1, 3, 48, 1, 48 },   // every channel, every note at its pitch
        { 10, -1, 10, 48, 1, 48 }, // its own channel
        { 10, -1, 1, 48, 0, -1 },  // another channel
        { 0, 38, 5, 38, 1, 60 },   // the trigger note plays the sound's own pitch
        { 0, 38, 5, 36, 0, -1 },   // other notes do not play
        { 10, 42, 10, 42, 1, 60 }, // both
        { 10, 42, 9, 42, 0, -1 },
        { 0, 0, 1, 0, 1, 60 },     // the ends of the note range
        { 16, 127, 16, 127, 1, 60 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("channel ") + juce::String (c.channel) + ", trigger " + juce::String (c.trigger)
                      + ", note " + juce::String (c.note) + " on " + juce::String (c.noteChannel));
        Quiet quiet;
        quiet.processor.engine.routing.channel = c.channel;
        quiet.processor.engine.routing.triggerNote = c.trigger;
        const auto [played, last] = quiet.play (noteOn (c.noteChannel, c.note));
        EXPECT_EQ (played, c.played);
        if (c.played > 0)
        {
            EXPECT_EQ (last, c.heardAs);
        }
    }

    // Controllers on other channels, the transport's among them, change nothing.
    Quiet quiet;
    quiet.processor.engine.routing.channel = 10;
    const float cutoff = test::getParameter (quiet.processor, kv::ids::cutoff);
    quiet.play (controller (1, 25, 127));
    quiet.play (controller (1, 119, 127));
    EXPECT_EQ (test::getParameter (quiet.processor, kv::ids::cutoff), cutoff);
    EXPECT_EQ (test::getParameter (quiet.processor, kv::ids::seqRun), 0.0f);
    quiet.play (controller (10, 25, 127));
    EXPECT_FLOAT_EQ (test::getParameter (quiet.processor, kv::ids::cutoff), 20000.0f);
}

// A trigger note plays the sound exactly as note 60 would, sample for sample.
TEST (KitRouting, TheTriggerNoteSoundsLikeNote60)
{
    const auto render = [] (int trigger, int note) {
        Quiet quiet;
        quiet.processor.engine.routing.triggerNote = trigger;
        std::vector<float> out;
        auto first = quiet.host.block (512, noteOn (1, note, 17));
        out.insert (out.end(), first.getReadPointer (0), first.getReadPointer (0) + 512);
        quiet.host.render (12000, 512, out);
        return out;
    };
    const auto asNote60 = render (-1, 60);
    EXPECT_EQ (render (38, 38), asNote60);
    EXPECT_NE (render (-1, 38), asNote60);
}

// "Learn" takes the next note that reaches the instance as its trigger note.
TEST (KitRouting, LearningTakesTheNextNote)
{
    Quiet quiet;
    auto& routing = quiet.processor.engine.routing;
    routing.channel = 10;
    routing.learningTriggerNote = true;
    EXPECT_EQ (quiet.play (noteOn (2, 50)).first, 0); // another channel: not heard, not learned
    EXPECT_TRUE (routing.learningTriggerNote.load());
    EXPECT_EQ (quiet.play (noteOn (10, 42)), std::make_pair (1, 60));
    EXPECT_FALSE (routing.learningTriggerNote.load());
    EXPECT_EQ (routing.triggerNote.load(), 42);
    EXPECT_EQ (quiet.play (noteOn (10, 36)).first, 0);
}

// A learned controller moves its parameter and takes its number from the fixed table; everything
// not learned keeps the table's parameter, and the transport's controllers stay the transport's.
TEST (MidiLearn, ALearnedControllerReplacesTheFixedOneForItsNumberOnly)
{
    Quiet quiet;
    auto& p = quiet.processor;
    auto& bindings = p.midiCcBindings;

    bindings.startLearning (indexOf (p, kv::ids::resonance));
    quiet.play (controller (1, 119, 0)); // the run switch is never learned: still waiting
    EXPECT_EQ (bindings.learningParameter(), indexOf (p, kv::ids::resonance));
    quiet.play (controller (1, 25, 0)); // learned, and applied at once
    EXPECT_EQ (bindings.learningParameter(), -1);
    EXPECT_EQ (learnedText (p), "25=resonance");
    EXPECT_FLOAT_EQ (test::getParameter (p, kv::ids::resonance), 0.0f);

    const float cutoff = test::getParameter (p, kv::ids::cutoff);
    quiet.play (controller (1, 25, 127));
    EXPECT_FLOAT_EQ (test::getParameter (p, kv::ids::resonance), 1.0f);
    EXPECT_EQ (test::getParameter (p, kv::ids::cutoff), cutoff); // no longer on 25
    quiet.play (controller (1, 26, 0));                            // the table's resonance controller
    EXPECT_FLOAT_EQ (test::getParameter (p, kv::ids::resonance), 0.0f);

    // A switch learns too, and takes its positions as its fixed controller would.
    bindings.startLearning (indexOf (p, kv::ids::hardSync));
    quiet.play (controller (1, 74, 64));
    EXPECT_EQ (test::getParameter (p, kv::ids::hardSync), 1.0f);
    quiet.play (controller (1, 74, 63));
    EXPECT_EQ (test::getParameter (p, kv::ids::hardSync), 0.0f);

    // Learning again moves a parameter to its new controller; a controller learned by another
    // parameter leaves the first.
    bindings.startLearning (indexOf (p, kv::ids::resonance));
    quiet.play (controller (1, 75, 10));
    EXPECT_EQ (learnedText (p), "74=hardSync 75=resonance");
    bindings.startLearning (indexOf (p, kv::ids::volume));
    quiet.play (controller (1, 74, 10));
    EXPECT_EQ (learnedText (p), "74=volume 75=resonance");

    bindings.forget (indexOf (p, kv::ids::volume));
    EXPECT_EQ (learnedText (p), "75=resonance");
    quiet.play (controller (1, 25, 127));
    EXPECT_FLOAT_EQ (test::getParameter (p, kv::ids::cutoff), 20000.0f);

    // The transport switches cannot be learned at all.
    EXPECT_EQ (indexOf (p, kv::ids::seqRun), -1);
    EXPECT_EQ (indexOf (p, kv::ids::seqResetOnStart), -1);
}

// Learned controllers and the kit routing belong to the project: saved and restored with the host
// state, never written into a preset, kept when a preset loads.
TEST_F (PresetFolderTest, ControllersAndRoutingTravelWithTheProjectNotWithTheSound)
{
    KVProcessor p;
    p.midiCcBindings.bind (74, indexOf (p, kv::ids::cutoff));
    p.midiCcBindings.bind (7, indexOf (p, "stepVel3"));
    p.engine.routing.channel = 10;
    p.engine.routing.triggerNote = 38;

    const auto state = test::hostState (p);
    const auto text = test::hostStateText (state);
    EXPECT_TRUE (text.contains ("<CONTROLLERS><CC number=\"7\" id=\"stepVel3\"/><CC number=\"74\" id=\"cutoff\"/></CONTROLLERS>"))
        << text;
    EXPECT_TRUE (text.contains ("midiChannel=\"10\"")) << text;
    EXPECT_TRUE (text.contains ("triggerNote=\"38\"")) << text;

    KVProcessor restored;
    test::setHostState (restored, state);
    EXPECT_EQ (learnedText (restored), "7=stepVel3 74=cutoff");
    EXPECT_EQ (restored.engine.routing.channel.load(), 10);
    EXPECT_EQ (restored.engine.routing.triggerNote.load(), 38);
    const auto again = test::hostStateText (restored);
    EXPECT_TRUE (again.contains ("<CONTROLLERS><CC number=\"7\" id=\"stepVel3\"/><CC number=\"74\" id=\"cutoff\"/></CONTROLLERS>"))
        << again;

    // Neither the sound's document nor a preset file carries them.
    const auto sound = test::soundText (restored);
    EXPECT_FALSE (sound.containsIgnoreCase ("CONTROLLERS")) << sound;
    EXPECT_FALSE (sound.contains ("midiChannel")) << sound;
    ASSERT_TRUE (restored.presetLibrary.savePreset ("Kit Snare", false));
    const auto presetText = KVPresetLibrary::getUserPresetDirectory().getChildFile ("Kit Snare.pk16").loadFileAsString();
    EXPECT_FALSE (presetText.containsIgnoreCase ("CONTROLLERS")) << presetText;
    EXPECT_FALSE (presetText.contains ("triggerNote")) << presetText;

    // A preset load, even of a file that names controllers and routing, keeps the project's.
    writeFile (KVPresetLibrary::getUserPresetDirectory().getChildFile ("Stray.pk16"),
               "<ORRAKV currentPresetName=\"Stray\" midiChannel=\"3\" triggerNote=\"50\"><PARAM id=\"volume\" value=\"0.5\"/>"
               "<CONTROLLERS><CC number=\"30\" id=\"volume\"/></CONTROLLERS></ORRAKV>");
    juce::StringArray loaded;
    for (const auto& entry : restored.presetLibrary.getPresetEntries())
    {
        if (entry.name == "Stray" || entry.name == "Snare")
        {
            ASSERT_TRUE (restored.presetLibrary.loadPreset (entry)) << entry.name;
            loaded.add (entry.name);
        }
    }
    loaded.sort (false);
    EXPECT_EQ (loaded.joinIntoString (", "), "Snare, Stray") << "both files must be listed and loaded";
    EXPECT_EQ (learnedText (restored), "7=stepVel3 74=cutoff");
    EXPECT_EQ (restored.engine.routing.channel.load(), 10);
    EXPECT_EQ (restored.engine.routing.triggerNote.load(), 38);
    EXPECT_FALSE (test::soundText (restored).containsIgnoreCase ("CONTROLLERS"));

    // A project saved before any of this existed leaves the instance's own.
    auto older = juce::parseXML (text);
    ASSERT_NE (older, nullptr);
    kv::controllers::removeControllers (*older);
    older->removeAttribute ("midiChannel");
    older->removeAttribute ("triggerNote");
    KVProcessor other;
    other.midiCcBindings.bind (20, indexOf (other, kv::ids::volume));
    other.engine.routing.channel = 4;
    test::setHostState (other, test::makeEnvelope (older->toString (juce::XmlElement::TextFormat().singleLine())));
    EXPECT_EQ (learnedText (other), "20=volume");
    EXPECT_EQ (other.engine.routing.channel.load(), 4);
}

// A hostile CONTROLLERS element: what cannot be a binding is dropped, never crashes and never
// changes another binding; odd routing attributes fall back to their defaults.
TEST_F (PresetFolderTest, HostileControllerElementsAreDroppedEntryByEntry)
{
    struct Case { const char* name; juce::String entries; const char* expected; };
    juce::String manyBad, manyThenGood;
    for (int i = 0; i < 127; ++i)
        manyBad << "<CC number=\"" << (i % 2 == 0 ? "500" : "x") << "\" id=\"volume\"/>";
    manyThenGood = manyBad + "<CC number=\"1\" id=\"cutoff\"/><CC number=\"2\" id=\"resonance\"/>";
    const Case cases[] = {
        { "numbers outside 0..127", "<CC number=\"128\" id=\"cutoff\"/><CC number=\"-1\" id=\"cutoff\"/><CC number=\"99999999999\" id=\"cutoff\"/>", "" },
        { "the transport's and the mode controllers", "<CC number=\"110\" id=\"cutoff\"/><CC number=\"119\" id=\"cutoff\"/><CC number=\"123\" id=\"cutoff\"/>", "" },
        { "not whole numbers", "<CC number=\"7.5\" id=\"cutoff\"/><CC number=\"7e1\" id=\"cutoff\"/><CC number=\"\" id=\"cutoff\"/><CC id=\"cutoff\"/>", "" },
        { "unknown and transport ids", "<CC number=\"7\" id=\"noSuch\"/><CC number=\"8\" id=\"seqRun\"/><CC number=\"9\"/>", "" },
        { "a number twice", "<CC number=\"74\" id=\"cutoff\"/><CC number=\"74\" id=\"resonance\"/>", "74=cutoff" },
        { "a parameter twice", "<CC number=\"74\" id=\"cutoff\"/><CC number=\"75\" id=\"cutoff\"/>", "74=cutoff" },
        { "other elements among them", "<PARAM id=\"cutoff\" value=\"3\"/><CC number=\"74\" id=\"cutoff\"><CC number=\"1\" id=\"volume\"/></CC>", "74=cutoff" },
        { "128 entries count", manyThenGood, "1=cutoff" },
        { "an empty element forgets", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KVProcessor p;
        const auto text = "<ORRAKV currentPresetName=\"Init\"><CONTROLLERS>" + c.entries + "</CONTROLLERS></ORRAKV>";
        p.midiCcBindings.bind (30, indexOf (p, kv::ids::volume));
        test::setHostState (p, test::makeEnvelope (text));
        EXPECT_EQ (learnedText (p), c.expected);
        EXPECT_FALSE (test::soundText (p).containsIgnoreCase ("<CC")); // nothing of it reached the sound
    }

    // Routing attributes that are not whole numbers in their range read as their defaults.
    struct Routing { const char* channel; const char* trigger; int expectedChannel, expectedTrigger; };
    const Routing routings[] = { { "17", "128", 0, -1 }, { "-1", "-2", 0, -1 }, { "abc", "3.5", 0, -1 },
                                 { "16", "0", 16, 0 },   { " 5 ", "127", 5, 127 } };
    for (const auto& r : routings)
    {
        KVProcessor p;
        p.engine.routing.channel = 9;
        p.engine.routing.triggerNote = 9;
        test::setHostState (p, test::makeEnvelope (juce::String ("<ORRAKV midiChannel=\"") + r.channel + "\" triggerNote=\""
                                                   + r.trigger + "\"/>"));
        EXPECT_EQ (p.engine.routing.channel.load(), r.expectedChannel) << r.channel;
        EXPECT_EQ (p.engine.routing.triggerNote.load(), r.expectedTrigger) << r.trigger;
    }
}

// "Save as default": new instances start from the saved controllers; a damaged settings file
// gives an instance without learned controllers, nothing worse.
TEST_F (PresetFolderTest, NewInstancesStartFromTheDefaultControllers)
{
    {
        KVProcessor first;
        EXPECT_EQ (learnedText (first), "");
        first.midiCcBindings.bind (74, indexOf (first, kv::ids::cutoff));
        first.midiCcBindings.bind (71, indexOf (first, kv::ids::resonance));
        ASSERT_TRUE (kv::controllers::saveAsDefault (first.midiCcBindings));
    }
    EXPECT_TRUE (kv::controllers::defaultSettingsFile().isAChildOf (KVPresetLibrary::getPresetRootDirectory()));
    KVProcessor second;
    EXPECT_EQ (learnedText (second), "71=resonance 74=cutoff");

    // A project's own controllers still win over the default.
    second.midiCcBindings.forgetAll();
    const auto state = test::hostState (second);
    KVProcessor third;
    test::setHostState (third, state);
    EXPECT_EQ (learnedText (third), "");

    for (const char* damaged : { "", "<PULSKAR16SETTINGS><CONTROLLERS><CC number=\"x\"", "\xff\xfe garbage",
                                 "<OTHER><CONTROLLERS><CC number=\"5\" id=\"cutoff\"/></CONTROLLERS></OTHER>" })
    {
        ASSERT_TRUE (kv::controllers::defaultSettingsFile().replaceWithText (damaged));
        KVProcessor fresh;
        EXPECT_EQ (learnedText (fresh), "") << damaged;
    }
    kv::controllers::defaultSettingsFile().deleteFile();
}
