#pragma once

#include "plugins/ParameterValueObject.h"

/** Builds the parameters of the instruments (and of the stand-ins of the effects they embed):
    name, units, range, skew and value set without notifying anybody, since nobody listens
    yet. wholeNumbers quantises to integers (QIndex 4). */
ParameterValueObject::Ptr MakeInstrumentParameter (const juce::String& name, const juce::String& units, double minimum,
                                                   double maximum, double skew, double value, bool wholeNumbers = false);

/** A parameter that copies name, range, skew, units and quantisation (not the value) of
    another; its value is the range's nearest to 0. */
ParameterValueObject::Ptr MakeMirrorParameter (const ParameterValueObject& source, const juce::String& label);
