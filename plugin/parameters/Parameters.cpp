/*
 * Builds the instrument's parameters from the rows of ParameterTable.h and lets the engine read
 * their values without going through the framework. createParameterLayout makes the parameters in
 * host order: the first block of rows, the four step-value families interleaved step by step, the
 * second block, the step switches, then the remaining and added rows. Each of the three parameter
 * classes copies its plain value into the atomic `plain` of PlainValue on every change.
 * ParameterHandles collects those atomics by row number, and read() copies them into a
 * BlockParameters field by field through the same macro. Text conversions reach their parameter,
 * and the LFO rate reaches the sync switch, through shared holders that are filled once the
 * parameters exist.
 */
#include "Parameters.h"
#include "Destinations.h"

#include <cmath>
#include <cstring>

namespace kv
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Holder of a parameter pointer, handed to the text functions before the parameter exists.
using ParameterHolder = std::shared_ptr<std::atomic<juce::RangedAudioParameter*>>;

// The holder starts out null. Text lambdas capture it before the parameter is constructed, and it
// is filled right after make_unique. Until then those lambdas fall back to the default value.
ParameterHolder makeHolder()
{
    return std::make_shared<std::atomic<juce::RangedAudioParameter*>> (nullptr);
}

// An empty holder (no link) or one not yet filled counts as off. Otherwise the linked switch is on
// when its normalised value is at least 0.5.
bool isLinkOn (const ParameterHolder& link)
{
    if (link == nullptr)
        return false;
    auto* linked = link->load (std::memory_order_relaxed);
    return linked != nullptr && linked->getValue() >= 0.5f;
}

// An interval of 0 keeps the range continuous. setSkewForCentre makes normalised 0.5 land on the
// centre, so for Cutoff (20..20000, centre 800) the knob's middle reads 800 Hz.
juce::NormalisableRange<float> skewedRange (float minimum, float maximum, float centre)
{
    juce::NormalisableRange<float> range (minimum, maximum, 0.0f, 1.0f);
    range.setSkewForCentre (centre);
    return range;
}

// The normalised value that makes a parameter report `plain` again; for the float steps a skewed
// range can lose on the way there and back, the nearest value that reports it exactly.
float normalisedValueReporting (const juce::RangedAudioParameter& parameter, float plain) noexcept
{
    // The search starts from the forward conversion. If the round trip comes back below `plain`,
    // it moves toward 1, otherwise toward 0, one float at a time, and it stops early once a
    // candidate is exact.
    float best = parameter.convertTo0to1 (plain);
    float bestError = std::abs (parameter.convertFrom0to1 (best) - plain);
    const float direction = parameter.convertFrom0to1 (best) < plain ? 1.0f : 0.0f;

    float n = best;
    for (int i = 0; i < 8 && bestError > 0.0f; ++i)
    {
        n = std::nextafter (n, direction);
        // Leaving 0..1 ends the search, and the best in-range candidate found so far is kept.
        if (n < 0.0f || n > 1.0f)
            break;
        const float error = std::abs (parameter.convertFrom0to1 (n) - plain);
        if (error < bestError)
        {
            best = n;
            bestError = error;
        }
    }
    return best;
}

// Every value from outside reaches a parameter through setValue: host automation, a host's own
// parameter calls, documents, LV2 messages, controllers, typed text. A value that is not a number
// leaves a float or a switch where it was (a choice rounds it to its first entry before anything
// here sees it), and a switch takes anything outside 0..1 as the nearer end (floats and choices
// clamp by themselves). The framework has already stored the value when it
// calls valueChanged, so a bad one is set right at once with a nested setValue; the engine reads
// only the plain value, which never holds it.
void setRight (juce::AudioProcessorParameter& parameter, float normalised)
{
    // The nested setValue runs valueChanged again, this time with the repaired value, and that
    // call stores the plain value.
    parameter.setValue (normalised);
}

// The three kinds of parameter, each keeping its plain value where the engine reads it. setValue
// calls valueChanged on every change, notified or not.
class FloatParameter final : public juce::AudioParameterFloat, public PlainValue
{
public:
    // Seeding `plain` from get() means the engine sees the default before any valueChanged call.
    template <typename... Args>
    explicit FloatParameter (Args&&... args) : juce::AudioParameterFloat (std::forward<Args> (args)...)
    {
        plain.store (get());
    }

private:
    // A NaN or infinity puts back the last finite plain value, converted so that it reports that
    // plain value. The nested call is finite, so it reaches the store below. A finite value is
    // stored unchanged.
    void valueChanged (float newValue) override
    {
        if (! std::isfinite (newValue))
        {
            setRight (*this, normalisedValueReporting (*this, plain.load (std::memory_order_relaxed)));
            return;
        }
        plain.store (newValue, std::memory_order_relaxed);
    }
};

// The index is stored as a float, and readChoice turns it back into an int by truncation.
class ChoiceParameter final : public juce::AudioParameterChoice, public PlainValue
{
public:
    template <typename... Args>
    explicit ChoiceParameter (Args&&... args) : juce::AudioParameterChoice (std::forward<Args> (args)...)
    {
        // Seeded with the default index, for example 4 for Clock Multiplier.
        plain.store ((float) getIndex());
    }

private:
    void valueChanged (int newIndex) override
    {
        plain.store ((float) newIndex, std::memory_order_relaxed);
    }
};

class BoolParameter final : public juce::AudioParameterBool, public PlainValue
{
public:
    template <typename... Args>
    explicit BoolParameter (Args&&... args) : juce::AudioParameterBool (std::forward<Args> (args)...)
    {
        plain.store (get() ? 1.0f : 0.0f);
    }

private:
    // newValue has already been rounded to a bool, so the raw stored number is read through the
    // base class to catch NaN and out-of-range input. For example, 1.7 is set to 1 and -0.2 to 0,
    // and that nested call passes both checks and stores 1 or 0 in `plain`.
    void valueChanged (bool newValue) override
    {
        // A switch keeps the number it was given as its value, so the host and the state tree
        // would see it.
        const float stored = static_cast<const juce::AudioProcessorParameter&> (*this).getValue();
        if (std::isnan (stored))
        {
            // `plain` holds 0 or 1, which is a valid normalised value for a switch.
            setRight (*this, plain.load (std::memory_order_relaxed));
            return;
        }
        if (stored < 0.0f || stored > 1.0f)
        {
            setRight (*this, stored < 0.0f ? 0.0f : 1.0f);
            return;
        }
        plain.store (newValue ? 1.0f : 0.0f, std::memory_order_relaxed);
    }
};

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      ValueKind kind, ParameterHolder link)
{
    // `self` lets the parse lambda find its own parameter. `link` is only non-empty for LfoRate
    // rows.
    auto self = makeHolder();

    auto attributes = juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([kind, link] (float value, int) {
            return formatParameterValue (kind, value, isLinkOn (link));
        })
        .withValueFromStringFunction ([kind, link, self, range, defaultValue] (const juce::String& text) {
            auto* parameter = self->load (std::memory_order_relaxed);
            const float current = parameter != nullptr ? range.convertFrom0to1 (parameter->getValue())
                                                       : defaultValue;
            return valueFromText (kind, text, isLinkOn (link), range.start, range.end, current);
        });

    auto parameter = std::make_unique<FloatParameter> (juce::ParameterID { id, 0 }, name, range,
                                                                  defaultValue, attributes);
    // Filled only after construction, so no lambda can see a half-built parameter through the
    // holder.
    self->store (parameter.get());
    return parameter;
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& labels, int defaultIndex)
{
    auto self = makeHolder();
    auto attributes = juce::AudioParameterChoiceAttributes()
        .withValueFromStringFunction ([labels, self, defaultIndex] (const juce::String& text) {
            auto* parameter = self->load (std::memory_order_relaxed);
            // The current index is the rounded plain value of the choice, or the default index
            // before the holder is filled. It is handed to choiceIndexFromText together with the
            // labels.
            const int current = parameter != nullptr
                                    ? juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()))
                                    : defaultIndex;
            return choiceIndexFromText (labels, text, current);
        });

    auto parameter = std::make_unique<ChoiceParameter> (juce::ParameterID { id, 0 }, name, labels,
                                                                   defaultIndex, attributes);
    self->store (parameter.get());
    return parameter;
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    auto self = makeHolder();
    auto attributes = juce::AudioParameterBoolAttributes()
        .withValueFromStringFunction ([self] (const juce::String& text) {
            auto* parameter = self->load (std::memory_order_relaxed);
            // An empty holder counts as off.
            const bool current = parameter != nullptr && parameter->getValue() >= 0.5f;
            return switchStateFromText (text, current);
        });

    auto parameter = std::make_unique<BoolParameter> (juce::ParameterID { id, 0 }, name, defaultValue,
                                                                 attributes);
    self->store (parameter.get());
    return parameter;
}

// Labels start at 1, so count 3 gives "1", "2", "3". That is why lane-length index 15 reads "16"
// and noise-burst index 0 reads "1".
juce::StringArray numberLabels (int count)
{
    juce::StringArray labels;
    for (int i = 1; i <= count; ++i)
        labels.add (juce::String (i));
    return labels;
}

// There are five families with kNumSteps ids each, every id being the family's stem followed by
// the zero-based step number. Building them once lets stepParameterId return references.
struct StepIdTable
{
    StepIdTable()
    {
        for (int family = 0; family < 5; ++family)
            for (int step = 0; step < kNumSteps; ++step)
                ids[family][step] = juce::String (kStepFamilies[family].stem) + juce::String (step);
    }

    juce::String ids[5][kNumSteps];
};

const StepIdTable& stepIdTable()
{
    // A function-local static, so it is built on the first call and its initialisation is
    // thread-safe under the language rules.
    static const StepIdTable table;
    return table;
}
} // namespace

const juce::String& stepParameterId (StepFamily family, int step)
{
    // The step is clamped, so -1 yields step 0's id and too large a step yields the last step's
    // id. The family index is not checked.
    return stepIdTable().ids[(int) family][juce::jlimit (0, kNumSteps - 1, step)];
}

juce::String makeModDestinationParameterId (int lane)
{
    // Lane 0 gives "modADest" and lane 1 gives "modBDest", which match the table's identifiers.
    return "mod" + juce::String::charToString ((juce::juce_wchar) ('A' + lane)) + "Dest";
}

namespace
{
// Each destination number is looked up in kDestinationLabels, keeping the order of the choice
// array, so a choice index is a position in that array rather than a destination number.
template <size_t N>
juce::StringArray labelsOfChoices (const std::array<int, N>& destinations)
{
    juce::StringArray labels;
    for (const int destination : destinations)
        labels.add (kDestinationLabels[destination]);
    return labels;
}
} // namespace

const juce::StringArray& modDestinationLabels()
{
    static const juce::StringArray labels = labelsOfChoices (kModDestinationChoices);
    return labels;
}

const juce::StringArray& lfoDestinationLabels()
{
    static const juce::StringArray labels = labelsOfChoices (kLfoDestinationChoices);
    return labels;
}

const juce::StringArray& clockMultiplierLabels()
{
    // The table's default index 4 selects "1x".
    static const juce::StringArray labels { "1/5", "1/4", "1/3", "1/2", "1x", "2x", "3x", "4x", "6x" };
    return labels;
}

const juce::StringArray& laneLengthLabels()
{
    static const juce::StringArray labels = numberLabels (kNumSteps);
    return labels;
}

const juce::StringArray& vcoEgShapeLabels()
{
    static const juce::StringArray labels { "EXP", "LIN", "LOG" };
    return labels;
}

const juce::StringArray& seqPitchModLabels()
{
    // The default index 0 is "VCO 1+2", and index 1 turns the modulation off.
    static const juce::StringArray labels { "VCO 1+2", "OFF", "VCO 2" };
    return labels;
}

const juce::StringArray& vco1WaveLabels()
{
    static const juce::StringArray labels { "Square", "Triangle", "Metal", "Sine" };
    return labels;
}

const juce::StringArray& vco2WaveLabels()
{
    static const juce::StringArray labels { "Square", "Triangle", "Sine" };
    return labels;
}

const juce::StringArray& vcfModeLabels()
{
    static const juce::StringArray labels { "LP", "HP" };
    return labels;
}

const juce::StringArray& lfoWaveLabels()
{
    static const juce::StringArray labels { "TRI", "SAW", "SQR", "SH" };
    return labels;
}

const juce::StringArray& noiseBurstLabels()
{
    // Eight labels, so index 0 shows "1", a single start of the noise envelope.
    static const juce::StringArray labels = numberLabels (8);
    return labels;
}

// ---------------------------------------------------------------------------------------------
const std::vector<ParameterRow>& parameterTable()
{
    // The table is built once on first use, in macro order. `none` is a null function pointer so
    // that rows without choices compile. Every default is stored as a float, whether it is a plain
    // value, an index or 0/1.
    static const std::vector<ParameterRow> table = [] {
        const juce::StringArray& (*none)() = nullptr;
        std::vector<ParameterRow> rows;
// #id stringises the identifier, so a row's id is exactly the macro's name, for example "cutoff".
#define KV_TABLE_ROW(id, type, name, minimum, maximum, centre, defaultValue, choices, kind, controller) \
        rows.push_back ({ #id, ParameterType::type, name, minimum, maximum, centre, (float) (defaultValue), choices, \
                          ValueKind::kind, controller });
        KV_PARAMETERS (KV_TABLE_ROW)
#undef KV_TABLE_ROW
        juce::ignoreUnused (none);
        return rows;
    }();
    return table;
}

// A linear search. Step parameters are not in the table and give nullptr.
const ParameterRow* findParameterRow (const juce::String& id)
{
    for (const auto& row : parameterTable())
        if (id == row.id)
            return &row;
    return nullptr;
}

// A candidate needs the stem, then one or two digits, and must then equal the canonical id. That
// rejects stem+"07", since step 7's id is stem+"7". A number at or above kNumSteps fails as well.
bool findStepParameter (const juce::String& id, StepFamily& family, int& step)
{
    for (const auto& familyRow : kStepFamilies)
    {
        if (! id.startsWith (familyRow.stem))
            continue;
        const auto number = id.substring ((int) std::strlen (familyRow.stem));
        if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 2)
            continue;
        const int n = number.getIntValue();
        if (n < kNumSteps && stepParameterId (familyRow.family, n) == id)
        {
            family = familyRow.family;
            step = n;
            return true;
        }
    }
    return false;
}

// The table row is checked first, then the step family. Any other id reads as Percent.
ValueKind valueKindForParameter (const juce::String& id)
{
    if (const auto* row = findParameterRow (id))
        return row->kind;
    StepFamily family;
    int step = 0;
    if (findStepParameter (id, family, step))
        return kStepFamilies[(int) family].kind;
    return ValueKind::Percent;
}

namespace
{
juce::NormalisableRange<float> rangeOf (const ParameterRow& row)
{
    // A positive centre gives a continuous skewed range. Otherwise the range is linear with steps
    // of 0.01, so FM Amount moves in hundredths.
    return row.centre > 0.0f ? skewedRange (row.minimum, row.maximum, row.centre)
                             : juce::NormalisableRange<float> (row.minimum, row.maximum, 0.01f, 1.0f);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterRow& row, const ParameterHolder& link)
{
    switch (row.type)
    {
        case ParameterType::Float:
            return makeFloat (row.id, row.name, rangeOf (row), row.defaultValue, row.kind, link);
        case ParameterType::Choice:
            // Only Choice rows reach row.choices(), and their choices function is never `none`.
            return makeChoice (row.id, row.name, row.choices(), (int) row.defaultValue);
        case ParameterType::Switch:
            return makeBool (row.id, row.name, row.defaultValue >= 0.5f);
    }
    // Reached only for a type value outside the enum.
    return {};
}

// All rows share one syncLink. The LFO Sync row fills it, and LfoRate rows capture it. The link is
// read only when text is formatted, so it does not matter that LFO Rate comes before LFO Sync.
void addRows (Layout& layout, const ParameterRow* first, size_t count, const ParameterHolder& syncLink)
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto& row = first[i];
        // The rate's text shows a tempo division while the sync switch is on.
        auto parameter = makeParameter (row, row.kind == ValueKind::LfoRate ? syncLink : ParameterHolder {});
        if (juce::String (row.id) == ids::lfoSync)
            syncLink->store (parameter.get());
        layout.add (std::move (parameter));
    }
}

void addStepRows (Layout& layout, std::initializer_list<StepFamily> families)
{
    // Step-major order: with four families this gives pitch 0, velocity 0, mod A 0, mod B 0, then
    // step 1, and so on. Host names count from 1, so step 0 is named with "1".
    for (int step = 0; step < kNumSteps; ++step)
    {
        for (auto family : families)
        {
            const auto& familyRow = kStepFamilies[(int) family];
            const auto& id = stepParameterId (family, step);
            const auto name = familyRow.name + juce::String (step + 1);
            if (familyRow.type == ParameterType::Switch)
                layout.add (makeBool (id, name, familyRow.defaultValue >= 0.5f));
            else
                layout.add (makeFloat (id, name, juce::NormalisableRange<float> (familyRow.minimum, familyRow.maximum, 0.01f, 1.0f),
                                       familyRow.defaultValue, familyRow.kind, {}));
        }
    }
}

// Each row expands to "+1", so a block's count is 0 plus one per row: 30, 17, 7 and 4 here.
#define KV_COUNT_ROW(...) +1
constexpr size_t kRowsBeforeStepValues = 0 KV_PARAMETERS_BEFORE_STEP_VALUES (KV_COUNT_ROW);
constexpr size_t kRowsBeforeStepSwitches = 0 KV_PARAMETERS_BEFORE_STEP_SWITCHES (KV_COUNT_ROW);
constexpr size_t kRowsAfterStepSwitches = 0 KV_PARAMETERS_AFTER_STEP_SWITCHES (KV_COUNT_ROW);
constexpr size_t kRowsAdded = 0 KV_PARAMETERS_ADDED (KV_COUNT_ROW);
#undef KV_COUNT_ROW
// 30 + 17 + 7 + 5 × 16 = 134. An added row inserted before the added block would shift host
// indices and fail this check.
static_assert (kRowsBeforeStepValues + kRowsBeforeStepSwitches + kRowsAfterStepSwitches + 5 * kNumSteps
                   == (size_t) kNumFirstParameters,
               "the first release's parameters keep their number");
} // namespace

bool isAddedParameter (const juce::String& id)
{
    const auto& table = parameterTable();
    // The added rows are the last kRowsAdded rows of the table, four at present.
    for (size_t i = table.size() - kRowsAdded; i < table.size(); ++i)
        if (id == table[i].id)
            return true;
    return false;
}

Layout createParameterLayout()
{
    Layout layout;
    const auto& table = parameterTable();
    // A fresh link for each layout, so separate instances never share a sync switch.
    auto syncLink = makeHolder();

    addRows (layout, table.data(), kRowsBeforeStepValues, syncLink);
    addStepRows (layout, { StepFamily::Pitch, StepFamily::Velocity, StepFamily::ModA, StepFamily::ModB });
    addRows (layout, table.data() + kRowsBeforeStepValues, kRowsBeforeStepSwitches, syncLink);
    addStepRows (layout, { StepFamily::Active });
    addRows (layout, table.data() + kRowsBeforeStepValues + kRowsBeforeStepSwitches, kRowsAfterStepSwitches + kRowsAdded,
             syncLink);
    return layout;
}

// ---------------------------------------------------------------------------------------------

const std::atomic<float>* plainValueOf (const juce::AudioProcessorParameter* parameter) noexcept
{
    // dynamic_cast gives null both for a null parameter and for one that is not one of the three
    // mirrored classes.
    if (auto* mirrored = dynamic_cast<const PlainValue*> (parameter))
        return &mirrored->plain;
    return nullptr;
}

ParameterHandles::ParameterHandles (juce::AudioProcessorValueTreeState& state)
{
    auto find = [&state] (const juce::String& id) {
        // The jassert only checks in debug builds, and a null handle would be dereferenced later
        // by read().
        auto* value = plainValueOf (state.getParameter (id));
        jassert (value != nullptr);
        return value;
    };

    for (const auto& row : parameterTable())
        rows.push_back (find (row.id));

    for (int step = 0; step < kNumSteps; ++step)
    {
        stepPitch[(size_t) step] = find (stepParameterId (StepFamily::Pitch, step));
        stepVel[(size_t) step] = find (stepParameterId (StepFamily::Velocity, step));
        stepModA[(size_t) step] = find (stepParameterId (StepFamily::ModA, step));
        stepModB[(size_t) step] = find (stepParameterId (StepFamily::ModB, step));
    }
}

void ParameterHandles::readSteps (std::array<StepValues, kNumSteps>& out) const noexcept
{
    // Relaxed loads: each value is read whole, but there is no ordering between parameters.
    constexpr auto relaxed = std::memory_order_relaxed;
    for (size_t step = 0; step < (size_t) kNumSteps; ++step)
    {
        out[step].pitch = stepPitch[step]->load (relaxed);
        out[step].velocity = stepVel[step]->load (relaxed);
        out[step].modA = stepModA[step]->load (relaxed);
        out[step].modB = stepModB[step]->load (relaxed);
    }
}

namespace
{
// Row numbers of the table, for the straight-line read below.
enum Row : size_t
{
// Built from the same macro expansion as the table, so row_vcoDecay is 0 and each row_x equals
// that row's position.
#define KV_ROW_NUMBER(id, ...) row_##id,
    KV_PARAMETERS (KV_ROW_NUMBER)
#undef KV_ROW_NUMBER
};

inline float readFloat (const std::atomic<float>* v) noexcept { return v->load (std::memory_order_relaxed); }
// Truncation is enough because the stored index is always a whole number.
inline int readChoice (const std::atomic<float>* v) noexcept { return (int) v->load (std::memory_order_relaxed); }
inline bool readSwitch (const std::atomic<float>* v) noexcept { return v->load (std::memory_order_relaxed) >= 0.5f; }

// read##type and defaultAs##type pick the helper by pasting the row's type token: Float, Choice or
// Switch.
template <typename Plain>
float defaultAsFloat (Plain&& plain, const ParameterRow& row) { return plain (row); }
template <typename Plain>
int defaultAsChoice (Plain&&, const ParameterRow& row) { return (int) row.defaultValue; }
template <typename Plain>
bool defaultAsSwitch (Plain&&, const ParameterRow& row) { return row.defaultValue >= 0.5f; }
} // namespace

BlockParameters defaultBlockParameters()
{
    // A fresh parameter holds its default exactly.
    const auto plainDefault = [] (const ParameterRow& row) { return row.defaultValue; };
    const auto& table = parameterTable();

    BlockParameters p {};
// Choices and switches take their default straight from the row, and floats through plainDefault.
#define KV_DEFAULT_FIELD(id, type, ...) p.id = defaultAs##type (plainDefault, table[row_##id]);
    KV_PARAMETERS (KV_DEFAULT_FIELD)
#undef KV_DEFAULT_FIELD

    for (auto& step : p.steps)
        step = { kStepFamilies[(int) StepFamily::Pitch].defaultValue, kStepFamilies[(int) StepFamily::Velocity].defaultValue,
                 kStepFamilies[(int) StepFamily::ModA].defaultValue, kStepFamilies[(int) StepFamily::ModB].defaultValue };
    return p;
}

bool sameSettings (const BlockParameters& a, const BlockParameters& b) noexcept
{
    // Floats are compared by their bits: a value set again is the same, -0 is not 0.
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    // The && stops comparing at the first field that differs. Identical NaN bit patterns count as
    // the same.
    bool equal = true;
#define KV_SAME_FIELD(id, ...) equal = equal && same (a.id, b.id);
    KV_PARAMETERS (KV_SAME_FIELD)
#undef KV_SAME_FIELD
    return equal;
}

void ParameterHandles::read (BlockParameters& p) const noexcept
{
// One relaxed load per field, through the helper that matches the row's type.
#define KV_READ_ROW(id, type, ...) p.id = read##type (rows[row_##id]);
    KV_PARAMETERS (KV_READ_ROW)
#undef KV_READ_ROW

    readSteps (p.steps);
}
} // namespace kv
