// The offline renderer as a user runs it: the built pulskar_render program, started with odd
// arguments in a temporary folder. What it writes is read back as WAV; what it refuses leaves
// nothing behind.

#include "PluginProcessor.h"
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String out, err;
    long maxResidentKilobytes = 0;
};

using Environment = std::vector<std::pair<std::string, std::string>>; // name, value

// Runs the renderer in `folder`. A non-zero `fileSizeLimit` makes every write past that many bytes
// fail, as on a full disk. `environment` sets variables for the renderer alone.
Run runRenderer (const juce::File& folder, const juce::StringArray& args, rlim_t fileSizeLimit = 0,
                 const Environment& environment = {})
{
    const auto logs = juce::File::createTempFile ("");
    const auto outFile = logs.withFileExtension ("out"), errFile = logs.withFileExtension ("err");

    std::vector<std::string> strings { PULSKAR_RENDER_BINARY };
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    std::vector<std::string> variables;
    for (char** each = environ; *each != nullptr; ++each)
    {
        const std::string variable (*each);
        const auto name = variable.substr (0, variable.find ('='));
        if (std::none_of (environment.begin(), environment.end(), [&name] (const auto& set) { return set.first == name; }))
            variables.push_back (variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back (name + "=" + value);
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back (v.data());
    envp.push_back (nullptr);

    const auto folderPath = folder.getFullPathName().toStdString();
    const auto outPath = outFile.getFullPathName().toStdString(), errPath = errFile.getFullPathName().toStdString();

    Run run;
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir (folderPath.c_str()) != 0)
            _exit (127);
        const int o = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (o, 1);
        dup2 (e, 2);
        if (fileSizeLimit > 0)
        {
            std::signal (SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the program
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            setrlimit (RLIMIT_FSIZE, &limit);
        }
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    int status = 0;
    rusage usage {};
    if (child > 0 && wait4 (child, &status, 0, &usage) == child && WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    // Kilobytes on Linux; the BSDs and macOS count bytes.
#if JUCE_MAC
    run.maxResidentKilobytes = usage.ru_maxrss / 1024;
#else
    run.maxResidentKilobytes = usage.ru_maxrss;
#endif
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    logs.deleteFile();
    return run;
}

struct Wav
{
    bool ok = false;
    int bits = 0;
    bool floatingPoint = false;
    juce::int64 frames = 0;
    float peak = 0.0f;
};

Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return wav;
    wav.ok = true;
    wav.bits = (int) reader->bitsPerSample;
    wav.floatingPoint = reader->usesFloatingPointData;
    wav.frames = reader->lengthInSamples;
    if (wav.frames <= 48000 * 10)
    {
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) wav.frames);
        reader->read (&audio, 0, (int) wav.frames, 0, true, true);
        wav.peak = audio.getMagnitude (0, (int) wav.frames);
    }
    return wav;
}

// A fresh temporary folder for one run of the renderer.
struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }

    juce::StringArray names() const
    {
        juce::StringArray list;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            list.add (f.getFileName());
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            list.addIfNotAlreadyThere (f.getFileName());
        list.sort (false);
        return list;
    }

    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("pulskar-render-" + juce::String (juce::Random::getSystemRandom().nextInt64())) };
};
} // namespace

// Arguments the renderer refuses: a clear message, a failing exit code and no file at all.
TEST (RenderTool, RefusesOddArgumentsAndLeavesNothingBehind)
{
    struct Case { juce::StringArray args; const char* message; };
    const Case cases[] = {
        { { "--out", "missing/sub/x.wav" }, "does not exist" },
        { { "--out", "--quiet" }, "--out needs a value" },
        { { "--quiet", "--out" }, "--out needs a value" },
        { { "--set", "swing=e" }, "not a number" },
        { { "--set", "swing=1e999" }, "not a number" },
        { { "--set", "swing=nan" }, "not a number" },
        { { "--set", "swing=0.9" }, "must lie between" },
        { { "--set", "noSuchParameter=1" }, "no parameter" },
        { { "--tempo", "e" }, "not a number" },
        { { "--seconds", "1e999" }, "not a number" },
        { { "--seconds", "36001" }, "must lie between" },
        { { "--format", "int8" }, "--format takes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        Folder folder;
        const auto run = runRenderer (folder.dir, c.args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        EXPECT_TRUE (folder.names().isEmpty()) << folder.names().joinIntoString (", ");
    }
}

// 32-bit float unless an integer format is asked for; an integer file that had to cut the sound
// off at full scale says so.
TEST (RenderTool, WritesFloatByDefaultAndWarnsWhenAnIntegerFileClips)
{
    Folder folder;
    struct Case { const char* format; int bits; bool floatingPoint; };
    const Case cases[] = { { nullptr, 32, true }, { "float32", 32, true }, { "int24", 24, false }, { "int16", 16, false } };
    for (const auto& c : cases)
    {
        juce::StringArray args { "--seconds", "0.5", "--out", "x.wav", "--quiet" };
        if (c.format != nullptr)
            args.addArray ({ "--format", c.format });
        const auto run = runRenderer (folder.dir, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto wav = readWav (folder.dir.getChildFile ("x.wav"));
        ASSERT_TRUE (wav.ok);
        EXPECT_EQ (wav.bits, c.bits);
        EXPECT_EQ (wav.floatingPoint, c.floatingPoint);
        EXPECT_EQ (wav.frames, 24000);
    }

    // A loud hi-hat: the float file keeps what lies beyond full scale; an integer file of the same
    // render warns exactly when there was any.
    const juce::StringArray loud { "--preset", "Other HH", "--set", "volume=1", "--bars", "1", "--seed", "3", "--quiet" };
    auto floatArgs = loud;
    floatArgs.addArray ({ "--out", "float.wav" });
    const auto floatRun = runRenderer (folder.dir, floatArgs);
    ASSERT_EQ (floatRun.exitCode, 0) << floatRun.err;
    EXPECT_FALSE (floatRun.err.contains ("clipped")) << floatRun.err;
    const auto floatWav = readWav (folder.dir.getChildFile ("float.wav"));
    ASSERT_TRUE (floatWav.ok);

    auto intArgs = loud;
    intArgs.addArray ({ "--out", "int.wav", "--format", "int16" });
    const auto intRun = runRenderer (folder.dir, intArgs);
    ASSERT_EQ (intRun.exitCode, 0) << intRun.err;
    std::printf ("float peak %.4f; int16 render: %s\n", (double) floatWav.peak, intRun.err.trim().toRawUTF8());
    EXPECT_EQ (intRun.err.contains ("clipped"), floatWav.peak > 1.0f) << intRun.err;
    EXPECT_LE (readWav (folder.dir.getChildFile ("int.wav")).peak, 1.0f);
}

// A write that fails half-way (a full disk) leaves the earlier file as it was and no partial file.
TEST (RenderTool, AFullDiskLeavesTheEarlierFileAndNoPartialOne)
{
    Folder folder;
    const auto target = folder.dir.getChildFile ("keep.wav");
    ASSERT_TRUE (target.replaceWithText ("the earlier take"));

    const auto run = runRenderer (folder.dir, { "--out", "keep.wav", "--seconds", "4", "--quiet" }, 64 * 1024);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("could not write")) << run.err;
    EXPECT_EQ (target.loadFileAsString(), "the earlier take");
    EXPECT_EQ (folder.names(), juce::StringArray ("keep.wav"));

    // Without the limit the same render goes through.
    const auto again = runRenderer (folder.dir, { "--out", "keep.wav", "--seconds", "4", "--quiet" });
    EXPECT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (readWav (target).frames, 4 * 48000);
    EXPECT_EQ (folder.names(), juce::StringArray ("keep.wav"));
}

// Long renders stream to disk: fifteen minutes take no more memory than a few seconds would.
TEST (RenderTool, LongRendersStreamInsteadOfFillingMemory)
{
    Folder folder;
    const auto shortRun = runRenderer (folder.dir, { "--seconds", "5", "--rate", "8000", "--format", "int16",
                                                     "--out", "short.wav", "--quiet" });
    ASSERT_EQ (shortRun.exitCode, 0) << shortRun.err;
    const auto run = runRenderer (folder.dir, { "--seconds", "900", "--rate", "8000", "--format", "int16",
                                                "--out", "long.wav", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (readWav (folder.dir.getChildFile ("long.wav")).frames, 900 * 8000);
    // The whole render held in memory would add 900 s x 8000 x 2 channels x 4 bytes = 57.6 MB.
    std::printf ("largest resident size: 5 s at 8 kHz %ld kB, 15 minutes %ld kB\n", shortRun.maxResidentKilobytes,
                 run.maxResidentKilobytes);
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
    constexpr bool addressSanitizer = __has_feature (address_sanitizer);
#else
    constexpr bool addressSanitizer = false;
#endif
    if (addressSanitizer)
        GTEST_SKIP() << "the address sanitizer holds freed memory back, so resident sizes say nothing here";
    EXPECT_LT (run.maxResidentKilobytes, shortRun.maxResidentKilobytes + 20 * 1024);
}

// The first start in a process moves the folder earlier versions kept on Linux: the renderer,
// started on a data folder that holds only the earlier one, finds a user preset of it by name,
// and leaves it in the instrument's folder, where the earlier folder is gone.
TEST (RenderTool, TheFirstStartMovesTheEarlierFolder)
{
    Folder folder;
    const auto home = folder.dir.getChildFile ("home"), data = folder.dir.getChildFile ("data");
    const auto earlier = data.getChildFile ("Application Support/Norrvale DSP/PULSKAR-16");
    const auto current = data.getChildFile ("Norrvale DSP/PULSKAR-16");
    const juce::String moved = "Presets/User/Moved Kick.pk16";
    const auto preset = juce::File (PULSKAR_SOURCE_DIR).getChildFile ("resources/presets/Cowbell.pk16").loadFileAsString();
    ASSERT_TRUE (preset.contains ("<PARAM"));
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (earlier.getChildFile (moved).getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (earlier.getChildFile (moved).replaceWithText (preset));

    const auto run = runRenderer (folder.dir, { "--preset", "Moved Kick", "--seconds", "0.1", "--out", "x.wav", "--quiet" }, 0,
                                  { { "HOME", home.getFullPathName().toStdString() },
                                    { "XDG_DATA_HOME", data.getFullPathName().toStdString() } });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (current.getChildFile (moved).loadFileAsString(), preset);
    EXPECT_FALSE (earlier.exists());
    EXPECT_FALSE (data.getChildFile ("Application Support").exists());
    EXPECT_TRUE (current.getChildFile ("Presets/Factory/Cowbell.pk16").existsAsFile()) << "the factory presets install beside it";
    EXPECT_TRUE (readWav (folder.dir.getChildFile ("x.wav")).ok);
}

// Every factory preset is rendered even when some cannot be: those are listed and the exit code
// says that not everything went well.
TEST (RenderTool, AllPresetsGoesOnPastAFailureAndReportsIt)
{
    KVProcessor probe; // installs the factory presets into this test's private home
    const auto factory = KVPresetLibrary::getFactoryPresetDirectory();
    const auto junk = factory.getChildFile ("Broken.pk16");
    ASSERT_TRUE (junk.replaceWithText ("not a preset"));

    Folder folder;
    const auto out = folder.dir.getChildFile ("renders");
    ASSERT_TRUE (out.getChildFile ("Cowbell.wav").createDirectory()); // in the way of one render

    const auto run = runRenderer (folder.dir, { "--all-presets", "renders", "--bars", "0.25", "--quiet" });
    junk.deleteFile();
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("Cowbell")) << run.err;
    EXPECT_TRUE (run.err.contains ("failed")) << run.err;
    for (const char* name : { "Brush Hat.wav", "Snare.wav", "What.wav" })
        EXPECT_TRUE (readWav (out.getChildFile (name)).ok) << name;

    // The folder itself is made, the path up to it is not.
    const auto deep = runRenderer (folder.dir, { "--all-presets", "no/such/renders", "--quiet" });
    EXPECT_EQ (deep.exitCode, 1);
    EXPECT_TRUE (deep.err.contains ("does not exist")) << deep.err;
    EXPECT_FALSE (folder.dir.getChildFile ("no").exists());
}

// A kit from one drum file: three instances on notes 36, 38 and 42 each play only their own hits,
// at their own sound's pitch; a channel of their own keeps out the notes of another channel.
TEST (RenderTool, RendersAKitFromOneDrumFile)
{
    Folder folder;
    constexpr double rate = 48000.0;
    struct Hit { double seconds; int channel; int note; };
    const Hit hits[] = { { 0.10, 10, 36 }, { 0.60, 10, 38 }, { 1.10, 10, 42 }, { 1.60, 10, 36 },
                         { 2.10, 1, 38 },  { 2.60, 10, 42 } };

    juce::MidiMessageSequence track;
    for (const auto& hit : hits)
        track.addEvent (juce::MidiMessage::noteOn (hit.channel, hit.note, (juce::uint8) 120), hit.seconds * 960.0);
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480); // 120 BPM: 960 ticks a second
    file.addTrack (track);
    {
        juce::FileOutputStream out (folder.dir.getChildFile ("drums.mid"));
        ASSERT_TRUE (out.openedOk());
        file.writeTo (out);
    }

    // Each instance: the peak within 20 ms after each hit, against the 20 ms before it.
    const auto onsets = [&] (const juce::StringArray& routing) {
        juce::StringArray args { "--midi", "drums.mid", "--seconds", "3", "--set", "seqRun=0", "--set", "vcaDecay=0.1",
                                 "--seed", "1", "--out", "kit.wav", "--quiet" };
        args.addArray (routing);
        const auto run = runRenderer (folder.dir, args);
        EXPECT_EQ (run.exitCode, 0) << run.err;

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (folder.dir.getChildFile ("kit.wav").createInputStream().release(), true));
        juce::String played;
        if (reader == nullptr)
            return played;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        for (const auto& hit : hits)
        {
            const int at = (int) std::ceil (hit.seconds * rate), span = (int) (0.02 * rate);
            const float before = audio.getMagnitude (0, at - span, span), after = audio.getMagnitude (0, at, span);
            played << (after > 0.05f && after > 2.0f * before ? "x" : ".");
        }
        return played;
    };

    EXPECT_EQ (onsets ({}), "xxxxxx");                                                  // every note
    EXPECT_EQ (onsets ({ "--trigger-note", "36", "--midi-channel", "10" }), "x..x..");
    EXPECT_EQ (onsets ({ "--trigger-note", "38", "--midi-channel", "10" }), ".x....");  // not channel 1's
    EXPECT_EQ (onsets ({ "--trigger-note", "38" }), ".x..x.");
    EXPECT_EQ (onsets ({ "--trigger-note", "42", "--midi-channel", "10" }), "..x..x");

    // Odd routing values are refused.
    for (const juce::StringArray& args : { juce::StringArray { "--midi-channel", "17" }, juce::StringArray { "--trigger-note", "128" },
                                           juce::StringArray { "--trigger-note", "36.5" }, juce::StringArray { "--midi-channel", "x" } })
    {
        const auto run = runRenderer (folder.dir, args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
    }
}
