/*
 * Both writers build the whole file in memory and only then hand the bytes to writeBytes, so a
 * failed encoding never reaches the disk. writeBytes also refuses a target that is a folder or
 * whose parent folder does not exist.
 */
#include "ExportFiles.h"
#include "../state/PlatformFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kv::exportfiles
{
namespace
{
bool writeBytes (const juce::MemoryBlock& bytes, const juce::File& file)
{
    return ! file.isDirectory() && file.getParentDirectory().isDirectory()
           && kv::state::writeFileSafely (file, bytes.getData(), bytes.getSize());
}
} // namespace

bool writePatternMidi (const PatternSettings& settings, double tempoBpm, double bars, const juce::File& file)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        // The scope closes the stream before its bytes are used, and the 1 asks for a type 1 MIDI
        // file.
        if (! patternmidi::makePatternMidiFile (settings, tempoBpm, bars).writeTo (out, 1))
            return false;
    }
    return writeBytes (bytes, file);
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file)
{
    juce::MemoryBlock bytes;
    {
        auto out = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (out.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            return false;
        out.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    } // the writer completes the header
    return writeBytes (bytes, file);
}
} // namespace kv::exportfiles
