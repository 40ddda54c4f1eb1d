#pragma once

// The step sequencer: run state, host transport following, free run, clock multiplier, swing,
// grid joining, and the four polymetric lanes over the two pages of eight steps.
//
// Everything in here runs on the audio thread except the run-state operations, which set
// atomic flags that the audio thread reads at the next block or sample.

#include "../parameters/ParameterNotifier.h"
#include "../parameters/Parameters.h"
#include "SequencerClock.h"
#include "StepLanes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cstdint>

class KVSequencer
{
public:
    KVSequencer();

    // The run switch parameter, which the run-state operations set. The editor's operations tell
    // the host at once; the transport controllers, on the audio thread, leave that to the notifier.
    void setRunParameter (juce::RangedAudioParameter* seqRunParameter, kv::ParameterNotifier* notifier) noexcept
    {
        seqRunParam = seqRunParameter;
        seqRunNotifier = notifier;
    }

    bool isRunParameter (const juce::AudioProcessorParameter* parameter) const noexcept { return parameter == seqRunParam; }

    // Only the rate is taken: position, run state and lanes survive a new preparation.
    void prepare (double sampleRate) noexcept;

    // --- run-state operations (any thread) ---------------------------------------------------
    // Switch the sequencer in or out. `notifyParameter` is false when the call comes from the
    // parameter itself (host automation), true for the editor, which then moves "seqRun" with
    // host notification (controller 119 moves it through the notifier instead). Switching in
    // while already switched in keeps the running pattern as it is.
    void applyRunState (bool shouldRun, bool notifyParameter);

    // Free run on the instrument's own tempo (editor); ignored while the host plays.
    void startFreeRun();
    void stopFreeRun();

    // A single click on the run switch: switch in when out; otherwise end a free run when the
    // host is stopped, or switch out.
    void clickRunSwitch();

    // Controllers 110/119 (audio thread): "seqRun" is set without a lock, reported later.
    void handleTransportController (int controller, int value);

    // --- audio thread -----------------------------------------------------------------------
    // Reads the host position and updates the run state; call once per block after the MIDI pass.
    void beginBlock (juce::AudioPlayHead* playHead, const kv::BlockParameters& parameters, int numSamples) noexcept;

    // Advances the clock by one sample and returns the step event of that sample, if any.
    // Also updates modAValue / modBValue and clockPosition.
    StepEvent advanceSample (int sampleIndex, const std::array<kv::StepValues, kv::kNumSteps>& steps) noexcept;

    // Instead of advanceSample() for every sample of the block: when the block holds nothing for
    // the sequencer to do (no step boundary, start, join, reset, replacement or new grid; or a
    // clock that stands), the whole block is advanced at once, exactly as sample by sample, and
    // true is returned; the clock positions of its samples are then getQuietClock().at (i).
    // Otherwise nothing changes and the block goes through advanceSample().
    bool advanceQuietBlock (int numSamples) noexcept;
    const kv::ClockRamp& getQuietClock() const noexcept { return quietClock; }

    // Called at the end of the block.
    void endBlock() noexcept;

    double getClockPosition() const noexcept { return clockPosition; }
    double getBlockTempo() const noexcept { return blockTempo; }
    float getModAValue() const noexcept { return lanes.getModAValue(); }
    void poseModValues (float a, float b) noexcept { lanes.poseModValues (a, b); }
    float getModBValue() const noexcept { return lanes.getModBValue(); }

    // Whether the clock runs in the current block (host-driven, joining or free-running).
    bool isClockRunning() const noexcept { return clockRunning; }

    // --- step log ---------------------------------------------------------------------------
    // Every step event, with the number of samples the sequencer had advanced before it (counted
    // from construction). Written by the audio thread into a fixed ring; read it between blocks.
    struct LoggedStep
    {
        std::int64_t sample = 0;
        int step = -1;
        float note = 0.0f, velocity = 0.0f, modA = 0.5f, modB = 0.5f;
    };
    static constexpr std::size_t kStepLogSize = 1024;

    std::uint64_t getNumLoggedSteps() const noexcept { return stepLogCount.load (std::memory_order_acquire); }
    // Entry `index` (0 = first event ever); only the last kStepLogSize entries are kept.
    const LoggedStep& getLoggedStep (std::uint64_t index) const noexcept { return stepLog[(std::size_t) (index % kStepLogSize)]; }

    // --- the pattern's page flags (any thread) ---------------------------------------------
    // The page the panel edits (0 = A, 1 = B; outside chain mode also the page that plays), chain
    // mode (both pages play as one pattern of sixteen), and whether page B was ever started as a
    // copy of page A. Page B and chain mode are stored with the sound.
    int getEditPage() const noexcept { return editPage.load (std::memory_order_relaxed); }
    void setEditPage (int page) noexcept { editPage.store (page > 0 ? 1 : 0, std::memory_order_relaxed); }
    bool isChainMode() const noexcept { return chainMode.load (std::memory_order_relaxed); }
    void setChainMode (bool on) noexcept { chainMode.store (on, std::memory_order_relaxed); }
    bool isPageBInitialised() const noexcept { return pageBInitialised.load (std::memory_order_relaxed); }
    void setPageBInitialised (bool initialised) noexcept { pageBInitialised.store (initialised, std::memory_order_relaxed); }

    // The steps or the page flags were replaced as a whole (a preset, an undo, a restore, a page
    // switch): the lanes re-read them at the next block without playing a step twice.
    void markStateReplaced() noexcept { stateReplaced.store (true, std::memory_order_relaxed); }

    // The RESET button: the next step played is the first.
    void requestReset() noexcept { resetRequest.store (true, std::memory_order_relaxed); }

    // --- status for the panel ---------------------------------------------------------------
    struct Status
    {
        int currentStep = -1;            // the step that plays now, -1 before the first
        bool switchedOut = false;        // the run switch is out
        bool hostPlaying = false;        // the host's transport plays
        bool freeRunning = false;        // running on the instrument's own tempo
        bool startPending = false;       // switched in, waiting for its first step
        bool followHostGrid = false;     // joining the host's grid
        bool hostPpqAvailable = false;   // the host reports a beat position
        int gridJoinStep = -1;           // step count at which the wait for the grid began; -1: none
        bool stateReplacePending = false; // a replacement the audio thread has not taken yet
        double lastHostTempo = 0.0;      // the tempo the host last reported, 0 before any
    };
    Status getStatus() const noexcept;

    // Millisecond counter at construction: an instance whose first block arrives within 500 ms
    // with the host already playing (a project opened during playback) starts switched out.
    double constructionTimeMs = 0.0;

private:
    friend struct KVSequencerStatusAccess; // tests and benchmarks show the panel a given status

    // Shared with the panel and the state code through the functions above (relaxed atomics).
    std::atomic<int> currentStep { -1 };
    std::atomic<bool> resetRequest { false };
    std::atomic<int> editPage { 0 };
    std::atomic<bool> chainMode { false };
    std::atomic<bool> stateReplaced { false };
    std::atomic<bool> pageBInitialised { false };

    std::atomic<bool> freeRunning { false };
    std::atomic<bool> sequencerSwitchedOut { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> followHostGrid { false };
    std::atomic<bool> sequencerStartPending { false };
    std::atomic<bool> freeRunRestartRequest { false };
    std::atomic<bool> hostPpqAvailable { false };
    std::atomic<int> gridJoinStep { -1 };
    // The tempo the host reported last (0 = none yet), for exports made on the message thread.
    std::atomic<double> lastHostTempo { 0.0 };

    static bool take (std::atomic<bool>& request) noexcept
    {
        return request.load (std::memory_order_relaxed) && request.exchange (false);
    }

    // How a run-state change reaches "seqRun": not at all (it came from the parameter), told to
    // the host at once (editor), or set on the audio thread and reported later (controllers).
    enum class RunReport
    {
        none,
        now,
        fromAudioThread
    };
    void switchRunState (bool shouldRun, RunReport report);
    void beginFreeRun (RunReport report);
    void setRunParameterValue (float normalised, RunReport report) noexcept;

    juce::RangedAudioParameter* seqRunParam = nullptr;
    kv::ParameterNotifier* seqRunNotifier = nullptr;
    KVStepLanes lanes { currentStep };

    double sampleRate = 44100.0;
    bool firstBlockDone = false;
    bool wasHostPlaying = false;

    // Positions in beats: the clock of the current sample (also read by the LFO), and the free
    // running clock.
    double clockPosition = 0.0;
    kv::SampleAccumulator clockAccumulator;
    kv::SampleAccumulator freeRunPosition;

    // The step clock of a host that plays without a beat position. It starts at beat 0 on the
    // sample the sequencer starts on (transport start or switch-in), so the first step lasts a
    // whole step like every other; while the host does give a position it follows that, so a
    // position that goes missing mid-play continues from where the host left it.
    kv::SampleAccumulator stepClock;

    // Joining the host grid.
    bool joinArmed = false;
    std::int64_t joinStepCount = 0;
    int gridJoinSamples = 0;

    // The grid the lanes were last positioned on; a new multiplier or swing re-bases the lanes
    // so the pattern neither jumps nor replays.
    kv::StepGrid laneGrid;
    bool laneGridValid = false;

    // Per-block values.
    double blockTempo = 120.0;
    double ppqPosition = 0.0;
    bool blockPpqAvailable = false;
    bool blockHostPlaying = false;
    bool clockRunning = false;
    bool freeRunActive = false;
    bool transportStartAnchorDue = false;
    bool replacedPending = false;
    bool resetOnStart = false;
    int lastPageStart = -1;
    kv::StepGrid grid;
    double beatsPerSample = 0.0;
    double countTolerance = 0.0;
    double startTolerance = 0.0;
    double joinTimeout = 0.0;

    kv::ClockRamp quietClock;

    std::int64_t samplesProcessed = 0;
    std::array<LoggedStep, kStepLogSize> stepLog {};
    std::atomic<std::uint64_t> stepLogCount { 0 };
};
