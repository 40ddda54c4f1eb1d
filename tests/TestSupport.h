#pragma once

// Shared fixtures: an instance of the instrument driven the way a host drives it, with a scripted
// play head. The plug-in's processor is one instance; the tests of the rooms below it make one
// without the panel (KVInstanceProcessor, state/InstanceProcessor.h).

#include "state/Instance.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <cmath>
#include <functional>
#include <vector>

namespace test
{
// A play head whose position the test sets before every block.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    bool playing = false;
    double bpm = 120.0;
    bool hasPpq = true;
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (hasPpq)
            info.setPpqPosition (ppq);
        return info;
    }
};

// With PULSKAR_SCREENSHOTS naming a folder, tests that see a screen worth showing write it
// there (the pictures in docs/ come from such runs); otherwise this does nothing.
inline void saveScreenshot (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("PULSKAR_SCREENSHOTS", {});
    if (folder.isEmpty())
        return;
    auto file = juce::File (folder).getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Sets a parameter by identifier to a plain (unnormalised) value, with host notification.
inline void setParameter (KVInstance& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.treeState.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float getParameter (KVInstance& p, const juce::String& id)
{
    auto* parameter = p.treeState.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Drives a processor block by block like a host: the play head advances with the transport.
struct Host
{
    explicit Host (KVInstance& p, double rate = 48000.0, int maxBlock = 512)
        : instance (p), processor (p.audioProcessor), sampleRate (rate)
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
    }

    ~Host() { processor.setPlayHead (nullptr); }

    // Renders `numSamples` in one block; returns the stereo output.
    juce::AudioBuffer<float> block (int numSamples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        if (keepHostFloatingPointMode)
            instance.renderBlock (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        if (playHead.playing)
            playHead.ppq += numSamples * playHead.bpm / (60.0 * sampleRate);
        return buffer;
    }

    // Renders `total` samples in blocks of `blockSize`, appending the left channel to `out`.
    void render (int total, int blockSize, std::vector<float>& out)
    {
        for (int done = 0; done < total;)
        {
            const int n = std::min (blockSize, total - done);
            auto buffer = block (n);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            done += n;
        }
    }

    KVInstance& instance;
    juce::AudioProcessor& processor;
    double sampleRate;
    ScriptedPlayHead playHead;
    // Renders through renderBlock, without processBlock's flush of subnormal numbers: the engine
    // then runs in whatever floating-point mode the calling thread has.
    bool keepHostFloatingPointMode = false;
};

// True when the calling thread's arithmetic gives subnormal results (no flush to zero).
inline bool arithmeticKeepsSubnormals()
{
    volatile float tiny = 1.0e-37f;
    const float smaller = tiny * 1.0e-3f;
    return std::fpclassify (smaller) == FP_SUBNORMAL;
}

// Turns flush-to-zero and denormals-are-zero off on this thread for its lifetime, as a host that
// leaves them off would have them.
struct SubnormalArithmetic
{
    SubnormalArithmetic() { set (false); }
    ~SubnormalArithmetic() { set (wasFlushing); }
    SubnormalArithmetic (const SubnormalArithmetic&) = delete;
    SubnormalArithmetic& operator= (const SubnormalArithmetic&) = delete;

    static void set (bool flush)
    {
        juce::FloatVectorOperations::enableFlushToZeroMode (flush);
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (flush);
    }
    const bool wasFlushing = ! arithmeticKeepsSubnormals();
};
} // namespace test
