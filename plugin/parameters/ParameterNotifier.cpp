#include "ParameterNotifier.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace kv
{
namespace
{
// Normalised values that a trip through the host (double and back, plain value and back) leaves
// this close count as the same value.
bool sameValue (float a, float b) noexcept { return std::abs (a - b) <= 1.0e-5f; }
} // namespace

ParameterNotifier::ParameterNotifier (juce::AudioProcessor& processor, Delivery deliveryIn)
    : parameters (processor.getParameters()), delivery (deliveryIn)
{
    jassert (parameters.size() <= kMaxParameters);
    for (auto& word : pending)
        word.store (0, std::memory_order_relaxed);
    for (auto& word : held)
        word.store (0, std::memory_order_relaxed);
    for (size_t i = 0; i < setValues.size(); ++i)
    {
        setValues[i].store (0.0f, std::memory_order_relaxed);
        bulkChangesAtSet[i].store (0, std::memory_order_relaxed);
        reportedValues[i].store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
        earlierReportedValues[i].store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    }

    if (delivery == Delivery::fromMessageThread)
        startTimer (kDeliveryIntervalMs);
}

ParameterNotifier::~ParameterNotifier() { stopTimer(); }

void ParameterNotifier::setValue (juce::AudioProcessorParameter& parameter, float normalised) noexcept
{
    parameter.setValue (normalised);

    const int index = parameter.getParameterIndex();
    if (index < 0 || index >= parameters.size() || index >= kMaxParameters)
        return;

    // The value as the parameter holds it, so that a later comparison with getValue() is exact.
    setValues[(size_t) index].store (parameter.getValue(), std::memory_order_relaxed);
    bulkChangesAtSet[(size_t) index].store (bulkChanges.load(), std::memory_order_relaxed);
    held[(size_t) index / 32].fetch_or (std::uint32_t (1) << (index % 32), std::memory_order_relaxed);
    pending[(size_t) index / 32].fetch_or (std::uint32_t (1) << (index % 32), std::memory_order_release);
}

bool ParameterNotifier::isEcho (int index, float value) const noexcept
{
    return (sameValue (value, reportedValues[(size_t) index].load (std::memory_order_relaxed))
            || sameValue (value, earlierReportedValues[(size_t) index].load (std::memory_order_relaxed)))
           && noBulkChangeSince (index);
}

void ParameterNotifier::recordReport (int index, float value) noexcept
{
    const float last = reportedValues[(size_t) index].exchange (value, std::memory_order_relaxed);
    if (! sameValue (last, value))
        earlierReportedValues[(size_t) index].store (last, std::memory_order_relaxed);
}

juce::AudioProcessorParameter* ParameterNotifier::keepControllerValue (int index) noexcept
{
    const auto mask = std::uint32_t (1) << (index % 32);
    auto& word = held[(size_t) index / 32];
    auto* parameter = parameters[index];
    const float set = setValues[(size_t) index].load (std::memory_order_relaxed);
    const float reported = reportedValues[(size_t) index].load (std::memory_order_relaxed);
    const float current = parameter->getValue();

    if (sameValue (current, set))
    {
        // The host has our latest value back: nothing more to guard.
        if (sameValue (set, reported))
            word.fetch_and (~mask, std::memory_order_relaxed);
        return nullptr;
    }

    if (isEcho (index, current))
    {
        // An earlier report of ours came back after a newer controller value; the newer value's
        // report is still on its way.
        parameter->setValue (set);
        return parameter;
    }

    word.fetch_and (~mask, std::memory_order_relaxed); // someone else has set the parameter since
    return nullptr;
}

void ParameterNotifier::deliverPending()
{
    for (size_t word = 0; word < pending.size(); ++word)
    {
        const auto bits = pending[word].load (std::memory_order_acquire) == 0
                              ? std::uint32_t (0)
                              : pending[word].exchange (0, std::memory_order_acq_rel);
        // Reported already, not yet back from the host: an older report's echo may have landed.
        const auto awaited = held[word].load (std::memory_order_relaxed) & ~bits;
        for (int bit = 0; (bits | awaited) != 0 && bit < 32; ++bit)
        {
            const auto mask = std::uint32_t (1) << bit;
            if (((bits | awaited) & mask) == 0)
                continue;

            const int index = (int) word * 32 + bit;
            auto* parameter = parameters[index];
            if (parameter == nullptr)
                continue;

            const float set = setValues[(size_t) index].load (std::memory_order_relaxed);
            const float current = parameter->getValue();

            // The controller's value, unless someone else has set another one since; a value equal
            // to one of our own recent reports is that report coming back from the host, not a new
            // one. A parameter reported already needs a report again only over such an echo.
            const bool echo = ! sameValue (current, set) && isEcho (index, current);
            if ((bits & mask) == 0 && ! echo)
                continue;
            const float value = (sameValue (current, set) || echo) ? set : current;
            recordReport (index, value);

            // A report that went out from a thread the wrapper does not take for its message
            // thread (a state read) reaches the host only with the next block, and the host hands
            // it straight back: the echo can land after a newer controller value, before the next
            // block could put it right. The parameter gets the controller's value back here, with
            // its listeners (the run state follows its switch), so the state read next holds it.
            if (! sameValue (current, value))
                parameter->setValueNotifyingHost (value);
            else
                parameter->sendValueChangedMessageToListeners (value);
        }
    }
}

void ParameterNotifier::continueFullReport() noexcept
{
    int next = nextFullReport.load();
    const int end = juce::jmin (next + kReportsPerBlock, parameters.size());
    for (int index = juce::jmax (0, next); index < end; ++index)
        if (auto* parameter = parameters[index])
            parameter->sendValueChangedMessageToListeners (parameter->getValue());

    // A new full report asked for meanwhile starts again from the first parameter.
    nextFullReport.compare_exchange_strong (next, end < parameters.size() ? end : -1);
}

void ParameterNotifier::flush()
{
    deliverPending();

    // The timer sets its flag before it takes the marks; a mark found gone above was taken after
    // the flag went up, and the flag stays up until the listeners have the value.
    if (delivery != Delivery::fromMessageThread || juce::MessageManager::existsAndIsCurrentThread())
        return;
    for (int waited = 0; timerDelivering.load() && waited < kDeliveryWaitMs; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void ParameterNotifier::timerCallback()
{
    // Sequentially consistent, both here and in pauseTimer(): either this sees the pause, or the
    // pause sees this delivery under way and waits for it.
    timerDelivering.store (true);
    if (! timerPaused.load() && hasPending())
        deliverPending();
    timerDelivering.store (false);
}

void ParameterNotifier::pauseTimer() noexcept
{
    timerPaused.store (true);
    for (int waited = 0; timerDelivering.load() && waited < kDeliveryWaitMs; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool ParameterNotifier::hasPending() const noexcept
{
    for (const auto& word : pending)
        if (word.load (std::memory_order_acquire) != 0)
            return true;
    return false;
}
} // namespace kv
