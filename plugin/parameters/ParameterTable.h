#pragma once

// Every fact about each of the instrument's parameters, written once: one row per parameter, in
// the order the host lists them. The identifiers, the engine's block snapshot and its handles, the
// layout, the text forms, the controller bindings and the panel's choice items are all made from
// these rows.
//
// A row: X (identifier, type, host name, minimum, maximum, centre, default, choices, value kind,
//           MIDI controller)
//   type        Float, Choice (an index into its choices) or Switch (0 or 1)
//   minimum, maximum, centre
//               a Float's range; with a centre the knob's middle sits there (a skewed range),
//               without one (0) the range is linear in steps of 0.01
//   default     a Float's plain value, a Choice's index, a Switch's 0 or 1
//   choices     a Choice's labels (a function of Parameters.h returning them), else none
//   value kind  how a Float's value reads as text (ValueText.h)
//   controller  the MIDI controller bound to the parameter, or -1
//
// The sixteen steps' parameters come in two families of rows of their own (kStepFamilies below):
// the step values after the first block of rows, pitch, velocity, mod A and mod B of each step in
// turn, and the step switches after the second block.

#define KV_PARAMETERS_BEFORE_STEP_VALUES(X)                                                                            \
    X (vcoDecay,        Float,  "VCO Decay",         0.01f,  2.0f,     0.4f,   0.3f,         none,  Time,      20)     \
    X (vco1Freq,        Float,  "VCO 1 Freq",        1.0f,   2000.0f,  0.0f,   75.85f,       none,  Frequency, 22)     \
    X (vco1EgAmt,       Float,  "VCO 1 EG Amt",      -60.0f, 60.0f,    0.0f,   0.0f,         none,  Semitones, 21)     \
    X (fmAmount,        Float,  "FM Amount",         0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   29)     \
    X (vco2Freq,        Float,  "VCO 2 Freq",        1.0f,   2000.0f,  0.0f,   330.0f,       none,  Frequency, 31)     \
    X (vco2EgAmt,       Float,  "VCO 2 EG Amt",      -60.0f, 60.0f,    0.0f,   0.0f,         none,  Semitones, 30)     \
    X (noiseLevel,      Float,  "Noise Level",       0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   24)     \
    X (vco1Level,       Float,  "VCO 1 Level",       0.0f,   1.0f,     0.0f,   0.6f,         none,  Percent,   23)     \
    X (vco2Level,       Float,  "VCO 2 Level",       0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   32)     \
    X (vco2Decay,       Float,  "VCO 2 Decay",       0.01f,  2.0f,     0.4f,   0.3f,         none,  Time,      -1)     \
    X (vcoEgShape,      Choice, "VCO EG Shape",      0.0f,   0.0f,     0.0f,   1,            vcoEgShapeLabels, Percent, -1) \
    X (cutoff,          Float,  "Cutoff",            20.0f,  20000.0f, 800.0f, 5515.448f,    none,  Frequency, 25)     \
    X (resonance,       Float,  "Resonance",         0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   26)     \
    X (vcfDecay,        Float,  "VCF Decay",         0.01f,  10.0f,    1.5f,   0.3f,         none,  Time,      33)     \
    X (vcfEgAmt,        Float,  "VCF EG Amt",        -1.0f,  1.0f,     0.0f,   0.0f,         none,  Bipolar,   34)     \
    X (noiseVcfMod,     Float,  "Noise VCF Mod",     0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   35)     \
    X (vcaDecay,        Float,  "VCA Decay",         0.01f,  2.0f,     0.4f,   0.043351822f, none,  Time,      36)     \
    X (vcaEg,           Float,  "VCA EG",            0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   27)     \
    X (preTrim,         Float,  "Pre Trim",          0.1f,   2.0f,     0.0f,   0.84f,        none,  Factor,    -1)     \
    X (volume,          Float,  "Volume",            0.0f,   1.0f,     0.0f,   0.8f,         none,  Percent,   28)     \
    X (noiseColor,      Float,  "Noise Color",       -1.0f,  1.0f,     0.0f,   0.0f,         none,  Bipolar,   -1)     \
    X (velVcfDecaySens, Float,  "Vel VCF Decay",     0.0f,   1.0f,     0.0f,   0.5f,         none,  Percent,   -1)     \
    X (untz,            Float,  "UNTZ",              -1.0f,  1.0f,     0.0f,   0.0f,         none,  Bipolar,   -1)     \
    X (modADest,        Choice, "Mod A Destination", 0.0f,   0.0f,     0.0f,   0,            modDestinationLabels, Percent, -1) \
    X (modBDest,        Choice, "Mod B Destination", 0.0f,   0.0f,     0.0f,   0,            modDestinationLabels, Percent, -1) \
    X (clockMult,       Choice, "Clock Multiplier",  0.0f,   0.0f,     0.0f,   4,            clockMultiplierLabels, Percent, 106) \
    X (pitchSteps,      Choice, "Pitch Steps",       0.0f,   0.0f,     0.0f,   15,           laneLengthLabels, Percent, -1) \
    X (velSteps,        Choice, "Velocity Steps",    0.0f,   0.0f,     0.0f,   15,           laneLengthLabels, Percent, -1) \
    X (modASteps,       Choice, "Mod A Steps",       0.0f,   0.0f,     0.0f,   15,           laneLengthLabels, Percent, -1) \
    X (modBSteps,       Choice, "Mod B Steps",       0.0f,   0.0f,     0.0f,   15,           laneLengthLabels, Percent, -1)

#define KV_PARAMETERS_BEFORE_STEP_SWITCHES(X)                                                                          \
    X (seqPitchMod,     Choice, "SEQ Pitch Mod",     0.0f,   0.0f,     0.0f,   0,            seqPitchModLabels, Percent, 101) \
    X (hardSync,        Switch, "Hard Sync",         0.0f,   0.0f,     0.0f,   0,            none,  Percent,   102)    \
    X (vco1Wave,        Choice, "VCO 1 Wave",        0.0f,   0.0f,     0.0f,   0,            vco1WaveLabels, Percent, 103) \
    X (vco2Wave,        Choice, "VCO 2 Wave",        0.0f,   0.0f,     0.0f,   0,            vco2WaveLabels, Percent, 104) \
    X (vcfMode,         Choice, "VCF Mode",          0.0f,   0.0f,     0.0f,   0,            vcfModeLabels, Percent, 105) \
    X (clickTune,       Float,  "Click Tune",        20.0f,  8000.0f,  600.0f, 800.0f,       none,  Frequency, 107)    \
    X (clickDecay,      Float,  "Click Decay",       0.005f, 0.2f,     0.035f, 0.015f,       none,  Time,      108)    \
    X (clickLevel,      Float,  "Click Level",       0.0f,   1.0f,     0.0f,   0.0f,         none,  Percent,   109)    \
    X (vcaAttack,       Float,  "VCA Attack",        0.001f, 0.5f,     0.02f,  0.001f,       none,  Time,      -1)     \
    X (preDrive,        Float,  "Pre Drive",         1.0f,   10.0f,    2.5f,   1.0f,         none,  Factor,    111)    \
    X (postDrive,       Float,  "Post Drive",        1.0f,   10.0f,    2.5f,   1.0f,         none,  Factor,    112)    \
    X (lfoRate,         Float,  "LFO Rate",          0.01f,  20.0f,    2.0f,   1.0f,         none,  LfoRate,   113)    \
    X (lfoWave,         Choice, "LFO Wave",          0.0f,   0.0f,     0.0f,   0,            lfoWaveLabels, Percent, 114) \
    X (lfoSync,         Switch, "LFO Sync",          0.0f,   0.0f,     0.0f,   0,            none,  Percent,   115)    \
    X (lfoRetrig,       Switch, "LFO Retrig",        0.0f,   0.0f,     0.0f,   0,            none,  Percent,   116)    \
    X (lfoDest,         Choice, "LFO Dest",          0.0f,   0.0f,     0.0f,   0,            lfoDestinationLabels, Percent, 117) \
    X (lfoAmt,          Float,  "LFO Amt",           0.0f,   1.0f,     0.0f,   0.5f,         none,  Percent,   118)

#define KV_PARAMETERS_AFTER_STEP_SWITCHES(X)                                                                           \
    X (seqRun,          Switch, "SEQ Run",           0.0f,   0.0f,     0.0f,   1,            none,  Percent,   -1)     \
    X (tempo,           Float,  "Tempo",             30.0f,  300.0f,   120.0f, 120.0f,       none,  Tempo,     -1)     \
    X (swing,           Float,  "Swing",             0.0f,   0.5f,     0.0f,   0.0f,         none,  Percent,   -1)     \
    X (noiseDecay,      Float,  "Noise Decay",       0.005f, 2.0f,     0.3f,   0.041015241f, none,  Time,      -1)     \
    X (noiseVcfBypass,  Switch, "Noise Bypass VCF",  0.0f,   0.0f,     0.0f,   0,            none,  Percent,   -1)     \
    X (clickVcfBypass,  Switch, "Click Bypass VCF",  0.0f,   0.0f,     0.0f,   0,            none,  Percent,   -1)     \
    X (seqResetOnStart, Switch, "SEQ Reset On Start", 0.0f,  0.0f,     0.0f,   0,            none,  Percent,   -1)

// The parameters the voice gained after the first 134: they come last, so every host's saved
// automation of the first ones keeps its place, and at their defaults the voice sounds exactly as
// it did without them. A document that does not name one of them means its default.
//   noiseVcaBypass     the noise follows only its own envelope, not the amplifier's
//   noiseBursts        the noise envelope starts this many times (index 0 = once)
//   noiseBurstSpacing  seconds from one start of the noise envelope to the next
//   vcfBandPass        the filter is the state-variable band-pass, whatever the LP/HP mode says
#define KV_PARAMETERS_ADDED(X)                                                                                         \
    X (noiseVcaBypass,  Switch, "Noise Bypass VCA",  0.0f,   0.0f,     0.0f,   0,            none,  Percent,   -1)     \
    X (noiseBursts,     Choice, "Noise Bursts",      0.0f,   0.0f,     0.0f,   0,            noiseBurstLabels, Percent, -1) \
    X (noiseBurstSpacing, Float, "Noise Burst Spacing", 0.002f, 0.04f, 0.01f,  0.01f,        none,  Time,      -1)     \
    X (vcfBandPass,     Switch, "VCF Band Pass",     0.0f,   0.0f,     0.0f,   0,            none,  Percent,   -1)

#define KV_PARAMETERS(X)                  \
    KV_PARAMETERS_BEFORE_STEP_VALUES (X)  \
    KV_PARAMETERS_BEFORE_STEP_SWITCHES (X) \
    KV_PARAMETERS_AFTER_STEP_SWITCHES (X) \
    KV_PARAMETERS_ADDED (X)
