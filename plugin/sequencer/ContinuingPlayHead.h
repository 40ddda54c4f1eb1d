#pragma once

// LV2 hosts report the transport (time:Position) only when it changes in a way the instrument could
// not predict: at a start, a stop, a locate or a tempo change. In between, the plug-in is expected
// to carry the position on by itself, and the framework's LV2 wrapper reports "no position" for
// those blocks. Taken as it stands, that would read as a stopped host after the first block and
// stop the sequencer. This play head keeps the last reported position and moves it on by the
// length of each block at the reported tempo, so the steps stay on the host's grid.
//
// Audio thread only; no allocation.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

class KVContinuingPlayHead final : public juce::AudioPlayHead
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
        position = {};
        previousBlockLength = 0;
    }

    // Called at the start of each block with the host's play head (which may report nothing).
    void beginBlock (juce::AudioPlayHead* hostPlayHead, int numSamples) noexcept
    {
        auto reported = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::Optional<PositionInfo>();
        if (reported.hasValue())
            position = reported;
        else if (position.hasValue() && position->getIsPlaying())
            continueBy (previousBlockLength);
        previousBlockLength = numSamples;
    }

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    void continueBy (int samples) noexcept
    {
        if (samples <= 0)
            return;

        const double seconds = samples / sampleRate;
        if (const auto samplesNow = position->getTimeInSamples())
            position->setTimeInSamples (*samplesNow + samples);
        if (const auto secondsNow = position->getTimeInSeconds())
            position->setTimeInSeconds (*secondsNow + seconds);

        const auto bpm = position->getBpm();
        const auto ppq = position->getPpqPosition();
        if (bpm.hasValue() && ppq.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
            position->setPpqPosition (*ppq + seconds * *bpm / 60.0);
    }

    double sampleRate = 44100.0;
    juce::Optional<PositionInfo> position;
    int previousBlockLength = 0;
};
