/*
 * Builds parameters for the built-in instruments and works with the automators attached to them.
 * Both factories set range and skew before the value, then take the default from the normalised
 * result, and return a counted reference. The other two functions act on parameters that already
 * exist.
 */
#include "instruments/InstrumentParameters.h"

#include "plugins/InternalPlugin.h"
#include "effects/ParameterAutomator.h"

#include <algorithm>

ParameterValueObject::Ptr MakeInstrumentParameter (const juce::String& name, const juce::String& units, double minimum,
                                                   double maximum, double skew, double value, bool wholeNumbers)
{
    ParameterValueObject::Ptr p (new ParameterValueObject (name));
    if (wholeNumbers)
        p->ChangeUnits (4, {}, minimum, maximum);
    p->SetUnits (units);
    p->SetRange (minimum, maximum);
    p->SetSkew (skew);
    p->SetValue (value, ParameterValueObject::notifyNobody);
    p->SetDefaultNormalised (p->GetNormalisedValue());
    return p;
}

ParameterValueObject::Ptr MakeMirrorParameter (const ParameterValueObject& source, const juce::String& label)
{
    ParameterValueObject::Ptr p (new ParameterValueObject (source.GetName()));
    p->SetLabel (label);
    // A source with a negative index skips this call; its units and range are still copied below.
    if (source.GetQIndex() >= 0)
        p->ChangeUnits (source.GetQIndex(), {}, source.GetMinimum(), source.GetMaximum());
    p->SetUnits (source.GetUnits());
    p->SetSecondaryUnits (source.GetSecondaryUnits());
    p->SetRange (source.GetMinimumAsDouble(), source.GetMaximumAsDouble());
    p->SetSkew (source.GetSkew());
    // The mirror starts at 0 whatever the source's current value, and that start is also its
    // default.
    p->SetValue (0.0, ParameterValueObject::notifyNobody);
    p->SetDefaultNormalised (p->GetNormalisedValue());
    return p;
}

ParameterValueObject* FindFirstAutomated (const InternalPlugin& plugin, std::initializer_list<int> skipped)
{
    // Goes up from index 0, so among several automated parameters the lowest index not in skipped
    // wins.
    for (int i = 0; i < plugin.GetNumManagedParameters(); ++i)
        if (std::find (skipped.begin(), skipped.end(), i) == skipped.end())
            if (auto* p = plugin.GetManagedParameter (i); p->GetAutomatorState())
                return p;
    return nullptr;
}

void SetAutomatorDepth (ParameterValueObject& automated, double x)
{
    auto* automator = automated.GetAutomator();
    if (automator == nullptr)
        return;
    auto* depth = automator->GetDepthParameter();
    // When the depth is itself automated, x goes to that automator's value and not to the depth
    // directly.
    if (depth->GetAutomatorState())
        depth->SetAutomatorValue (x);
    else
        depth->SetNormalisedValueWithNotification (x, ParameterValueObject::notifyAll);
}
