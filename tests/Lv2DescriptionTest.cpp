// The built LV2 bundle's description as a host reads it: every choice a host offers in its menu
// (a scale point) lies in its parameter's range and selects the choice its label names; the
// starting values it prints, sent back by a host to a fresh instance, leave the sound unmodified.

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "editor/PresetRow.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace
{
struct ScalePoint
{
    juce::String label;
    double value = 0.0;
};

struct Subject
{
    double minimum = 0.0, maximum = 1.0;
    bool hasDefault = false;
    double defaultValue = 0.0;
    std::vector<ScalePoint> points;
};

// The parameters of dsp.ttl ("plug:<id>" blocks) with their ranges and scale points, read line by
// line as the framework writes them.
std::map<juce::String, Subject> readDescription (const juce::File& ttl)
{
    std::map<juce::String, Subject> subjects;
    Subject* current = nullptr;
    juce::String label;
    for (auto line : juce::StringArray::fromLines (ttl.loadFileAsString()))
    {
        line = line.trim();
        if (line.startsWith ("plug:") && ! line.containsChar (' '))
            current = &subjects[line.fromFirstOccurrenceOf ("plug:", false, false)];
        else if (current == nullptr)
            continue;
        else if (line.startsWith ("lv2:minimum "))
            current->minimum = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        else if (line.startsWith ("lv2:maximum "))
            current->maximum = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        else if (line.startsWith ("lv2:default "))
        {
            current->hasDefault = true;
            current->defaultValue = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        }
        else if (line.startsWith ("rdfs:label "))
            label = line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        if (line.startsWith ("rdf:value "))
            current->points.push_back ({ label, line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue() });
    }
    return subjects;
}
} // namespace

TEST (Lv2Description, EveryScalePointLiesInItsRangeAndSelectsTheChoiceItNames)
{
    const auto ttl = juce::File (PULSKAR_LV2_BUNDLE).getChildFile ("dsp.ttl");
    ASSERT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();
    const auto subjects = readDescription (ttl);

    KVProcessor processor;
    int choiceParameters = 0;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);
        const auto found = subjects.find (parameter->getParameterID());
        ASSERT_NE (found, subjects.end()) << parameter->getParameterID();
        const auto& subject = found->second;

        const auto& range = parameter->getNormalisableRange();
        // The description writes the ranges' float ends in decimal.
        EXPECT_FLOAT_EQ ((float) subject.minimum, range.start) << parameter->getParameterID();
        EXPECT_FLOAT_EQ ((float) subject.maximum, range.end) << parameter->getParameterID();

        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        {
            ++choiceParameters;
            EXPECT_EQ ((int) subject.points.size(), parameter->getNumSteps()) << parameter->getParameterID();
        }

        for (const auto& point : subject.points)
        {
            SCOPED_TRACE (parameter->getParameterID() + " \"" + point.label + "\" at " + juce::String (point.value));
            EXPECT_GE (point.value, range.start);
            EXPECT_LE (point.value, range.end);
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 ((float) point.value), 1024), point.label);
        }
    }
    EXPECT_GE (choiceParameters, 13);

    // The clock multiplier's menu, as a host shows it: each label at the value that selects it.
    const auto& clock = subjects.at ("clockMult").points;
    ASSERT_EQ (clock.size(), 9u);
    EXPECT_EQ (clock[0].label, "1/5");
    EXPECT_DOUBLE_EQ (clock[0].value, 0.0);
    EXPECT_EQ (clock[4].label, "1x");
    EXPECT_DOUBLE_EQ (clock[4].value, 4.0);
    EXPECT_DOUBLE_EQ (clock[8].value, 8.0);
}

// A host tells a fresh instance the starting values of its parameters, as the description prints
// them (to six digits), and the framework's wrapper sets every one that differs from the value the
// parameter holds. The sound is the one it was: the instance is not modified, and the panel shows
// the preset's name without the mark. A value that does change the sound marks it, as an edit does.
TEST (Lv2Description, StartingValuesAHostSendsBackLeaveAFreshInstanceUnmodified)
{
    const auto ttl = juce::File (PULSKAR_LV2_BUNDLE).getChildFile ("dsp.ttl");
    ASSERT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();
    const auto subjects = readDescription (ttl);

    // As the LV2 wrapper takes a value from the host.
    const auto sendFromHost = [] (juce::RangedAudioParameter& parameter, double value)
    {
        const auto normalised = parameter.convertTo0to1 ((float) value);
        if (normalised == parameter.getValue())
            return false;
        parameter.setValueNotifyingHost (normalised);
        return true;
    };

    KVProcessor processor;
    ASSERT_FALSE (processor.presetLibrary.isModified());
    int differing = 0;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);
        const auto found = subjects.find (parameter->getParameterID());
        ASSERT_NE (found, subjects.end()) << parameter->getParameterID();
        ASSERT_TRUE (found->second.hasDefault) << parameter->getParameterID();
        if (sendFromHost (*parameter, found->second.defaultValue))
            ++differing;
    }
    // The printed values are not all the values held: the case this is about.
    EXPECT_GT (differing, 0);
    EXPECT_FALSE (processor.presetLibrary.isModified());
    const auto identity = processor.presetLibrary.identity();
    const auto shown = KVPresetRow::composeDisplayText (processor.presetLibrary.getPresetEntries(), identity.name, identity.source,
                                                        processor.presetLibrary.isModified(), identity.file);
    EXPECT_FALSE (shown.endsWith ("*")) << shown;

    // A value that changes the sound is an edit.
    auto* cutoff = dynamic_cast<juce::RangedAudioParameter*> (processor.treeState.getParameter ("cutoff"));
    ASSERT_NE (cutoff, nullptr);
    EXPECT_TRUE (sendFromHost (*cutoff, cutoff->convertFrom0to1 (cutoff->getValue()) * 0.9));
    EXPECT_TRUE (processor.presetLibrary.isModified());
}
