// The state document: host state envelope, round trips, the reader's tolerance of old, damaged
// and hostile documents, the destination list migrations and the sound fingerprint.

#include "state/InstanceProcessor.h"
#include "StateTestSupport.h"
#include "SequencerStatusAccess.h"
#include "state/DocumentReader.h"
#include "state/FactoryPresets.h"
#include "state/StateInternals.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace
{
using test::PresetFolderTest;
using Source = kv::PresetSource;

// The id and value are pasted into the markup as given, without escaping, so a value holding a
// quote or '<' changes the shape of the document rather than the text of the attribute.
juce::String paramChild (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// A document of the given root attributes and children.
std::unique_ptr<juce::XmlElement> document (const juce::String& attributes, const juce::String& children = {},
                                            const juce::String& tag = "ORRAKV")
{
    // Parsed with the framework's parser, so these documents reach restoreStateFromXml and the
    // migrations without passing through the instrument's own reader and its limits. The tag is a
    // parameter so tests can build foreign or differently cased roots.
    auto xml = juce::parseXML ("<" + tag + " " + attributes + ">" + children + "</" + tag + ">");
    jassert (xml != nullptr);
    return xml;
}

// Returns the value of the first child whose id matches, in document order. With duplicate
// children it therefore shows the one a first-wins reader takes, and "<missing>" tells no match
// apart from an empty value.
juce::String childValue (const juce::XmlElement& xml, const juce::String& id)
{
    for (auto* child : xml.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return "<missing>";
}

// A processor whose state differs from the defaults everywhere the document carries something.
void makeDistinctive (KVInstanceProcessor& p)
{
    // The factory preset is loaded first, which sets the name, source and program. The changes
    // after it make the sound differ from the preset, so the round trip also carries a modified
    // flag. ASSERT_TRUE in a void helper returns only from this helper, and the calling test goes
    // on.
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Melodi")));
    test::setParameter (p, "cutoff", 1234.5f);
    test::setParameter (p, "lfoDest", 20.0f);
    test::setParameter (p, "stepPitch11", 72.0f);
    test::setParameter (p, "seqResetOnStart", 1.0f);
    // Page B flag, chain mode and the editor settings are not parameters; setting them here makes
    // the round trip cover the root attributes as well as the PARAM children.
    p.engine.sequencer.setPageBInitialised (true);
    p.engine.sequencer.setChainMode (true);
    p.editorSettings.width = 1500;
    p.editorSettings.height = 854;
    p.editorSettings.valueReadout = true;
}

// ----- envelope and round trip ------------------------------------------------------------------
TEST_F (PresetFolderTest, HostStateEnvelope)
{
    KVInstanceProcessor p;
    // hostState gives the raw block a host would store. The checks below take it apart byte by
    // byte before reading it as text.
    const auto block = test::hostState (p);
    auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // At least 10 bytes are needed so that both 4-byte header words and the last byte are inside
    // the block before they are read.
    ASSERT_GT (block.getSize(), 9u);
    // The first word is a fixed little-endian magic, and the second is the text length. The 9
    // bytes left over are the two header words plus one trailing zero byte, so a 1009-byte block
    // carries 1000 bytes of text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = test::hostStateText (block);
    // One line: the declaration, a single space, then the root. The next check makes sure neither
    // a CR nor an LF appears anywhere in it.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ORRAKV "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The order of attributes is checked by index, so writing the same set in another order fails.
    // editorWidth and editorHeight are absent because a fresh instance has had no size reported.
    const juce::StringArray expectedAttributes { "currentPresetName", "pageBInitialised", "chainMode",
                                                 "modDestinationSchema", "lfoDestinationSchema", "hostProgram",
                                                 "valueReadout", "midiChannel", "triggerNote" };
    ASSERT_EQ (xml->getNumAttributes(), expectedAttributes.size());
    for (int i = 0; i < expectedAttributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedAttributes[i]);
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), "Init");
    EXPECT_EQ (xml->getStringAttribute ("modDestinationSchema"), "4");
    EXPECT_EQ (xml->getStringAttribute ("lfoDestinationSchema"), "5");
    EXPECT_EQ (xml->getStringAttribute ("midiChannel"), "0");
    EXPECT_EQ (xml->getStringAttribute ("triggerNote"), "-1");
    // One PARAM child for each parameter, plus the CONTROLLERS child, which is present even when
    // no controller has been learned.
    EXPECT_EQ (xml->getNumChildElements(), kv::kNumParameters + 1); // and the (empty) learned controllers
    EXPECT_NE (xml->getChildByName ("CONTROLLERS"), nullptr);
    // The transport run state is written into host states; its default here is on, spelled "1.0".
    EXPECT_EQ (childValue (*xml, "seqRun"), "1.0");
}

TEST_F (PresetFolderTest, HostStateRoundTripGivesTheSameDocumentAndSound)
{
    KVInstanceProcessor a;
    makeDistinctive (a);
    const auto state = test::hostState (a);

    KVInstanceProcessor b;
    test::setHostState (b, state);

    // The comparison is of the full text, so every attribute, child and number spelling must come
    // back exactly as saved.
    EXPECT_EQ (test::hostStateText (test::hostState (b)), test::hostStateText (state));
    EXPECT_EQ (test::currentName (b), "Melodi");
    EXPECT_EQ (test::currentSource (b), Source::Factory);
    EXPECT_TRUE (b.engine.sequencer.isChainMode());
    EXPECT_TRUE (b.engine.sequencer.isPageBInitialised());
    EXPECT_TRUE (b.editorSettings.valueReadout.load());
    EXPECT_EQ (b.editorSettings.width.load(), 1500);
    EXPECT_EQ (b.editorSettings.height.load(), 854);
    // Program 7 comes from the preset loaded in makeDistinctive, and it is restored even though
    // the sound was changed afterwards.
    EXPECT_EQ (b.getCurrentProgram(), 7);
    EXPECT_TRUE (b.presetLibrary.isModified());
    // The modified flag is carried by the state rather than derived anew from differing defaults.
    EXPECT_EQ (b.presetLibrary.isModified(), a.presetLibrary.isModified());

    // A restored state saves as it was restored.
    KVInstanceProcessor c;
    // A second hop, from b into c, shows that restoring and then saving is stable and does not
    // drift with each pass.
    test::setHostState (c, test::hostState (b));
    EXPECT_EQ (test::hostStateText (test::hostState (c)), test::hostStateText (state));

    // Same sound, sample for sample.
    a.setRandomSeed (11);
    b.setRandomSeed (11);
    const auto x = test::renderHit (a, 0.5);
    const auto y = test::renderHit (b, 0.5);
    ASSERT_EQ (x.size(), y.size());
    EXPECT_EQ (x, y);
    // A peak above 0.1 rules out two silent renders, which would make the equality above pass
    // trivially.
    EXPECT_GT (test::measureHit (x).peak, 0.1f);

}

TEST_F (PresetFolderTest, RestoringAnUntouchedPresetIsNotModified)
{
    // Every factory preset, the Init sound and a user preset: after saving the host state and
    // restoring it into a fresh instance, the sound still counts as the preset.
    KVInstanceProcessor source;
    // The user preset "Mine" is made from a factory sound with one parameter moved and saved into
    // the fixture's user folder, so it differs from every factory preset.
    ASSERT_TRUE (source.presetLibrary.loadPreset (test::factoryEntry ("Jazzy Base")));
    test::setParameter (source, "untz", -0.5f);
    ASSERT_TRUE (source.presetLibrary.savePreset ("Mine", false));

    // The names checked are the Init sound, the user preset and every factory entry the library
    // lists.
    juce::StringArray names { "Init", "Mine" };
    for (const auto& e : source.presetLibrary.getPresetEntries())
        if (e.source == Source::Factory)
            names.add (e.name);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        KVInstanceProcessor a;
        if (name == "Mine")
        {
            // Loads the file written by savePreset above, under the user source.
            ASSERT_TRUE (a.presetLibrary.loadPreset ({ Source::User, name, KVPresetLibrary::getUserPresetDirectory().getChildFile ("Mine.pk16") }));
        }
        else if (name != "Init")
        {
            ASSERT_TRUE (a.presetLibrary.loadPreset (test::factoryEntry (name)));
        }
        // A precondition: straight after loading, the instance must not already count as modified,
        // or the check after the restore would prove nothing.
        ASSERT_FALSE (a.presetLibrary.isModified());

        KVInstanceProcessor b;
        test::setHostState (b, test::hostState (a));
        EXPECT_FALSE (b.presetLibrary.isModified());
        // A restored instance that found its preset has a nonzero fingerprint to compare against.
        // Zero is what the next test shows when there is nothing to compare with.
        EXPECT_NE (b.presetLibrary.getFingerprint(), 0);

        // Moving one value afterwards must set the flag, so the false above is not just a flag
        // that never changes.
        test::setParameter (b, "volume", 0.123f);
        EXPECT_TRUE (b.presetLibrary.isModified());
    }
}

TEST_F (PresetFolderTest, RestoringAStateWhosePresetIsGoneCountsAsModified)
{
    KVInstanceProcessor a;
    ASSERT_TRUE (a.presetLibrary.savePreset ("Gone", false));
    const auto state = test::hostState (a);
    // The preset file is deleted after the state is taken, so the restore names a preset that no
    // longer exists.
    KVPresetLibrary::getUserPresetDirectory().getChildFile ("Gone.pk16").deleteFile();

    KVInstanceProcessor b;
    test::setHostState (b, state);
    EXPECT_EQ (test::currentName (b), "Gone");
    // With no file to compare against, the fingerprint stays zero and the sound counts as
    // modified, while the name is still kept.
    EXPECT_EQ (b.presetLibrary.getFingerprint(), 0);
    EXPECT_TRUE (b.presetLibrary.isModified());
}

// ----- refused host data ------------------------------------------------------------------------
TEST_F (PresetFolderTest, BadHostDataChangesNothing)
{
    KVInstanceProcessor donor;
    auto donorXml = juce::parseXML (test::hostStateText (donor));
    ASSERT_NE (donorXml, nullptr);
    // The donor differs from p in its name and cutoff, so a refused case that wrongly loaded any
    // part of it would show up in the text comparison.
    donorXml->setAttribute ("currentPresetName", "Other");
    for (auto* child : donorXml->getChildIterator())
        if (child->getStringAttribute ("id") == "cutoff")
            child->setAttribute ("value", "20.0");
    // singleLine matches the form the instrument writes into host states.
    const auto good = donorXml->toString (juce::XmlElement::TextFormat().singleLine());

    juce::MemoryBlock randomBytes (2000);
    // A fixed seed makes the 2000 random bytes the same on every run.
    juce::Random (3).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    juce::MemoryBlock invalidUtf8 = test::makeEnvelope (good);
    // Offset 40 is past the 8-byte header, inside the text. 0xc3 opens a two-byte UTF-8 sequence
    // and 0x28 is not a continuation byte, so the text is no longer valid UTF-8.
    static_cast<char*> (invalidUtf8.getData())[40] = (char) 0xc3;
    static_cast<char*> (invalidUtf8.getData())[41] = (char) 0x28;

    const auto envelope = test::makeEnvelope (good);
    // header8 holds only the 8 header bytes, with no text and no trailing zero. truncated holds
    // the first half of the whole envelope.
    juce::MemoryBlock header8 (envelope.getData(), 8);
    juce::MemoryBlock truncated (envelope.getData(), envelope.getSize() / 2);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    // Every case must leave p exactly as it was. This covers a broken envelope (size, magic,
    // stored length), text that is not a usable document, document types and entities, nesting
    // built to exhaust a parser, invalid encodings, and a processing instruction followed by text.
    const Case cases[] = {
        { "empty", {} },
        { "random bytes", randomBytes },
        { "only the header", header8 },
        { "truncated", truncated },
        { "wrong magic", test::makeEnvelope (good, -1, 0x21324357) },
        { "zero length", test::makeEnvelope (good, 0) },
        { "length short of the text", test::makeEnvelope (good, 200) },
        { "not xml", test::makeEnvelope ("this is not a document") },
        { "foreign root", test::makeEnvelope ("<OTHERSYNTH currentPresetName=\"X\" chainMode=\"1\">" + paramChild ("cutoff", "20") + "</OTHERSYNTH>") },
        { "document type", test::makeEnvelope ("<!DOCTYPE ORRAKV SYSTEM \"/etc/passwd\"><ORRAKV>&x;</ORRAKV>") },
        { "entity made of markup", test::makeEnvelope ("<ORRAKV>&<PARAM id=\"cutoff\" value=\"20\"/>;</ORRAKV>") },
        { "deeply nested", test::makeEnvelope ("<ORRAKV>" + juce::String::repeatedString ("<a>", 200000) + "</ORRAKV>") },
        { "nested in attributes' disguise", test::makeEnvelope ("<ORRAKV x=\"/>\">" + juce::String::repeatedString ("<a b='/>'>", 5000) + "</ORRAKV>") },
        { "invalid utf-8", invalidUtf8 },
        { "character reference to nothing", test::makeEnvelope ("<ORRAKV currentPresetName=\"&#0;\"/>") },
        // The framework's XML reader would never return from this one.
        { "instruction before text", test::makeEnvelope ("<ORRAKV currentPresetName=\"X\"><?pi?>text" + paramChild ("cutoff", "20") + "</ORRAKV>") },
    };

    // p is given a preset, one undo entry and an editor size, so a refused state can be seen to
    // leave all three alone.
    KVInstanceProcessor p;
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Cowbell")));
    // Wrapping the change in beginUiEdit and endUiEdit records exactly one undo entry, which each
    // case below checks is still there.
    p.editHistory.beginUiEdit ({ "cutoff" });
    test::setParameter (p, "cutoff", 3000.0f);
    p.editHistory.endUiEdit();
    p.editorSettings.width = 1400;
    p.editorSettings.height = 797;
    const auto before = test::hostStateText (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same p is reused across all cases, so a case that changed anything would also break
        // the checks of every case after it.
        test::setHostState (p, c.data);
        EXPECT_EQ (test::hostStateText (p), before);
        EXPECT_EQ (p.editHistory.getNumUndoEntries(), 1u);
        EXPECT_TRUE (p.presetLibrary.isModified());
    }

    // A stored length beyond the data is cut to the data: a complete text still loads.
    test::setHostState (p, test::makeEnvelope (good, 1 << 30));
    // The stored length of 1 << 30 above lies far beyond the block. It is cut to the data present,
    // and since the whole text is there it loads. A successful restore leaves no undo entries.
    EXPECT_EQ (test::currentName (p), "Other");
    EXPECT_FLOAT_EQ (test::getParameter (p, "cutoff"), 20.0f);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
}

// Numbers the parameters cannot hold are clamped; text that is no number gives the default.
TEST_F (PresetFolderTest, ValuesAreClampedOrDefaulted)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // For cutoff, 5515.448 is the default that text without a number gives, and 20 and 20000 are
    // the ends of its range. Partial numbers such as "12abc" or "5e" give the default, not 12 or
    // 5. "3.4e39" lies beyond float range yet clamps to 20000 instead of becoming infinite. An
    // underflowing "1e-999…" becomes 0 and clamps up to 20. Choices round, so "2.6" gives 3.
    const Case cases[] = {
        { "cutoff", "abc", 5515.448f },
        { "cutoff", "", 5515.448f },
        { "cutoff", "nan", 5515.448f },
        { "cutoff", "12abc", 5515.448f },
        { "cutoff", "5e", 5515.448f },
        { "cutoff", "inf", 20000.0f },
        { "cutoff", "-Infinity", 20.0f },
        { "cutoff", "1e999", 20000.0f },
        { "cutoff", "1e99999999999999999999", 20000.0f },
        { "cutoff", "-1e99999999999999999999", 20.0f },
        { "cutoff", "1e-99999999999999999999", 20.0f },
        { "cutoff", "0e99999999999999999999", 20.0f },
        { "cutoff", "3.4e39", 20000.0f },
        { "cutoff", "  440.5  ", 440.5f },
        { "cutoff", "+880", 880.0f },
        { "cutoff", "1.5e3", 1500.0f },
        { "resonance", "7", 1.0f },
        { "resonance", "-0", 0.0f },
        { "vco1Freq", "0.000000000000000000000000000000000000000000000000001", 1.0f },
        { "modADest", "1e10", 25.0f },
        { "modADest", "-5", 0.0f },
        { "modADest", "2.6", 3.0f },
        { "lfoDest", "28.4", 28.0f },
        { "hardSync", "0.7", 1.0f },
        { "hardSync", "garbage", 0.0f },
        { "pitchSteps", "300", 15.0f },
    };

    KVInstanceProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = \"" + c.text + "\"");
        // Each case starts from the Init sound, so what an earlier case set cannot leak into this
        // one.
        p.presetLibrary.loadInitPreset();
        // Move the parameter away from its default first, so a default must really be applied.
        auto* parameter = p.treeState.getParameter (c.id);
        // The normalised value is moved to 0.1 or 0.9, whichever is farther from where it stands.
        // An expected default then has to be written by the restore, not merely left in place.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);

        // The current schema numbers (4 and 5) stop the migrations from remapping modADest and
        // lfoDest. Without them, legacy mapping would turn "2.6" into something other than 3.
        auto xml = document ("currentPresetName=\"Values\" modDestinationSchema=\"4\" lfoDestinationSchema=\"5\"",
                             paramChild (c.id, c.text));
        test::setHostState (p, test::makeEnvelope (xml->toString (juce::XmlElement::TextFormat().singleLine())));

        const float value = test::getParameter (p, c.id);
        EXPECT_TRUE (std::isfinite (value));
        // The tolerance is relative (1e-5) with a small absolute floor, so expected values of 0
        // are still checked.
        EXPECT_NEAR (value, c.expected, std::abs (c.expected) * 1.0e-5f + 1.0e-6f);

        // What is written next is an ordinary number again.
        auto out = juce::parseXML (test::hostStateText (p));
        ASSERT_NE (out, nullptr);
        // Whatever text was read, the value saved afterwards reads back as an ordinary finite
        // number: no "nan" or "inf" is written out again.
        EXPECT_EQ (kv::state::readNumber (childValue (*out, c.id)).kind, kv::state::Number::Kind::Finite);
    }
}

TEST_F (PresetFolderTest, DuplicateChildrenKeepTheFirst)
{
    KVInstanceProcessor p;
    // Under schema 3 the migration leaves values unchanged (see the migration cases), so the
    // expected 5 is the first modADest as written, not a remapped value.
    auto xml = document ("currentPresetName=\"Dup\" modDestinationSchema=\"3\"",
                         paramChild ("modADest", "5") + paramChild ("modADest", "9") + paramChild ("cutoff", "300")
                             + paramChild ("cutoff", "9000"));
    // Called directly, with no name, no source and no file, so the document's own attributes
    // decide and no envelope is involved.
    p.stateDocument.restoreStateFromXml (*xml, {}, Source::None, {});
    EXPECT_EQ (test::getParameter (p, "modADest"), 5.0f);
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 300.0f, 1.0e-3f);

    // Counts the cutoff children in what is written afterwards: a duplicate in the input does not
    // become a duplicate in the output.
    int cutoffChildren = 0;
    const auto written = p.stateDocument.createStateXml();
    for (auto* child : written->getChildIterator())
        cutoffChildren += child->getStringAttribute ("id") == "cutoff" ? 1 : 0;
    EXPECT_EQ (cutoffChildren, 1);
}

// ----- reading documents -----------------------------------------------------------------------
TEST_F (PresetFolderTest, ReadingTakesIdentityFlagsAndKeepsTheTransport)
{
    KVInstanceProcessor p;
    // The run state defaults to on; the first restore below carries no seqRun child, so it must
    // stay on.
    ASSERT_EQ (test::getParameter (p, "seqRun"), 1.0f);

    // No transport in the document: the run state stays on.
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"Kick\" currentPresetSource=\"user\" pageBInitialised=\"yes\" chainMode=\"T\"",
                                      paramChild ("cutoff", "400")),
                           {}, Source::None, "/some/where/Kick.pk16");
    // "yes" and "T" are both read as true for the two flags. The name and source come from the
    // document because the caller passed none, and the file path comes from the caller.
    EXPECT_EQ (test::getParameter (p, "seqRun"), 1.0f);
    EXPECT_EQ (test::currentName (p), "Kick");
    EXPECT_EQ (test::currentSource (p), Source::User);
    {
        EXPECT_EQ (p.presetLibrary.identity().file, "/some/where/Kick.pk16");
    }
    EXPECT_TRUE (p.engine.sequencer.isPageBInitialised());
    EXPECT_TRUE (p.engine.sequencer.isChainMode());
    // The sequencer is told that its state was replaced, through a flag read by the test access
    // class.
    EXPECT_TRUE (KVSequencerStatusAccess::takeStateReplaced (p.engine.sequencer));

    // A host state that carries the transport sets it. The restored project plays page A, as it
    // would in a fresh instance, even where this one was showing page B.
    p.engine.sequencer.setEditPage (1);
    // This document has no chainMode attribute, so chain mode goes back to off. The sequencer's
    // edit page is set to 0 even though it stood at 1 before.
    auto xml = document ("currentPresetName=\"Kick\"", paramChild ("seqRun", "0") + paramChild ("seqResetOnStart", "1"));
    // toString with its default format adds a declaration and line breaks; the host state reader
    // accepts that form too.
    test::setHostState (p, test::makeEnvelope (xml->toString()));
    EXPECT_EQ (test::getParameter (p, "seqRun"), 0.0f);
    EXPECT_EQ (test::getParameter (p, "seqResetOnStart"), 1.0f);
    EXPECT_FALSE (p.engine.sequencer.isChainMode());
    EXPECT_EQ (p.engine.sequencer.getEditPage(), 0);

    // The caller's name and source win over the document's.
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"Doc\" currentPresetSource=\"legacy\""), "Given", Source::Factory, {});
    // A name and source given by the caller take priority over the document's "Doc" and "legacy".
    EXPECT_EQ (test::currentName (p), "Given");
    EXPECT_EQ (test::currentSource (p), Source::Factory);
}

TEST_F (PresetFolderTest, NameAndSourceOfTheDocument)
{
    struct Case
    {
        const char* attributes;
        const char* name;
        Source source;
    };
    // A missing name gives "Init" with no source, whatever source is written. "Init" with a
    // factory source also gives no source. An empty name is kept as empty. Source spellings are
    // case-sensitive, so "User" gives none while "legacy" gives Legacy. Spaces around a name are
    // kept.
    const Case cases[] = {
        { "currentPresetSource=\"user\"", "Init", Source::None },
        { "currentPresetName=\"Init\" currentPresetSource=\"factory\"", "Init", Source::None },
        { "currentPresetName=\"\" currentPresetSource=\"user\"", "", Source::User },
        { "currentPresetName=\"Bass\" currentPresetSource=\"User\"", "Bass", Source::None },
        { "currentPresetName=\"Bass\" currentPresetSource=\"legacy\"", "Bass", Source::Legacy },
        { "currentPresetName=\" Spaced \"", " Spaced ", Source::None },
    };

    KVInstanceProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        p.stateDocument.restoreStateFromXml (*document (c.attributes), {}, Source::None, {});
        EXPECT_EQ (test::currentName (p), c.name);
        EXPECT_EQ (test::currentSource (p), c.source);
    }

    // A name no preset could have (a damaged or hostile document) is cut to a sane length.
    const auto huge = juce::String::repeatedString ("Kick", 250000);
    // The name is 1,000,000 characters ("Kick" times 250,000) and is cut to its first 256.
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"" + huge + "\""), {}, Source::None, {});
    EXPECT_EQ (test::currentName (p), huge.substring (0, 256));
}

TEST_F (PresetFolderTest, ForeignRootKeepsTheParametersButTakesIdentity)
{
    KVInstanceProcessor p;
    const auto cutoff = test::getParameter (p, "cutoff");
    // With a root of another name, no parameters are applied, but the name and the chain mode flag
    // are still taken from it.
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"Alien\" chainMode=\"1\"", paramChild ("cutoff", "100"), "SOMETHING"),
                           {}, Source::None, {});
    EXPECT_EQ (test::getParameter (p, "cutoff"), cutoff);
    EXPECT_EQ (test::currentName (p), "Alien");
    EXPECT_TRUE (p.engine.sequencer.isChainMode());

    // The root tag in another letter case is ours; the tree keeps the proper spelling.
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"Lower\"", paramChild ("cutoff", "100"), "orrakv"), {}, Source::None, {});
    // The root matches regardless of letter case, so the parameter is applied; the tree written
    // afterwards uses the upper-case tag.
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 100.0f, 1.0e-3f);
    EXPECT_EQ (p.stateDocument.createStateXml()->getTagName(), "ORRAKV");
}

TEST_F (PresetFolderTest, PatchCablesAreDiscarded)
{
    // Each spelling of the tag is dropped both on reading and on writing, and the parameter next
    // to it is still read.
    for (auto* tag : { "PatchCables", "patchcables", "PATCHCABLES" })
    {
        SCOPED_TRACE (tag);
        KVInstanceProcessor p;
        auto xml = document ("currentPresetName=\"Old\"", juce::String ("<") + tag + "><Cable from=\"1\" to=\"2\"/></" + tag + ">"
                                                              + paramChild ("cutoff", "640"));
        p.stateDocument.restoreStateFromXml (*xml, {}, Source::None, {});
        EXPECT_NEAR (test::getParameter (p, "cutoff"), 640.0f, 1.0e-3f);
        EXPECT_EQ (p.stateDocument.createStateXml()->getChildByName (tag), nullptr);
    }
}

TEST_F (PresetFolderTest, UnknownChildrenAndAttributesSurvive)
{
    KVInstanceProcessor p;
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"X\" futureFlag=\"7\"", paramChild ("pitchFmAmt", "0.0") + paramChild ("cutoff", "500")),
                           {}, Source::None, {});
    auto out = p.stateDocument.createStateXml();
    // An attribute the instrument does not know is kept and written out again unchanged.
    EXPECT_EQ (out->getStringAttribute ("futureFlag"), "7");
    // The value keeps its text "0.0" exactly as read, rather than being respelled.
    EXPECT_EQ (childValue (*out, "pitchFmAmt"), "0.0");
    EXPECT_EQ (out->getNumChildElements(), kv::kNumParameters + 1);
}

// ----- host attributes ------------------------------------------------------------------------
TEST_F (PresetFolderTest, HostProgramIsClampedAndOnlyUsedWithoutAListedPreset)
{
    struct Case
    {
        const char* name;
        const char* hostProgram; // nullptr: no attribute
        int expected;
    };
    // A marker that the loop turns into getNumPrograms() - 1, so the expected value follows
    // whatever program count the instance reports.
    constexpr int kLastProgram = -1; // the last of the host's programs
    // hostProgram is used only when the name is not a listed preset. It is clamped to the valid
    // programs, and text without a number gives 0. A listed name such as "Cowbell" picks its own
    // program (3) and ignores the 9, and "Init" gives 0.
    const Case cases[] = {
        { "Unlisted", nullptr, 0 },
        { "Unlisted", "5", 5 },
        { "Unlisted", "9999", kLastProgram },
        { "Unlisted", "-3", 0 },
        { "Unlisted", "abc", 0 },
        { "Unlisted", "99999999999999999999", kLastProgram },
        { "Unlisted", "-2147483648", 0 },
        { "Cowbell", "9", 3 },
        { "Init", "9", 0 },
    };

    KVInstanceProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + (c.hostProgram != nullptr ? c.hostProgram : "-"));
        // The program is set to 1 before each case, so an expected 0 shows that the restore wrote
        // it, not that it was left in place.
        p.setCurrentProgram (1);
        juce::String attributes = juce::String ("currentPresetName=\"") + c.name + "\"";
        if (c.hostProgram != nullptr)
            attributes << " hostProgram=\"" << c.hostProgram << "\"";
        test::setHostState (p, test::makeEnvelope (document (attributes)->toString()));
        EXPECT_EQ (p.getCurrentProgram(), c.expected == kLastProgram ? p.getNumPrograms() - 1 : c.expected);
    }
}

TEST_F (PresetFolderTest, EditorSizeAndValueReadout)
{
    struct Case
    {
        const char* attributes;
        int width, height;
    };
    // Width and height are taken only as a pair of positive numbers. A zero, a negative value,
    // text or a missing half keeps both at the 1400 × 797 set before each case.
    const Case cases[] = {
        { "editorWidth=\"1500\" editorHeight=\"854\"", 1500, 854 },
        { "editorWidth=\"0\" editorHeight=\"900\"", 1400, 797 },
        { "editorWidth=\"1500\"", 1400, 797 },
        { "editorWidth=\"-5\" editorHeight=\"-5\"", 1400, 797 },
        { "editorWidth=\"wide\" editorHeight=\"tall\"", 1400, 797 },
        { "", 1400, 797 },
    };

    KVInstanceProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        p.editorSettings.width = 1400;
        p.editorSettings.height = 797;
        // valueReadout="1" is part of every case, so it must be read whatever happens to the size.
        test::setHostState (p, test::makeEnvelope (document (juce::String ("valueReadout=\"1\" ") + c.attributes)->toString()));
        EXPECT_EQ (p.editorSettings.width.load(), c.width);
        EXPECT_EQ (p.editorSettings.height.load(), c.height);
        EXPECT_TRUE (p.editorSettings.valueReadout.load());
    }

    // The size is only written once the editor has reported one.
    KVInstanceProcessor fresh;
    auto xml = juce::parseXML (test::hostStateText (fresh));
    // A fresh instance writes no size, because nothing has reported one yet, and writes the
    // readout flag as "0".
    EXPECT_FALSE (xml->hasAttribute ("editorWidth"));
    EXPECT_EQ (xml->getStringAttribute ("valueReadout"), "0");
    // Once a size is set, the next save writes it.
    fresh.editorSettings.width = 1320;
    fresh.editorSettings.height = 751;
    xml = juce::parseXML (test::hostStateText (fresh));
    EXPECT_EQ (xml->getStringAttribute ("editorWidth"), "1320");
    EXPECT_EQ (xml->getStringAttribute ("editorHeight"), "751");
}

// ----- migrations ------------------------------------------------------------------------------
TEST (StateMigration, ModulationDestinations)
{
    struct Case
    {
        const char* schema; // nullptr: no attribute
        const char* value;
        const char* expected;
    };
    // A schema of 3 or above keeps values as they are. A missing schema, a schema of 0 to 2, or
    // one that is not a number maps old choices: 3→5, 4→8, 5→13, 6→14, 7→11, 10→16, while 8, 9,
    // 11, negatives and text give 0. Fractions round first, so "10.4" → 10 → 16 and "2.5" → 3 → 5.
    // Schema 2 maps differently, e.g. 15→16 and 24→25.
    const Case cases[] = {
        { "3", "0", "0" },       { "3", "17", "17" },
        { nullptr, "3", "5" },   { nullptr, "10.4", "16" }, { nullptr, "11", "0" }, { nullptr, "1", "1" },
        { nullptr, "2", "2" },   { nullptr, "4", "8" },     { nullptr, "5", "13" }, { nullptr, "6", "14" },
        { nullptr, "7", "11" },  { nullptr, "8", "0" },     { nullptr, "9", "0" },  { nullptr, "10", "16" },
        { nullptr, "0", "0" },   { nullptr, "-1", "0" },    { nullptr, "2.5", "5" }, { nullptr, "junk", "0" },
        { "1", "6", "14" },      { "0", "6", "14" },        { "abc", "6", "14" },
        { "2", "15", "16" },     { "2", "14", "14" },       { "2", "24", "25" },
        { "7", "3", "3" },       { "4", "3", "3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.schema != nullptr ? c.schema : "-") + " / " + c.value);
        juce::String attributes = c.schema != nullptr ? juce::String ("modDestinationSchema=\"") + c.schema + "\"" : juce::String();
        // Both destination children carry the same value and must map alike. The cutoff child and
        // the other root attribute are there to show that the migration touches nothing else.
        auto xml = document (attributes + " other=\"x\"", paramChild ("modADest", c.value) + paramChild ("modBDest", c.value)
                                                            + paramChild ("cutoff", "1.25"));
        KVStateDocument::migrateLegacyModDestinationChoices (*xml);
        EXPECT_EQ (childValue (*xml, "modADest"), c.expected);
        EXPECT_EQ (childValue (*xml, "modBDest"), c.expected);
        EXPECT_EQ (childValue (*xml, "cutoff"), "1.25");
        EXPECT_EQ (xml->getStringAttribute ("other"), "x");
        // After the migration the schema reads "4", unless it was already a number above 3, in
        // which case it is left as written (e.g. "7").
        const bool current = c.schema != nullptr && kv::state::readInteger (c.schema) > 3;
        EXPECT_EQ (xml->getStringAttribute ("modDestinationSchema"), current ? juce::String (c.schema) : juce::String ("4"));
    }

    // Only the first matching child is rewritten; a missing child is skipped.
    auto xml = document ("", paramChild ("modADest", "3") + paramChild ("modADest", "3"));
    // Only the first modADest is rewritten (3 → 5); the second keeps 3, and a missing modBDest is
    // not created.
    KVStateDocument::migrateLegacyModDestinationChoices (*xml);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("value"), "5");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("value"), "3");
    EXPECT_EQ (childValue (*xml, "modBDest"), "<missing>");
}

TEST (StateMigration, LfoDestination)
{
    struct Case
    {
        const char* schema;
        const char* value;
        const char* expected;
    };
    // With no schema, old LFO choices map as 13→6, 14→7, 3→5, 10→16, and 11, 12, 15 and empty text
    // give 0. Fractions round first, so "13.5" → 14 → 7. Schemas 1 and 2 use their own mappings;
    // schema 3 and above keep the value.
    const Case cases[] = {
        { nullptr, "13", "6" }, { nullptr, "14", "7" }, { nullptr, "11", "0" }, { nullptr, "12", "0" },
        { nullptr, "3", "5" },  { nullptr, "10", "16" }, { nullptr, "15", "0" }, { "1", "7", "11" },
        { "2", "15", "16" },    { "2", "14", "14" },    { "3", "20", "20" },    { "4", "27", "27" },
        { "5", "3", "3" },      { "9", "3", "3" },      { nullptr, "13.5", "7" }, { nullptr, "", "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.schema != nullptr ? c.schema : "-") + " / " + c.value);
        juce::String attributes = c.schema != nullptr ? juce::String ("lfoDestinationSchema=\"") + c.schema + "\"" : juce::String();
        auto xml = document (attributes, paramChild ("lfoDest", c.value));
        KVStateDocument::migrateLegacyLfoDestinationChoice (*xml);
        EXPECT_EQ (childValue (*xml, "lfoDest"), c.expected);
        // The LFO schema attribute becomes "5" unless it already reads 5 or more, one step above
        // the threshold of the modulation migration.
        const bool current = c.schema != nullptr && kv::state::readInteger (c.schema) >= 5;
        EXPECT_EQ (xml->getStringAttribute ("lfoDestinationSchema"), current ? juce::String (c.schema) : juce::String ("5"));
    }
}

TEST_F (PresetFolderTest, FactoryPresetOfSchemaThreeReadsCurrent)
{
    // Read from a factory preset file with the instrument's reader, then migrated directly,
    // without any processor.
    auto xml = kv::state::readDocumentFile (KVPresetLibrary::getFactoryPresetDirectory().getChildFile ("Snare.pk16"));
    ASSERT_NE (xml, nullptr);
    KVStateDocument::migrateLegacyModDestinationChoices (*xml);
    EXPECT_EQ (childValue (*xml, "modADest"), "0");
    EXPECT_EQ (xml->getStringAttribute ("modDestinationSchema"), "4");

    // Restoring an old document applies the migration to the parameters.
    KVInstanceProcessor p;
    // A document without schema attributes is treated as the oldest form, so restoring it remaps
    // both choices before they reach the parameters: 3 → 5 and 13 → 6.
    p.stateDocument.restoreStateFromXml (*document ("currentPresetName=\"Old\"", paramChild ("modBDest", "3") + paramChild ("lfoDest", "13")),
                           {}, Source::None, {});
    EXPECT_EQ (test::getParameter (p, "modBDest"), 5.0f);
    EXPECT_EQ (test::getParameter (p, "lfoDest"), 6.0f);
}

TEST (StateDocument, RemoveTransportParameters)
{
    auto xml = document ("", paramChild ("seqRun", "1") + paramChild ("cutoff", "1") + paramChild ("seqResetOnStart", "0")
                                 + paramChild ("seqRun", "0"));
    // Every seqRun and seqResetOnStart child is removed, the repeated seqRun included, so only the
    // cutoff child remains.
    KVStateDocument::removeTransportParametersFromPresetXml (*xml);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "cutoff");
}

// ----- fingerprint ----------------------------------------------------------------------------
TEST_F (PresetFolderTest, FingerprintCoversTheSoundOnly)
{
    KVInstanceProcessor p;
    const auto base = p.stateDocument.createStateXml();
    // A fresh instance's document gives a nonzero fingerprint; a null document gives 0, the value
    // other tests read as "nothing to compare".
    const auto fp = p.stateDocument.calculateSoundFingerprint (base.get());
    EXPECT_NE (fp, 0);
    EXPECT_EQ (p.stateDocument.calculateSoundFingerprint (nullptr), 0);

    // Each variant copies the base document and changes one thing, so any difference in
    // fingerprint comes from that change alone.
    const auto variant = [&] (const std::function<void (juce::XmlElement&)>& change) {
        auto copy = std::make_unique<juce::XmlElement> (*base);
        change (*copy);
        return p.stateDocument.calculateSoundFingerprint (copy.get());
    };

    // Ignored: name, source, transport, cables, host attributes, spelling of flags and numbers.
    EXPECT_EQ (fp, variant ([] (auto& x) { x.setAttribute ("currentPresetName", "Other"); }));
    EXPECT_EQ (fp, variant ([] (auto& x) { x.setAttribute ("currentPresetSource", "user"); }));
    EXPECT_EQ (fp, variant ([] (auto& x) { x.setAttribute ("hostProgram", 4); x.setAttribute ("editorWidth", 1500); }));
    EXPECT_EQ (fp, variant ([] (auto& x) { x.setAttribute ("valueReadout", "1"); }));
    EXPECT_EQ (fp, variant ([] (auto& x) { x.createNewChildElement ("PatchCables"); }));
    // Removing chainMode counts the same as its default off, and "false" the same as the base's
    // page B flag. Only the value read matters, not how it is spelled.
    EXPECT_EQ (fp, variant ([] (auto& x) { x.removeAttribute ("chainMode"); }));
    EXPECT_EQ (fp, variant ([] (auto& x) { x.setAttribute ("pageBInitialised", "false"); }));
    // The transport parameters are left out of the fingerprint, even when given a value they could
    // hold.
    EXPECT_EQ (fp, variant ([] (auto& x) {
                  for (auto* c : x.getChildIterator())
                      if (c->getStringAttribute ("id") == "seqRun" || c->getStringAttribute ("id") == "seqResetOnStart")
                          c->setAttribute ("value", "0.5");
              }));
    EXPECT_EQ (fp, variant ([] (auto& x) {
                  for (auto* c : x.getChildIterator())
                      if (c->getStringAttribute ("id") == "tempo")
                          c->setAttribute ("value", "120");
              }));
    // The fingerprint works on values after clamping: "-3" clamps to 0, the value the base already
    // holds, so the sound is unchanged.
    EXPECT_EQ (fp, variant ([] (auto& x) {
                  for (auto* c : x.getChildIterator())
                      if (c->getStringAttribute ("id") == "resonance")
                          c->setAttribute ("value", "-3"); // clamps to the 0 it holds
              }));

    // Covered: values, page flags, other root attributes, unknown children.
    EXPECT_NE (fp, variant ([] (auto& x) {
                  for (auto* c : x.getChildIterator())
                      if (c->getStringAttribute ("id") == "resonance")
                          c->setAttribute ("value", "0.5");
              }));
    // Turning chain mode or the page B flag on does change the fingerprint, as does an unknown
    // root attribute or an extra PARAM child.
    EXPECT_NE (fp, variant ([] (auto& x) { x.setAttribute ("chainMode", "1"); }));
    EXPECT_NE (fp, variant ([] (auto& x) { x.setAttribute ("pageBInitialised", "1"); }));
    EXPECT_NE (fp, variant ([] (auto& x) { x.setAttribute ("futureFlag", "1"); }));
    EXPECT_NE (fp, variant ([] (auto& x) { x.createNewChildElement ("PARAM")->setAttribute ("id", "pitchFmAmt"); }));
}

TEST (StateDocument, FingerprintIsTheHashOfTheTextForm)
{
    // The hash itself: h = h * 101 + c over the code points, wrapping.
    EXPECT_EQ (kv::state::hashText (""), 0);
    // Worked value: "AB" gives 65 × 101 + 66 = 6631.
    EXPECT_EQ (kv::state::hashText ("A"), 65);
    EXPECT_EQ (kv::state::hashText ("AB"), 65 * 101 + 66);
    // The framework's 64-bit string hash gives the same result on 100 characters, which is enough
    // to wrap many times over; this ties the recurrence and its wrapping to hashCode64.
    EXPECT_EQ (kv::state::hashText (juce::String::repeatedString ("x", 100)), juce::String::repeatedString ("x", 100).hashCode64());
}

// ----- document reader ------------------------------------------------------------------------
// How deep the tree of a document goes; text elements do not count.
int treeDepth (const juce::XmlElement& e)
{
    // An element with no element children counts as depth 1; each level of nesting adds one. Text
    // children are skipped, so text does not add depth.
    int deepest = 0;
    for (auto* c : e.getChildIterator())
        if (! c->isTextElement())
            deepest = std::max (deepest, treeDepth (*c));
    return deepest + 1;
}

// What the reader makes of well-formed documents and of the shapes damaged and hostile ones take:
// the depth of the tree it reads, or -1 when it refuses the document.
TEST (DocumentReader, ReadsWellFormedDocumentsAndRefusesTheRest)
{
    // The accepted cases cover the forms written by the instrument and by hosts: declarations, CR
    // LF, the five named references, numeric ones, comments, CDATA, instructions, quotes inside
    // attributes, repeated attributes, and trailing bytes after the root. Refused are documents
    // that are empty, cut or malformed; bad references, including code points past 0x10FFFF,
    // surrogates and 0; a repeated attribute that is itself malformed; any document type; and text
    // after an instruction.
    const std::pair<const char*, int> cases[] = {
        // What the instrument and earlier versions write: declaration, CR LF, references, white space.
        { "<a/>", 1 },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a x=\"1\">\r\n  <b/>\r\n</a>\r\n", 2 },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a x=\"&amp;&lt;&gt;&quot;&apos;&#10;&#13;&#9;&#233;&#x1F941;\"/>", 1 },
        { "\r\n  <?xml version=\"1.0\"?><a/>", 1 },
        { "<\xc3\xa9l\xc3\xa9ment attribut\xc3\xa9=\"\xc3\xa9t\xc3\xa9\"/>", 1 },
        { "<a><b><c/></b></a>", 3 },
        { "<a><!-- <b><c><d> --><b/></a>", 2 },
        { "<a><![CDATA[<b><c><d> & ]]><b/></a>", 2 },
        { "<a x='/>' y=\"'>\"><b/></a>", 2 },
        { "<a>text &amp; &#65; &#x42; more<b/></a>", 2 },
        { "<a><?pi <b><c> ?><b/></a>", 2 },
        { "<a><?pi?> <b/></a>", 2 },
        { "<a x=\"&lt;b&gt;\"><b/></a>", 2 },
        { "<a><b><c><d><e><f/></e></d></c></b></a>", 6 },
        { "<a x=\"1\" x=\"2\" y=\"3\"/>", 1 },
        { "<a x=\"1\" x=\"&amp;&#233;\"/>", 1 },
        // Hosts have padded states: what follows the outer element is not read.
        { "<a><b/></a>\n garbage <c", 2 },
        { "<a/><b><c/></b>", 1 },
        // Refused: not a document, cut, not well formed.
        { "text only", -1 },
        { "", -1 },
        { "<?xml version=\"1.0\"", -1 },
        { "<a><b></a>", -1 },
        { "<a><b>", -1 },
        { "<a><b x=1><c/></b></a>", -1 },
        { "<a>&bogus;</a>", -1 },
        { "<a x=\"&#1114112;\"/>", -1 },
        { "<a x=\"&#xD800;\"/>", -1 },
        { "<a x=\"&#0;\"/>", -1 },
        { "<a>&<b/>;</a>", -1 },
        { "<a x=\"1\" x=\"&bogus;\"/>", -1 },
        { "<a x=\"1\" x=\"<\"/>", -1 },
        // Refused: a document type (its entities, files it names), text after an instruction.
        { "<!DOCTYPE a><a/>", -1 },
        { "<!DOCTYPE a [<!ENTITY e \"eee\">]><a>&e;</a>", -1 },
        { "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", -1 },
        { "<a><?pi?>text</a>", -1 },
        { "<a>text<?pi?> more</a>", -1 },
        { "<a><?pi?><!-- c -->&amp;</a>", -1 },
    };

    for (const auto& [text, depth] : cases)
    {
        SCOPED_TRACE (text);
        // fromUTF8, so the byte escapes in the cases are read as letters, not as single bytes.
        const auto xml = kv::state::parseDocumentText (juce::String::fromUTF8 (text));
        // A refusal counts as -1, so each case compares one number whatever the outcome.
        EXPECT_EQ (xml == nullptr ? -1 : treeDepth (*xml), depth);
    }

    // A repeated attribute: the first is read, once.
    const auto repeated = kv::state::parseDocumentText ("<a x=\"1\" y=\"2\" x=\"3\"/>");
    ASSERT_NE (repeated, nullptr);
    // Of three attributes with one name repeated, two are kept, and x holds its first value.
    EXPECT_EQ (repeated->getNumAttributes(), 2);
    EXPECT_EQ (repeated->getStringAttribute ("x"), "1");

    // Nesting up to the limit is read, one level more is refused.
    const auto nested = [] (int levels) {
        // levels opening tags, then as many closing ones, giving a tree exactly levels deep.
        return juce::String::repeatedString ("<b>", levels) + juce::String::repeatedString ("</b>", levels);
    };
    // Depth kMaxElementDepth is read and one more is refused, so the limit is inclusive.
    EXPECT_NE (kv::state::parseDocumentText (nested (kv::state::kMaxElementDepth)), nullptr);
    EXPECT_EQ (kv::state::parseDocumentText (nested (kv::state::kMaxElementDepth + 1)), nullptr);
    // 64 elements opened inside the root and never closed: the document is cut, so it is refused.
    EXPECT_EQ (kv::state::parseDocumentText ("<a>" + juce::String::repeatedString ("<b>", 64) + "</a>"), nullptr);
}

// The documents the instrument writes (host states, preset files with their declaration, CR LF
// line ends and wrapped attribute lists, names with markup and letters of other scripts) read as
// the tree they were written from.
TEST_F (PresetFolderTest, DocumentsTheInstrumentWritesReadAsWritten)
{
    KVInstanceProcessor p;
    auto written = p.stateDocument.createStateXml();
    // The name mixes markup characters, quotes, a newline, a tab and letters of other scripts, all
    // of which must be escaped when written and restored when read.
    written->setAttribute ("currentPresetName", juce::String::fromUTF8 ("K\xc3\xbc" "che & \"Snare\" <2>\n\t'\xe6\x89\x93'"));
    // 1000 copies of a three-byte UTF-8 character, as an attribute the instrument does not know.
    written->setAttribute ("fromANewerVersion", juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x99\xaa"), 1000));
    auto* unknown = written->createNewChildElement ("Futur\xc3\xa9");
    unknown->setAttribute ("note", "a < b && c > d");

    using Format = juce::XmlElement::TextFormat;
    // The default format has a declaration and line breaks, singleLine drops the breaks, and
    // withoutHeader also drops the declaration. Each must read back as the same tree.
    for (const auto& format : { Format(), Format().singleLine(), Format().singleLine().withoutHeader() })
    {
        const auto text = written->toString (format);
        const auto xml = kv::state::parseDocumentText (text);
        ASSERT_NE (xml, nullptr) << text;
        // With false, the order of attributes has to match too, not just the set of attributes.
        EXPECT_TRUE (xml->isEquivalentTo (written.get(), false));
        // Written again in the same format, the text is identical, so nothing is lost or respelled
        // between write and read.
        EXPECT_EQ (xml->toString (format), text);
    }

    const auto factoryFiles = KVPresetLibrary::getFactoryPresetDirectory().findChildFiles (juce::File::findFiles, false, "*.pk16");
    // The folder must hold one file for each factory resource, so a missing or extra file fails
    // here.
    EXPECT_EQ (factoryFiles.size(), (int) kv::state::getFactoryPresetResources().size());
    for (const auto& file : factoryFiles)
    {
        SCOPED_TRACE (file.getFileName());
        const auto xml = kv::state::readDocumentFile (file);
        ASSERT_NE (xml, nullptr);
        // Each factory file, written out again in the default format, gives the file's exact text.
        EXPECT_EQ (xml->toString(), file.loadFileAsString());
    }

    const auto state = test::hostState (p);
    // Reads straight from the envelope bytes, the path a host state takes.
    const auto xml = kv::state::readHostStateDocument (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (Format().singleLine()), test::hostStateText (state));
}

TEST (DocumentReader, Numbers)
{
    using Kind = kv::state::Number::Kind;
    // readNumber allows surrounding spaces, a leading '+', a leading or trailing point and 'E'.
    // Infinity comes from its spelling or from overflow, and underflow gives a finite 0. A lone
    // sign or point, an unfinished exponent, "nan", hex, a comma and an inner space are refused.
    const struct
    {
        const char* text;
        Kind kind;
        double value;
    } cases[] = {
        { "0.5", Kind::Finite, 0.5 },          { "-1.341104507446289e-6", Kind::Finite, -1.341104507446289e-6 },
        { "15", Kind::Finite, 15.0 },          { " 2 ", Kind::Finite, 2.0 },
        { ".25", Kind::Finite, 0.25 },         { "1.", Kind::Finite, 1.0 },
        { "+3", Kind::Finite, 3.0 },           { "1E2", Kind::Finite, 100.0 },
        { "inf", Kind::PlusInfinity, 0.0 },    { "-INF", Kind::MinusInfinity, 0.0 },
        { "1e400", Kind::PlusInfinity, 0.0 },  { "-1e400", Kind::MinusInfinity, 0.0 },
        { "1e-400", Kind::Finite, 0.0 },       { "", Kind::NotANumber, 0.0 },
        { "-", Kind::NotANumber, 0.0 },        { ".", Kind::NotANumber, 0.0 },
        { "1e", Kind::NotANumber, 0.0 },       { "1e+", Kind::NotANumber, 0.0 },
        { "nan", Kind::NotANumber, 0.0 },      { "0x10", Kind::NotANumber, 0.0 },
        { "1,5", Kind::NotANumber, 0.0 },      { "1 2", Kind::NotANumber, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto n = kv::state::readNumber (c.text);
        EXPECT_EQ (n.kind, c.kind);
        // The value is checked only for finite results; for the other kinds it carries no meaning
        // here.
        if (c.kind == Kind::Finite)
        {
            EXPECT_DOUBLE_EQ (n.value, c.value);
        }
    }

    // readInteger truncates (1.9 → 1), gives 0 for text without a number, and saturates at the
    // limits of int instead of wrapping.
    const std::pair<const char*, int> integers[] = {
        { "42", 42 }, { " -7", -7 }, { "1.9", 1 }, { "abc", 0 }, { "", 0 },
        { "99999999999999999999", 2147483647 }, { "-99999999999999999999", -2147483647 - 1 },
        { "-2147483648", -2147483647 - 1 }, { "2147483647", 2147483647 },
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ (kv::state::readInteger (text), value) << text;
}

// ----- hostile and damaged host states ------------------------------------------------------------
juce::String withCutoff (const juce::String& children)
{
    // The current schema numbers keep the migrations from remapping any values in these documents.
    return "<ORRAKV currentPresetName=\"Doc\" modDestinationSchema=\"4\" lfoDestinationSchema=\"5\">" + children
           + "</ORRAKV>";
}

bool holdsNonFiniteNumber (const juce::String& text)
{
    // Lower-cased, so every letter case is caught. A quote in front means it matches only
    // attribute values that begin with these spellings.
    const auto lower = text.toLowerCase();
    for (auto* spelling : { "\"nan", "\"-nan", "\"inf", "\"-inf" })
        if (lower.contains (spelling))
            return true;
    return false;
}

// The first of two `value` attributes is the one played, saved and played again after a reload;
// a first value that is no number gives the default, as a single one does.
TEST_F (PresetFolderTest, DuplicatedValueAttributesPlayAndSaveTheFirst)
{
    // The first value attribute decides. A non-number in first place gives the cutoff default, and
    // "inf" clamps to the top of the range even though a valid 100 follows it.
    const struct
    {
        const char* values;
        float expected;
    } cases[] = {
        { "value=\"100\" value=\"19000\"", 100.0f },
        { "value=\"100\" value=\"nan\"", 100.0f },
        { "value=\"nan\" value=\"100\"", 5515.448f },
        { "value=\"inf\" value=\"100\"", 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.values);
        KVInstanceProcessor p;
        // Cutoff is moved away from its default first, so the case expecting the default shows
        // that the default was applied.
        test::setParameter (p, "cutoff", 1000.0f);
        test::setHostState (p, test::makeEnvelope (withCutoff (juce::String ("<PARAM id=\"cutoff\" ") + c.values + "/>")));
        EXPECT_NEAR (test::getParameter (p, "cutoff"), c.expected, c.expected * 1.0e-5f);

        const auto saved = test::hostState (p);
        // The saved state holds no spelling of nan or inf, whatever the document held.
        EXPECT_FALSE (holdsNonFiniteNumber (test::hostStateText (saved)));
        KVInstanceProcessor q;
        test::setHostState (q, saved);
        // A second instance restored from the saved state gets exactly the same value, not merely
        // a close one.
        EXPECT_EQ (test::getParameter (q, "cutoff"), test::getParameter (p, "cutoff"));
    }
}

// A document that leaves parameters out changes only those it names; what is written afterwards
// gives every parameter a value.
TEST_F (PresetFolderTest, MissingParametersKeepTheirValues)
{
    KVInstanceProcessor p;
    test::setParameter (p, "resonance", 0.7f);
    test::setParameter (p, "stepPitch3", 72.0f);
    test::setParameter (p, "lfoDest", 5.0f);
    test::setParameter (p, "cutoff", 1000.0f);

    // resonance appears without a value and is treated as if it were absent. Only cutoff changes;
    // every parameter not named keeps what was set above.
    test::setHostState (p, test::makeEnvelope (withCutoff ("<PARAM id=\"cutoff\" value=\"500\"/><PARAM id=\"resonance\"/>")));
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 500.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (test::getParameter (p, "resonance"), 0.7f);
    EXPECT_FLOAT_EQ (test::getParameter (p, "stepPitch3"), 72.0f);
    EXPECT_FLOAT_EQ (test::getParameter (p, "lfoDest"), 5.0f);

    // Every child written must have a value, and the number of children that are known parameters
    // must equal the parameter count.
    int withValue = 0;
    const auto written = p.stateDocument.createStateXml();
    for (auto* child : written->getChildIterator())
    {
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
        withValue += p.treeState.getParameter (child->getStringAttribute ("id")) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (withValue, kv::kNumParameters);
}

// A host state cut anywhere before the end of its outer element is refused whole: it neither
// resets the parameters nor takes the name from the attributes that survived the cut.
TEST_F (PresetFolderTest, CutHostStateIsRefusedWhole)
{
    KVInstanceProcessor p;
    makeDistinctive (p);
    const auto full = test::hostStateText (p);
    // Adding 9, the length of the closing tag, gives the index just past the end of the root.
    const int end = full.lastIndexOf ("</ORRAKV>") + 9;
    ASSERT_GT (end, 9);

    int accepted = 0;
    // Every prefix up to one character short of the closing tag is refused by the reader.
    for (int length = 1; length < end; ++length)
    {
        const auto block = test::makeEnvelope (full.substring (0, length));
        accepted += kv::state::readHostStateDocument (block.getData(), (int) block.getSize()) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (accepted, 0);

    const auto before = test::parameterValues (p);
    const auto name = test::currentName (p);
    // The first '>' after the root's opening: cuts just after the start tag are the shortest texts
    // that still hold every root attribute.
    const int afterRootTag = full.indexOf (full.indexOf ("<ORRAKV"), ">") + 1;
    for (const int cut : { afterRootTag, afterRootTag + 1, afterRootTag + 7 })
    {
        test::setHostState (p, test::makeEnvelope (full.substring (0, cut)));
        // differingValues gives an empty string when no parameter changed.
        EXPECT_EQ (test::differingValues (before, test::parameterValues (p)), "") << cut;
        EXPECT_EQ (test::currentName (p), name);
    }
}

// Documents built to be slow or to grow every later save: each is read once, plays what it names
// first, and what the instrument writes afterwards is small and stays the same.
TEST_F (PresetFolderTest, HostileShapesAreReadOnceAndKeptSmall)
{
    // Built in a std::string and turned into a juce String once, from UTF-8.
    const auto repeated = [] (int count, const std::function<std::string (int)>& item) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += item (i);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    };
    const juce::String cutoff = "<PARAM id=\"cutoff\" value=\"440\"/>";

    const struct
    {
        const char* name;
        juce::String document;
    } cases[] = {
        { "30k root attributes",
          "<ORRAKV currentPresetName=\"Doc\" "
              + repeated (30000, [] (int i) { return "a" + std::to_string (i) + "=\"" + std::to_string (i) + "\" "; })
              + ">" + cutoff + "</ORRAKV>" },
        { "100k unknown elements between duplicate ids",
          withCutoff (cutoff + repeated (100000, [] (int i) {
                          return "<X n=\"" + std::to_string (i) + "\"/><PARAM id=\"cutoff\" value=\"9000\"/>";
                      })) },
        { "100k unknown parameters",
          withCutoff (cutoff + repeated (100000, [] (int i) {
                          return "<PARAM id=\"future" + std::to_string (i) + "\" value=\"1\"/>";
                      })) },
        { "a root attribute and a child of 1 MB each",
          "<ORRAKV currentPresetName=\"Doc\" big=\"" + juce::String::repeatedString ("x", 1 << 20) + "\">" + cutoff
              + "<Z v=\"" + juce::String::repeatedString ("y", 1 << 20) + "\"/></ORRAKV>" },
        { "one child with 100k attributes",
          withCutoff (cutoff + "<Y " + repeated (100000, [] (int i) { return "b" + std::to_string (i) + "=\"1\" "; })
                      + "/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KVInstanceProcessor p;
        const auto envelope = test::makeEnvelope (c.document);
        // Counts the texts the reader parses, so the restore must read the document once, not
        // again for the comparison or fingerprint.
        const int parsedBefore = kv::state::numDocumentTextsParsed();
        test::setHostState (p, envelope);
        EXPECT_EQ (kv::state::numDocumentTextsParsed() - parsedBefore, 1);
        EXPECT_NEAR (test::getParameter (p, "cutoff"), 440.0f, 1.0e-3f);

        const auto saved = test::hostState (p);
        // Whatever the document carried, the state saved afterwards stays under 64 KiB, with at
        // most 256 extra children and 64 extra root attributes.
        EXPECT_LT (saved.getSize(), 64u * 1024u);
        auto xml = juce::parseXML (test::hostStateText (saved));
        ASSERT_NE (xml, nullptr);
        EXPECT_LE (xml->getNumChildElements(), kv::kNumParameters + 256 + 1); // + the learned controllers
        EXPECT_LE (xml->getNumAttributes(), 64 + 12);

        KVInstanceProcessor q;
        test::setHostState (q, saved);
        // Restoring the saved state and saving again gives the same text, so the kept extras do
        // not grow from one save to the next.
        EXPECT_EQ (test::hostStateText (q), test::hostStateText (saved));
    }
}

// A host state that names a user preset whose file is built the same way: the comparison with the
// file keeps what the state keeps, so the untouched sound does not count as modified.
TEST_F (PresetFolderTest, HostStateNamingAWideUserPreset)
{
    std::string attributes;
    // 20,000 extra root attributes, far more than a host state keeps.
    for (int i = 0; i < 20000; ++i)
        attributes += "w" + std::to_string (i) + "=\"" + std::to_string (i) + "\" ";

    KVInstanceProcessor p;
    const auto written = p.stateDocument.createStateXml();
    auto text = written->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The attributes are inserted right after the root tag, in a text without a declaration,
    // written as a user preset file.
    text = text.replaceFirstOccurrenceOf ("<ORRAKV ", "<ORRAKV " + juce::String::fromUTF8 (attributes.data(), (int) attributes.size()));
    const auto file = KVPresetLibrary::getUserPresetDirectory().getChildFile ("Wide.pk16");
    // Makes sure the user folder exists before the file is written into it.
    ASSERT_TRUE (KVPresetLibrary::getUserPresetDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));

    ASSERT_TRUE (p.presetLibrary.loadPreset ({ Source::User, "Wide", file }));
    const auto state = test::hostState (p);

    KVInstanceProcessor q;
    test::setHostState (q, state);
    EXPECT_EQ (test::currentName (q), "Wide");
    // The restored instance compares the state with the preset file, which is kept within the same
    // limits, so the untouched sound still matches.
    EXPECT_FALSE (q.presetLibrary.isModified());
}

TEST (DocumentReader, AttributesBeyondTheLimitsAreLeftOut)
{
    using kv::state::kMaxAttributeNamesPerDocument;
    using kv::state::kMaxAttributesPerElement;

    juce::String wide = "<A ";
    // 50 attributes beyond the per-element limit.
    for (int i = 0; i < kMaxAttributesPerElement + 50; ++i)
        wide << "a" << i << "=\"" << i << "\" ";
    auto xml = kv::state::parseDocumentText (wide + "/>");
    ASSERT_NE (xml, nullptr);
    // Only the first kMaxAttributesPerElement are kept, in order, starting at a0.
    EXPECT_EQ (xml->getNumAttributes(), kMaxAttributesPerElement);
    EXPECT_EQ (xml->getStringAttribute ("a0"), "0");
    // What is left out must still be readable.
    EXPECT_EQ (kv::state::parseDocumentText (wide + "late=\"&bogus;\"/>"), nullptr);

    // Different names across many elements; the instrument's own names are always read.
    std::string many = "<ORRAKV currentPresetName=\"N\">";
    // Every E element has an attribute name of its own, so the count of distinct names across the
    // document passes its limit.
    for (int i = 0; i < kMaxAttributeNamesPerDocument + 100; ++i)
        many += "<E n" + std::to_string (i) + "=\"1\"/>";
    many += "<PARAM id=\"cutoff\" value=\"300\"/></ORRAKV>";
    xml = kv::state::parseDocumentText (juce::String::fromUTF8 (many.data(), (int) many.size()));
    ASSERT_NE (xml, nullptr);
    int kept = 0;
    for (auto* child : xml->getChildIterator())
        kept += child->getNumAttributes() > 0 && child->getTagName() == "E" ? 1 : 0;
    // Only as many E elements keep their attribute as the limit allows. The root's name and the
    // PARAM value are read even though the PARAM comes after the limit is reached.
    EXPECT_EQ (kept, kMaxAttributeNamesPerDocument);
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), "N");
    EXPECT_EQ (xml->getChildByName ("PARAM")->getStringAttribute ("value"), "300");
}

TEST (DocumentReader, TooManyElementsOrElementNamesAreRefused)
{
    using namespace kv::state;
    // count children under the root, all named E or each named differently.
    const auto documentOf = [] (int count, bool differentNames) {
        std::string text = "<ORRAKV>";
        for (int i = 0; i < count; ++i)
            text += differentNames ? "<E" + std::to_string (i) + "/>" : std::string ("<E/>");
        text += "</ORRAKV>";
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    };

    // The root counts too: count - 1 children plus the root are read, while count children plus
    // the root are refused. Element names are counted the same way, root included.
    EXPECT_NE (parseDocumentText (documentOf (kMaxElementsPerDocument - 1, false)), nullptr);
    EXPECT_EQ (parseDocumentText (documentOf (kMaxElementsPerDocument, false)), nullptr);
    EXPECT_NE (parseDocumentText (documentOf (kMaxElementNamesPerDocument - 1, true)), nullptr);
    EXPECT_EQ (parseDocumentText (documentOf (kMaxElementNamesPerDocument, true)), nullptr);
}

// A text made of thousands of references or comments is refused; a name with a few references or
// a long text without any is read.
TEST (DocumentReader, LongTextsOfManyEntitiesAreRefused)
{
    using kv::state::parseDocumentText;
    // 256 references, which read as 128 pairs of '&' and '"'.
    const auto name = juce::String::repeatedString ("&amp;&quot;", 128);
    auto xml = parseDocumentText ("<ORRAKV currentPresetName=\"" + name + "\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), juce::String::repeatedString ("&\"", 128));

    // A text 4 Mi characters long without references is read, so the limit is on references, not
    // on length.
    EXPECT_NE (parseDocumentText ("<ORRAKV v=\"" + juce::String::repeatedString ("x", 1 << 22) + "\"/>"), nullptr);
    // 65,536 references in one attribute, in element text, or 65,536 empty comments in element
    // text: each is refused.
    EXPECT_EQ (parseDocumentText ("<ORRAKV v=\"" + juce::String::repeatedString ("&amp;", 1 << 16) + "\"/>"), nullptr);
    EXPECT_EQ (parseDocumentText ("<ORRAKV>" + juce::String::repeatedString ("a&amp;", 1 << 16) + "</ORRAKV>"), nullptr);
    EXPECT_EQ (parseDocumentText ("<ORRAKV>" + juce::String::repeatedString ("a<!---->", 1 << 16) + "</ORRAKV>"), nullptr);
}
} // namespace

// The parameters the voice gained later: a document written before them (a project, a preset)
// brings them back to their defaults, the sound it was saved with, and still counts as its preset.
TEST_F (PresetFolderTest, DocumentsWithoutTheAddedParametersSoundAsTheyWereSaved)
{
    // Each value is set away from the parameter's default when the test turns the parameters on.
    const std::pair<const char*, float> added[] = {
        { "noiseVcaBypass", 1.0f }, { "noiseBursts", 3.0f }, { "noiseBurstSpacing", 0.02f }, { "vcfBandPass", 1.0f } };

    // Every added parameter is one of the table's last rows, after the first 134.
    {
        // Checked over every parameter by index: an added parameter comes after the first
        // kNumFirstParameters, and none comes earlier.
        KVInstanceProcessor p;
        for (int i = 0; i < p.getParameters().size(); ++i)
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[i])->getParameterID();
            EXPECT_EQ (kv::isAddedParameter (id), i >= kv::kNumFirstParameters) << id;
        }
    }

    // Moves the added parameters away from their defaults and sets resonance, a parameter from
    // before, to show it keeps its value.
    const auto turnAllOn = [&] (KVInstanceProcessor& p) {
        for (const auto& [id, value] : added)
            test::setParameter (p, id, value);
        test::setParameter (p, "resonance", 0.7f);
    };
    const auto expectDefaults = [&] (KVInstanceProcessor& p) {
        for (const auto& [id, value] : added)
        {
            auto* parameter = p.treeState.getParameter (id);
            // The default is normalised, so it is converted to the parameter's own units before it
            // is compared with the value read.
            EXPECT_EQ (test::getParameter (p, id), parameter->convertFrom0to1 (parameter->getDefaultValue())) << id;
        }
    };

    // A host state from before: the added parameters take their defaults, the others it does
    // not name keep their values as always.
    KVInstanceProcessor p;
    turnAllOn (p);
    // The document names only cutoff. The added parameters go to their defaults, while resonance,
    // also unnamed, keeps its value.
    test::setHostState (p, test::makeEnvelope (withCutoff ("<PARAM id=\"cutoff\" value=\"500\"/>")));
    expectDefaults (p);
    EXPECT_FLOAT_EQ (test::getParameter (p, "resonance"), 0.7f);

    // A user preset saved by a version without them (the file lacks their PARAMs) loads as it
    // sounded and counts as that preset; the same file with them at their defaults is the same
    // sound, with one of them moved it is another.
    KVInstanceProcessor saver;
    // The preset is saved with every parameter, then read back with the framework's parser to
    // build an older file.
    ASSERT_TRUE (saver.presetLibrary.loadPreset (test::factoryEntry ("Snare")));
    ASSERT_TRUE (saver.presetLibrary.savePreset ("Older", false));
    const auto file = KVPresetLibrary::getUserPresetDirectory().getChildFile ("Older.pk16");
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto withoutAdded = std::make_unique<juce::XmlElement> (*xml);
    // Removes each added PARAM, and fails the test if the saved file did not contain one.
    for (const auto& [id, value] : added)
        if (auto* child = withoutAdded->getChildByAttribute ("id", id))
            withoutAdded->removeChildElement (child, true);
        else
            ADD_FAILURE() << "the preset file names no " << id;
    ASSERT_TRUE (withoutAdded->writeTo (file));

    KVInstanceProcessor loader;
    turnAllOn (loader);
    // Loaded into an instance whose added parameters stand away from their defaults, which the
    // load must reset.
    ASSERT_TRUE (loader.presetLibrary.loadPreset ({ Source::User, "Older", file }));
    expectDefaults (loader);
    EXPECT_FALSE (loader.presetLibrary.isModified());
    // Leaving the added children out gives the same fingerprint as having them at their defaults,
    // so the older file counts as the same sound.
    EXPECT_EQ (loader.stateDocument.calculateSoundFingerprint (withoutAdded.get()),
               loader.stateDocument.calculateSoundFingerprint (xml.get()));

    auto moved = std::make_unique<juce::XmlElement> (*xml);
    // With one added parameter moved, the document is a different sound.
    moved->getChildByAttribute ("id", "noiseBursts")->setAttribute ("value", "2");
    EXPECT_NE (loader.stateDocument.calculateSoundFingerprint (moved.get()),
               loader.stateDocument.calculateSoundFingerprint (xml.get()));
    // Moving it on the instance itself marks the preset modified.
    test::setParameter (loader, "noiseBursts", 2.0f);
    EXPECT_TRUE (loader.presetLibrary.isModified());
}
