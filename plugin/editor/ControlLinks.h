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

namespace kv
{
// What every kind of control's link shares: the parameter, where its changes come from, the
// gestures. A kind of control says how a value is shown on it.
class ParameterLink
{
public:
    // Made on the message thread (the panel's).
    explicit ParameterLink (juce::RangedAudioParameter& parameter);
    virtual ~ParameterLink();

    // Shows a change made on another thread since the last call (message thread).
    void follow();

protected:
    // Puts the parameter's plain value on the control (message thread). The control's own
    // callbacks that this causes are not taken for the player's gestures (see isShowing()).
    virtual void show (float plainValue) = 0;

    void showCurrentValue();
    bool isShowing() const noexcept { return showing; }

    void beginGesture() { parameter.beginChangeGesture(); }
    void endGesture() { parameter.endChangeGesture(); }
    void setValueAsPartOfGesture (float plainValue);
    void setValueAsCompleteGesture (float plainValue);

    juce::RangedAudioParameter& parameter;

private:
    // What the parameter calls, on whichever thread changed it. It is a whole object of its own,
    // registered last and removed first, so a host thread never calls into a link that is still
    // being built or already being taken apart (its kind of control not yet there, or gone).
    class Ear final : public juce::AudioProcessorParameter::Listener
    {
    public:
        explicit Ear (ParameterLink& l) : link (l) { link.parameter.addListener (this); }
        ~Ear() override { link.parameter.removeListener (this); }

    private:
        void parameterValueChanged (int, float newValue) override { link.heard (newValue); }
        void parameterGestureChanged (int, bool) override {}
        ParameterLink& link;
    };

    void heard (float newValue);
    void showValue (float plainValue);

    const juce::Thread::ThreadID panelThread;
    std::atomic<bool> changedElsewhere { false };
    bool showing = false;
    Ear ear { *this };

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

// A knob: its range, text and default come from the parameter.
class SliderLink final : public ParameterLink,
                         private juce::Slider::Listener
{
public:
    SliderLink (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderLink() override;

private:
    void show (float plainValue) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { endGesture(); }

    juce::Slider& slider;
};

// A choice box: item i of n is the normalised value i / (n - 1).
class ComboBoxLink final : public ParameterLink,
                           private juce::ComboBox::Listener
{
public:
    ComboBoxLink (juce::RangedAudioParameter& parameter, juce::ComboBox& box);
    ~ComboBoxLink() override;

private:
    void show (float plainValue) override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
};

// A switch: on at a value of one half or more.
class ButtonLink final : public ParameterLink,
                         private juce::Button::Listener
{
public:
    ButtonLink (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonLink() override;

private:
    void show (float plainValue) override;
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
};
} // namespace kv
