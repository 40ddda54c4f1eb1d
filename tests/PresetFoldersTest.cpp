// Where the instrument's files live on Linux, and the move of an earlier version's folder: no user
// preset lost, none kept twice, and a move that fails leaves the old folder as it was.

#include "DiskLimits.h"
#include "state/PresetFolders.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <optional>

namespace
{
using Files = std::map<juce::String, juce::String>; // relative path -> content

// Each test gets an earlier and a current product folder below one temporary root laid out like a
// data folder; the earlier one sits one level deeper, under "Application Support", so emptying it
// leaves parents that the move may have to remove.
class FolderMoveTest : public ::testing::Test
{
protected:
    // Removes the whole temporary tree after every test, so no test sees another's files or
    // folders.
    void TearDown() override { root.deleteRecursively(); }

    // The temporary path is only named here; the folders below it come into being when write
    // creates a file's parents.
    juce::File root = juce::File::createTempFile ("pulskar-folders");
    juce::File data = root.getChildFile ("share");
    juce::File earlier = data.getChildFile ("Application Support/Norrvale DSP/PULSKAR-16");
    juce::File current = data.getChildFile ("Norrvale DSP/PULSKAR-16");

    // Each file's parent folders are made first because paths may be nested; an ASSERT inside this
    // helper ends only the helper, not the calling test.
    static void write (const juce::File& folder, const Files& files)
    {
        for (const auto& [path, content] : files)
        {
            const auto file = folder.getChildFile (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText (content));
        }
    }

    // Snapshot of every file below the folder, searched recursively without following symbolic
    // links, keyed by its path relative to the folder, as write takes them.
    static Files read (const juce::File& folder)
    {
        Files files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            files[file.getRelativePathFrom (folder)] = file.loadFileAsString();
        return files;
    }
};

// One of each kind the move has to carry: a user preset, a nested user preset, a preset lying
// directly in Presets, a factory preset and a settings file.
const Files kEarlierFiles { { "Presets/User/My Kick.pk16", "<ORRAKV a='1'/>" },
                            { "Presets/User/Deep/Sub.pk16", "<ORRAKV a='2'/>" },
                            { "Presets/Old Legacy.pk16", "<ORRAKV a='3'/>" },
                            { "Presets/Factory/Snare.pk16", "<ORRAKV factory='old'/>" },
                            { "Settings.xml", "<SETTINGS/>" } };
} // namespace

// The test run is expected to point XDG_DATA_HOME at a folder of its own; the fallback is
// ~/.local/share below the home folder.
TEST (PresetFolders, LinuxKeepsThemInTheXdgDataFolderWithoutAMacFolderName)
{
    const auto data = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    const auto fallback = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    // If the two paths were the same, the fallback cases below would pass even with the variable
    // ignored.
    ASSERT_NE (data.getFullPathName(), fallback.getFullPathName()) << "the test's data folder must not be the one used without the variable";
    ASSERT_TRUE (data.isDirectory() || data.createDirectory().wasOk());
    EXPECT_EQ (kv::state::getProductDataFolder(), data.getChildFile ("Norrvale DSP/PULSKAR-16"));
    EXPECT_EQ (kv::state::getEarlierProductDataFolder(), data.getChildFile ("Application Support/Norrvale DSP/PULSKAR-16"));

    // The variable is read each time; without a usable value the folder is ~/.local/share.
    struct Case { const char* what; std::optional<juce::String> value; juce::File expected; };
    const auto elsewhere = data.getSiblingFile ("other-data");
    // Only an absolute path counts as a usable value: unset, empty and relative values all give
    // the fallback.
    const Case cases[] = { { "another absolute folder", elsewhere.getFullPathName(), elsewhere },
                           { "unset", std::nullopt, fallback },
                           { "empty", juce::String(), fallback },
                           { "a relative path", juce::String ("relative/share"), fallback } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty optional unsets the variable, which is a different case from setting it to the
        // empty string.
        if (c.value.has_value())
            setenv ("XDG_DATA_HOME", c.value->toRawUTF8(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
        EXPECT_EQ (kv::state::getProductDataFolder().getFullPathName(),
                   c.expected.getChildFile ("Norrvale DSP/PULSKAR-16").getFullPathName());
        EXPECT_EQ (kv::state::getEarlierProductDataFolder().getFullPathName(),
                   c.expected.getChildFile ("Application Support/Norrvale DSP/PULSKAR-16").getFullPathName());
    }
    // Puts back the value the run started with, so later tests see the same data folder.
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (kv::state::getProductDataFolder(), data.getChildFile ("Norrvale DSP/PULSKAR-16"));
}

TEST_F (FolderMoveTest, AFolderWithNoSuccessorMovesWholeAndItsEmptyParentsGo)
{
    write (earlier, kEarlierFiles);
    write (data.getChildFile ("Application Support/Other Vendor"), { { "keep.txt", "theirs" } });

    // No current folder exists yet, so the earlier folder is moved whole and the result is moved
    // rather than merged.
    EXPECT_EQ (kv::state::moveProductDataFolder (earlier, current), kv::state::FolderMove::moved);

    EXPECT_EQ (read (current), kEarlierFiles);
    EXPECT_FALSE (earlier.exists());
    // The vendor folder emptied by the move is removed, while "Application Support" stays because
    // another vendor's folder still lives in it.
    EXPECT_FALSE (earlier.getParentDirectory().exists()) << "the empty vendor folder stays behind";
    EXPECT_TRUE (data.getChildFile ("Application Support/Other Vendor/keep.txt").existsAsFile()) << "another program's files";
    // A second call finds no earlier folder and reports nothingToMove instead of failing.
    EXPECT_EQ (kv::state::moveProductDataFolder (earlier, current), kv::state::FolderMove::nothingToMove);
}

TEST_F (FolderMoveTest, IntoAnExistingFolderEveryPresetArrivesOnceAndNothingIsOverwritten)
{
    write (earlier, kEarlierFiles);
    write (current, { { "Presets/User/My Kick.pk16", "<ORRAKV a='1'/>" },       // the same bytes: kept once
                      { "Presets/User/Deep/Sub.pk16", "<ORRAKV newer='1'/>" },  // other bytes: both kept
                      { "Presets/Factory/Snare.pk16", "<ORRAKV factory='new'/>" } });

    // The current folder already exists, so the earlier one is merged into it and the result is
    // merged.
    EXPECT_EQ (kv::state::moveProductDataFolder (earlier, current), kv::state::FolderMove::merged);

    // A file with the same bytes is kept once; a user preset with other bytes keeps the current
    // copy, and the earlier copy arrives with " (moved)" before the extension; the current factory
    // preset wins and the old one is not kept; files only in the earlier folder arrive unchanged.
    const Files expected { { "Presets/User/My Kick.pk16", "<ORRAKV a='1'/>" },
                           { "Presets/User/Deep/Sub.pk16", "<ORRAKV newer='1'/>" },
                           { "Presets/User/Deep/Sub (moved).pk16", "<ORRAKV a='2'/>" },
                           { "Presets/Old Legacy.pk16", "<ORRAKV a='3'/>" },
                           { "Presets/Factory/Snare.pk16", "<ORRAKV factory='new'/>" },
                           { "Settings.xml", "<SETTINGS/>" } };
    EXPECT_EQ (read (current), expected);
    // Once the earlier folder is emptied, each parent up to and including "Application Support"
    // goes, since nothing else lives in them here.
    EXPECT_FALSE (data.getChildFile ("Application Support").exists());
}

// The new folder on another file system: the move becomes a copy, checked before the original
// goes; on a disk that cannot take it, nothing of the old folder changes and no half copy stays.
TEST_F (FolderMoveTest, AcrossFileSystemsTheMoveIsACopyAndAFullDiskLeavesTheOldFolderAsItWas)
{
    // The RAM disk is mounted on the vendor folder of the current location, so current lies on
    // another file system from earlier and a rename cannot do the move.
    const auto vendor = current.getParentDirectory();
    test::NearlyFullRamDisk disk (vendor, 256 * 1024);
    if (! disk.available())
        GTEST_SKIP() << "this machine cannot mount a RAM disk here";

    Files large = kEarlierFiles;
    // 4000 copies of a 25-character element make 100000 bytes, far more than the 16 KiB left free
    // below, so the copy cannot complete.
    large["Presets/User/Big.pk16"] = juce::String::repeatedString ("<PARAM id='x' value='1'/>", 4000);
    write (earlier, large);

    disk.fillLeaving (16 * 1024);
    EXPECT_EQ (kv::state::moveProductDataFolder (earlier, current), kv::state::FolderMove::incomplete);
    // The failed copy leaves every file of the old folder byte for byte as it was written.
    EXPECT_EQ (read (earlier), large);
    EXPECT_FALSE (current.exists());
    // Counting entries that are not hidden, only the filler the disk helper placed there is
    // expected.
    EXPECT_EQ (vendor.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
        << "only the disk's filler";
    // The pattern ".*" matches dot-named entries, where a hidden staging copy would show.
    EXPECT_EQ (vendor.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << "no staging copy";

    // With room again, the same call succeeds from the untouched earlier folder, so the failed
    // attempt left nothing in the way of a retry.
    disk.makeRoom();
    EXPECT_EQ (kv::state::moveProductDataFolder (earlier, current), kv::state::FolderMove::moved);
    EXPECT_EQ (read (current), large);
    EXPECT_FALSE (earlier.exists());
}
