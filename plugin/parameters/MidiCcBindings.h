#pragma once

// MIDI controllers and the parameters they move: the fixed assignment of the parameter table, and
// above it the controllers the player has taught the instrument (MIDI learn), one per parameter.
// A learned controller takes its number away from the fixed table; every number not learned keeps
// its fixed parameter. Controllers 110 and 119 drive the sequencer's transport and are handled by
// the sequencer, never here, and are never learned.

#include "ParameterNotifier.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

class MidiCcBindings
{
public:
    static constexpr int kNumSlots = 98;
    static constexpr int kNumControllers = 128;

    struct Binding
    {
        int controller = -1;
        juce::RangedAudioParameter* parameter = nullptr;
        int choiceSteps = 0; // number of positions of a choice or switch (at least 2); 0 = continuous
    };

    // A learned binding: controller number and the parameter's index among the processor's
    // parameters.
    using Learned = std::pair<int, int>;

    MidiCcBindings() noexcept
    {
        for (auto& entry : learned)
            entry.store (-1, std::memory_order_relaxed);
        fixedSlot.fill (-1);
    }

    // Fills the table from the parameter tree; called once at construction. Changes go through
    // the notifier, which tells the host from the message thread.
    void initialise (juce::AudioProcessorValueTreeState& state, kv::ParameterNotifier& notifier);

    // Applies one controller message (controller 0..119 but 110/119, value 0..127) to its learned
    // or fixed parameter; while learning, the controller is first bound to the parameter that
    // waits for it. Returns false when nothing is bound. Audio-thread safe: no lock, no allocation.
    bool apply (int controller, int value) noexcept;

    const Binding& slot (int index) const { return slots[(size_t) index]; }

    // ----- learning (message thread, but for apply) -------------------------------------------
    // A controller a player can teach: 0..119 but the transport's 110 and 119.
    static bool isLearnable (int controller) noexcept
    {
        return controller >= 0 && controller < 120 && controller != 110 && controller != 119;
    }

    // The parameter's index, or -1 when it cannot be learned (the transport switches, or no
    // parameter of the instrument).
    int learnableIndexOf (const juce::String& parameterId) const;
    juce::String parameterIdOf (int index) const;

    // The next controller message binds its controller to the parameter (replacing the
    // parameter's earlier controller and the controller's earlier parameter).
    void startLearning (int parameterIndex) noexcept;
    void cancelLearning() noexcept { learning.store (-1); }
    int learningParameter() const noexcept { return learning.load (std::memory_order_relaxed); }

    void bind (int controller, int parameterIndex) noexcept;
    void forget (int parameterIndex) noexcept;
    void forgetAll() noexcept;

    // The learned controller of a parameter, or -1.
    int learnedController (int parameterIndex) const noexcept;
    // Every learned binding, by controller number.
    std::vector<Learned> learnedBindings() const;
    // Replaces every learned binding by these (already checked: each controller and each
    // parameter once).
    void setLearnedBindings (const std::vector<Learned>& bindings) noexcept;

    // Counts every change of the learned bindings, so a panel can tell when to look again.
    int changeCount() const noexcept { return changes.load (std::memory_order_relaxed); }

private:
    void applyTo (const Binding& target, int value) const noexcept;
    // Clears whichever controller the parameter learned.
    void unbind (int parameterIndex) noexcept;
    void bindOnly (int controller, int parameterIndex) noexcept;

    std::array<Binding, kNumSlots> slots {};
    // By controller number: the fixed slot it moves, -1 for none (one look-up per message).
    std::array<int, kNumControllers> fixedSlot {};

    // By parameter index: the parameter with its positions (controller unused); null for a
    // parameter no controller may move.
    std::vector<Binding> byIndex;
    // By controller number: the learned parameter's index, -1 for none.
    std::array<std::atomic<int>, kNumControllers> learned {};
    std::atomic<int> learning { -1 };
    std::atomic<int> changes { 0 };
    kv::ParameterNotifier* notifier = nullptr;
};
