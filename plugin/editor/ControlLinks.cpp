#include "ControlLinks.h"

namespace kv
{
ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> showValue)
    : parameter (p), show (std::move (showValue)), panelThread (juce::Thread::getCurrentThreadId())
{
    parameter.addListener (this);
}

ParameterLink::~ParameterLink() { parameter.removeListener (this); }

void ParameterLink::parameterValueChanged (int, float newValue)
{
    // The thread is told apart by its id alone: asking the framework whether this is the message
    // thread takes a lock (JUCE 7).
    if (juce::Thread::getCurrentThreadId() == panelThread)
        show (parameter.convertFrom0to1 (newValue));
    else
        changedElsewhere.store (true, std::memory_order_release);
}

void ParameterLink::follow()
{
    if (changedElsewhere.exchange (false, std::memory_order_acquire))
        showCurrentValue();
}

void ParameterLink::showCurrentValue() { show (parameter.convertFrom0to1 (parameter.getValue())); }

void ParameterLink::setValueAsPartOfGesture (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::setValueAsCompleteGesture (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);
    if (parameter.getValue() == normalised)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

//==============================================================================
SliderLink::SliderLink (juce::RangedAudioParameter& parameter, juce::Slider& s)
    : slider (s),
      link (parameter, [this] (float value) {
          const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
          slider.setValue (value, juce::sendNotificationSync);
      })
{
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The knob's travel is the parameter's own mapping (skew included), whatever range the knob
    // is later asked to cover.
    const auto range = parameter.getNormalisableRange();
    juce::NormalisableRange<double> knobRange {
        (double) range.start, (double) range.end,
        [r = range] (double start, double end, double normalised) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertFrom0to1 ((float) normalised);
        },
        [r = range] (double start, double end, double value) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.convertTo0to1 ((float) value);
        },
        [r = range] (double start, double end, double value) mutable
        {
            r.start = (float) start;
            r.end = (float) end;
            return (double) r.snapToLegalValue ((float) value);
        }
    };
    knobRange.interval = range.interval;
    knobRange.skew = range.skew;
    knobRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (knobRange);

    link.showCurrentValue();
    slider.valueChanged();
    slider.addListener (this);
}

SliderLink::~SliderLink() { slider.removeListener (this); }

void SliderLink::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        link.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ComboBoxLink::ComboBoxLink (juce::RangedAudioParameter& parameter, juce::ComboBox& b)
    : box (b),
      link (parameter, [this] (float value) {
          const auto index = juce::roundToInt (link.parameter.convertTo0to1 (value) * (float) (box.getNumItems() - 1));
          if (index == box.getSelectedItemIndex())
              return;
          const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
          box.setSelectedItemIndex (index, juce::sendNotificationSync);
      })
{
    link.showCurrentValue();
    box.addListener (this);
}

ComboBoxLink::~ComboBoxLink() { box.removeListener (this); }

void ComboBoxLink::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto numItems = box.getNumItems();
    const auto normalised = numItems > 1 ? (float) box.getSelectedItemIndex() / (float) (numItems - 1) : 0.0f;
    link.setValueAsCompleteGesture (link.parameter.convertFrom0to1 (normalised));
}

//==============================================================================
ButtonLink::ButtonLink (juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b),
      link (parameter, [this] (float value) {
          const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
          button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
      })
{
    link.showCurrentValue();
    button.addListener (this);
}

ButtonLink::~ButtonLink() { button.removeListener (this); }

void ButtonLink::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        link.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace kv
