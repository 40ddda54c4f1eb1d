#pragma once

// Trying sounds before choosing one. The preset browser loads each sound the user selects and has
// one hit of it played; cancelling brings back the sound that was there before, exactly (every
// parameter, the preset it came from, its modified mark, the pages, the host program) and leaves
// the edit history as it was; keeping records one undo step from that sound to the chosen one.
// Message thread only. The hit is asked of the audio thread through an atomic request that its
// next block takes.

#include "EditHistory.h"
#include "PresetLibrary.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>

class KVInstance;

class KVPresetAudition
{
public:
    explicit KVPresetAudition (KVInstance& owner) : instance (owner) {}

    // Loads `entry` as the sound on trial; the first trial of a round first keeps the current
    // sound aside. With `playHit`, one hit (note 60, full velocity) sounds at the next block
    // unless a transport plays (the host's, or the sequencer running free), in which case the
    // new sound is simply heard from the next step on. False when the preset could not be loaded
    // (the sound is then unchanged).
    bool tryPreset (const kv::PresetEntry& entry, bool playHit);

    // The sound on trial stays: one undo step from the sound kept aside. The next trial starts a
    // new round.
    void keep();

    // The sound kept aside comes back. When the host replaced the whole state meanwhile (a
    // project or a program loaded), the host's sound stays instead.
    void cancel();

    bool isTrying() const noexcept { return kept.has_value(); }

    // Whether a transport plays the sound now, so that a trial is heard at the next step.
    static bool transportPlays (const KVInstance& instance);

private:
    struct KeptSound
    {
        std::unique_ptr<juce::XmlElement> document;
        KVEditHistory::UiSnapshot snapshot;
        bool modified = false;
        int program = 0;
    };

    KVInstance& instance;
    std::optional<KeptSound> kept;
};
