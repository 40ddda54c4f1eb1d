#include "Engine.h"

#include <algorithm>

KVEngine::KVEngine()
{
    sequencer.constructionTimeMs = juce::Time::getMillisecondCounterHiRes();
}

void KVEngine::prepare (double sampleRate, const kv::BlockParameters& current)
{
    sequencer.prepare (sampleRate);
    continuingPlayHead.prepare (sampleRate);
    modulation.prepare (sampleRate);
    voice.prepare (sampleRate, current);
}

void KVEngine::setRandomSeed (juce::int64 seed)
{
    voice.setRandomSeed (seed);
    modulation.setRandomSeed (seed + 2);
}

void KVEngine::readMidi (const juce::MidiBuffer& midi, int numSamples, MidiCcBindings& controllers) noexcept
{
    numNoteEvents = 0;
    if (numSamples <= 0)
        return;

    const int channel = routing.channel.load (std::memory_order_relaxed);
    int triggerNote = routing.triggerNote.load (std::memory_order_relaxed);

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes < 3 || data == nullptr)
            continue;

        const int status = data[0] & 0xF0;
        if (channel > 0 && (data[0] & 0x0F) + 1 != channel)
            continue;

        if (status == 0x90 && data[2] > 0)
        {
            if (routing.learningTriggerNote.load (std::memory_order_relaxed)
                && routing.learningTriggerNote.exchange (false))
            {
                triggerNote = data[1];
                routing.triggerNote.store (triggerNote, std::memory_order_relaxed);
            }
            if (triggerNote >= 0 && data[1] != triggerNote)
                continue;

            const float note = triggerNote >= 0 ? (float) kUntransposedNote : (float) data[1];
            if (numNoteEvents < kMaxNoteEventsPerBlock)
                noteEvents[(size_t) numNoteEvents++] = { juce::jlimit (0, numSamples - 1, metadata.samplePosition),
                                                         note, (float) data[2] / 127.0f };
        }
        else if (status == 0xB0)
        {
            const int controller = data[1];
            const int value = data[2];
            if (controller == 110 || controller == 119)
                sequencer.handleTransportController (controller, value);
            else if (controller < 120)
                controllers.apply (controller, value);
        }
    }
}

void KVEngine::render (float* left, float* right, int numSamples, juce::AudioPlayHead* playHead,
                       bool continueTransport, const kv::BlockParameters& parameters) noexcept
{
    if (numSamples <= 0)
        return;

    if (continueTransport)
    {
        continuingPlayHead.beginBlock (playHead, numSamples);
        playHead = &continuingPlayHead;
    }
    sequencer.beginBlock (playHead, parameters, numSamples);

    // The audition plays with the voice settings of the previous block.
    if (auditionRequest.exchange (false))
        voice.trigger (60.0f, 1.0f);

    voice.setBlockParameters (parameters);
    if (presetHitRequest.exchange (false))
        voice.trigger (60.0f, 1.0f);
    modulation.beginBlock (parameters, voice.isResting());
    const auto& steps = parameters.steps;

    // A block without step events leaves the sequencer out of the sample loop.
    const bool quiet = sequencer.advanceQuietBlock (numSamples);
    const auto& quietClock = sequencer.getQuietClock();
    const float modAValue = sequencer.getModAValue(), modBValue = sequencer.getModBValue();
    const double tempo = sequencer.getBlockTempo();

    const auto emit = [left, right] (int i, float s, const ModulationFrame& frame) noexcept {
        if (right != nullptr)
        {
            left[i] = s * frame.leftGain;
            right[i] = s * frame.rightGain;
        }
        else if (left != nullptr)
        {
            left[i] = s;
        }
    };
    // The voice starts each sample before it finishes the one before, so that the filter of one
    // sample runs beside the oscillators of the next; a sample that may put the voice to rest is
    // finished at once. Every sample is finished before the block ends and before the voice
    // could rest.
    int unfinished = -1;
    ModulationFrame unfinishedFrame;
    const auto finishWaiting = [&]() noexcept {
        if (unfinished >= 0)
            emit (unfinished, voice.finishSample(), unfinishedFrame);
        unfinished = -1;
    };
    const auto render = [&] (int i, const ModulationFrame& frame) noexcept {
        const bool mayWait = voice.startSample();
        finishWaiting();
        if (mayWait)
        {
            unfinished = i;
            unfinishedFrame = frame;
        }
        else
        {
            emit (i, voice.finishSample(), frame);
        }
    };
    // A resting voice that nothing will wake before the block ends (no step, no note, no
    // control that moves): the rest of the block after sample i is silence, and only the LFO
    // runs on.
    const auto restsAfter = [&] (int i, int notesLeft) noexcept {
        return quiet && notesLeft == 0 && i + 1 < numSamples && unfinished < 0 && voice.isResting()
               && modulation.canSkipSamples (voice);
    };
    const auto restAfter = [&] (int i) noexcept {
        modulation.skipSamples (numSamples - i - 1, quietClock, i + 1, tempo);
        for (auto* channel : { left, right })
            if (channel != nullptr)
                std::fill (channel + i + 1, channel + numSamples, 0.0f);
    };

    int nextNote = 0;
    const int numNotes = numNoteEvents;
    for (int i = 0; i < numSamples; ++i)
    {
        voice.continueSample(); // the previous sample's filter, beside this sample's modulation
        const StepEvent step = quiet ? StepEvent {} : sequencer.advanceSample (i, steps);
        const bool noteHere = nextNote < numNotes && noteEvents[(size_t) nextNote].sampleOffset == i;

        const auto frame = quiet ? modulation.processSample (noteHere, modAValue, modBValue, quietClock.at (i), tempo, voice)
                                 : modulation.processSample (step.fired || noteHere, sequencer.getModAValue(),
                                                             sequencer.getModBValue(), sequencer.getClockPosition(),
                                                             tempo, voice);

        if (step.fired)
            voice.trigger (step.note, frame.scaleVelocity (step.velocity));

        while (nextNote < numNotes && noteEvents[(size_t) nextNote].sampleOffset == i)
        {
            const auto& note = noteEvents[(size_t) nextNote++];
            voice.trigger (note.note, frame.scaleVelocity (note.velocity));
            lastMidiNote.store ((int) note.note, std::memory_order_relaxed);
            midiNoteCounter.fetch_add (1, std::memory_order_relaxed);
        }

        render (i, frame);
        if (restsAfter (i, numNotes - nextNote))
        {
            restAfter (i);
            break;
        }

        // Without steps, a modulation that holds steady changes nothing until the next note: the
        // voice renders on with this sample's frame.
        if (quiet && modulation.holdsSteady (voice))
        {
            const int end = nextNote < numNotes ? noteEvents[(size_t) nextNote].sampleOffset : numSamples;
            bool rested = false;
            for (int held = i + 1; held < end; ++held)
            {
                voice.continueSample();
                render (held, frame);
                if (restsAfter (held, numNotes - nextNote))
                {
                    modulation.holdSamples (held - i, quietClock.at (held), tempo);
                    restAfter (held);
                    rested = true;
                    break;
                }
            }
            if (rested)
                break;
            modulation.holdSamples (end - 1 - i, quietClock.at (end - 1), tempo);
            i = end - 1;
        }
    }

    finishWaiting();
    numNoteEvents = 0;
    sequencer.endBlock();
}
