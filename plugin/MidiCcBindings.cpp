/*
 * Maps MIDI controller numbers to parameters of the tree and applies incoming controller values to
 * them. initialise runs once: it walks the parameter table and then the step families, storing
 * each controller with its parameter and, for switches and choices, their number of positions.
 * apply scans those slots for the first matching controller. It scales 0..127 to 0..1, snaps
 * discrete parameters to a position and hands the value to the notifier stored by initialise, so
 * initialise must run before apply.
 */
#include "MidiCcBindings.h"
#include "Parameters.h"

#include <cmath>

// The controllers of the parameter table: 20..36 on the sound, 37.. on the four step families
// (sixteen each), 101..109 and 111..118 on the switches and the rest.
void MidiCcBindings::initialise (juce::AudioProcessorValueTreeState& state, kv::ParameterNotifier& changeNotifier)
{
    notifier = &changeNotifier;
    slots.fill ({});
    size_t next = 0;
    auto bind = [&] (int controller, const juce::String& id) {
        auto* parameter = state.getParameter (id);
        int choiceSteps = 0;
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            choiceSteps = 2;
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            choiceSteps = juce::jmax (2, parameter->getNumSteps());
        jassert (next < slots.size());
        if (next < slots.size())
            slots[next++] = { controller, parameter, choiceSteps };
    };

    for (const auto& row : kv::parameterTable())
        if (row.controller >= 0)
            bind (row.controller, row.id);

    for (const auto& family : kv::kStepFamilies)
        if (family.firstController >= 0)
            for (int step = 0; step < kv::kNumSteps; ++step)
                bind (family.firstController + step, kv::stepParameterId (family.family, step));

    jassert (next == (size_t) kNumSlots);
}

bool MidiCcBindings::apply (int controller, int value) const
{
    for (const auto& binding : slots)
    {
        if (binding.controller != controller || binding.parameter == nullptr)
            continue;

        auto* parameter = binding.parameter;
        const float x = juce::jmin (1.0f, (float) juce::jlimit (0, 127, value) / 127.0f);
        float normalised = x;

        if (binding.choiceSteps > 0)
        {
            const int last = binding.choiceSteps - 1;
            // Snaps to the nearest position. Example: a three-entry choice (last = 2) and value 64
            // give x ≈ 0.504 and x·2 ≈ 1.008, which rounds to 1, so the normalised value is 0.5. A
            // switch (last = 1) turns on from value 64 upward, since 64/127 ≈ 0.504 rounds to 1.
            const int k = juce::jlimit (0, last, (int) std::round (x * (float) last)); // half away from zero
            normalised = (float) k / (float) last;
        }

        notifier->setValue (*parameter, normalised);
        return true;
    }
    return false;
}

