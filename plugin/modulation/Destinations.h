#pragma once

// Modulation destinations: the voice's own numbering, the two choice lists that map a choice
// index of "modADest"/"modBDest" and "lfoDest" to a destination and its label, and the LFO depth
// of each.

#include <algorithm>
#include <array>

namespace kv::mod
{
enum Destination : int
{
    off = 0,
    cutoff = 1,
    resonance = 2,
    fmAmount = 3,
    noise = 4,
    vcfDecay = 5,
    vcaDecay = 6,
    vcaEg = 7,
    vcoDecay = 8,
    // 9 is not offered by either list and has no effect.
    clickTune = 10,
    preDrive = 11,
    pitch = 12,
    velocity = 13,
    vcfEg = 14,
    noiseVcf = 15,
    vco1Pitch = 16,
    vco2Pitch = 17,
    noiseColor = 18,
    clickLevel = 19,
    vco2Decay = 20,
    postDrive = 21,
    lfoRate = 22,
    lfoAmount = 23,
    pan = 24,
    untz = 25,
    noiseDecay = 26,
    clickDecay = 27,
    vco1Level = 28,
    vco2Level = 29,
    vco1PitchEg = 30,
    vco2PitchEg = 31
};

inline constexpr int kNumDestinationCodes = 32;
} // namespace kv::mod

namespace kv
{
// A choice of a destination list: the destination it selects and the label it shows.
struct DestinationChoice
{
    int code;
    const char* label;
};

// The choices of "modADest" / "modBDest", by choice index.
inline constexpr std::array<DestinationChoice, 26> kModDestinationChoices { {
    { mod::off, "OFF" },               { mod::cutoff, "CUTOFF" },        { mod::resonance, "RESONANCE" },
    { mod::vcfEg, "VCF EG" },          { mod::noiseVcf, "NOISE VCF" },   { mod::fmAmount, "FM AMT" },
    { mod::vco1Pitch, "VCO1 PITCH" },  { mod::vco2Pitch, "VCO2 PITCH" }, { mod::noise, "NOISE" },
    { mod::noiseColor, "NOISE COL" },  { mod::clickLevel, "CLICK LVL" }, { mod::vcoDecay, "VCO DEC" },
    { mod::vco2Decay, "VCO2 DEC" },    { mod::vcfDecay, "VCF DEC" },     { mod::vcaDecay, "VCA DEC" },
    { mod::vcaEg, "VCA EG" },          { mod::preDrive, "PRE DRV" },     { mod::postDrive, "POST DRV" },
    { mod::lfoRate, "LFO RATE" },      { mod::lfoAmount, "LFO AMT" },    { mod::pan, "PAN" },
    { mod::untz, "UNTZ" },             { mod::vco1Level, "VCO1 LVL" },   { mod::vco2Level, "VCO2 LVL" },
    { mod::vco1PitchEg, "VCO1 PITCH EG" }, { mod::vco2PitchEg, "VCO2 PITCH EG" },
} };

// The choices of "lfoDest", by choice index.
inline constexpr std::array<DestinationChoice, 29> kLfoDestinationChoices { {
    { mod::off, "OFF" },               { mod::cutoff, "CUTOFF" },        { mod::resonance, "RESONANCE" },
    { mod::vcfEg, "VCF EG" },          { mod::noiseVcf, "NOISE VCF" },   { mod::fmAmount, "FM AMT" },
    { mod::vco1Pitch, "VCO1 PITCH" },  { mod::vco2Pitch, "VCO2 PITCH" }, { mod::noise, "NOISE" },
    { mod::noiseColor, "NOISE COL" },  { mod::clickLevel, "CLICK LVL" }, { mod::vcoDecay, "VCO DEC" },
    { mod::vco2Decay, "VCO2 DEC" },    { mod::vcfDecay, "VCF DEC" },     { mod::vcaDecay, "VCA DEC" },
    { mod::vcaEg, "VCA EG" },          { mod::preDrive, "PRE DRV" },     { mod::postDrive, "POST DRV" },
    { mod::pan, "PAN" },               { mod::untz, "UNTZ" },            { mod::clickTune, "CLICK TUNE" },
    { mod::noiseDecay, "NOISE DEC" },  { mod::clickDecay, "CLICK DEC" }, { mod::velocity, "VEL" },
    { mod::pitch, "PITCH" },           { mod::vco1Level, "VCO1 LVL" },   { mod::vco2Level, "VCO2 LVL" },
    { mod::vco1PitchEg, "VCO1 PITCH EG" }, { mod::vco2PitchEg, "VCO2 PITCH EG" },
} };

// How far the LFO at full amount moves each destination, in units of a mod lane value.
// The LFO cannot reach its own rate and amount; "VEL" scales the trigger velocity instead.
inline constexpr std::array<float, mod::kNumDestinationCodes> kLfoDestinationScales {
    0.0f,  // off
    2.5f,  // cutoff
    2.0f,  // resonance
    2.0f,  // fm amount
    2.0f,  // noise
    2.0f,  // vcf decay
    2.0f,  // vca decay
    2.0f,  // vca eg
    2.0f,  // vco decay
    0.0f,  // (9)
    1.0f,  // click tune
    1.5f,  // pre drive
    4.0f,  // pitch
    0.0f,  // velocity
    2.0f,  // vcf eg
    2.0f,  // noise vcf
    4.0f,  // vco1 pitch
    4.0f,  // vco2 pitch
    2.0f,  // noise colour
    2.0f,  // click level
    2.0f,  // vco2 decay
    1.5f,  // post drive
    0.0f,  // lfo rate
    0.0f,  // lfo amount
    2.0f,  // pan
    2.0f,  // untz
    2.0f,  // noise decay
    2.0f,  // click decay
    2.0f,  // vco1 level
    2.0f,  // vco2 level
    2.0f,  // vco1 pitch eg
    2.0f   // vco2 pitch eg
};

constexpr int modDestinationForChoice (int index) noexcept
{
    return kModDestinationChoices[(size_t) std::clamp (index, 0, (int) kModDestinationChoices.size() - 1)].code;
}

constexpr int lfoDestinationForChoice (int index) noexcept
{
    return kLfoDestinationChoices[(size_t) std::clamp (index, 0, (int) kLfoDestinationChoices.size() - 1)].code;
}
} // namespace kv
