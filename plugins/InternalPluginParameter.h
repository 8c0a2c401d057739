#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class InternalPlugin;

/** The host's view of one managed parameter of a built-in processor: reads and sets go to the
    ParameterValueObject with the processor's own rules (the normalised value without skew,
    the skew removed on a set, the automator's base while it is on). Any thread. */
class InternalPluginParameter : public juce::HostedAudioProcessorParameter
{
public:
    InternalPluginParameter (InternalPlugin& owner, int managedIndex);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::String getParameterID() const override;

private:
    InternalPlugin& owner;
    const int managedIndex;
};
