/*
 * Forwards a host's parameter calls to one managed parameter, looked up by index in the owner at
 * every call rather than held as a pointer. When the index has no parameter, reads answer 0 or an
 * empty string. Text conversion works on the normalised number alone and does not ask the
 * parameter.
 */
#include "plugins/InternalPluginParameter.h"

#include "plugins/InternalPlugin.h"

InternalPluginParameter::InternalPluginParameter (InternalPlugin& ownerToUse, int index)
    : owner (ownerToUse), managedIndex (index)
{
}

float InternalPluginParameter::getValue() const
{
    auto* p = owner.GetManagedParameter (managedIndex);
    return p != nullptr ? (float) p->GetNormalisedValue() : 0.0f;
}

void InternalPluginParameter::setValue (float newValue)
{
    owner.SetParameterFromHost (managedIndex, newValue);
}

float InternalPluginParameter::getDefaultValue() const
{
    auto* p = owner.GetManagedParameter (managedIndex);
    return p != nullptr ? (float) p->GetDefaultNormalised() : 0.0f;
}

juce::String InternalPluginParameter::getName (int maximumStringLength) const
{
    auto* p = owner.GetManagedParameter (managedIndex);
    return p != nullptr ? p->GetDisplayName().substring (0, maximumStringLength) : juce::String();
}

juce::String InternalPluginParameter::getLabel() const
{
    auto* p = owner.GetManagedParameter (managedIndex);
    return p != nullptr ? p->GetUnits() : juce::String();
}

juce::String InternalPluginParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return juce::String (normalisedValue, 2).substring (0, maximumStringLength);
}

float InternalPluginParameter::getValueForText (const juce::String& text) const
{
    // Text without a leading number reads as 0, and "1.7" is limited to 1.
    return juce::jlimit (0.0f, 1.0f, text.getFloatValue());
}

juce::String InternalPluginParameter::getParameterID() const
{
    // Index 3 gives "Parameter3", so reordering the managed parameters changes which one a host's
    // saved ID means.
    return "Parameter" + juce::String (managedIndex);
}
