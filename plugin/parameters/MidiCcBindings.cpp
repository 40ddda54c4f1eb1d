/*
 * Routes MIDI controller messages to parameters. initialise builds the fixed slots from the
 * parameter table and the step families, an index from controller number to the first slot it
 * moves, and byIndex, a per-parameter table that learning draws on. apply first lets a waiting
 * learn request claim the controller, then prefers a learned binding over the fixed slot; applyTo
 * scales the value, snaps it to a choice's positions and sets it through the notifier. learned is
 * an array of atomics by controller, so apply reads it without a lock while the message thread
 * binds, forgets or restores, and each such change raises the change counter. initialise must run
 * before apply, because applyTo uses the notifier.
 */
#include "MidiCcBindings.h"
#include "Parameters.h"

#include <cmath>

namespace
{
// The positions a controller snaps to: 2 for a switch, the step count (at least 2) for a choice, 0
// for a continuous parameter, which takes the plain fraction.
int positionsOf (juce::RangedAudioParameter* parameter)
{
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return 2;
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        return juce::jmax (2, parameter->getNumSteps());
    return 0;
}

// The transport switches follow controllers 110 and 119 and the run key only.
bool isTransportSwitch (const juce::String& id) { return id == kv::ids::seqRun || id == kv::ids::seqResetOnStart; }
} // namespace

// The controllers of the parameter table: 20..36 on the sound, 37.. on the four step families
// (sixteen each), 101..109 and 111..118 on the switches and the rest.
void MidiCcBindings::initialise (juce::AudioProcessorValueTreeState& state, kv::ParameterNotifier& changeNotifier)
{
    notifier = &changeNotifier;
    slots.fill ({});
    size_t next = 0;
    // A parameter the tree lacks still takes a slot, with a null pointer; the fixed index below
    // skips such slots. Bindings past kNumSlots are dropped.
    auto bind = [&] (int controller, const juce::String& id) {
        auto* parameter = state.getParameter (id);
        jassert (next < slots.size());
        if (next < slots.size())
            slots[next++] = { controller, parameter, positionsOf (parameter) };
    };

    for (const auto& row : kv::parameterTable())
        if (row.controller >= 0)
            bind (row.controller, row.id);

    for (const auto& family : kv::kStepFamilies)
        if (family.firstController >= 0)
            for (int step = 0; step < kv::kNumSteps; ++step)
                bind (family.firstController + step, kv::stepParameterId (family.family, step));

    jassert (next == (size_t) kNumSlots);

    // The fixed table by controller number; the first slot of a number is the one it moves.
    fixedSlot.fill (-1);
    // Walked from the last slot down, so that when two slots share a controller the earlier slot
    // is written last and wins.
    for (size_t i = slots.size(); i-- > 0;)
        if (slots[i].parameter != nullptr && slots[i].controller >= 0 && slots[i].controller < kNumControllers)
            fixedSlot[(size_t) slots[i].controller] = (int) i;

    const auto& parameters = state.processor.getParameters();
    byIndex.assign ((size_t) parameters.size(), {});
    // Every ranged parameter but the transport switches can be learned; its position here is its
    // index among the processor's parameters, the number that learned stores.
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            if (! isTransportSwitch (ranged->getParameterID()))
                byIndex[(size_t) i] = { -1, ranged, positionsOf (ranged) };
}

void MidiCcBindings::applyTo (const Binding& target, int value) const noexcept
{
    // Value 64 gives x ≈ 0.504. For a choice of 5 positions, last = 4 and 0.504 * 4 = 2.016 rounds
    // to k = 2, giving normalised 0.5, so each position gets an equal share of the controller's
    // travel.
    const float x = juce::jmin (1.0f, (float) juce::jlimit (0, 127, value) / 127.0f);
    float normalised = x;

    if (target.choiceSteps > 0)
    {
        const int last = target.choiceSteps - 1;
        const int k = juce::jlimit (0, last, (int) std::round (x * (float) last)); // half away from zero
        normalised = (float) k / (float) last;
    }

    notifier->setValue (*target.parameter, normalised);
}

bool MidiCcBindings::apply (int controller, int value) noexcept
{
    if (controller < 0 || controller >= kNumControllers)
        return false;

    // The first learnable controller after "learn" was chosen belongs to the waiting parameter.
    if (learning.load (std::memory_order_relaxed) >= 0 && isLearnable (controller))
        if (const int waiting = learning.exchange (-1); waiting >= 0)
            bind (controller, waiting);

    // The index is checked against byIndex before use, and a learned controller is taken ahead of
    // its fixed slot.
    if (const int index = learned[(size_t) controller].load (std::memory_order_relaxed);
        index >= 0 && index < (int) byIndex.size() && byIndex[(size_t) index].parameter != nullptr)
    {
        applyTo (byIndex[(size_t) index], value);
        return true;
    }

    if (const int slotIndex = fixedSlot[(size_t) controller]; slotIndex >= 0)
    {
        applyTo (slots[(size_t) slotIndex], value);
        return true;
    }
    return false;
}

int MidiCcBindings::learnableIndexOf (const juce::String& parameterId) const
{
    for (size_t i = 0; i < byIndex.size(); ++i)
        if (byIndex[i].parameter != nullptr && byIndex[i].parameter->getParameterID() == parameterId)
            return (int) i;
    return -1;
}

juce::String MidiCcBindings::parameterIdOf (int index) const
{
    if (index < 0 || index >= (int) byIndex.size() || byIndex[(size_t) index].parameter == nullptr)
        return {};
    return byIndex[(size_t) index].parameter->getParameterID();
}

void MidiCcBindings::startLearning (int parameterIndex) noexcept
{
    // An index out of range cancels any waiting request.
    learning.store (parameterIndex >= 0 && parameterIndex < (int) byIndex.size() ? parameterIndex : -1);
}

void MidiCcBindings::unbind (int parameterIndex) noexcept
{
    for (auto& entry : learned)
    {
        int expected = parameterIndex;
        // Only entries still holding this parameter are cleared; a controller bound to another
        // parameter is left alone.
        entry.compare_exchange_strong (expected, -1, std::memory_order_relaxed);
    }
}

void MidiCcBindings::bindOnly (int controller, int parameterIndex) noexcept
{
    // A parameter answers one learned controller: its earlier one goes.
    unbind (parameterIndex);
    // Whatever parameter this controller held before is overwritten.
    learned[(size_t) controller].store (parameterIndex, std::memory_order_relaxed);
}

void MidiCcBindings::bind (int controller, int parameterIndex) noexcept
{
    if (! isLearnable (controller) || parameterIndex < 0 || parameterIndex >= (int) byIndex.size()
        || byIndex[(size_t) parameterIndex].parameter == nullptr)
        return;
    bindOnly (controller, parameterIndex);
    changes.fetch_add (1, std::memory_order_relaxed);
}

void MidiCcBindings::forget (int parameterIndex) noexcept
{
    unbind (parameterIndex);
    changes.fetch_add (1, std::memory_order_relaxed);
}

void MidiCcBindings::forgetAll() noexcept
{
    for (auto& entry : learned)
        entry.store (-1, std::memory_order_relaxed);
    changes.fetch_add (1, std::memory_order_relaxed);
}

int MidiCcBindings::learnedController (int parameterIndex) const noexcept
{
    if (parameterIndex < 0)
        return -1;
    // The lowest-numbered controller holding the parameter is returned.
    for (int c = 0; c < kNumControllers; ++c)
        if (learned[(size_t) c].load (std::memory_order_relaxed) == parameterIndex)
            return c;
    return -1;
}

std::vector<MidiCcBindings::Learned> MidiCcBindings::learnedBindings() const
{
    std::vector<Learned> result;
    for (int c = 0; c < kNumControllers; ++c)
        if (const int index = learned[(size_t) c].load (std::memory_order_relaxed); index >= 0)
            result.emplace_back (c, index);
    return result;
}

void MidiCcBindings::setLearnedBindings (const std::vector<Learned>& bindings) noexcept
{
    // Cleared first, so bindings missing from the list are dropped; entries failing the checks are
    // skipped, and the counter rises once for the whole set.
    for (auto& entry : learned)
        entry.store (-1, std::memory_order_relaxed);
    for (const auto& [controller, index] : bindings)
        if (isLearnable (controller) && index >= 0 && index < (int) byIndex.size()
            && byIndex[(size_t) index].parameter != nullptr)
            bindOnly (controller, index);
    changes.fetch_add (1, std::memory_order_relaxed);
}
