/*
 * Builds effect parameters complete with their settings, and flips two-state parameters through
 * their normalised value.
 */
#include "effects/EffectParameter.h"

ParameterValueObject::Ptr MakeEffectParameter (const juce::String& name, const juce::String& units, double minimum,
                                               double maximum, double value, double skew)
{
    ParameterValueObject::Ptr p (new ParameterValueObject (name));
    p->SetUnits (units);
    p->SetRange (minimum, maximum);
    p->SetSkew (skew);
    // Set after range and skew, so the value is never applied to a default range.
    p->SetValue (value, ParameterValueObject::notifyNobody);
    return p;
}

void SetSwitchParameter (ParameterValueObject& parameter, bool on)
{
    const double target = on ? 1.0 : 0.0;
    // A repeated request for the same state sends no notification.
    if (parameter.GetNormalisedValue() != target)
        parameter.SetNormalisedValueWithNotification (target, ParameterValueObject::notifyAll);
}
