#pragma once

// Each of the panel's knobs, choice boxes and switches is tied to its parameter by a link: the
// control's gestures set the parameter (with the host told where a gesture starts and ends), and
// the control shows the parameter's value.
//
// A parameter can change on any thread: the panel, a preset or an undo change it on the message
// thread, and those changes show at once; host automation and MIDI controllers change it on the
// audio thread, and those only raise a flag there (no message posted, so no lock and no heap on
// that thread). The panel's tick calls follow() on every link and shows what changed since.

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>

namespace kv
{
class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    // Made on the message thread (the panel's); `show` receives the parameter's plain value there.
    ParameterLink (juce::RangedAudioParameter& parameter, std::function<void (float)> show);
    ~ParameterLink() override;

    // Shows a change made on another thread since the last call (message thread).
    void follow();
    void showCurrentValue();

    void beginGesture() { parameter.beginChangeGesture(); }
    void endGesture() { parameter.endChangeGesture(); }
    void setValueAsPartOfGesture (float plainValue);
    void setValueAsCompleteGesture (float plainValue);

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    std::function<void (float)> show;
    const juce::Thread::ThreadID panelThread;
    std::atomic<bool> changedElsewhere { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

// A knob: its range, text and default come from the parameter.
class SliderLink : private juce::Slider::Listener
{
public:
    SliderLink (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderLink() override;
    void follow() { link.follow(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    bool ignoreCallbacks = false;
    ParameterLink link;
};

// A choice box: item i of n is the normalised value i / (n - 1).
class ComboBoxLink : private juce::ComboBox::Listener
{
public:
    ComboBoxLink (juce::RangedAudioParameter& parameter, juce::ComboBox& box);
    ~ComboBoxLink() override;
    void follow() { link.follow(); }

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
    bool ignoreCallbacks = false;
    ParameterLink link;
};

// A switch: on at a value of one half or more.
class ButtonLink : private juce::Button::Listener
{
public:
    ButtonLink (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonLink() override;
    void follow() { link.follow(); }

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    bool ignoreCallbacks = false;
    ParameterLink link;
};
} // namespace kv
