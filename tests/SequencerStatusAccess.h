#pragma once

// Puts the sequencer's shared flags where a test or a benchmark wants the panel to find them,
// without running a host transport to get there (a step light on step 5, a playing host, a
// switched-out sequencer), and reads the requests the panel leaves for the audio thread.

#include "sequencer/Sequencer.h"

struct KVSequencerStatusAccess
{
    static void showStep (KVSequencer& s, int step) { s.currentStep.store (step); }
    static void setHostPlaying (KVSequencer& s, bool playing) { s.hostPlaying.store (playing); }
    static void setSwitchedOut (KVSequencer& s, bool out) { s.sequencerSwitchedOut.store (out); }
    static void setFreeRunning (KVSequencer& s, bool running) { s.freeRunning.store (running); }

    static void clearStateReplaced (KVSequencer& s) { s.stateReplaced.store (false); }
    static bool takeStateReplaced (KVSequencer& s) { return s.stateReplaced.exchange (false); }
    static bool isResetRequested (const KVSequencer& s) { return s.resetRequest.load(); }
    static void clearResetRequest (KVSequencer& s) { s.resetRequest.store (false); }
};
