#pragma once

// Patches that the engine benchmark and the engine's reference renders share, so that what is
// timed and what is held to its recorded sound are the same sounds.

#include "PluginProcessor.h"
#include "parameters/Parameters.h"

namespace kv::patches
{
inline void setPlain (KVProcessor& p, const char* id, float plainValue)
{
    if (auto* parameter = p.treeState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The busiest sound the panel makes: VCO 1 and 2 triangle, ladder, FM 1, hard sync, resonance
// 0.95, pre drive 5, post drive 3, the LFO on the VCA decay, lane A on the cutoff, lane B on the
// VCF decay (both lanes moving from step to step), noise and click.
inline void busiest (KVProcessor& p)
{
    setPlain (p, "vco1Wave", 1.0f);
    setPlain (p, "vco2Wave", 1.0f);
    setPlain (p, "vco2Level", 0.5f);
    setPlain (p, "vcfMode", 0.0f);
    setPlain (p, "fmAmount", 1.0f);
    setPlain (p, "hardSync", 1.0f);
    setPlain (p, "resonance", 0.95f);
    setPlain (p, "preDrive", 5.0f);
    setPlain (p, "postDrive", 3.0f);
    setPlain (p, "lfoDest", 14.0f);   // VCA DEC
    setPlain (p, "modADest", 1.0f);   // CUTOFF
    setPlain (p, "modBDest", 13.0f);  // VCF DEC
    setPlain (p, "noiseLevel", 0.3f);
    setPlain (p, "clickLevel", 0.6f);
    setPlain (p, "vcaDecay", 0.3f);
    setPlain (p, "vcfEgAmt", 0.5f);
    for (int step = 0; step < kv::kNumSteps; ++step)
    {
        setPlain (p, kv::stepParameterId (kv::StepFamily::ModA, step).toRawUTF8(), (float) ((step * 5) % 16) / 15.0f);
        setPlain (p, kv::stepParameterId (kv::StepFamily::ModB, step).toRawUTF8(), (float) ((step * 3) % 16) / 15.0f);
    }
}
} // namespace kv::patches
