// The preset library: factory installation and repair, the factory presets (their file form, and
// the sound of the thirteen first), listing, naming, saving, loading, "Init" and the host program
// list.

#include "state/InstanceProcessor.h"
#include "DiskLimits.h"
#include "StateTestSupport.h"
#include "state/DocumentReader.h"
#include "state/SoundCategories.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using test::PresetFolderTest;
using Source = kv::PresetSource;

// The thirteen first factory presets: programs 1 to 13 since before the sound library.
const auto& kFactoryNames = test::kFactoryPresetNames;

// Every compiled preset's name, in the listing's order (ignoring letter case).
juce::StringArray compiledNames()
{
    // Each name is the resource's file name less its five-character ".pk16".
    juce::StringArray names;
    for (const auto& resource : kv::state::getFactoryPresetResources())
        names.add (resource.fileName.dropLastCharacters (5));
    // Names are ordered ignoring case; names equal ignoring case fall back to a case-sensitive
    // comparison, so the order is total: "alpha" against "Alpha" compares equal ignoring case,
    // then 'A' (65) before 'a' (97) puts "Alpha" first.
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
               { return a.compareIgnoreCase (b) != 0 ? a.compareIgnoreCase (b) < 0 : a.compare (b) < 0; });
    return names;
}

// Keeps the entries' order, so the result can be compared with a sorted StringArray.
juce::StringArray namesOf (const std::vector<kv::PresetEntry>& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);
    return names;
}

// Returns the value of the first PARAM whose id is "cutoff"; an unparsable file or one without
// that element gives -1.0, so a check against a real cutoff fails.
double savedCutoff (const juce::File& file)
{
    if (auto xml = juce::parseXML (file))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "cutoff")
                return param->getDoubleAttribute ("value");
    return -1.0;
}

std::unique_ptr<juce::XmlElement> readFactoryDocument (const juce::String& name)
{
    // Reads the installed copy in the factory folder, not the compiled resource; a null result is
    // possible and the category ranking below treats it as no category.
    return kv::state::readDocumentFile (KVPresetLibrary::getFactoryPresetDirectory().getChildFile (name + ".pk16"));
}

// ----- folders and installation -----------------------------------------------------------------
TEST_F (PresetFolderTest, FoldersLieBelowTheDataFolderOfTheTestHome)
{
    // The fixture's data folder has to lie inside the home folder the test sees.
    const auto data = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    ASSERT_TRUE (data.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    // The preset root is "Presets" in the product folder, and the factory and user folders are its
    // children "Factory" and "User".
    EXPECT_EQ (KVPresetLibrary::getPresetRootDirectory(),
               data.getChildFile ("Norrvale DSP/PULSKAR-16/Presets"));
    EXPECT_EQ (KVPresetLibrary::getFactoryPresetDirectory(), KVPresetLibrary::getPresetRootDirectory().getChildFile ("Factory"));
    EXPECT_EQ (KVPresetLibrary::getUserPresetDirectory(), KVPresetLibrary::getPresetRootDirectory().getChildFile ("User"));
}

TEST_F (PresetFolderTest, FactoryFolderHoldsExactlyTheCompiledPresets)
{
    const auto resources = kv::state::getFactoryPresetResources();
    // At least 120 presets are compiled in.
    ASSERT_GE (resources.size(), 120u);

    for (size_t i = 0; i < resources.size(); ++i)
    {
        const auto& r = resources[i];
        // Only the first 13 resources have fixed names and places; their resource names replace
        // spaces with underscores and the extension's dot with "_", so "Closed HH.pk16" gives
        // "Closed_HH_pk16".
        if (i < 13)
        {
            EXPECT_EQ (r.fileName, kFactoryNames[(int) i] + ".pk16");
            EXPECT_EQ (r.resourceName, kFactoryNames[(int) i].replace (" ", "_") + "_pk16");
        }

        juce::MemoryBlock installed;
        ASSERT_TRUE (KVPresetLibrary::getFactoryPresetDirectory().getChildFile (r.fileName).loadFileAsData (installed));
        // The installed file must hold exactly the compiled bytes, not a re-serialised copy.
        EXPECT_EQ (installed, juce::MemoryBlock (r.data, r.size)) << r.fileName;
    }

    // The listing of the factory folder equals the compiled names in the same order, so the folder
    // holds no preset beyond the compiled ones.
    EXPECT_EQ (getPresetNamesFromDirectory (KVPresetLibrary::getFactoryPresetDirectory()), compiledNames());

    // Every preset file of the sources is compiled in.
    juce::StringArray sourceFiles, compiledFiles;
    // The search is not recursive: only preset files lying directly in resources/presets of the
    // source tree count.
    for (const auto& file : juce::File (PULSKAR_SOURCE_DIR).getChildFile ("resources/presets")
                                .findChildFiles (juce::File::findFiles, false, "*.pk16"))
        sourceFiles.add (file.getFileName());
    for (const auto& r : resources)
        compiledFiles.add (r.fileName);
    // Both lists are sorted case-sensitively into the same order before they are compared.
    sourceFiles.sort (false);
    compiledFiles.sort (false);
    EXPECT_EQ (compiledFiles, sourceFiles);
}

TEST_F (PresetFolderTest, InstallationRepairsTheFactoryFolder)
{
    const auto folder = KVPresetLibrary::getFactoryPresetDirectory();
    const auto snare = folder.getChildFile ("Snare.pk16");
    juce::MemoryBlock original;
    ASSERT_TRUE (snare.loadFileAsData (original));

    // Covers every kind of damage: a changed preset, extra presets with both spellings of the
    // extension, a file of another type, a hidden preset, a deleted preset and a staging file left
    // over, named by a dot, the preset's file name and ".new".
    writeFile (snare, "changed by the user");
    writeFile (folder.getChildFile ("Extra.pk16"), "<ORRAKV/>");
    writeFile (folder.getChildFile ("EXTRA2.PK16"), "<ORRAKV/>");
    writeFile (folder.getChildFile ("notes.txt"), "kept");
    writeFile (folder.getChildFile (".hidden.pk16"), "kept");
    folder.getChildFile ("Closed HH.pk16").deleteFile();
    writeFile (folder.getChildFile (".Cowbell.pk16.new"), "left over from an interrupted install");

    kv::state::installFactoryPresets (folder);

    juce::MemoryBlock repaired;
    ASSERT_TRUE (snare.loadFileAsData (repaired));
    // The preset the user changed is written back with its compiled bytes.
    EXPECT_EQ (repaired, original);
    EXPECT_TRUE (folder.getChildFile ("Closed HH.pk16").existsAsFile());
    // Extra presets go whatever the case of their extension, while files of another type and
    // hidden files stay.
    EXPECT_FALSE (folder.getChildFile ("Extra.pk16").exists());
    EXPECT_FALSE (folder.getChildFile ("EXTRA2.PK16").exists());
    EXPECT_TRUE (folder.getChildFile ("notes.txt").exists());
    EXPECT_TRUE (folder.getChildFile (".hidden.pk16").exists());
    // The preset restored from nothing leaves no staging file of its own behind.
    EXPECT_FALSE (folder.getChildFile (".Closed HH.pk16.new").exists());
    EXPECT_EQ (getPresetNamesFromDirectory (folder), compiledNames());

    // Removes by hand what the test added and the installation keeps, with the leftover staging
    // file, so the shared factory folder holds only the compiled presets again.
    folder.getChildFile ("notes.txt").deleteFile();
    folder.getChildFile (".hidden.pk16").deleteFile();
    folder.getChildFile (".Cowbell.pk16.new").deleteFile();
}

TEST_F (PresetFolderTest, AFactoryFileThatIsAFolderIsLeftAndTheOthersInstalled)
{
    const auto folder = KVPresetLibrary::getFactoryPresetDirectory();
    folder.getChildFile ("Melodi.pk16").deleteFile();
    // A folder takes the place of one preset's file; the installation must neither replace it nor
    // stop at it.
    folder.getChildFile ("Melodi.pk16").createDirectory();
    folder.getChildFile ("What.pk16").deleteFile();

    kv::state::installFactoryPresets (folder);

    // The folder is left where it is, another missing preset is still installed, and no staging
    // file for the blocked name stays.
    EXPECT_TRUE (folder.getChildFile ("Melodi.pk16").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("What.pk16").existsAsFile());
    EXPECT_FALSE (folder.getChildFile (".Melodi.pk16.new").exists());

    // The blocking entry is a folder, so it is removed recursively.
    folder.getChildFile ("Melodi.pk16").deleteRecursively();
}

// "Init", the thirteen first presets at the numbers they always had, then the library by
// category, then name: a project's saved program number keeps naming its sound.
TEST_F (PresetFolderTest, HostProgramsAreInitAndTheFactoryPresets)
{
    KVInstanceProcessor p;
    const int count = (int) kv::state::getFactoryPresetResources().size();
    // Program 0 is "Init", followed by one program for each compiled preset.
    ASSERT_EQ (p.getNumPrograms(), count + 1);
    EXPECT_EQ (p.getProgramName (0), "Init");
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (p.getProgramName (i + 1), kFactoryNames[i]);

    // A preset's rank is the index of its category in kSoundCategories; a missing document or a
    // category not in the array gives the array's length.
    const auto rank = [] (const juce::String& name)
    {
        const auto document = readFactoryDocument (name);
        const auto category = document != nullptr ? document->getStringAttribute ("category") : juce::String();
        const auto found = std::find_if (std::begin (kv::kSoundCategories), std::end (kv::kSoundCategories),
                                         [&] (const char* c) { return category == c; });
        return (int) std::distance (std::begin (kv::kSoundCategories), found);
    };
    // The check starts at program 15, so program 14, the first of the library, is never compared
    // with program 13, the last preset at a fixed number.
    for (int program = 15; program <= count; ++program)
    {
        const auto before = p.getProgramName (program - 1), name = p.getProgramName (program);
        SCOPED_TRACE (name);
        ASSERT_LT (rank (name), 10);
        // Programs are ordered by category rank, then by name ignoring case; two names equal
        // ignoring case in one category would fail.
        EXPECT_TRUE (rank (before) < rank (name) || (rank (before) == rank (name) && before.compareIgnoreCase (name) < 0));
    }
    // Numbers outside the list, above the last program or negative, give an empty name.
    EXPECT_EQ (p.getProgramName (count + 1), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    // A new instance starts at program 0.
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Program 14, the first of the library, loads its sound.
    p.setCurrentProgram (14);
    EXPECT_EQ (test::currentName (p), p.getProgramName (14));
    EXPECT_EQ (p.getCurrentProgram(), 14);
}

// A version's presets are installed once: later starts compare the folder with the record of that
// installation and read no preset back. A preset changed since (its size or its time) is repaired.
TEST_F (PresetFolderTest, AnInstalledFolderIsCheckedByItsRecord)
{
    const auto folder = KVPresetLibrary::getFactoryPresetDirectory();
    const auto record = folder.getChildFile (".installed");
    // The fixture's installation has left its record, a file named ".installed", in the factory
    // folder.
    ASSERT_TRUE (record.existsAsFile());
    EXPECT_EQ (getPresetNamesFromDirectory (folder), compiledNames());

    // Same size, same time, other bytes: taken on trust, so the installation did not read it.
    const auto snare = folder.getChildFile ("Snare.pk16");
    juce::MemoryBlock original;
    ASSERT_TRUE (snare.loadFileAsData (original));
    const auto time = snare.getLastModificationTime();
    juce::MemoryBlock tampered (original);
    // Flips one bit of byte 100, so the size stays the same and only the content differs.
    static_cast<char*> (tampered.getData())[100] ^= 1;
    ASSERT_TRUE (snare.replaceWithData (tampered.getData(), tampered.getSize()));
    // Puts the old modification time back, so size and time match what the record holds.
    ASSERT_TRUE (snare.setLastModificationTime (time));
    kv::state::installFactoryPresets (folder);
    const auto contentOfSnare = [&snare]
    {
        juce::MemoryBlock content; // loadFileAsData appends
        snare.loadFileAsData (content);
        return content;
    };
    // The tampered bytes are still there: the installation trusted size and time and never read
    // the file.
    EXPECT_EQ (contentOfSnare(), tampered);

    // Touched since: repaired.
    ASSERT_TRUE (snare.setLastModificationTime (time + juce::RelativeTime::seconds (5)));
    kv::state::installFactoryPresets (folder);
    EXPECT_EQ (contentOfSnare(), original);

    // Without a record every file is compared again.
    const auto repairedTime = snare.getLastModificationTime();
    ASSERT_TRUE (snare.replaceWithData (tampered.getData(), tampered.getSize()));
    ASSERT_TRUE (snare.setLastModificationTime (repairedTime));
    const auto recorded = record.loadFileAsString();
    ASSERT_TRUE (recorded.isNotEmpty());
    ASSERT_TRUE (record.deleteFile());
    kv::state::installFactoryPresets (folder);
    EXPECT_EQ (contentOfSnare(), original);
    EXPECT_TRUE (record.existsAsFile());
    // The record written again starts with the same first line, newline included, as the one
    // deleted.
    EXPECT_TRUE (record.loadFileAsString().startsWith (recorded.upToFirstOccurrenceOf ("\n", true, false)));
}

// ----- the factory presets as files ------------------------------------------------------------
TEST_F (PresetFolderTest, FactoryPresetsAreInTheStoredFileForm)
{
    KVInstanceProcessor p;
    for (const auto& resource : kv::state::getFactoryPresetResources())
    {
        SCOPED_TRACE (resource.fileName);
        // The string is built from the resource's bytes as UTF-8, ending at data + size, so the
        // resource needs no terminating zero.
        const juce::String text (juce::CharPointer_UTF8 (resource.data), juce::CharPointer_UTF8 (resource.data + resource.size));
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);

        // Byte for byte the framework's own text form: declaration, CR LF, wrapped attributes.
        EXPECT_EQ (xml->toString(), text);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ORRAKV "));
        // After every CR LF pair is removed no line feed is left, so every line ends in CR LF.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

        // The file name less ".pk16" is the name each file must carry as its current preset name.
        const auto name = resource.fileName.dropLastCharacters (5);
        EXPECT_EQ (xml->getTagName(), "ORRAKV");
        EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), name);
        EXPECT_EQ (xml->getStringAttribute ("currentPresetSource"), "factory");
        EXPECT_EQ (xml->getStringAttribute ("pageBInitialised"), "0");
        EXPECT_EQ (xml->getStringAttribute ("modDestinationSchema"), "3");
        EXPECT_EQ (xml->getStringAttribute ("lfoDestinationSchema"), "3");
        // The first release's parameters but the transport, one they no longer have
        // ("pitchFmAmt"), and those added later that the sound sets.
        int added = 0;
        for (auto* child : xml->getChildIterator())
            added += kv::isAddedParameter (child->getStringAttribute ("id")) ? 1 : 0;
        // The count of 133 is the first release's set as described above; each added parameter
        // present raises it by one.
        EXPECT_EQ (xml->getNumChildElements(), 133 + added);

        juce::StringArray ids;
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "PARAM");
            const auto id = child->getStringAttribute ("id");
            ids.add (id);
            const auto number = kv::state::readNumber (child->getStringAttribute ("value"));
            ASSERT_EQ (number.kind, kv::state::Number::Kind::Finite) << id;

            // Every id the processor knows must hold a value within its range; the only id it does
            // not know that is allowed is "pitchFmAmt".
            if (auto* parameter = p.treeState.getParameter (id))
            {
                const auto& range = parameter->getNormalisableRange();
                // Snare's "clickDecay" is the one stored value allowed outside its range; loading
                // clamps it, as SnareCarriesItsStoredValues checks.
                if (! (name == "Snare" && id == "clickDecay"))
                {
                    EXPECT_GE ((float) number.value, range.start) << id;
                    EXPECT_LE ((float) number.value, range.end) << id;
                }
            }
            else
            {
                EXPECT_EQ (id, "pitchFmAmt");
            }
        }
        EXPECT_FALSE (ids.contains ("seqRun"));
        EXPECT_FALSE (ids.contains ("seqResetOnStart"));
        EXPECT_TRUE (ids.contains ("pitchFmAmt"));
        // Removing duplicates leaves the count as it was, so no id appears twice in a preset.
        ids.removeDuplicates (false);
        EXPECT_EQ (ids.size(), 133 + added);
    }
}

TEST_F (PresetFolderTest, SnareCarriesItsStoredValues)
{
    auto xml = readFactoryDocument ("Snare");
    ASSERT_NE (xml, nullptr);
    // Returns the text of the first PARAM with that id, or "<missing>", which no expected value
    // equals.
    const auto value = [&] (const juce::String& id) {
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");
        return juce::String ("<missing>");
    };

    // Values are compared as text, so the stored digits themselves, not just the numbers they
    // stand for, must match.
    const std::pair<const char*, const char*> expected[] = {
        { "vco1Wave", "3" }, { "vco1Freq", "220.9499969482422" }, { "vco2EgAmt", "-1.341104507446289e-6" },
        { "vcoDecay", "0.07430767267942429" }, { "noiseLevel", "0.9699999690055847" }, { "cutoff", "8000.0" },
        { "clickDecay", "0.001101180678233504" }, { "clickVcfBypass", "1" }, { "clockMult", "4.0" },
        { "pitchFmAmt", "0.0" }, { "pitchSteps", "15" }, { "vcaAttack", "0.001000001560896635" },
        { "stepVel2", "0.4099999964237213" }, { "stepVel4", "0.02999999932944775" }, { "stepVel7", "0.0" },
        { "stepVel8", "0.8" }, { "stepVel15", "0.8" }, { "stepPitch9", "60.0" }, { "stepModB3", "0.5" },
        { "stepActive12", "1" }, { "untz", "0.0" }, { "tempo", "120.0" },
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ (value (id), text) << id;

    // Loading it clamps the click decay into its range.
    KVInstanceProcessor p;
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Snare")));
    // The stored 0.0011 lies below the bottom of the range and loads as 0.005.
    EXPECT_FLOAT_EQ (test::getParameter (p, "clickDecay"), 0.005f);
    EXPECT_NEAR (test::getParameter (p, "vco1Freq"), 220.95f, 1.0e-3f);
    EXPECT_FLOAT_EQ (test::getParameter (p, "stepVel5"), 0.55f);
}

// ----- the factory presets as sounds -----------------------------------------------------------
// One hit of each preset at full velocity, measured. The bounds describe the instrument each preset
// is named after, with margins wide enough for small changes of the engine.
struct SoundExpectation
{
    const char* name;
    // Bounds on the spectral centroid in Hz, then on the time the hit takes to decay to -40 dB, in
    // seconds.
    double minCentroidHz, maxCentroidHz;
    double minDecaySeconds, maxDecaySeconds;
    bool pitchDrop;   // the pitch falls by more than an octave into the bass
    bool softAttack;  // the hit takes more than 12 ms to reach half its peak
};

TEST_F (PresetFolderTest, FactoryPresetsSoundLikeTheirNames)
{
    const SoundExpectation expectations[] = {
        // name               centroid (Hz)     decay to -40 dB (s)  drop   soft
        { "Visionaire Kick",  20.0,  300.0,     0.6,  2.6,           true,  false },
        { "False Drive Kick", 20.0,  600.0,     0.5,  2.2,           true,  false },
        { "Filter KiCK",      20.0,  600.0,     0.5,  2.2,           true,  false },
        { "Closed HH",        7000.0, 20000.0,  0.03, 0.25,          false, false },
        { "Other HH",         6000.0, 20000.0,  0.05, 0.4,           false, false },
        { "Brush Hat",        4000.0, 20000.0,  0.1,  0.7,           false, true },
        { "Cowbell",          700.0,  3000.0,   0.2,  1.0,           false, false },
        { "Snare",            1000.0, 6000.0,   0.05, 0.4,           false, false },
        { "Jazzy Base",       100.0,  1200.0,   0.6,  2.5,           false, false },
        { "Melodi",           200.0,  1500.0,   0.6,  2.5,           false, false },
        { "Perc Seq",         150.0,  1500.0,   0.3,  1.5,           false, false },
        { "Transistor 2",     300.0,  3000.0,   0.4,  1.6,           false, false },
        { "What",             300.0,  3000.0,   0.4,  1.6,           false, true },
    };

    for (const auto& e : expectations)
    {
        SCOPED_TRACE (e.name);
        // A fresh instance for each preset, with a fixed random seed, so no earlier render or
        // noise source changes the measurement from one run to the next.
        KVInstanceProcessor p;
        p.setRandomSeed (7);
        ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry (e.name)));
        // Three seconds is longer than the longest decay bound, 2.6 s.
        const auto hit = test::renderHit (p, 3.0);
        const auto f = test::measureHit (hit);

        // The measurements of each preset go to the log, so a failing bound can be read against
        // the number measured.
        std::printf ("[ preset   ] %-16s peak %.3f  rise %4.1f ms  rms %.3f  centroid %6.0f Hz  decay %.3f s  pitch %5.0f -> %5.0f Hz\n",
                     e.name, f.peak, f.riseSeconds * 1000.0, f.rms, f.centroidHz, f.decay40Seconds, f.earlyHz, f.lateHz);

        EXPECT_TRUE (f.finite);
        EXPECT_GT (f.peak, 0.25f);
        // The peak must reach more than 0.25 without passing full scale, 1.0.
        EXPECT_LE (f.peak, 1.0f);
        EXPECT_GT (f.rms, 0.03f);
        EXPECT_GE (f.centroidHz, e.minCentroidHz);
        EXPECT_LE (f.centroidHz, e.maxCentroidHz);
        EXPECT_GE (f.decay40Seconds, e.minDecaySeconds);
        EXPECT_LE (f.decay40Seconds, e.maxDecaySeconds);
        // The attack flag must match either way: a hit rising for more than 12 ms fails where no
        // soft attack is expected, and a fast one fails where it is.
        EXPECT_EQ (f.riseSeconds > 0.012, e.softAttack);
        if (e.pitchDrop)
        {
            // The early pitch must be more than twice the late pitch, more than an octave, and the
            // late pitch must end below 90 Hz.
            EXPECT_GT (f.earlyHz, 2.0 * f.lateHz);
            EXPECT_LT (f.lateHz, 90.0);
        }
    }
}

TEST_F (PresetFolderTest, CowbellIsTwoToned)
{
    KVInstanceProcessor p;
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Cowbell")));
    // A short render of 0.3 s is enough to look at the tones.
    const auto hit = test::renderHit (p, 0.3);
    // The level at 670 Hz lies between the two tones near 540 and 800 Hz; each tone must be more
    // than four times as strong.
    const double between = test::levelAt (hit, 670.0, 0.2);
    EXPECT_GT (test::levelAt (hit, 540.0, 0.2), 4.0 * between);
    EXPECT_GT (test::levelAt (hit, 800.0, 0.2), 4.0 * between);
}

TEST_F (PresetFolderTest, SequencedPresetsMoveTheirLanes)
{
    // "Perc Seq" and "Melodi" play different pitches through the pitch lane and use both mod lanes.
    KVInstanceProcessor p;
    for (auto* name : { "Perc Seq", "Melodi" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry (name)));
        juce::Array<float> pitches;
        // Distinct pitch values over the first 8 steps are collected; at least four different ones
        // must appear.
        for (int step = 0; step < 8; ++step)
            pitches.addIfNotAlreadyThere (test::getParameter (p, kv::stepParameterId (kv::StepFamily::Pitch, step)));
        EXPECT_GE (pitches.size(), 4);
        // A nonzero destination on each mod lane means both lanes are routed somewhere.
        EXPECT_NE (test::getParameter (p, "modADest"), 0.0f);
        EXPECT_NE (test::getParameter (p, "modBDest"), 0.0f);
        // Comparing below 7.5 lets a stored 7 pass and an 8 fail without depending on exact float
        // equality.
        EXPECT_LT (test::getParameter (p, "pitchSteps"), 7.5f);
    }
}

// ----- names and listing ------------------------------------------------------------------------
TEST (PresetNames, Sanitising)
{
    // "  My: Kick/2!  " shows the rules together: outer spaces trimmed, the colon, slash and
    // exclamation mark dropped, inner spaces kept, as "A  B" keeps its two; ". hidden" loses its
    // dot, and the space then leading is trimmed too.
    const std::pair<const char*, const char*> cases[] = {
        { "  My: Kick/2!  ", "My Kick2" },
        { "Kick (old)", "Kick old" },
        { "!!!", "" },
        { "   ", "" },
        { "", "" },
        { "snare_02-b", "snare_02-b" },
        { "\tTabbed\t", "Tabbed" },
        { "../../etc/passwd", "etcpasswd" },
        { "A  B", "A  B" },
        { ". hidden", "hidden" },

        // Letters and digits of every script stay, with the marks that combine with them.
        { "Caf\xc3\xa9 Kick", "Caf\xc3\xa9 Kick" },
        { "K\xc3\xa4se", "K\xc3\xa4se" },                                       // Käse
        { "Ka\xcc\x88se", "Ka\xcc\x88se" },                                     // Käse, decomposed (macOS file names)
        { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" }, // 日本語
        { "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80",
          "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80" },    // हिन्दी with its virama
        { "\xd0\x91\xd0\xb0\xd1\x81 2", "\xd0\x91\xd0\xb0\xd1\x81 2" },  // Бас 2
        { "\xd8\xb7\xd8\xa8\xd9\x84", "\xd8\xb7\xd8\xa8\xd9\x84" },      // طبل
        { "\xd9\xa3 Kick", "\xd9\xa3 Kick" },                                   // an Arabic-Indic digit

        // Punctuation, symbols and invisible characters of other scripts go.
        { "Kick\xe3\x80\x82", "Kick" },                                          // 。
        { "\xc2\xbfQu\xc3\xa9?", "Qu\xc3\xa9" },                              // ¿Qué?
        { "Bass \xe2\x80\x94 Deep\xe2\x80\xa6", "Bass  Deep" },               // — and …
        { "Drum \xf0\x9f\xa5\x81", "Drum" },                                    // an emoji
        { "A\xe2\x80\x8b" "B", "AB" },                                           // zero-width space
        { "\xe2\x80\xae" "evil", "evil" },                                       // right-to-left override
        { "\xcc\x88" "alone", "alone" },                                          // a mark with nothing to combine with
        { "Tab\xc2\xa0Name", "TabName" },                                         // no-break space
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (KVPresetLibrary::sanitisePresetName (juce::String::fromUTF8 (in)), juce::String::fromUTF8 (out)) << in;

    // A cleaned name fits a file name of 255 bytes with its extension, cut between characters.
    const auto ascii = KVPresetLibrary::sanitisePresetName (juce::String::repeatedString ("x", 300));
    EXPECT_EQ (ascii, juce::String::repeatedString ("x", 250));
    // Each of these characters takes three bytes in UTF-8: 83 of them make 249 bytes, 254 with the
    // extension, while 84 would make 257, so the cut falls after the 83rd.
    const auto cjk = KVPresetLibrary::sanitisePresetName (juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x97\xa5"), 100));
    EXPECT_EQ (cjk, juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x97\xa5"), 83));
    // 249 letters, a space and a letter are 251 characters; cutting to 250 leaves a trailing
    // space, which is trimmed, so 249 letters remain.
    EXPECT_EQ (KVPresetLibrary::sanitisePresetName (juce::String::repeatedString ("y", 249) + " z"),
               juce::String::repeatedString ("y", 249));
    // A name of 240 letters, 245 bytes with the extension, fits and is kept whole.
    EXPECT_EQ (KVPresetLibrary::sanitisePresetName (juce::String::repeatedString ("w", 240)), juce::String::repeatedString ("w", 240));
}

// Whatever the list shows loads, under the name it cleans to; what cannot load is not shown.
TEST_F (PresetFolderTest, WhatTheListShowsLoads)
{
    const auto folder = KVPresetLibrary::getUserPresetDirectory();
    folder.createDirectory();
    // The text of a compiled preset serves as the content of every file, so only the file name
    // decides whether a file is listed.
    const auto valid = juce::String (kv::state::getFactoryPresetResources()[2].data, kv::state::getFactoryPresetResources()[2].size);

    // File names as raw bytes: some of them are no UTF-8 at all.
    struct Case
    {
        const char* fileName;
        const char* listedAs;  // nullptr: not listed
        const char* loadedAs;
    };
    // A case with a null listed name must not appear; "Kick (old)" is listed under its file name
    // but loads under its cleaned name, "!!!" cleans to nothing, and the rest of the unlisted
    // names carry bytes that are no valid UTF-8.
    const Case cases[] = {
        { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.pk16", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
        { "K\xc3\xa4se.pk16", "K\xc3\xa4se", "K\xc3\xa4se" },
        { "Ka\xcc\x88se.pk16", "Ka\xcc\x88se", "Ka\xcc\x88se" },
        { "Upper.PK16", "Upper", "Upper" },
        { "Mixed.Pk16", "Mixed", "Mixed" },
        { "Kick (old).pk16", "Kick (old)", "Kick old" },
        { "!!!.pk16", nullptr, nullptr },
        { "Latin1 \xe9t\xe9.pk16", nullptr, nullptr },
        { "Cut \xc3.pk16", nullptr, nullptr },
        { "Lone \xff\xfe.pk16", nullptr, nullptr },
        { "Surrogate \xed\xa0\x80.pk16", nullptr, nullptr },
        { "Overlong \xc0\xaf.pk16", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        // The path is put together as a byte string and the file created with open, so its name
        // reaches the file system exactly as the bytes are written.
        const auto path = folder.getFullPathName().toStdString() + "/" + c.fileName;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0) << c.fileName;
        ASSERT_EQ (::write (fd, valid.toRawUTF8(), valid.getNumBytesAsUTF8()), (ssize_t) valid.getNumBytesAsUTF8());
        ::close (fd);
    }

    KVInstanceProcessor p;
    const auto entries = getPresetEntriesFromDirectory (folder, Source::User);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        // Looks an entry up by the listed name; unlisted cases are skipped right after.
        const auto it = std::find_if (entries.begin(), entries.end(), [&c] (const auto& e)
                                      { return c.listedAs != nullptr && e.name == juce::String::fromUTF8 (c.listedAs); });
        if (c.listedAs == nullptr)
            continue;
        ASSERT_NE (it, entries.end());
        ASSERT_TRUE (p.presetLibrary.loadPreset (*it));
        EXPECT_EQ (test::currentName (p), juce::String::fromUTF8 (c.loadedAs));
        // The identity keeps the path of the file listed, not a path rebuilt from the cleaned
        // name.
        EXPECT_EQ (p.presetLibrary.identity().file, it->file.getFullPathName());
    }

    int listed = 0;
    for (const auto& c : cases)
        listed += c.listedAs != nullptr ? 1 : 0;
    // The number of entries equals the number of listed cases, so no unlisted file got into the
    // list under another name.
    EXPECT_EQ ((int) entries.size(), listed);
    for (const auto& entry : entries)
        EXPECT_TRUE (p.presetLibrary.loadPreset (entry)) << entry.name;

    // One name in two spellings of the extension is listed once, from the ".pk16" file.
    writeFile (folder.getChildFile ("Twice.PK16"), valid);
    writeFile (folder.getChildFile ("Twice.pk16"), valid);
    const auto again = getPresetEntriesFromDirectory (folder, Source::User);
    EXPECT_EQ (again.size(), entries.size() + 1);
    EXPECT_EQ (std::count_if (again.begin(), again.end(), [] (const auto& e) { return e.file.getFileName() == "Twice.pk16"; }), 1);
}

// Letters of any script survive a save and come back on loading.
TEST_F (PresetFolderTest, NamesInOtherScriptsAndLongNamesSave)
{
    KVInstanceProcessor p;
    test::setParameter (p, "cutoff", 2345.0f);
    // One accented name, three wide characters, 240 letters, and 125 copies of a two-byte
    // character, 250 bytes, which fill the 255-byte limit exactly with the extension.
    const juce::String names[] = { juce::String::fromUTF8 ("K\xc3\xa4se"), juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"),
                                   juce::String::repeatedString ("L", 240),
                                   juce::String::repeatedString (juce::String::fromUTF8 ("\xd0\x96"), 125) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 20));
        ASSERT_TRUE (p.presetLibrary.savePreset (name, false));
        // Each of these names is its own file name, with no character removed or cut.
        const auto file = KVPresetLibrary::getUserPresetDirectory().getChildFile (name + ".pk16");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (test::currentName (p), name);

        KVInstanceProcessor q;
        ASSERT_TRUE (q.presetLibrary.loadPreset ({ Source::User, name, file }));
        EXPECT_EQ (test::currentName (q), name);
        EXPECT_NEAR (test::getParameter (q, "cutoff"), 2345.0f, 0.1f);
    }

    // A name too long for a file name is saved cut to fit.
    ASSERT_TRUE (p.presetLibrary.savePreset (juce::String::repeatedString ("M", 400), false));
    // The 400 letters are saved as 250 of them, as sanitisePresetName cuts them.
    EXPECT_TRUE (KVPresetLibrary::getUserPresetDirectory().getChildFile (juce::String::repeatedString ("M", 250) + ".pk16").existsAsFile());

    // Nothing but the presets is left in the folder.
    EXPECT_EQ (KVPresetLibrary::getUserPresetDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 5);
}

// On a disk that takes only part of the file, a save fails and changes nothing: the old file, the
// current preset and the folder stay as they were.
TEST_F (PresetFolderTest, ASaveThatDoesNotFitLeavesTheOldPreset)
{
    const auto folder = KVPresetLibrary::getUserPresetDirectory();

    // The body runs for each refusing disk the helper provides, with the user folder on it;
    // fillLeaving and makeRoom change how much of the disk is free.
    test::forEachRefusingDisk (folder, [&] (test::RefusingDisk& disk)
    {

        KVInstanceProcessor p;
        test::setParameter (p, "cutoff", 1000.0f);
        ASSERT_TRUE (p.presetLibrary.savePreset ("Keep", false));
        const auto file = folder.getChildFile ("Keep.pk16");
        const auto saved = file.loadFileAsString();
        // The fingerprint of the saved sound, checked later to be unchanged by the failed saves.
        const auto fingerprint = p.presetLibrary.getFingerprint();

        test::setParameter (p, "cutoff", 5000.0f);
        // Leaves 4096 bytes free, so none of the three writes below can complete.
        disk.fillLeaving (4096);
        // An overwrite of the same name, a save under a new name and an overwrite by file all
        // fail.
        EXPECT_FALSE (p.presetLibrary.savePreset ("Keep", true));
        EXPECT_FALSE (p.presetLibrary.savePreset ("Other", false));
        EXPECT_FALSE (p.presetLibrary.overwritePresetFile (file));
        disk.makeRoom();

        EXPECT_EQ (file.loadFileAsString(), saved);
        EXPECT_EQ (test::currentName (p), "Keep");
        // The stored fingerprint stays that of the saved sound, and the cutoff of 5000 still
        // counts as an unsaved edit.
        EXPECT_EQ (p.presetLibrary.getFingerprint(), fingerprint);
        EXPECT_TRUE (p.presetLibrary.isModified());
        juce::StringArray left;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            left.add (f.getFileName());
        left.sort (false);
        // Only "Keep.pk16" is left: neither a part of "Other" nor any staging file.
        EXPECT_EQ (left.joinIntoString (", "), "Keep.pk16");

        // With room again the same save goes through.
        EXPECT_TRUE (p.presetLibrary.savePreset ("Keep", true));
        EXPECT_FALSE (p.presetLibrary.isModified());
    });
}

// The factory installation on a full disk leaves each preset as it was, not cut short.
TEST_F (PresetFolderTest, FactoryInstallationOnAFullDiskLeavesThePresetsAsTheyWere)
{
    // A folder of its own in the home folder, so the refusing disk can hold the whole library, not
    // the fixture's factory folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("FactoryOnDisk");
    test::forEachRefusingDisk (folder, [&] (test::RefusingDisk& disk)
    {

        kv::state::installFactoryPresets (folder);
        const auto percSeq = folder.getChildFile ("Perc Seq.pk16");
        // A short document in the stored form that differs from the compiled bytes, so an
        // installation has to replace it.
        const juce::String older ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ORRAKV currentPresetName=\"Perc Seq\"/>\r\n");
        // With line endings given as nullptr the text's CR LF is written unchanged, so the file
        // holds exactly these bytes.
        ASSERT_TRUE (percSeq.replaceWithText (older, false, false, nullptr));
        folder.getChildFile ("Snare.pk16").deleteFile();

        disk.fillLeaving (4096);
        // With 4096 bytes free, neither the repair of "Perc Seq" nor the recreation of "Snare" can
        // complete.
        kv::state::installFactoryPresets (folder);
        disk.makeRoom();

        EXPECT_EQ (percSeq.loadFileAsString(), older);
        EXPECT_FALSE (folder.getChildFile ("Snare.pk16").exists());
        EXPECT_FALSE (folder.getChildFile (".Perc Seq.pk16.new").exists());
        EXPECT_FALSE (folder.getChildFile (".Snare.pk16.new").exists());
        EXPECT_EQ (getPresetNamesFromDirectory (folder).size(), compiledNames().size() - 1);
        // No record is written after an installation that did not finish, so the next one compares
        // every file again.
        EXPECT_FALSE (folder.getChildFile (".installed").exists());

        // With room again, one installation repairs the changed preset and puts the missing one
        // back.
        kv::state::installFactoryPresets (folder);
        EXPECT_NE (percSeq.loadFileAsString(), older);
        EXPECT_EQ (getPresetNamesFromDirectory (folder).size(), compiledNames().size());
    }, 4 * 1024 * 1024); // room for the whole library
}

// Overwriting a file by its identity takes only a preset file of the user folder.
TEST_F (PresetFolderTest, OverwritingAFileTakesOnlyUserPresetFiles)
{
    KVInstanceProcessor p;
    const auto folder = KVPresetLibrary::getUserPresetDirectory();
    // Two files whose names both clean to "Kick old"; the overwrite has to reach only the one it
    // is given.
    const auto old = writeFile (folder.getChildFile ("Kick (old).pk16"), "old");
    const auto other = writeFile (folder.getChildFile ("Kick old.pk16"), "other");

    test::setParameter (p, "cutoff", 777.0f);
    // The current sound is written into the given file, not into the file of the cleaned name.
    ASSERT_TRUE (p.presetLibrary.overwritePresetFile (old));
    EXPECT_NEAR (savedCutoff (old), 777.0, 0.01);
    EXPECT_EQ (other.loadFileAsString(), "other");
    // The current name is the cleaned one, while the identity keeps the path of the file written.
    EXPECT_EQ (test::currentName (p), "Kick old");
    {
        EXPECT_EQ (p.presetLibrary.identity().file, old.getFullPathName());
    }

    const auto factorySnare = KVPresetLibrary::getFactoryPresetDirectory().getChildFile ("Snare.pk16");
    const auto factoryText = factorySnare.loadFileAsString();
    // Refused are a factory file, a missing file, a file of another type, a file whose name cleans
    // to nothing and one named "Init"; none of them may be written or created.
    for (const auto& refused : { factorySnare, folder.getChildFile ("Missing.pk16"), writeFile (folder.getChildFile ("Notes.txt"), "n"),
                                 writeFile (folder.getChildFile ("!!!.pk16"), "x"), writeFile (folder.getChildFile ("Init.pk16"), "x") })
        EXPECT_FALSE (p.presetLibrary.overwritePresetFile (refused)) << refused.getFileName();
    EXPECT_EQ (factorySnare.loadFileAsString(), factoryText);
    EXPECT_FALSE (folder.getChildFile ("Missing.pk16").exists());
}

TEST_F (PresetFolderTest, ListingTakesRegularVisiblePresetFilesSortedIgnoringCase)
{
    const auto folder = KVPresetLibrary::getUserPresetDirectory();
    // Visible presets in mixed case, a file of another type, and a hidden preset.
    for (auto* name : { "beta.pk16", "Alpha.pk16", "gamma.pk16", "Delta.txt", ".secret.pk16", "ALPHA2.pk16" })
        writeFile (folder.getChildFile (name), "<ORRAKV/>");
    // A folder named like a preset, holding a preset, is neither listed nor searched.
    folder.getChildFile ("Sub.pk16").createDirectory();
    writeFile (folder.getChildFile ("Sub.pk16/Inner.pk16"), "<ORRAKV/>");
    ::mkfifo (folder.getChildFile ("Pipe.pk16").getFullPathName().toRawUTF8(), 0600);

    // Ignoring case, "alpha" sorts before "alpha2" because it is a prefix of it; the text file,
    // the hidden file, the folder and the pipe are all left out.
    EXPECT_EQ (getPresetNamesFromDirectory (folder), juce::StringArray ({ "Alpha", "ALPHA2", "beta", "gamma" }));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE (getPresetNamesFromDirectory (folder.getChildFile ("missing")).isEmpty());

    const auto entries = getPresetEntriesFromDirectory (folder, Source::User);
    ASSERT_EQ (entries.size(), 4u);
    // Index 2 of the sorted four is "beta", and the entry carries the source it was listed from.
    EXPECT_EQ (entries[2].file, folder.getChildFile ("beta.pk16"));
    EXPECT_EQ (entries[2].source, Source::User);
}

TEST_F (PresetFolderTest, APresetInSeveralFoldersIsListedOncePerFolder)
{
    writeFile (KVPresetLibrary::getUserPresetDirectory().getChildFile ("Kick.pk16"), "<ORRAKV/>");
    writeFile (KVPresetLibrary::getPresetRootDirectory().getChildFile ("Kick.pk16"), "<ORRAKV/>");
    writeFile (KVPresetLibrary::getPresetRootDirectory().getChildFile ("Snare.pk16"), "<ORRAKV/>");

    KVInstanceProcessor p;
    // Factory presets come first in the compiled order, then the user folder, then presets lying
    // directly in the preset root, listed as Legacy.
    const auto entries = p.presetLibrary.getPresetEntries();
    const auto factory = (size_t) compiledNames().size();
    ASSERT_EQ (entries.size(), factory + 3);
    EXPECT_EQ (namesOf ({ entries.begin(), entries.begin() + (std::ptrdiff_t) factory }), compiledNames());
    EXPECT_EQ (entries[factory].name, "Kick");
    EXPECT_EQ (entries[factory].source, Source::User);
    // The same name in two folders is listed once for each folder, each with its own source.
    EXPECT_EQ (entries[factory + 1].name, "Kick");
    EXPECT_EQ (entries[factory + 1].source, Source::Legacy);
    EXPECT_EQ (entries[factory + 2].name, "Snare");
    EXPECT_EQ (entries[factory + 2].source, Source::Legacy);
}

// ----- saving ----------------------------------------------------------------------------------
TEST_F (PresetFolderTest, SaveWritesAUserPresetAndMakesItCurrent)
{
    KVInstanceProcessor p;
    test::setParameter (p, "cutoff", 1234.0f);
    // Chain mode and the editor's size are set before the save: the file carries the first and
    // none of the second.
    p.engine.sequencer.setChainMode (true);
    p.editorSettings.width = 1500;
    p.editorSettings.height = 854;

    // The name cleans to "My Kick2", and both the file and the current name use the cleaned form.
    ASSERT_TRUE (p.presetLibrary.savePreset ("  My: Kick/2!  ", false));
    const auto file = KVPresetLibrary::getUserPresetDirectory().getChildFile ("My Kick2.pk16");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (p.presetLibrary.getPresetFile ("My Kick2"), file);
    EXPECT_TRUE (p.presetLibrary.isUserPreset ("My Kick2"));
    EXPECT_EQ (test::currentName (p), "My Kick2");
    EXPECT_EQ (test::currentSource (p), Source::User);
    {
        EXPECT_EQ (p.presetLibrary.identity().file, file.getFullPathName());
    }
    EXPECT_FALSE (p.presetLibrary.isModified());

    const auto text = file.loadFileAsString();
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString(), text);
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), "My Kick2");
    EXPECT_EQ (xml->getStringAttribute ("currentPresetSource"), "user");
    EXPECT_EQ (xml->getStringAttribute ("chainMode"), "1");
    // A save writes schemas 4 and 5, while the factory files carry 3 in both attributes.
    EXPECT_EQ (xml->getStringAttribute ("modDestinationSchema"), "4");
    EXPECT_EQ (xml->getStringAttribute ("lfoDestinationSchema"), "5");
    // Attributes that belong only to the host's state are left out of a preset file.
    for (auto* hostOnly : { "hostProgram", "valueReadout", "editorWidth", "editorHeight" })
        EXPECT_FALSE (xml->hasAttribute (hostOnly)) << hostOnly;
    EXPECT_EQ (xml->getNumChildElements(), kv::kNumParameters - 2); // all but the transport
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_NE (child->getStringAttribute ("id"), "seqRun");
        EXPECT_NE (child->getStringAttribute ("id"), "seqResetOnStart");
    }

    // A fresh instance loading it gets the same sound.
    KVInstanceProcessor q;
    ASSERT_TRUE (q.presetLibrary.loadPreset ({ Source::User, "My Kick2", file }));
    EXPECT_FLOAT_EQ (test::getParameter (q, "cutoff"), test::getParameter (p, "cutoff"));
    EXPECT_TRUE (q.engine.sequencer.isChainMode());
    // The fingerprint computed from the loading instance's state equals the one the saving
    // instance stored.
    EXPECT_EQ (q.stateDocument.calculateSoundFingerprint (q.stateDocument.createStateXml().get()), p.presetLibrary.getFingerprint());
}

TEST_F (PresetFolderTest, SaveWithoutOverwriteKeepsAnExistingFile)
{
    KVInstanceProcessor p;
    const auto file = writeFile (KVPresetLibrary::getUserPresetDirectory().getChildFile ("Kick.pk16"), "keep me");

    // Without overwrite the existing file is kept, and the current preset stays "Init".
    EXPECT_FALSE (p.presetLibrary.savePreset ("Kick", false));
    EXPECT_EQ (file.loadFileAsString(), "keep me");
    EXPECT_EQ (test::currentName (p), "Init");

    EXPECT_TRUE (p.presetLibrary.savePreset ("Kick", true));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));
    EXPECT_EQ (test::currentName (p), "Kick");
    // After the overwrite the folder holds one entry, so no staging file is left.
    EXPECT_EQ (KVPresetLibrary::getUserPresetDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F (PresetFolderTest, SaveFailuresChangeNothing)
{
    KVInstanceProcessor p;
    // Snapshot of the sound, compared at the end with what every failed save left.
    const auto before = test::soundText (p);

    EXPECT_FALSE (p.presetLibrary.savePreset ("?!", false));                    // cleans to nothing
    // "Init" is refused even with overwrite allowed.
    EXPECT_FALSE (p.presetLibrary.savePreset ("Init", true));                   // the default sound's name
    KVPresetLibrary::getUserPresetDirectory().getChildFile ("Dir.pk16").createDirectory();
    EXPECT_FALSE (p.presetLibrary.savePreset ("Dir", true));                    // a folder is in the way
    // The folder in the way is still a folder after the refused save.
    EXPECT_TRUE (KVPresetLibrary::getUserPresetDirectory().getChildFile ("Dir.pk16").isDirectory());

    KVPresetLibrary::getUserPresetDirectory().deleteRecursively();
    // A plain file at the user folder's path keeps the folder from being created.
    writeFile (KVPresetLibrary::getUserPresetDirectory(), "a file where the user folder should be");
    EXPECT_FALSE (p.presetLibrary.savePreset ("Kick", false));                  // the folder cannot be made

    EXPECT_EQ (test::currentName (p), "Init");
    EXPECT_EQ (test::soundText (p), before);
    // Removes the blocking file, which deleteFile can do because it is a plain file.
    KVPresetLibrary::getUserPresetDirectory().deleteFile();
}

// ----- loading ---------------------------------------------------------------------------------
TEST_F (PresetFolderTest, LoadRecordsTheCleanedFileNameAndSource)
{
    KVInstanceProcessor p;
    ASSERT_TRUE (p.presetLibrary.savePreset ("Kick", false));
    const auto folder = KVPresetLibrary::getUserPresetDirectory();
    // The copy's name, "Kick (old)", cleans to something other than its file name.
    ASSERT_TRUE (folder.getChildFile ("Kick.pk16").copyFileTo (folder.getChildFile ("Kick (old).pk16")));
    // Going back to "Init" first makes the load a real change of preset.
    p.presetLibrary.loadInitPreset();

    // Edit page 1 is set beforehand, so the load's reset to page 0 can be seen.
    p.engine.sequencer.setEditPage (1);
    ASSERT_TRUE (p.presetLibrary.loadPreset ({ Source::User, "Kick (old)", folder.getChildFile ("Kick (old).pk16") }));
    EXPECT_EQ (test::currentName (p), "Kick old");
    EXPECT_EQ (test::currentSource (p), Source::User);
    EXPECT_EQ (p.engine.sequencer.getEditPage(), 0);
    // The load leaves a state replacement pending in the sequencer's status.
    EXPECT_TRUE (p.engine.sequencer.getStatus().stateReplacePending);
    EXPECT_FALSE (p.presetLibrary.isModified());
}

TEST_F (PresetFolderTest, PresetModifiedFollowsKnobsButNotTheTransport)
{
    KVInstanceProcessor p;
    for (auto* name : { "Cowbell", "Melodi" })
    {
        ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry (name)));
        EXPECT_FALSE (p.presetLibrary.isModified());
        // A factory preset's program number is its index among the 13 first names plus one, as
        // "Init" holds 0.
        EXPECT_EQ (p.getCurrentProgram(), kFactoryNames.indexOf (name) + 1);

        // Changes to the transport switches do not count as edits of the preset.
        test::setParameter (p, "seqRun", 0.0f);
        test::setParameter (p, "seqResetOnStart", 1.0f);
        EXPECT_FALSE (p.presetLibrary.isModified());

        test::setParameter (p, "resonance", 0.9f);
        EXPECT_TRUE (p.presetLibrary.isModified());
    }
}

TEST_F (PresetFolderTest, LoadingKeepsTheTransport)
{
    KVInstanceProcessor p;
    // The transport is set away from the values "Init" gives it, 1 and 0, which come back at the
    // end.
    test::setParameter (p, "seqRun", 0.0f);
    test::setParameter (p, "seqResetOnStart", 1.0f);
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("What")));
    EXPECT_EQ (test::getParameter (p, "seqRun"), 0.0f);
    EXPECT_EQ (test::getParameter (p, "seqResetOnStart"), 1.0f);

    // Not even a preset file that carries the transport switches (made by hand, or copied from a
    // host state) starts, stops or resets the sequencer.
    const auto file = KVPresetLibrary::getUserPresetDirectory().getChildFile ("Carries Transport.pk16");
    ASSERT_TRUE (KVPresetLibrary::getUserPresetDirectory().createDirectory().wasOk());
    // A file made by hand with the opposite transport values and a cutoff; only the cutoff may
    // take effect.
    ASSERT_TRUE (file.replaceWithText ("<ORRAKV><PARAM id=\"seqRun\" value=\"1\"/><PARAM id=\"seqResetOnStart\" value=\"0\"/>"
                                       "<PARAM id=\"cutoff\" value=\"640\"/></ORRAKV>"));
    ASSERT_TRUE (p.presetLibrary.loadPreset ({ Source::User, "Carries Transport", file }));
    EXPECT_EQ (test::getParameter (p, "seqRun"), 0.0f);
    EXPECT_EQ (test::getParameter (p, "seqResetOnStart"), 1.0f);
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 640.0f, 0.01f);
    file.deleteFile();

    // "Init" brings the transport back to its defaults.
    p.presetLibrary.loadInitPreset();
    EXPECT_EQ (test::getParameter (p, "seqRun"), 1.0f);
    EXPECT_EQ (test::getParameter (p, "seqResetOnStart"), 0.0f);
}

// A bad preset file is refused and the current sound, name and history stay as they were.
TEST_F (PresetFolderTest, BadPresetFilesAreRefused)
{
    const auto folder = KVPresetLibrary::getUserPresetDirectory();
    folder.createDirectory();
    // The text of a compiled preset, cut in half for the truncated case and used whole for the
    // unreadable and good files.
    const auto valid = juce::String (kv::state::getFactoryPresetResources()[2].data,
                                     kv::state::getFactoryPresetResources()[2].size);

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };

    // Each case makes the file of its kind, or none for "missing", and the load must fail for
    // each.
    const Case cases[] = {
        { "missing", [] (const juce::File&) {} },
        { "folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "fifo", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); } },
        { "empty", [] (const juce::File& f) { f.create(); } },
        { "dangling link", [] (const juce::File& f) { f.getSiblingFile ("nowhere").createSymbolicLink (f, true); } },
        { "random bytes", [] (const juce::File& f) {
              // A fixed seed makes the same 4096 random bytes on every run.
              juce::Random r (5);
              juce::MemoryBlock b (4096);
              r.fillBitsRandomly (b.getData(), b.getSize());
              f.replaceWithData (b.getData(), b.getSize());
          } },
        { "not xml", [] (const juce::File& f) { f.replaceWithText ("just some words"); } },
        { "truncated", [&] (const juce::File& f) { f.replaceWithText (valid.substring (0, valid.length() / 2)); } },
        { "foreign root", [] (const juce::File& f) { f.replaceWithText ("<SOMETHING currentPresetName=\"X\"><PARAM id=\"cutoff\" value=\"20\"/></SOMETHING>"); } },
        { "document type", [] (const juce::File& f) { f.replaceWithText ("<!DOCTYPE ORRAKV [<!ENTITY x \"<PARAM id='cutoff' value='20'/>\">]><ORRAKV>&x;</ORRAKV>"); } },
        { "unknown entity", [] (const juce::File& f) { f.replaceWithText ("<ORRAKV>&<PARAM id=\"cutoff\" value=\"20\"/>;</ORRAKV>"); } },
        { "deep", [] (const juce::File& f) { f.replaceWithText ("<ORRAKV>" + juce::String::repeatedString ("<a>", 100000) + "</ORRAKV>"); } },
        { "invalid utf-8", [] (const juce::File& f) {
              // The size less one drops the terminating zero of the literal, so only the
              // document's bytes are written.
              const char bytes[] = "<ORRAKV currentPresetName=\"\xc3\x28\"><PARAM id=\"cutoff\" value=\"20\"/></ORRAKV>";
              f.replaceWithData (bytes, sizeof (bytes) - 1);
          } },
        { "huge", [] (const juce::File& f) {
              juce::FileOutputStream out (f);
              // Writing after a position past kMaxDocumentBytes makes the file end beyond that
              // size limit.
              out.setPosition ((juce::int64) kv::state::kMaxDocumentBytes + 10);
              out.writeText ("<ORRAKV/>", false, false, nullptr);
          } },
    };

    KVInstanceProcessor p;
    // The state to keep: a loaded factory preset, an edit to the cutoff outside the history, and
    // one undoable edit of the resonance.
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Cowbell")));
    test::setParameter (p, "cutoff", 3333.0f);
    p.editHistory.beginUiEdit ({ "resonance" });
    test::setParameter (p, "resonance", 0.3f);
    p.editHistory.endUiEdit();
    const auto before = test::soundText (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (juce::String (c.name) + ".pk16");
        c.make (file);
        EXPECT_FALSE (p.presetLibrary.loadPreset ({ Source::User, c.name, file }));
        EXPECT_EQ (test::soundText (p), before);
        EXPECT_EQ (test::currentName (p), "Cowbell");
        EXPECT_TRUE (p.presetLibrary.isModified());
        // The history keeps exactly its one entry through every refused load.
        EXPECT_EQ (p.editHistory.getNumUndoEntries(), 1u);
        // Removed recursively, because some cases make a folder.
        file.deleteRecursively();
    }

    // An unreadable file (not for root, who reads everything).
    if (::geteuid() != 0)
    {
        // A valid preset with all permissions removed; the load must fail only because the file
        // cannot be read.
        const auto file = folder.getChildFile ("Locked.pk16");
        file.replaceWithText (valid);
        ::chmod (file.getFullPathName().toRawUTF8(), 0);
        EXPECT_FALSE (p.presetLibrary.loadPreset ({ Source::User, "Locked", file }));
        EXPECT_EQ (test::soundText (p), before);
    }

    // A name that cleans to nothing is refused before the file is looked at.
    const auto good = folder.getChildFile ("Good.pk16");
    good.replaceWithText (valid);
    // A name that cleans to nothing is refused even for a good file, which then loads under a
    // proper name.
    EXPECT_FALSE (p.presetLibrary.loadPreset ({ Source::User, "???", good }));
    EXPECT_TRUE (p.presetLibrary.loadPreset ({ Source::User, "Good", good }));
}

// ----- "Init" and the host program list --------------------------------------------------------
TEST_F (PresetFolderTest, InitRestoresTheDefaultSound)
{
    KVInstanceProcessor p;
    const auto initial = test::parameterValues (p);
    const auto initialFingerprint = p.presetLibrary.getFingerprint();
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("What")));
    // State outside the parameters, which "Init" must also put back.
    p.engine.sequencer.setPageBInitialised (true);
    p.engine.sequencer.setChainMode (true);
    p.engine.sequencer.setEditPage (1);

    p.presetLibrary.loadInitPreset();
    // An empty string means no parameter differs from the values of a new instance.
    EXPECT_EQ (test::differingValues (test::parameterValues (p), initial), "");
    EXPECT_EQ (p.presetLibrary.getFingerprint(), initialFingerprint);
    EXPECT_EQ (test::currentName (p), "Init");
    EXPECT_EQ (test::currentSource (p), Source::None);
    EXPECT_FALSE (p.engine.sequencer.isPageBInitialised());
    EXPECT_FALSE (p.engine.sequencer.isChainMode());
    EXPECT_EQ (p.engine.sequencer.getEditPage(), 0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.presetLibrary.isModified());
    // The stored fingerprint agrees with one computed again from the current state.
    EXPECT_EQ (p.presetLibrary.getFingerprint(), p.stateDocument.calculateSoundFingerprint (p.stateDocument.createStateXml().get()));
}

TEST_F (PresetFolderTest, SetCurrentProgram)
{
    KVInstanceProcessor p;

    // One past the last program and -1 are both outside the list and ignored, so the program stays
    // 0 and the preset "Init".
    p.setCurrentProgram (p.getNumPrograms());   // outside the list
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (test::currentName (p), "Init");

    // Program 2 is the second of the 13 first names, "Closed HH", loaded from the factory.
    p.setCurrentProgram (2);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (test::currentName (p), "Closed HH");
    EXPECT_EQ (test::currentSource (p), Source::Factory);

    // The current program again: no reload, the edit and the history stay.
    p.editHistory.beginUiEdit ({ "cutoff" });
    test::setParameter (p, "cutoff", 321.0f);
    p.editHistory.endUiEdit();
    // Selecting the current program again leaves the edit, the history and the modified state as
    // they were.
    p.setCurrentProgram (2);
    EXPECT_NEAR (test::getParameter (p, "cutoff"), 321.0f, 0.01f);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 1u);
    EXPECT_TRUE (p.presetLibrary.isModified());

    // Another program loads it and clears the history.
    p.setCurrentProgram (13);
    EXPECT_EQ (test::currentName (p), "What");
    EXPECT_EQ (p.getCurrentProgram(), 13);
    EXPECT_EQ (p.editHistory.getNumUndoEntries(), 0u);
    EXPECT_FALSE (p.presetLibrary.isModified());

    p.setCurrentProgram (0);
    EXPECT_EQ (test::currentName (p), "Init");
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Renaming a program is ignored: program 1 keeps its name.
    p.changeProgramName (1, "Renamed");
    EXPECT_EQ (p.getProgramName (1), "Brush Hat");
}

TEST_F (PresetFolderTest, ProgramIndexFollowsTheCurrentPreset)
{
    KVInstanceProcessor p;
    ASSERT_TRUE (p.presetLibrary.loadPreset (test::factoryEntry ("Snare")));
    // "Snare" is tenth among the 13 first names, so its program number is 10.
    EXPECT_EQ (p.getCurrentProgram(), 10);

    // A user preset of a factory name is not the factory program.
    ASSERT_TRUE (p.presetLibrary.savePreset ("Snare", false));
    // A user preset that shares a factory name is not matched: the call returns false and the
    // program number stays 10.
    EXPECT_FALSE (p.presetLibrary.updateHostProgramIndexForCurrentPreset());
    EXPECT_EQ (p.getCurrentProgram(), 10);

    // A source-less identity matches by name.
    p.presetLibrary.setIdentity ({ "Cowbell", Source::None, p.presetLibrary.identity().file });
    EXPECT_TRUE (p.presetLibrary.updateHostProgramIndexForCurrentPreset());
    EXPECT_EQ (p.getCurrentProgram(), 3);
}

// The host may save the state on its own thread while the editor loads presets: every state it
// gets is a whole sound, the one before a load or the one after, never parts of both.
TEST_F (PresetFolderTest, StateCanBeReadWhilePresetsLoad)
{
    // The sounds a state may hold: the initial one and the one after each load, the same loads
    // made in another instance (a preset that leaves page B alone keeps the page B before it).
    constexpr int loads = 40;
    // The loads cycle through the 13 first presets, so 40 loads take each of them about three
    // times.
    const auto presetOfLoad = [] (int i) { return test::factoryEntry (kFactoryNames[i % kFactoryNames.size()]); };
    std::vector<std::map<juce::String, float>> sounds;
    // Each parameter's range length, used below to scale the tolerance of a comparison.
    std::map<juce::String, float> spans; // of each parameter's range
    {
        // A separate instance makes the same loads to record the sounds a state may hold: the
        // initial one and one after each load, 41 in all.
        KVInstanceProcessor probe;
        for (auto* parameter : probe.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                spans[ranged->getParameterID()] = ranged->getNormalisableRange().getRange().getLength();
        sounds.push_back (test::parameterValues (probe));
        for (int i = 0; i < loads; ++i)
        {
            ASSERT_TRUE (probe.presetLibrary.loadPreset (presetOfLoad (i)));
            sounds.push_back (test::parameterValues (probe));
        }
    }

    // The reads overlap the loads: each load starts while a read is under way, and a read counts
    // as overlapping when some load started before it ended and ended after it started (loads
    // come one after another, so: more loads begun by its end than finished by its start).
    KVInstanceProcessor p;
    // reading is set during each read; done stops the reader, readerEnded releases loads that wait
    // for a read after the reader has stopped.
    std::atomic<bool> done { false }, reading { false }, readerEnded { false };
    std::atomic<int> loadsBegun { 0 }, loadsFinished { 0 }, overlapping { 0 };
    std::vector<juce::MemoryBlock> states;
    std::thread reader ([&] {
        // The reader stops at 4000 states even if the loads are still under way.
        while (! done.load() && states.size() < 4000)
        {
            // Taken before the read starts, so a load that begins during the read shows as begun
            // beyond finished.
            const int finishedBefore = loadsFinished.load();
            reading = true;
            states.emplace_back();
            p.getStateInformation (states.back());
            reading = false;
            // More loads begun by the read's end than finished by its start means some load
            // overlapped the read.
            if (loadsBegun.load() > finishedBefore)
                overlapping.fetch_add (1);
        }
        readerEnded = true;
    });

    for (int i = 0; i < loads; ++i)
    {
        // Each load waits until a read is under way, or until the reader has ended, so loads start
        // while a read is in progress.
        while (! reading.load() && ! readerEnded.load())
            std::this_thread::yield();
        loadsBegun.fetch_add (1);
        ASSERT_TRUE (p.presetLibrary.loadPreset (presetOfLoad (i)));
        loadsFinished.fetch_add (1);
    }
    // The states are looked at only after the reader thread has been joined.
    done = true;
    reader.join();

    ASSERT_FALSE (states.empty());
    EXPECT_GT (overlapping.load(), 0) << "no state was read while a load was under way";
    std::set<size_t> seen;
    for (size_t k = 0; k < states.size(); ++k)
    {
        const auto document = kv::state::readHostStateDocument (states[k].getData(), (int) states[k].getSize());
        ASSERT_NE (document, nullptr) << "state " << k;
        // (The factory presets carry a child no parameter reads; it stays in the state.)
        std::map<juce::String, float> values;
        // Only ids the recorded sounds hold as parameters are taken, so the child no parameter
        // reads is ignored.
        for (const auto* child : document->getChildWithTagNameIterator ("PARAM"))
            if (sounds[0].count (child->getStringAttribute ("id")) != 0)
                values[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");
        // Every parameter must be present in each state.
        ASSERT_EQ (values.size(), sounds[0].size()) << "state " << k;

        // A value read while a load puts the parameters back exactly may still be a rounding of
        // the normalised value away (a millionth of the range): the same sound.
        const auto isSound = [&] (const std::map<juce::String, float>& sound) {
            for (const auto& [id, value] : sound)
                if (std::abs (values.at (id) - value) > 1.0e-6f * std::max (spans.at (id), std::abs (value)))
                    return false;
            return true;
        };
        // whole ends at the index of the first recorded sound the state matches, or at the count
        // of sounds when none matches.
        size_t whole = sounds.size();
        for (size_t s = 0; s < sounds.size() && whole == sounds.size(); ++s)
            if (isSound (sounds[s]))
                whole = s;
        ASSERT_LT (whole, sounds.size()) << "state " << k << " is a mixture of sounds";
        seen.insert (whole);
    }
    std::printf ("%zu states read during %d loads, %d of them while a load was under way, %zu different sounds among them\n",
                 states.size(), loads, overlapping.load(), seen.size());
    // At least two different sounds must appear among the states, so the reads really fell between
    // loads.
    EXPECT_GE (seen.size(), 2u) << "the reads saw only one sound: they never fell between two loads";
}
} // namespace
