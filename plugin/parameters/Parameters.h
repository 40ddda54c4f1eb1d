#pragma once

// The instrument's 138 host parameters, made from the rows of ParameterTable.h: identifiers, the
// layout factory, the block snapshot and the handles the audio thread reads it through.

#include "ParameterTable.h"
#include "ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kv
{
inline constexpr int kNumSteps = 16;
inline constexpr int kNumParameters = 138;
// The parameters of the first release; the ones after them came later (KV_PARAMETERS_ADDED).
inline constexpr int kNumFirstParameters = 134;

// Identifiers of every parameter that is not part of a per-step family.
namespace ids
{
#define KV_PARAMETER_ID(id, ...) inline constexpr const char* id = #id;
KV_PARAMETERS (KV_PARAMETER_ID)
#undef KV_PARAMETER_ID
} // namespace ids

enum class ParameterType { Float, Choice, Switch };

// One row of the parameter table, as data.
struct ParameterRow
{
    const char* id;
    ParameterType type;
    const char* name;
    float minimum, maximum, centre, defaultValue;
    const juce::StringArray& (*choices)(); // nullptr but for a Choice
    ValueKind kind;
    int controller;                         // -1: none
};

// The rows of KV_PARAMETERS in order (the step families are not among them).
const std::vector<ParameterRow>& parameterTable();

// The row of `id`, or nullptr (a step parameter, or no parameter of the instrument).
const ParameterRow* findParameterRow (const juce::String& id);

// The five per-step families. The identifier of step n (0-based) is the stem followed by n.
enum class StepFamily { Pitch, Velocity, ModA, ModB, Active };

struct StepFamilyRow
{
    StepFamily family;
    const char* stem;           // "stepPitch"
    const char* name;           // "Step Pitch " + the step's number from 1
    ParameterType type;
    float minimum, maximum, defaultValue;
    ValueKind kind;
    int firstController;        // the controller of step 1, then one per step; -1: none
};

inline constexpr StepFamilyRow kStepFamilies[] = {
    { StepFamily::Pitch,    "stepPitch",  "Step Pitch ",    ParameterType::Float,  0.0f, 120.0f, 60.0f, ValueKind::Note,    37 },
    { StepFamily::Velocity, "stepVel",    "Step Velocity ", ParameterType::Float,  0.0f, 1.0f,   0.8f,  ValueKind::Percent, 53 },
    { StepFamily::ModA,     "stepModA",   "Step Mod A ",    ParameterType::Float,  0.0f, 1.0f,   0.5f,  ValueKind::Percent, 69 },
    { StepFamily::ModB,     "stepModB",   "Step Mod B ",    ParameterType::Float,  0.0f, 1.0f,   0.5f,  ValueKind::Percent, 85 },
    { StepFamily::Active,   "stepActive", "Step Active ",   ParameterType::Switch, 0.0f, 1.0f,   1.0f,  ValueKind::Percent, -1 },
};

inline constexpr const char* stepFamilyStem (StepFamily family) noexcept { return kStepFamilies[(int) family].stem; }

// The family of a step parameter's identifier, and its step (0-based); false for any other.
bool findStepParameter (const juce::String& id, StepFamily& family, int& step);

// Identifiers of the step parameters, built once at start-up so nothing on the audio thread
// or in the editor has to concatenate strings.
const juce::String& stepParameterId (StepFamily family, int step);

juce::String makeModDestinationParameterId (int lane);

// How a parameter's value reads as text.
ValueKind valueKindForParameter (const juce::String& parameterId);

// Labels of the choice parameters.
const juce::StringArray& modDestinationLabels();
const juce::StringArray& lfoDestinationLabels();
const juce::StringArray& clockMultiplierLabels();
const juce::StringArray& laneLengthLabels();
const juce::StringArray& vcoEgShapeLabels();
const juce::StringArray& seqPitchModLabels();
const juce::StringArray& vco1WaveLabels();
const juce::StringArray& vco2WaveLabels();
const juce::StringArray& vcfModeLabels();
const juce::StringArray& lfoWaveLabels();
const juce::StringArray& noiseBurstLabels();

// True for a parameter added after the first release: a document without it means its default.
bool isAddedParameter (const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Plain values of every parameter the engine uses, read once at the start of a block.
struct StepValues
{
    float pitch = 60.0f, velocity = 0.8f, modA = 0.5f, modB = 0.5f;
};

// One field per row of the table: a Float's plain value, a Choice's index, a Switch as a bool.
struct BlockParameters
{
#define KV_FIELD_Float float
#define KV_FIELD_Choice int
#define KV_FIELD_Switch bool
#define KV_BLOCK_FIELD(id, type, ...) KV_FIELD_##type id;
    KV_PARAMETERS (KV_BLOCK_FIELD)
#undef KV_BLOCK_FIELD
#undef KV_FIELD_Float
#undef KV_FIELD_Choice
#undef KV_FIELD_Switch
    std::array<StepValues, kNumSteps> steps;
};

// True when every parameter but the steps holds the same value in both snapshots (to the bit).
bool sameSettings (const BlockParameters& a, const BlockParameters& b) noexcept;

// The snapshot of a fresh instance: every parameter at its default, as the parameters would hold
// it. The engine can be driven with it (and changes of it) without a parameter tree.
BlockParameters defaultBlockParameters();

// Every parameter of the instrument keeps its plain value (a choice's index, a switch's 0 or 1)
// in an atomic of its own, written by setValue on whichever thread changes the parameter, with or
// without host notification. The engine and the editor read these.
struct PlainValue
{
    std::atomic<float> plain { 0.0f };
};

// The plain value of one of the instrument's parameters; nullptr for any other parameter.
const std::atomic<float>* plainValueOf (const juce::AudioProcessorParameter* parameter) noexcept;

// Plain-value pointers of every parameter, looked up once at construction.
class ParameterHandles
{
public:
    explicit ParameterHandles (juce::AudioProcessorValueTreeState& state);

    // One atomic read per parameter; safe on the audio thread.
    void read (BlockParameters& out) const noexcept;

    // Only the 64 step values (pitch, velocity, mod A, mod B).
    void readSteps (std::array<StepValues, kNumSteps>& out) const noexcept;

private:
    std::vector<const std::atomic<float>*> rows; // by row of the table
    std::array<const std::atomic<float>*, kNumSteps> stepPitch {}, stepVel {}, stepModA {}, stepModB {};
};
} // namespace kv
