#pragma once

#include "plugins/ParameterValueObject.h"

/** Quantisation modes of ParameterValueObject that the effects set. */
namespace Quantisation
{
constexpr int none = 0;
constexpr int noteLengths = 3;
constexpr int wholeNumbers = 4;
} // namespace Quantisation

/** A new parameter of a built-in effect with its name, units, range, value and skew, set
    before anyone listens to it. Constructors only (it allocates). */
ParameterValueObject::Ptr MakeEffectParameter (const juce::String& name, const juce::String& units, double minimum,
                                               double maximum, double value, double skew = 1.0);

/** Sets the normalised value of a parameter to 1 (on) or 0 (off) unless it already reads so;
    any thread (the notification is the parameter's own, which is audio-safe). */
void SetSwitchParameter (ParameterValueObject& parameter, bool on);
