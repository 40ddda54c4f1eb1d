#pragma once

// KVProcessor: the object the host creates for each instance of the instrument. It is an instance
// answering the host (KVInstanceProcessor: the rooms, wired together, behind the host's calls)
// with the panel, and it clears away what the panel's drags left in an earlier session.

#include "state/InstanceProcessor.h"

class KVProcessor : public KVInstanceProcessor
{
public:
    KVProcessor();
    ~KVProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVProcessor)
};
