// pulskar_render: plays the instrument offline, the way a host would, and writes a WAV file.
//
//   pulskar_render                           renders a demo of the default sound to ./pulskar16-demo.wav
//   pulskar_render --midi song.mid --out song.wav --rate 48000 --block 256 --tempo 128
//   pulskar_render --preset "Snare" --bars 2
//   pulskar_render --all-presets out/        renders every factory preset into a folder
//   pulskar_render --preset "Perc Seq" --export-midi pattern.mid   writes the pattern as MIDI
//   pulskar_render --preset "Snare" --one-shot --out snare.wav     renders one hit of the sound
//
// The output streams to disk block by block, into a temporary file next to the target that takes
// the target's name only when everything is written; nothing partial is ever left behind.
//
// Run with --help for every option.

#include "state/InstanceProcessor.h"
#include "state/SoundCategories.h"
#include "sequencer/PatternMidi.h"
#include "sound/ExportFiles.h"
#include "sound/OneShot.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
enum class SampleFormat
{
    float32,
    int24,
    int16
};

struct Options
{
    juce::File output { juce::File::getCurrentWorkingDirectory().getChildFile ("pulskar16-demo.wav") };
    juce::File midiFile;
    juce::String preset;
    juce::File allPresetsFolder;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    double bars = 2.0;
    double seconds = 0.0; // overrides bars when > 0
    double startBeat = 0.0;
    bool hostPlaying = true;
    bool freeRun = false;
    bool hasSeed = false;
    juce::int64 seed = 0;
    SampleFormat format = SampleFormat::float32;
    juce::StringPairArray parameterValues; // id -> plain value text
    bool quiet = false;
    bool barsGiven = false;
    juce::File exportMidi;   // write the pattern as a MIDI file instead of rendering
    bool oneShot = false;    // render one hit of the sound instead of playing
    double oneShotNote = 60.0;
    double midiChannel = 0.0;   // kit routing: 0 = every channel
    double triggerNote = -1.0;  // kit routing: -1 = every note at its pitch
    bool listPresets = false;   // print the presets instead of rendering
    juce::String listCategory;  // ... only those of this category
};

int bitsPerSample (SampleFormat format)
{
    return format == SampleFormat::int16 ? 16 : (format == SampleFormat::int24 ? 24 : 32);
}

// A host transport: playing or stopped, at a tempo, from a start beat.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samplePosition);
        return info;
    }
};

// The program's name as the user typed it (pulskar-render when installed, pulskar_render in a
// build folder); --help, the man page and the messages use it.
juce::String programName = "pulskar-render";

// --help. The man page is made from this text when the renderer is built (render_man.cmake): an
// option line starts with two spaces and "--", its description starts at column 22 and may go on
// below at that column; a line without indentation is a section of the page.
void printUsage()
{
    std::cout <<
        "Usage: " << programName << " [OPTION]...\n"
        "Renders PULSKAR-16 offline into a WAV file: the real instrument, played by a host transport,\n"
        "a MIDI file or its own sequencer. Without options it renders two bars of the default sound to\n"
        "./pulskar16-demo.wav.\n"
        "\n"
        "Options:\n"
        "  --out FILE          output WAV (default ./pulskar16-demo.wav); its folder must exist\n"
        "  --format F          float32 (default, as a DAW bounce), int24 or int16\n"
        "  --midi FILE         MIDI file whose note-ons and controllers play the instrument\n"
        "  --preset NAME|FILE  factory or user preset by name, or a .pk16 file\n"
        "  --all-presets DIR   render every factory preset into DIR (one WAV each); DIR is\n"
        "                      created if its parent folder exists\n"
        "  --list-presets [CATEGORY]\n"
        "                      list the presets (name, category, tags), or those of one category,\n"
        "                      and exit (with --quiet, without the heading)\n"
        "  --rate HZ           sample rate (default 48000)\n"
        "  --block N           block size (default 512)\n"
        "  --tempo BPM         host tempo (default 120); also the free-run tempo with --free-run\n"
        "  --bars N            length in 4/4 bars (default 2)\n"
        "  --seconds S         length in seconds (overrides --bars)\n"
        "  --start-beat B      host position of the first sample, in beats (default 0)\n"
        "  --stopped           host transport stopped (the sequencer waits unless --free-run)\n"
        "  --free-run          with --stopped: start the sequencer's free run on its own tempo\n"
        "  --set ID=VALUE      set a parameter to a plain value, e.g. --set swing=0.3 --set clockMult=5\n"
        "                      (choices take their index; repeatable)\n"
        "  --seed N            seed the random generators so a render repeats sample for sample\n"
        "  --export-midi FILE  write the pattern as a MIDI file (480 ticks per quarter note, --tempo)\n"
        "                      instead of rendering; --bars sets its length, otherwise it lasts until\n"
        "                      the lanes meet again (at most 16 bars)\n"
        "  --one-shot          render one hit of the sound (note 60 at full velocity, or --note) until\n"
        "                      it falls below -90 dBFS, at most 10 s, as the panel's drag source does\n"
        "  --note N            the note of --one-shot (0 ... 127)\n"
        "  --midi-channel N    play only notes and controllers of MIDI channel N (1 ... 16; 0 = all)\n"
        "  --trigger-note N    play only note N, at the sound's own pitch (0 ... 127; -1 = every note)\n"
        "  --quiet             print only the summary line\n"
        "  --version           print the version and exit\n"
        "  --help              print this help and exit\n"
        "\n"
        "Files:\n"
        "  The output is written into a hidden temporary file beside it, which takes its name only\n"
        "  when every byte is written: a full disk leaves an earlier file of that name as it was.\n"
        "  Presets are read from $XDG_DATA_HOME/Norrvale DSP/PULSKAR-16/ (~/.local/share/... when\n"
        "  XDG_DATA_HOME is not set); the factory sounds are installed there on the first run.\n"
        "\n"
        "Exit status:\n"
        "  0 when the file was written, 1 when something could not be read or written, 2 for a\n"
        "  wrong option, 3 when the render produced samples that are not finite.\n";
}

void printVersion()
{
    std::cout << programName << " (PULSKAR-16) " << PULSKAR_VERSION << "\n"
                 "Copyright (C) NORRVALE DSP. License GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
                 "This is free software: you are free to change and redistribute it. There is NO WARRANTY.\n";
}

// A finite decimal number and nothing else ("1e3" and "-0.5" are numbers; "e", "1x", "1e999",
// "nan" and "inf" are not).
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty() || trimmed.find_first_not_of ("0123456789.-+eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const double parsed = std::strtod (trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (parsed))
        return false;
    value = parsed;
    return true;
}

bool parseArguments (const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // An option's value never starts with "--": "--out --quiet" lacks a file name. (A file
        // whose name starts with "--" can be given as ./--name.)
        auto next = [&] (juce::String& value) {
            if (i + 1 >= args.size() || args[i + 1].startsWith ("--"))
            {
                error = a + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto nextNumber = [&] (double& value, double minimum, double maximum) {
            juce::String text;
            if (! next (text))
                return false;
            double parsed = 0.0;
            if (! parseNumber (text, parsed))
            {
                error = a + ": not a number: " + text;
                return false;
            }
            if (! (parsed >= minimum && parsed <= maximum))
            {
                error = a + " must lie between " + juce::String (minimum) + " and " + juce::String (maximum);
                return false;
            }
            value = parsed;
            return true;
        };
        auto nextWholeNumber = [&] (double& value, double minimum, double maximum) {
            if (! nextNumber (value, minimum, maximum))
                return false;
            if (value != std::floor (value))
            {
                error = a + " takes a whole number";
                return false;
            }
            return true;
        };

        juce::String text;
        double number = 0.0;
        if (a == "--help" || a == "-h")
        {
            printUsage();
            std::exit (0);
        }
        else if (a == "--version")
        {
            printVersion();
            std::exit (0);
        }
        else if (a == "--list-presets")
        {
            o.listPresets = true;
            // Its category is optional: the next argument, unless it is an option.
            if (i + 1 < args.size() && ! args[i + 1].startsWith ("--"))
                o.listCategory = args[++i];
        }
        else if (a == "--out") { if (! next (text)) return false; o.output = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--midi") { if (! next (text)) return false; o.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--preset") { if (! next (o.preset)) return false; }
        else if (a == "--all-presets") { if (! next (text)) return false; o.allPresetsFolder = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--format")
        {
            if (! next (text)) return false;
            if (text == "float32") o.format = SampleFormat::float32;
            else if (text == "int24") o.format = SampleFormat::int24;
            else if (text == "int16") o.format = SampleFormat::int16;
            else
            {
                error = "--format takes float32, int24 or int16, not " + text;
                return false;
            }
        }
        else if (a == "--rate") { if (! nextNumber (o.sampleRate, 8000.0, 768000.0)) return false; }
        else if (a == "--block") { if (! nextNumber (number, 1.0, 65536.0)) return false; o.blockSize = (int) number; }
        else if (a == "--tempo") { if (! nextNumber (o.tempo, 1.0, 999.0)) return false; }
        else if (a == "--bars") { if (! nextNumber (o.bars, 0.0, 10000.0)) return false; o.barsGiven = true; }
        else if (a == "--export-midi") { if (! next (text)) return false; o.exportMidi = juce::File::getCurrentWorkingDirectory().getChildFile (text); }
        else if (a == "--one-shot") { o.oneShot = true; }
        else if (a == "--note") { if (! nextNumber (o.oneShotNote, 0.0, 127.0)) return false; }
        else if (a == "--seconds") { if (! nextNumber (o.seconds, 0.0, 36000.0)) return false; }
        else if (a == "--start-beat") { if (! nextNumber (o.startBeat, -1.0e6, 1.0e9)) return false; }
        else if (a == "--stopped") { o.hostPlaying = false; }
        else if (a == "--free-run") { o.freeRun = true; }
        else if (a == "--quiet") { o.quiet = true; }
        else if (a == "--midi-channel") { if (! nextWholeNumber (o.midiChannel, 0.0, 16.0)) return false; }
        else if (a == "--trigger-note") { if (! nextWholeNumber (o.triggerNote, -1.0, 127.0)) return false; }
        else if (a == "--seed") { if (! nextNumber (number, -9.0e15, 9.0e15)) return false; o.hasSeed = true; o.seed = (juce::int64) number; }
        else if (a == "--set")
        {
            if (! next (text)) return false;
            if (! text.containsChar ('='))
            {
                error = "--set takes ID=VALUE, got " + text;
                return false;
            }
            o.parameterValues.set (text.upToFirstOccurrenceOf ("=", false, false).trim(),
                                   text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else
        {
            error = "unknown option " + a + " (see --help)";
            return false;
        }
    }
    return true;
}

bool applyPreset (KVInstanceProcessor& processor, const juce::String& preset, juce::String& error)
{
    if (preset.isEmpty())
        return true;

    const juce::File asFile = juce::File::getCurrentWorkingDirectory().getChildFile (preset);
    if (preset.endsWithIgnoreCase (".pk16") || asFile.existsAsFile())
    {
        if (! asFile.existsAsFile())
        {
            error = "no preset file " + asFile.getFullPathName();
            return false;
        }
        kv::PresetEntry entry { kv::PresetSource::None, asFile.getFileNameWithoutExtension(), asFile };
        if (! processor.presetLibrary.loadPreset (entry))
        {
            error = "could not load " + asFile.getFullPathName();
            return false;
        }
        return true;
    }

    if (preset == "Init")
    {
        processor.presetLibrary.loadInitPreset();
        return true;
    }

    for (const auto& entry : processor.presetLibrary.getPresetEntries())
        if (entry.name.equalsIgnoreCase (preset))
            return processor.presetLibrary.loadPreset (entry) || (error = "could not load " + entry.file.getFullPathName(), false);

    error = "no preset named \"" + preset + "\"";
    return false;
}

bool applyParameterValues (KVInstanceProcessor& processor, const juce::StringPairArray& values, juce::String& error)
{
    for (const auto& id : values.getAllKeys())
    {
        auto* parameter = processor.treeState.getParameter (id);
        if (parameter == nullptr)
        {
            error = "no parameter " + id;
            return false;
        }
        const auto text = values[id];
        double value = 0.0;
        if (! parseNumber (text, value))
        {
            error = "--set " + id + ": not a number: " + text;
            return false;
        }
        const auto& range = parameter->getNormalisableRange();
        if (! (value >= (double) range.start && value <= (double) range.end))
        {
            error = "--set " + id + " must lie between " + juce::String (range.start) + " and " + juce::String (range.end);
            return false;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }
    return true;
}

// MIDI events of the file with their times in seconds.
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midiFile;
    if (! stream.openedOk() || ! midiFile.readFrom (stream))
    {
        error = "cannot read MIDI file " + file.getFullPathName();
        return false;
    }
    midiFile.convertTimestampTicksToSeconds();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        events.addSequence (*midiFile.getTrack (t), 0.0);
    events.sort();
    return true;
}

//==============================================================================
// Output: a file stream that remembers any failed write (a full disk, a removed drive), which the
// framework's buffered file stream does not report, and a WAV file written through it into a
// temporary file that replaces the target only when every byte is on disk.

class CheckedFileOutput : public juce::OutputStream
{
public:
    explicit CheckedFileOutput (const juce::File& file)
        : handle (std::fopen (file.getFullPathName().toRawUTF8(), "wb")), failed (handle == nullptr)
    {
    }

    ~CheckedFileOutput() override { close(); }

    bool openedOk() const { return handle != nullptr; }
    bool hasFailed() const { return failed; }

    // Flushes and closes the file; false if anything, now or before, failed.
    bool close()
    {
        if (handle != nullptr)
        {
            if (std::fflush (handle) != 0)
                failed = true;
            if (std::fclose (handle) != 0)
                failed = true;
            handle = nullptr;
        }
        return ! failed;
    }

    void flush() override
    {
        if (handle != nullptr && std::fflush (handle) != 0)
            failed = true;
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (handle == nullptr || std::fseek (handle, (long) newPosition, SEEK_SET) != 0)
        {
            failed = true;
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (handle == nullptr || std::fwrite (data, 1, numBytes, handle) != numBytes)
        {
            failed = true;
            return false;
        }
        position += (juce::int64) numBytes;
        return true;
    }

private:
    std::FILE* handle = nullptr;
    bool failed = false;
    juce::int64 position = 0;
};

// The writer owns its stream and deletes it when it finishes the header; this hands it a stand-in
// so that the file, and what happened to it, outlive the writer.
class ForwardingOutput : public juce::OutputStream
{
public:
    explicit ForwardingOutput (CheckedFileOutput& f) : file (f) {}
    void flush() override { file.flush(); }
    bool setPosition (juce::int64 newPosition) override { return file.setPosition (newPosition); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return file.write (data, numBytes); }

private:
    CheckedFileOutput& file;
};

class WavOutput
{
public:
    WavOutput (const juce::File& target, double sampleRate, int numChannels, SampleFormat format)
        : temporary (target, juce::TemporaryFile::useHiddenFile), file (temporary.getFile())
    {
        if (! file.openedOk())
            return;
        auto stream = std::make_unique<ForwardingOutput> (file);
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                           bitsPerSample (format), {}, 0));
        if (writer != nullptr)
            stream.release(); // owned by the writer now
    }

    ~WavOutput()
    {
        writer.reset();
        file.close();
        temporary.getFile().deleteFile();
    }

    bool openedOk() const { return writer != nullptr; }

    bool write (const juce::AudioBuffer<float>& block, int numSamples)
    {
        return writer != nullptr && writer->writeFromAudioSampleBuffer (block, 0, numSamples) && ! file.hasFailed();
    }

    // Completes the header, closes the file and gives it the target's name. On failure the
    // temporary file is removed and the target is left as it was.
    bool finish()
    {
        if (writer == nullptr)
            return false;
        writer.reset(); // writes the final header
        bool ok = file.close();
        if (ok)
            ok = temporary.overwriteTargetFileWithTemporary();
        temporary.getFile().deleteFile();
        return ok;
    }

private:
    juce::TemporaryFile temporary;
    CheckedFileOutput file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// The output of a render, seen as it streams past.
struct RenderStats
{
    juce::int64 samples = 0; // per channel
    double seconds = 0.0;
    double wallSeconds = 0.0;
    juce::int64 nonFinite = 0;
    juce::int64 clipped = 0; // samples beyond full scale
    float peak = 0.0f;
    double sumSquares = 0.0;
    int channels = 2;
    bool writeFailed = false;

    void add (const juce::AudioBuffer<float>& block, int n)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const float x = data[i];
                if (! std::isfinite (x))
                {
                    ++nonFinite;
                    continue;
                }
                const float magnitude = std::abs (x);
                peak = juce::jmax (peak, magnitude);
                if (magnitude > 1.0f)
                    ++clipped;
                sumSquares += (double) x * x;
            }
        }
    }
};

// Where the length of a render comes from.
juce::int64 renderLength (const Options& o, const juce::MidiMessageSequence& midi)
{
    double lengthSeconds = o.seconds > 0.0 ? o.seconds : o.bars * 4.0 * 60.0 / o.tempo;
    if (midi.getNumEvents() > 0 && o.seconds <= 0.0)
        lengthSeconds = juce::jmax (lengthSeconds, midi.getEndTime() + 1.0);
    return (juce::int64) std::ceil (lengthSeconds * o.sampleRate); // far inside 64 bits for any accepted option
}

// Renders block by block into `output` (which may be null: render only).
RenderStats render (KVInstanceProcessor& processor, const Options& o, const juce::MidiMessageSequence& midi, WavOutput* output)
{
    RenderPlayHead playHead;
    playHead.bpm = o.tempo;
    playHead.ppq = o.startBeat;
    playHead.playing = o.hostPlaying;

    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (o.sampleRate, o.blockSize);
    processor.prepareToPlay (o.sampleRate, o.blockSize);

    // A host loads the instrument with its transport stopped and starts playback later: one
    // discarded sample with the transport stopped makes the render start at a transport start
    // (an instance that sees a playing host in its very first block stays switched out, as when
    // a project is opened during playback).
    {
        playHead.playing = false;
        juce::AudioBuffer<float> warmUp (2, 1);
        juce::MidiBuffer none;
        processor.processBlock (warmUp, none);
        playHead.playing = o.hostPlaying;
    }
    if (! o.hostPlaying && o.freeRun)
        processor.engine.sequencer.startFreeRun();

    const auto totalSamples = renderLength (o, midi);

    RenderStats stats;
    stats.seconds = (double) totalSamples / o.sampleRate;

    juce::AudioBuffer<float> block (2, o.blockSize);
    juce::MidiBuffer midiBlock;
    int nextEvent = 0;

    const auto start = std::chrono::steady_clock::now();
    for (juce::int64 done = 0; done < totalSamples;)
    {
        const int n = (int) juce::jmin ((juce::int64) o.blockSize, totalSamples - done);
        block.setSize (2, n, false, false, true);

        midiBlock.clear();
        while (nextEvent < midi.getNumEvents())
        {
            // An event plays at the first sample at or after its time, as the sequencer plays a
            // step at the first sample that reaches it (so a pattern exported as MIDI renders
            // sample for sample as the sequencer plays it); a millionth of a sample absorbs the
            // rounding of the time.
            const auto& message = midi.getEventPointer (nextEvent)->message;
            const auto position = (juce::int64) std::ceil (message.getTimeStamp() * o.sampleRate - 1.0e-6);
            if (position >= done + n)
                break;
            const int offset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n - 1, position - done);
            midiBlock.addEvent (message, offset);
            ++nextEvent;
        }

        processor.processBlock (block, midiBlock);
        stats.add (block, n);

        // Nothing that is not a number goes into the file.
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }

        if (output != nullptr && ! output->write (block, n))
        {
            stats.writeFailed = true;
            break;
        }

        done += n;
        stats.samples = done;
        playHead.samplePosition = done;
        if (playHead.playing)
            playHead.ppq = o.startBeat + (double) done * o.tempo / (60.0 * o.sampleRate);
    }
    stats.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return stats;
}

// Checks that a WAV can be written at `file`: its folder must exist (it is never created), and the
// file itself must not be a folder.
bool checkOutputPlace (const juce::File& file, juce::String& error)
{
    if (! file.getParentDirectory().isDirectory())
    {
        error = "the folder " + file.getParentDirectory().getFullPathName() + " does not exist";
        return false;
    }
    if (file.isDirectory())
    {
        error = file.getFullPathName() + " is a folder";
        return false;
    }
    return true;
}

// Renders and writes one file; false with `error` set when the file could not be written (the
// target is then untouched and nothing else is left behind).
bool renderToFile (KVInstanceProcessor& processor, const Options& o, const juce::MidiMessageSequence& midi,
                   const juce::File& file, RenderStats& stats, juce::String& error)
{
    if (! checkOutputPlace (file, error))
        return false;

    WavOutput output (file, o.sampleRate, 2, o.format);
    if (! output.openedOk())
    {
        error = "cannot write in " + file.getParentDirectory().getFullPathName();
        return false;
    }

    stats = render (processor, o, midi, &output);
    if (stats.writeFailed || ! output.finish())
    {
        error = "could not write " + file.getFullPathName() + " (disk full or not writable); nothing was written";
        return false;
    }
    return true;
}

void printSummary (const juce::String& what, const RenderStats& r)
{
    const auto count = (double) juce::jmax ((juce::int64) 1, r.samples * r.channels);
    const double rms = std::sqrt (r.sumSquares / count);
    auto dbfs = [] (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -999.0; };
    std::printf ("%s: %.3f s, peak %.4f (%.1f dBFS), RMS %.4f (%.1f dBFS), non-finite %lld, %.1fx realtime\n",
                 what.toRawUTF8(), r.seconds, (double) r.peak, dbfs (r.peak), rms, dbfs (rms), (long long) r.nonFinite,
                 r.wallSeconds > 0.0 ? r.seconds / r.wallSeconds : 0.0);
}

// An integer file holds nothing beyond full scale: say so when the render went past it.
void warnIfClipped (const juce::String& what, const Options& o, const RenderStats& r)
{
    if (o.format != SampleFormat::float32 && r.clipped > 0)
        std::fprintf (stderr, "%s: warning: %s clipped: %lld samples beyond full scale (peak %.4f) "
                              "were cut off in the %d-bit file; --format float32 keeps them\n", programName.toRawUTF8(),
                      what.toRawUTF8(), (long long) r.clipped, (double) r.peak, bitsPerSample (o.format));
}

std::unique_ptr<KVInstanceProcessor> makeProcessor (const Options& o, juce::String& error)
{
    auto processor = std::make_unique<KVInstanceProcessor>();
    if (o.hasSeed)
        processor->setRandomSeed (o.seed);
    if (! applyPreset (*processor, o.preset, error) || ! applyParameterValues (*processor, o.parameterValues, error))
        return nullptr;
    processor->engine.routing.channel.store ((int) o.midiChannel);
    processor->engine.routing.triggerNote.store ((int) o.triggerNote);
    return processor;
}

int renderAllPresets (const Options& o)
{
    juce::String error;
    auto probe = std::make_unique<KVInstanceProcessor>();
    std::vector<kv::PresetEntry> factory;
    for (const auto& entry : probe->presetLibrary.getPresetEntries())
        if (entry.source == kv::PresetSource::Factory)
            factory.push_back (entry);
    probe.reset();

    if (factory.empty())
    {
        std::fprintf (stderr, "%s: no factory presets found\n", programName.toRawUTF8());
        return 1;
    }

    // The folder is made if need be, but not the path up to it.
    const auto& folder = o.allPresetsFolder;
    if (! folder.isDirectory())
    {
        if (! folder.getParentDirectory().isDirectory())
        {
            std::fprintf (stderr, "%s: the folder %s does not exist\n", programName.toRawUTF8(),
                          folder.getParentDirectory().getFullPathName().toRawUTF8());
            return 1;
        }
        if (folder.exists() || ! folder.createDirectory())
        {
            std::fprintf (stderr, "%s: cannot create the folder %s\n", programName.toRawUTF8(), folder.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    const int total = (int) factory.size();
    juce::StringArray failures;
    for (int i = 0; i < total; ++i)
    {
        const auto& entry = factory[(size_t) i];
        Options one = o;
        one.preset = entry.name;

        RenderStats result;
        auto processor = makeProcessor (one, error);
        const bool ok = processor != nullptr
                        && renderToFile (*processor, one, {}, folder.getChildFile (entry.name + ".wav"), result, error);
        if (! ok)
            failures.add (entry.name + ": " + error);

        const int width = 30;
        const int filled = (i + 1) * width / total;
        std::fprintf (stderr, "\r[%s%s] %2d/%d %-20s", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (".", width - filled).toRawUTF8(), i + 1, total,
                      entry.name.toRawUTF8());
        std::fflush (stderr);
        if (! ok)
        {
            std::fprintf (stderr, "\n%s: %s: %s\n", programName.toRawUTF8(), entry.name.toRawUTF8(), error.toRawUTF8());
            continue;
        }
        if (! o.quiet)
        {
            std::fprintf (stderr, "\n");
            printSummary (entry.name, result);
        }
        if (o.quiet && o.format != SampleFormat::float32 && result.clipped > 0)
            std::fprintf (stderr, "\n");
        warnIfClipped (entry.name, one, result);
    }
    std::fprintf (stderr, "\n");
    std::printf ("rendered %d of %d presets into %s\n", total - failures.size(), total,
                 folder.getFullPathName().toRawUTF8());
    if (failures.isEmpty())
        return 0;
    std::fprintf (stderr, "%s: %d preset%s failed:\n", programName.toRawUTF8(), failures.size(), failures.size() == 1 ? "" : "s");
    for (const auto& failure : failures)
        std::fprintf (stderr, "  %s\n", failure.toRawUTF8());
    return 1;
}
// --list-presets [CATEGORY]: every preset the renderer can load by name (factory sounds, then the
// user's), one a line: name, category and tags in columns.
int listPresets (const Options& o)
{
    auto probe = std::make_unique<KVInstanceProcessor>();
    const auto entries = probe->presetLibrary.getPresetEntries();
    probe.reset();

    if (o.listCategory.isNotEmpty())
    {
        bool known = false;
        juce::StringArray categories;
        for (const auto* category : kv::kSoundCategories)
        {
            categories.add (category);
            known = known || o.listCategory.equalsIgnoreCase (category);
        }
        for (const auto& entry : entries)
            known = known || o.listCategory.equalsIgnoreCase (entry.category);
        if (! known)
        {
            std::fprintf (stderr, "%s: no category \"%s\" (categories: %s)\n", programName.toRawUTF8(),
                          o.listCategory.toRawUTF8(), categories.joinIntoString (", ").toRawUTF8());
            return 2;
        }
    }

    std::vector<const kv::PresetEntry*> shown;
    int nameWidth = 4, categoryWidth = 8;
    for (const auto& entry : entries)
        if (o.listCategory.isEmpty() || entry.category.equalsIgnoreCase (o.listCategory))
        {
            shown.push_back (&entry);
            nameWidth = juce::jmax (nameWidth, entry.name.length());
            categoryWidth = juce::jmax (categoryWidth, entry.category.length());
        }

    if (! o.quiet)
        std::printf ("%-*s  %-*s  %s\n", nameWidth, "NAME", categoryWidth, "CATEGORY", "TAGS");
    for (const auto* entry : shown)
        std::printf ("%-*s  %-*s  %s\n", nameWidth, entry->name.toRawUTF8(), categoryWidth,
                     (entry->category.isEmpty() ? juce::String ("-") : entry->category).toRawUTF8(),
                     entry->tags.joinIntoString (" ").toRawUTF8());
    return 0;
}

// --export-midi: the pattern of the loaded sound (page A, or both pages in chain mode).
int exportPattern (KVInstanceProcessor& processor, const Options& o)
{
    juce::String error;
    if (! checkOutputPlace (o.exportMidi, error))
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    if (o.barsGiven && ! (o.bars > 0.0 && o.bars <= kv::patternmidi::kMaxBars))
    {
        std::fprintf (stderr, "%s: --bars must lie above 0 and at most %d with --export-midi\n", programName.toRawUTF8(),
                      kv::patternmidi::kMaxBars);
        return 2;
    }
    const auto settings = kv::readPatternSettings (processor.treeState, processor.engine.sequencer.isChainMode(), 0);
    const double bars = o.barsGiven ? o.bars : (double) kv::patternmidi::barsUntilLanesMeet (settings);
    if (! kv::exportfiles::writePatternMidi (settings, o.tempo, bars, o.exportMidi))
    {
        std::fprintf (stderr, "%s: could not write %s\n", programName.toRawUTF8(), o.exportMidi.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("wrote %s: %d notes in %g bars at %.2f BPM\n", o.exportMidi.getFullPathName().toRawUTF8(),
                 (int) kv::patternmidi::notesOfPattern (settings, bars).size(), bars, o.tempo);
    return 0;
}

// --one-shot: one hit of the loaded sound, through the same render as the panel's drag source.
int renderOneShot (KVInstanceProcessor& processor, const Options& o)
{
    auto request = kv::oneshot::captureSound (processor.treeState, o.sampleRate, (float) o.oneShotNote);
    request.tempo = o.tempo;
    if (o.hasSeed)
        request.seed = o.seed;

    const auto start = std::chrono::steady_clock::now();
    const auto audio = kv::oneshot::render (request);
    const double wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    juce::String error;
    if (! checkOutputPlace (o.output, error))
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    WavOutput output (o.output, o.sampleRate, audio.getNumChannels(), o.format);
    if (! output.openedOk() || ! output.write (audio, audio.getNumSamples()) || ! output.finish())
    {
        std::fprintf (stderr, "%s: could not write %s (disk full or not writable); nothing was written\n", programName.toRawUTF8(),
                      o.output.getFullPathName().toRawUTF8());
        return 1;
    }
    RenderStats stats;
    stats.add (audio, audio.getNumSamples());
    stats.samples = audio.getNumSamples();
    stats.seconds = (double) audio.getNumSamples() / o.sampleRate;
    stats.wallSeconds = wallSeconds;
    printSummary (o.output.getFileName(), stats);
    warnIfClipped (o.output.getFileName(), o, stats);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (argc > 0)
        programName = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[0])).getFileName();

    Options options;
    juce::String error;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (! parseArguments (args, options, error))
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 2;
    }

    if (options.listPresets)
        return listPresets (options);
    if (options.allPresetsFolder != juce::File())
        return renderAllPresets (options);

    juce::MidiMessageSequence midi;
    if (options.midiFile != juce::File() && ! readMidiFile (options.midiFile, midi, error))
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    // A MIDI file sets the length unless --seconds does; it gets no more time than --seconds would.
    if (options.seconds <= 0.0 && midi.getNumEvents() > 0 && ! (midi.getEndTime() + 1.0 <= 36000.0))
    {
        std::fprintf (stderr, "%s: the MIDI file lasts longer than 36000 s; give --seconds\n", programName.toRawUTF8());
        return 1;
    }

    if (! checkOutputPlace (options.output, error))
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    auto processor = makeProcessor (options, error);
    if (processor == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    if (options.exportMidi != juce::File())
        return exportPattern (*processor, options);
    if (options.oneShot)
        return renderOneShot (*processor, options);

    RenderStats result;
    if (! renderToFile (*processor, options, midi, options.output, result, error))
    {
        std::fprintf (stderr, "%s: %s\n", programName.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    if (! options.quiet)
        std::printf ("rendered %s at %.0f Hz, block %d, %.2f BPM, host %s%s, %d-bit %s\n",
                     options.output.getFullPathName().toRawUTF8(), options.sampleRate, options.blockSize,
                     options.tempo, options.hostPlaying ? "playing" : "stopped",
                     options.freeRun ? ", free run" : "", bitsPerSample (options.format),
                     options.format == SampleFormat::float32 ? "float" : "integer");
    printSummary (options.output.getFileName(), result);
    warnIfClipped (options.output.getFileName(), options, result);
    return result.nonFinite == 0 ? 0 : 3;
}
