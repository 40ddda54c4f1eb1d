#pragma once

// Helpers of the export tests: a scratch folder, the built renderer run as a user runs it, WAV
// files read back, and a processor whose sound and pattern a test sets up.

#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace test
{
// A fresh folder inside the (private) temporary folder, removed afterwards.
struct ScratchFolder
{
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("pulskar-export-" + juce::String (juce::Random::getSystemRandom().nextInt64())) };
};

struct RendererRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs the built pulskar_render with `args` (absolute paths) and waits for it.
inline RendererRun runRenderer (const juce::StringArray& args)
{
    juce::StringArray command { PULSKAR_RENDER_BINARY };
    command.addArray (args);
    RendererRun run;
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

// The samples of a WAV file (empty when it cannot be read), and its rate.
inline juce::AudioBuffer<float> readWavFile (const juce::File& file, double* sampleRate = nullptr, int* bits = nullptr)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    if (bits != nullptr)
        *bits = (int) reader->bitsPerSample * (reader->usesFloatingPointData ? -1 : 1);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// Writes the processor's state as a preset file the renderer can load with --preset.
inline bool writePresetFile (KVInstance& instance, const juce::File& file)
{
    const auto document = instance.stateDocument.createStateXml();
    return document != nullptr && document->writeTo (file);
}
} // namespace test
