#include "OneShot.h"
#include "../dsp/Voice.h"
#include "../modulation/Modulation.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <vector>

namespace kv::oneshot
{
namespace
{
constexpr int kBlockSize = 512;

std::unique_ptr<juce::AudioParameterFloat> rangeCopy (juce::AudioProcessorValueTreeState& state, const char* id)
{
    juce::NormalisableRange<float> range (0.0f, 1.0f);
    if (auto* parameter = state.getParameter (id))
        range = parameter->getNormalisableRange();
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, range, range.start);
}
} // namespace

Request captureSound (juce::AudioProcessorValueTreeState& state, double sampleRate, float note, float velocity)
{
    Request request;
    ParameterHandles (state).read (request.values);

    auto ranges = std::make_shared<std::array<std::unique_ptr<juce::AudioParameterFloat>, 5>>();
    (*ranges)[0] = rangeCopy (state, ids::vcfDecay);
    (*ranges)[1] = rangeCopy (state, ids::vcaDecay);
    (*ranges)[2] = rangeCopy (state, ids::vcoDecay);
    (*ranges)[3] = rangeCopy (state, ids::noiseDecay);
    (*ranges)[4] = rangeCopy (state, ids::clickDecay);
    request.decayRanges = std::move (ranges);

    request.sampleRate = std::isfinite (sampleRate) && sampleRate >= 8000.0 && sampleRate <= 768000.0 ? sampleRate : 48000.0;
    request.note = std::isfinite (note) ? juce::jlimit (0.0f, 127.0f, note) : 60.0f;
    request.velocity = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 1.0f;
    return request;
}

juce::AudioBuffer<float> render (const Request& request)
{
    // As on the audio thread: subnormals flushed, so the hit is the one the instrument plays.
    const juce::ScopedNoDenormals noDenormals;

    const double rate = request.sampleRate;
    KVVoice voice;
    KVModulation modulation;
    voice.setRandomSeed (request.seed);
    modulation.setRandomSeed (request.seed + 2);
    modulation.prepare (rate);
    voice.prepare (rate, request.values);
    if (request.decayRanges != nullptr)
    {
        const auto& r = *request.decayRanges;
        modulation.setDecayParameters (r[0].get(), r[1].get(), r[2].get(), r[3].get(), r[4].get());
    }

    const auto maxSamples = (int) std::ceil (juce::jlimit (0.001, kMaxSeconds, request.maxSeconds) * rate);
    const auto quietSamples = (int) std::ceil (kQuietSeconds * rate);
    const double tempo = request.tempo > 0.0 ? request.tempo : 120.0;
    const double beatsPerSample = tempo / (60.0 * rate);

    std::vector<float> left, right;
    left.reserve ((size_t) rate);
    right.reserve ((size_t) rate);

    int lastLoud = -1;
    bool triggered = false;
    for (int done = 0; done < maxSamples;)
    {
        const int n = std::min (kBlockSize, maxSamples - done);
        voice.setBlockParameters (request.values);
        modulation.beginBlock (request.values);

        for (int i = 0; i < n; ++i)
        {
            // The clock of an instance whose host is stopped: a count of samples times the rate.
            const double clockPosition = (double) (done + i + 1) * beatsPerSample;
            const auto frame = modulation.processSample (! triggered, 0.0f, 0.0f, clockPosition, tempo, voice);
            if (! triggered)
            {
                voice.trigger (request.note, frame.scaleVelocity (request.velocity));
                triggered = true;
            }
            const float s = voice.renderSample();
            const float l = s * frame.leftGain, r = s * frame.rightGain;
            left.push_back (l);
            right.push_back (r);
            if (! (std::abs (l) < kSilence && std::abs (r) < kSilence))
                lastLoud = done + i;
        }
        done += n;

        if (done - (lastLoud + 1) >= quietSamples && ! (voice.probe().amplifierLevel > 0.0001f))
            break;
    }

    const int length = std::max (1, lastLoud + 1);
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        // Nothing that is not a number goes into a file.
        audio.setSample (0, i, std::isfinite (left[(size_t) i]) ? left[(size_t) i] : 0.0f);
        audio.setSample (1, i, std::isfinite (right[(size_t) i]) ? right[(size_t) i] : 0.0f);
    }
    return audio;
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file)
{
    if (file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    } // the writer completes the header and closes the file

    // A full disk shows as a short file: every sample must be there.
    const auto dataBytes = (juce::int64) audio.getNumSamples() * audio.getNumChannels() * (juce::int64) sizeof (float);
    if (temporary.getFile().getSize() < dataBytes + 44)
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace kv::oneshot
