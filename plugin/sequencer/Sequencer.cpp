#include "Sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// An instance that meets a playing host this soon after construction was created during
// playback (a project opened while the transport runs) and waits to be switched in.
constexpr double kLateCreationWindowMs = 500.0;

// A position that falls short of a step boundary by a millionth of a sample counts as reaching
// it, so that the rounding of the position arithmetic never moves a step by a sample.
constexpr double kBoundaryToleranceSamples = 1.0e-6;

// Where the pattern starts (a transport start or a switch-in), hosts round their beat positions:
// a start on a bar line can arrive 0.15 samples before it, which would play the first step for a
// single sample and the whole pattern a step late. A start counts as on a boundary up to a
// quarter of a sample before it, far above such rounding; while the pattern runs, steps keep the
// first sample that reaches their boundary.
constexpr double kStartToleranceSamples = 0.25;

// Limits of what a host may tell: far beyond any real tempo or song position, yet small enough
// that positions, step counts and the LFO's cycle numbers stay finite and inside the integer
// range for as long as anything plays.
constexpr double kMaxHostTempo = 10000.0;
constexpr double kMaxHostBeat = 1.0e12;
} // namespace

KVSequencer::KVSequencer() = default;

void KVSequencer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
}

//==============================================================================
// Run state

void KVSequencer::applyRunState (bool shouldRun, bool notifyParameter)
{
    switchRunState (shouldRun, notifyParameter ? RunReport::now : RunReport::none);
}

void KVSequencer::switchRunState (bool shouldRun, RunReport report)
{
    // Switching in again while switched in (a repeated controller 119, an echo of the parameter)
    // leaves the running pattern alone instead of restarting it.
    if (! (shouldRun && ! sequencerSwitchedOut.load()))
    {
        sequencerSwitchedOut = ! shouldRun;
        followHostGrid = false;
        gridJoinStep = -1;

        if (! shouldRun)
        {
            freeRunning = false;
            sequencerStartPending = false;
        }
        else if (hostPlaying.load())
        {
            // Joining a playing host waits for its next step boundary, when it tells us where
            // its grid is; without a beat position the sequencer starts at once.
            freeRunning = false;
            followHostGrid = hostPpqAvailable.load();
            sequencerStartPending = true;
        }
    }

    if (report != RunReport::none && seqRunParam != nullptr)
    {
        const float target = shouldRun ? 1.0f : 0.0f;
        if (std::abs (seqRunParam->getValue() - target) > 0.001f)
            setRunParameterValue (target, report);
    }
}

void KVSequencer::setRunParameterValue (float normalised, RunReport report) noexcept
{
    if (report == RunReport::now)
        seqRunParam->setValueNotifyingHost (normalised);
    else if (seqRunNotifier != nullptr)
        seqRunNotifier->setValue (*seqRunParam, normalised); // the host hears of it from the message thread
    else
        seqRunParam->setValue (normalised);
}

void KVSequencer::startFreeRun()
{
    beginFreeRun (RunReport::now);
}

void KVSequencer::beginFreeRun (RunReport report)
{
    if (hostPlaying.load())
        return;

    sequencerSwitchedOut = false;
    followHostGrid = false;
    gridJoinStep = -1;
    sequencerStartPending = true;
    freeRunRestartRequest = true;
    freeRunning = true;

    if (seqRunParam != nullptr && seqRunParam->getValue() < 0.5f)
        setRunParameterValue (1.0f, report);
}

void KVSequencer::stopFreeRun()
{
    if (hostPlaying.load())
        return;

    freeRunning = false;
    sequencerStartPending = false;
}

KVSequencer::Status KVSequencer::getStatus() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Status status;
    status.currentStep = currentStep.load (relaxed);
    status.switchedOut = sequencerSwitchedOut.load (relaxed);
    status.hostPlaying = hostPlaying.load (relaxed);
    status.freeRunning = freeRunning.load (relaxed);
    status.startPending = sequencerStartPending.load (relaxed);
    status.followHostGrid = followHostGrid.load (relaxed);
    status.hostPpqAvailable = hostPpqAvailable.load (relaxed);
    status.gridJoinStep = gridJoinStep.load (relaxed);
    status.stateReplacePending = stateReplaced.load (relaxed);
    status.lastHostTempo = lastHostTempo.load (relaxed);
    return status;
}

void KVSequencer::clickRunSwitch()
{
    const bool playing = hostPlaying.load();
    const bool free = freeRunning.load();

    if (sequencerSwitchedOut.load())
        applyRunState (true, true);
    else if (! free)
        applyRunState (false, true);
    else if (! playing)
    {
        freeRunning = false;
        sequencerStartPending = false;
    }
}

void KVSequencer::handleTransportController (int controller, int value)
{
    // The audio thread moves "seqRun" without telling anyone; the notifier reports it.
    if (controller == 110)
    {
        if (value >= 64)
            beginFreeRun (RunReport::fromAudioThread);
        else
            stopFreeRun();
    }
    else if (controller == 119)
    {
        switchRunState (value >= 64, RunReport::fromAudioThread);
    }
}

//==============================================================================
// Audio thread

void KVSequencer::beginBlock (juce::AudioPlayHead* playHead, const kv::BlockParameters& parameters, int numSamples) noexcept
{
    // Host position; no play head or no position is a stopped host at 120 BPM.
    double hostTempo = 120.0;
    double ppq = 0.0;
    bool ppqAvailable = false;
    bool playing = false;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                hostTempo = std::isfinite (*bpm) ? std::clamp (*bpm, 0.0, kMaxHostTempo) : 120.0;
                if (hostTempo > 0.0)
                    lastHostTempo.store (hostTempo, std::memory_order_relaxed);
            }

            if (const auto beat = position->getPpqPosition())
            {
                if (std::isfinite (*beat))
                {
                    ppq = std::clamp (*beat, -kMaxHostBeat, kMaxHostBeat);
                    ppqAvailable = true;
                }
            }

            playing = position->getIsPlaying();
        }
    }

    hostPpqAvailable.store (ppqAvailable, std::memory_order_relaxed);
    blockPpqAvailable = ppqAvailable;
    ppqPosition = ppq;

    // Transport edges.
    const bool firstBlock = ! firstBlockDone;
    firstBlockDone = true;
    transportStartAnchorDue = false;

    if (playing && (firstBlock || ! wasHostPlaying))
    {
        freeRunning = false;
        followHostGrid = false;
        gridJoinStep = -1;

        if (firstBlock && juce::Time::getMillisecondCounterHiRes() - constructionTimeMs < kLateCreationWindowMs)
        {
            sequencerSwitchedOut = true;
            sequencerStartPending = false;
        }
        else if (! sequencerSwitchedOut.load())
        {
            sequencerStartPending = true;
            transportStartAnchorDue = true;
        }
    }
    else if (! playing && wasHostPlaying)
    {
        freeRunning = false;
        followHostGrid = false;
        gridJoinStep = -1;
        sequencerStartPending = false;
    }

    hostPlaying.store (playing, std::memory_order_relaxed);
    blockHostPlaying = playing;

    if (! followHostGrid.load (std::memory_order_relaxed))
    {
        gridJoinStep.store (-1, std::memory_order_relaxed);
        joinArmed = false;
    }
    else if (gridJoinStep.load (std::memory_order_relaxed) < 0)
    {
        joinArmed = false; // a new switch-in restarts the wait
    }

    const bool switchedOut = sequencerSwitchedOut.load (std::memory_order_relaxed);
    freeRunActive = ! playing && freeRunning.load (std::memory_order_relaxed) && ! switchedOut;
    blockTempo = freeRunActive ? (double) parameters.tempo : hostTempo;
    clockRunning = (playing || freeRunActive) && ! switchedOut;

    grid = kv::StepGrid::make (parameters.clockMult, juce::jlimit (0.0, 0.5, (double) parameters.swing));
    resetOnStart = parameters.seqResetOnStart;

    if (freeRunActive && freeRunRestartRequest.exchange (false))
        freeRunPosition.set (0.0);

    beatsPerSample = sampleRate > 0.0 ? blockTempo / (60.0 * sampleRate) : 0.0;
    countTolerance = kBoundaryToleranceSamples * beatsPerSample;
    startTolerance = kStartToleranceSamples * beatsPerSample;
    joinTimeout = sampleRate * 60.0 / (blockTempo > 0.0 ? blockTempo : 120.0) * grid.pairBeats;

    clockAccumulator.setRate (beatsPerSample);
    stepClock.setRate (beatsPerSample);

    // While the host gives its position the step clock only has to know where this block ends,
    // should the next one come without a position.
    if (blockPpqAvailable && clockRunning && ! freeRunActive)
        stepClock.set (ppqPosition + numSamples * beatsPerSample);
    if (freeRunActive)
        freeRunPosition.setRate (beatsPerSample);

    // Page and lanes. A page switch or chain toggle counts as a state replacement even when the
    // editor's request arrives a block late, so the step under the position is never replayed.
    const bool chain = chainMode.load (std::memory_order_relaxed);
    lanes.configure (chain, editPage.load (std::memory_order_relaxed),
                     { parameters.pitchSteps, parameters.velSteps, parameters.modASteps, parameters.modBSteps });

    const int layout = lanes.getPageStart() + (chain ? 100 : 0);
    if (stateReplaced.exchange (false) || (lastPageStart >= 0 && layout != lastPageStart))
        replacedPending = true;
    lastPageStart = layout;
}

StepEvent KVSequencer::advanceSample (int sampleIndex, const std::array<kv::StepValues, kv::kNumSteps>& steps) noexcept
{
    const std::int64_t sampleNumber = samplesProcessed++;

    // Position of this sample, for the LFO and for a host that gives no beat position.
    if (clockRunning && freeRunActive)
    {
        clockPosition = freeRunPosition.value();
        clockAccumulator.set (clockPosition);
    }
    else if (clockRunning && blockPpqAvailable)
    {
        clockPosition = ppqPosition + sampleIndex * beatsPerSample;
        clockAccumulator.set (clockPosition);
    }
    else
    {
        clockAccumulator.advance();
        clockPosition = clockAccumulator.value();
    }

    if (! clockRunning)
    {
        if (take (resetRequest))
        {
            lanes.resetWhileStopped();
            freeRunPosition.set (0.0);
        }
        lanes.clockStopped();
        replacedPending = false; // nothing is playing that a replacement could repeat
        return {};
    }

    const bool start = take (sequencerStartPending);

    double beat;
    if (freeRunActive)
    {
        beat = freeRunPosition.value();
        freeRunPosition.advance();
    }
    else if (blockPpqAvailable)
    {
        beat = ppqPosition + sampleIndex * beatsPerSample;
    }
    else
    {
        // A host that plays without a beat position: count from the start.
        if (start || transportStartAnchorDue)
            stepClock.set (0.0);
        beat = stepClock.value();
        stepClock.advance();
    }

    const bool startsHere = start || transportStartAnchorDue;
    const std::int64_t stepCount = grid.stepCountAt (beat, startsHere ? startTolerance : countTolerance);
    bool anchored = false;

    if (blockHostPlaying && followHostGrid.load (std::memory_order_relaxed))
    {
        if (joinArmed && gridJoinStep.load (std::memory_order_relaxed) < 0)
            joinArmed = false;

        if (! joinArmed)
        {
            joinArmed = true;
            joinStepCount = stepCount;
            gridJoinSamples = 1;
            gridJoinStep.store ((int) std::clamp<std::int64_t> (stepCount, 0, std::numeric_limits<int>::max()),
                                std::memory_order_relaxed);
        }
        else
        {
            ++gridJoinSamples;
        }

        if (stepCount == joinStepCount && gridJoinSamples <= joinTimeout)
            return {}; // waiting for the host's next step

        followHostGrid.store (false, std::memory_order_relaxed);
        gridJoinStep.store (-1, std::memory_order_relaxed);
        gridJoinSamples = 0;
        joinArmed = false;

        if (take (resetRequest))
            lanes.requestReset();
        lanes.anchorStart (stepCount, resetOnStart);
        anchored = true;
    }
    else
    {
        joinArmed = false;

        if (take (resetRequest))
        {
            lanes.requestReset();
            if (start)
            {
                lanes.anchorStart (stepCount, true);
                anchored = true;
            }
        }
        else if (start || (transportStartAnchorDue && ! freeRunActive))
        {
            lanes.anchorStart (stepCount, resetOnStart);
            anchored = true;
        }
    }
    transportStartAnchorDue = false;

    if (anchored)
    {
        // The anchored step plays now, whatever was replaced before.
        replacedPending = false;
        laneGrid = grid;
        laneGridValid = true;
    }
    else if (laneGridValid && grid != laneGrid)
    {
        // New multiplier or swing: keep the lanes where the old grid has them at this beat.
        lanes.shift (laneGrid.stepCountAt (beat, countTolerance) - stepCount);
        laneGrid = grid;
    }

    if (replacedPending)
    {
        lanes.treatAsPlayed (stepCount);
        replacedPending = false;
    }

    const StepEvent event = lanes.advance (stepCount, steps);

    if (event.fired)
    {
        const auto index = stepLogCount.load (std::memory_order_relaxed);
        auto& entry = stepLog[(std::size_t) (index % kStepLogSize)];
        entry.sample = sampleNumber;
        entry.step = currentStep.load (std::memory_order_relaxed);
        entry.note = event.note;
        entry.velocity = event.velocity;
        entry.modA = lanes.getLastModA();
        entry.modB = lanes.getLastModB();
        stepLogCount.store (index + 1, std::memory_order_release);
    }

    return event;
}

bool KVSequencer::advanceQuietBlock (int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    const auto rampOf = [] (const kv::SampleAccumulator& a, std::int64_t ahead) {
        return kv::ClockRamp { a.base, a.count + ahead, a.rate };
    };

    if (! clockRunning)
    {
        // What advanceSample() does on each sample of a standing clock, once for the block.
        if (take (resetRequest))
        {
            lanes.resetWhileStopped();
            freeRunPosition.set (0.0);
        }
        lanes.clockStopped();
        replacedPending = false;
        quietClock = rampOf (clockAccumulator, 1);
        clockAccumulator.count += numSamples;
        clockPosition = clockAccumulator.value();
        samplesProcessed += numSamples;
        return true;
    }

    constexpr auto relaxed = std::memory_order_relaxed;
    if (sequencerStartPending.load (relaxed) || transportStartAnchorDue || replacedPending || resetRequest.load (relaxed)
        || (blockHostPlaying && followHostGrid.load (relaxed)) || (laneGridValid && grid != laneGrid))
        return false;

    // The beat of each sample and its clock position, as advanceSample() puts them together.
    kv::ClockRamp beats, clock;
    if (freeRunActive)
        beats = clock = rampOf (freeRunPosition, 0);
    else if (blockPpqAvailable)
        beats = clock = kv::ClockRamp { ppqPosition, 0, beatsPerSample };
    else
    {
        beats = rampOf (stepClock, 0);
        clock = rampOf (clockAccumulator, 1);
    }

    // The beat only moves forwards, so the step count is the same all through the block when it
    // is the same at both ends; and when the lanes have played that step, no sample fires.
    const std::int64_t stepCount = grid.stepCountAt (beats.at (0), countTolerance);
    if (grid.stepCountAt (beats.at (numSamples - 1), countTolerance) != stepCount || ! lanes.hasPlayed (stepCount))
        return false;

    joinArmed = false;
    samplesProcessed += numSamples;
    if (freeRunActive || blockPpqAvailable)
    {
        clockPosition = clock.at (numSamples - 1);
        clockAccumulator.set (clockPosition);
        if (freeRunActive)
            freeRunPosition.count += numSamples;
    }
    else
    {
        clockAccumulator.count += numSamples;
        clockPosition = clockAccumulator.value();
        stepClock.count += numSamples;
    }
    quietClock = clock;
    return true;
}

void KVSequencer::endBlock() noexcept
{
    wasHostPlaying = blockHostPlaying;
}
