#pragma once

// The instrument changes some of its own parameters on the audio thread: MIDI controllers and the
// sequencer's run switch. Telling the host and the listeners passes the framework's listener
// locks, its message-thread check and, with the editor open, the message queue; the audio thread
// must wait for none of them. So the audio thread only stores the value, where the engine reads it
// at the next block, and marks the parameter. The report follows from the message thread (a timer
// looks for marks), or from any thread that reads or replaces the whole parameter tree (flush, or
// the end of a BulkChange), so a state saved right after a controller already holds its value.
//
// A VST3 host sends every reported value back to the instrument as a parameter change, a block or
// two later. An earlier report coming back after a newer controller value must not replace it: the
// audio thread puts the controller's value back at the next block (keepControllerValues), and the
// report carries the value the audio thread set, not whatever the parameter holds when the report
// goes out. The echo may even be of the report before the last one, landing after the newer
// value's own report went out (reports leave from the message thread and from the thread that
// reads a state, and a host hands them back from its own message thread): both reports count as
// ours until the host has the controller's value back, and a state read meanwhile puts the
// controller's value back too. A value set meanwhile by someone else (the host's automation, a
// state or preset load) wins: they have told the host of it themselves.
//
// An LV2 host reads the reports from the plug-in's output port in the same run() call, and it
// destroys the instance from its own thread while the framework's message thread goes on running;
// a report delivered from the message thread at that moment reads the wrapper's listener list
// while the wrapper takes itself off it. The framework's LV2 wrapper tells the listeners of the
// host's own changes on the audio thread, so there the reports are delivered at the end of the
// block instead (Delivery::atEndOfBlock), and the host hears a controller in the block it came in.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace kv
{
class ParameterNotifier : private juce::Timer
{
public:
    static constexpr int kMaxParameters = 256;

    enum class Delivery
    {
        fromMessageThread,
        atEndOfBlock
    };

    explicit ParameterNotifier (juce::AudioProcessor& processor, Delivery delivery = Delivery::fromMessageThread);
    ~ParameterNotifier() override;

    // Audio thread: sets the normalised value and marks it for a report. No lock, no allocation,
    // no call into the framework's listeners.
    void setValue (juce::AudioProcessorParameter& parameter, float normalised) noexcept;

    // Audio thread, after every block: delivers the block's reports when they go out at the end of
    // the block.
    void endOfBlock() noexcept
    {
        if (delivery != Delivery::atEndOfBlock)
            return;
        if (hasPending())
            deliverPending();
        if (nextFullReport.load (std::memory_order_relaxed) >= 0)
            continueFullReport();
    }

    // Any thread: every parameter's value goes out again, kReportsPerBlock at the end of each
    // block (where reports go out at the end of the block; elsewhere the host asks for the values
    // itself). An LV2 host knows nothing of the values the instance starts with or a state brings
    // unless they are reported, and the wrapper drops what does not fit the host's output buffer.
    void reportAll() noexcept
    {
        if (delivery == Delivery::atEndOfBlock)
            nextFullReport.store (0);
    }
    static constexpr int kReportsPerBlock = 16;

    // Audio thread, at the start of every block: a parameter the audio thread set whose value the
    // host has just overwritten with one of our own earlier reports gets the newer value back;
    // `restored (parameter, value)` is called for each, so that what the echo changed on its way
    // in (the sequencer's run state) can follow.
    template <typename Callback>
    void keepControllerValues (Callback&& restored) noexcept
    {
        for (size_t word = 0; word < held.size(); ++word)
        {
            const auto bits = held[word].load (std::memory_order_relaxed);
            for (int bit = 0; bits != 0 && bit < 32; ++bit)
                if ((bits & (std::uint32_t (1) << bit)) != 0)
                    if (auto* parameter = keepControllerValue ((int) word * 32 + bit))
                        restored (*parameter, parameter->getValue());
        }
    }

    // Held by a thread of the instrument (never the audio thread) while it replaces parameters or
    // reads the whole parameter tree; its end delivers the reports the audio thread left meanwhile.
    class BulkChange
    {
    public:
        explicit BulkChange (ParameterNotifier& owner) : notifier (owner) { notifier.bulkChanges.fetch_add (1); }
        ~BulkChange() { notifier.deliverPending(); }

    private:
        ParameterNotifier& notifier;
        JUCE_DECLARE_NON_COPYABLE (BulkChange)
    };

    // Delivers the reports left by the audio thread now (any thread but the audio thread). A
    // report the message thread's timer took before this call may still be on its way to the
    // listeners, the parameter tree among them, which is what a caller reads next: from another
    // thread this waits for that delivery to end (at most kDeliveryWaitMs, in case the delivery
    // itself waits for this thread).
    void flush();

    // The host's thread, when the host releases the instance's resources, as it does before it
    // takes the instance apart: the timer's reports wait until resumeTimer(), and a report the
    // timer is delivering at that moment is finished first (waiting at most half a second, in case
    // the report itself waits for the host's thread). A VST3 host takes its controller off the
    // processor's listener list from its own thread, which the framework's report reads without
    // a lock; from the plug-in's message thread it must not be read then.
    void pauseTimer() noexcept;
    void resumeTimer() noexcept { timerPaused.store (false); }

    bool hasPending() const noexcept;

    // How often the message thread looks for reports to deliver, and how long another thread
    // waits at most for a delivery under way.
    static constexpr int kDeliveryIntervalMs = 20;
    static constexpr int kDeliveryWaitMs = 500;

private:
    // Returns the parameter if its value was put back.
    juce::AudioProcessorParameter* keepControllerValue (int index) noexcept;
    void timerCallback() override;
    void deliverPending();
    void continueFullReport() noexcept;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    const Delivery delivery;
    std::array<std::atomic<std::uint32_t>, kMaxParameters / 32> pending {};

    // Parameters whose value the audio thread set and the host has not yet sent back (written by
    // the audio thread only; a state read looks at them).
    std::array<std::atomic<std::uint32_t>, kMaxParameters / 32> held {};

    // Per parameter: the value the audio thread set last, the value last reported for it and the
    // different value reported before that.
    std::array<std::atomic<float>, kMaxParameters> setValues {};
    std::array<std::atomic<float>, kMaxParameters> reportedValues {};
    std::array<std::atomic<float>, kMaxParameters> earlierReportedValues {};

    // A value equal to one of our last two reports, while no bulk change began since the audio
    // thread set the parameter: a report of ours coming back from the host.
    bool isEcho (int index, float value) const noexcept;
    void recordReport (int index, float value) noexcept;

    std::atomic<bool> timerPaused { false }, timerDelivering { false };

    // The next parameter of a full report, or -1 when none is under way.
    std::atomic<int> nextFullReport { -1 };

    // Bulk changes begun so far, and their count when the audio thread last set each parameter.
    // A load that began after a controller may well set a parameter to the value reported before
    // it; that is the load's value, not a report coming back.
    std::atomic<std::uint32_t> bulkChanges { 0 };
    std::array<std::atomic<std::uint32_t>, kMaxParameters> bulkChangesAtSet {};
    bool noBulkChangeSince (int index) const noexcept
    {
        return bulkChangesAtSet[(size_t) index].load (std::memory_order_relaxed) == bulkChanges.load();
    }

    JUCE_DECLARE_NON_COPYABLE (ParameterNotifier)
};
} // namespace kv
