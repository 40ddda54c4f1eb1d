#pragma once

// The instrument's engine: the voice, the modulation and the sequencer, rendering one block from
// the block's MIDI, the host's transport and a snapshot of the parameters. It knows nothing of the
// host's callbacks or of the panel; the plug-in, the renderer, the benchmarks and the tests all
// drive it the same way:
//
//     engine.readMidi (midi, numSamples, controllers);   // notes kept, controllers applied
//     handles.read (parameters);                          // the block's parameter snapshot
//     engine.render (left, right, numSamples, playHead, continueTransport, parameters);
//
// Audio thread only, except the marked members the editor reads or sets.

#include "../parameters/MidiCcBindings.h"
#include "../parameters/Parameters.h"
#include "../dsp/Voice.h"
#include "../modulation/Modulation.h"
#include "../sequencer/ContinuingPlayHead.h"
#include "../sequencer/Sequencer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>

class KVEngine
{
public:
    KVEngine();

    // The voice takes the current parameter values so its smoothers start without a ramp; the
    // sequencer's position, run state and lanes survive a new preparation.
    void prepare (double sampleRate, const kv::BlockParameters& current);

    // Seeds every random generator of the engine, so a render can be repeated exactly.
    void setRandomSeed (juce::int64 seed);

    // Reads a block's MIDI: note-ons are kept with their sample positions for render(); controllers
    // 110 and 119 drive the sequencer's transport, the others go to their bound parameters, so they
    // count in the parameter snapshot read after this.
    // Only what the routing lets through is read.
    void readMidi (const juce::MidiBuffer& midi, int numSamples, MidiCcBindings& controllers) noexcept;

    // Renders a block. `right` may be null (mono) and so may `left` (a host without channels: the
    // engine runs on unheard, so the pattern and the sound keep their time). With
    // `continueTransport` the last reported host position is carried on through blocks that report
    // none (LV2 hosts report the transport only when it changes).
    void render (float* left, float* right, int numSamples, juce::AudioPlayHead* playHead,
                 bool continueTransport, const kv::BlockParameters& parameters) noexcept;

    KVVoice voice;
    KVModulation modulation;
    KVSequencer sequencer;

    // Which MIDI the instance answers, so that several instances play one drum track: a channel
    // (0 = every channel, 1..16) for notes and controllers, and one trigger note (-1 = every note
    // at its own pitch; 0..127 = only that note, played at the sound's own pitch, as note 60).
    // Set from any thread, read once per block.
    struct MidiRouting
    {
        std::atomic<int> channel { 0 };
        std::atomic<int> triggerNote { -1 };
        // The next note-on that passes the channel becomes the trigger note.
        std::atomic<bool> learningTriggerNote { false };
    };
    MidiRouting routing;

    static constexpr int kUntransposedNote = 60;

    // Set by the editor's trigger button: note 60 at velocity 1 at the next block.
    std::atomic<bool> auditionRequest { false };

    // Set by the preset browser once it has loaded a sound to try: note 60 at velocity 1 at the
    // next block, played with that block's settings, the new sound's.
    std::atomic<bool> presetHitRequest { false };

    // The last played MIDI note and a count of notes, read by the editor.
    std::atomic<int> lastMidiNote { -1 };
    std::atomic<int> midiNoteCounter { 0 };

private:
    struct NoteEvent
    {
        int sampleOffset;
        float note;
        float velocity;
    };
    static constexpr int kMaxNoteEventsPerBlock = 256;

    std::array<NoteEvent, kMaxNoteEventsPerBlock> noteEvents {};
    int numNoteEvents = 0;
    KVContinuingPlayHead continuingPlayHead;
};
