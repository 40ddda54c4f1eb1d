/*
 * Ties each panel control to its parameter in both directions. A control's own callbacks turn the
 * player's moves into parameter values, converting plain values to the normalised 0–1 scale and
 * wrapping single moves in begin/end gestures. Parameter changes come back through heard(). On the
 * panel's thread a change is shown at once; from any other thread it only sets an atomic flag that
 * follow() later reads. While a value is being shown, the `showing` flag makes the control's
 * resulting callbacks skip writing back to the parameter.
 */
#include "ControlLinks.h"

namespace kv
{
// The id of the constructing thread becomes the panel thread, so a link must be built on the
// message thread.
ParameterLink::ParameterLink (juce::RangedAudioParameter& p)
    : parameter (p), panelThread (juce::Thread::getCurrentThreadId())
{
}

ParameterLink::~ParameterLink() = default;

void ParameterLink::heard (float newValue)
{
    // The thread is told apart by its id alone: asking the framework whether this is the message
    // thread takes a lock (JUCE 7).
    if (juce::Thread::getCurrentThreadId() == panelThread)
        showValue (parameter.convertFrom0to1 (newValue));
    else
        changedElsewhere.store (true, std::memory_order_release);
}

void ParameterLink::follow()
{
    // exchange clears the flag as it reads it, so any number of changes since the last tick become
    // one refresh that reads the parameter's current value.
    if (changedElsewhere.exchange (false, std::memory_order_acquire))
        showCurrentValue();
}

void ParameterLink::showCurrentValue() { showValue (parameter.convertFrom0to1 (parameter.getValue())); }

void ParameterLink::showValue (float plainValue)
{
    // While show() runs, isShowing() is true, so the control's listener callbacks skip writing
    // back. The flag is restored when this scope ends.
    const juce::ScopedValueSetter<bool> showingValue (showing, true);
    show (plainValue);
}

void ParameterLink::setValueAsPartOfGesture (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);
    // An unchanged value sends the host nothing.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::setValueAsCompleteGesture (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);
    // An unchanged value opens no gesture, so the host records no empty edit.
    if (parameter.getValue() == normalised)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

//==============================================================================
namespace
{
using Range = juce::NormalisableRange<float>;

// One of the parameter range's mappings, asked for whatever ends the knob is given. The range is
// the mapping's own copy, so a call copies nothing.
auto mappingWithEnds (const Range& range, float (Range::*mapping) (float) const noexcept)
{
    // The lambda is mutable because it overwrites the ends of its own captured range with whatever
    // ends the knob passes on each call.
    return [r = range, mapping] (double start, double end, double value) mutable
    {
        r.start = (float) start;
        r.end = (float) end;
        return (double) (r.*mapping) ((float) value);
    };
}
} // namespace

SliderLink::SliderLink (juce::RangedAudioParameter& p, juce::Slider& s) : ParameterLink (p), slider (s)
{
    slider.valueFromTextFunction = [&p] (const juce::String& text)
    { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value)
    { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The knob's travel is the parameter's own mapping (skew included), whatever range the knob
    // is later asked to cover.
    const auto& range = p.getNormalisableRange();
    juce::NormalisableRange<double> knobRange { (double) range.start, (double) range.end,
                                                mappingWithEnds (range, &Range::convertFrom0to1),
                                                mappingWithEnds (range, &Range::convertTo0to1),
                                                mappingWithEnds (range, &Range::snapToLegalValue) };
    // The custom mapping functions replace the built-in conversion, but the knob's own range still
    // carries the interval and skew fields.
    knobRange.interval = range.interval;
    knobRange.skew = range.skew;
    knobRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (knobRange);

    showCurrentValue();
    slider.valueChanged();
    // The listener is added only after the initial value is shown, so that first setValue never
    // reaches sliderValueChanged.
    slider.addListener (this);
}

SliderLink::~SliderLink() { slider.removeListener (this); }

void SliderLink::show (float plainValue) { slider.setValue (plainValue, juce::sendNotificationSync); }

void SliderLink::sliderValueChanged (juce::Slider*)
{
    if (! isShowing())
        setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ComboBoxLink::ComboBoxLink (juce::RangedAudioParameter& p, juce::ComboBox& b) : ParameterLink (p), box (b)
{
    showCurrentValue();
    box.addListener (this);
}

ComboBoxLink::~ComboBoxLink() { box.removeListener (this); }

void ComboBoxLink::show (float plainValue)
{
    // With 4 items and a normalised value of 0.7: 0.7 × 3 = 2.1, which rounds to index 2.
    const auto index = juce::roundToInt (parameter.convertTo0to1 (plainValue) * (float) (box.getNumItems() - 1));
    if (index != box.getSelectedItemIndex())
        box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxLink::comboBoxChanged (juce::ComboBox*)
{
    if (isShowing())
        return;
    const auto numItems = box.getNumItems();
    // Item 2 of 4 gives 2 / 3. With one item or none the value is 0, which avoids dividing by
    // zero.
    const auto normalised = numItems > 1 ? (float) box.getSelectedItemIndex() / (float) (numItems - 1) : 0.0f;
    setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}

//==============================================================================
ButtonLink::ButtonLink (juce::RangedAudioParameter& p, juce::Button& b) : ParameterLink (p), button (b)
{
    showCurrentValue();
    button.addListener (this);
}

ButtonLink::~ButtonLink() { button.removeListener (this); }

// A plain value of 0.5 or more turns the switch on; for example, 0.49 shows it as off.
void ButtonLink::show (float plainValue) { button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync); }

void ButtonLink::buttonClicked (juce::Button*)
{
    if (! isShowing())
        setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace kv
