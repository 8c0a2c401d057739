#pragma once

#include "plugins/ParameterValueObject.h"

#include <initializer_list>

class InternalPlugin;

/** Builds the parameters of the instruments (and of the stand-ins of the effects they embed):
    name, units, range, skew and value set without notifying anybody, since nobody listens
    yet. wholeNumbers quantises to integers (QIndex 4). */
ParameterValueObject::Ptr MakeInstrumentParameter (const juce::String& name, const juce::String& units, double minimum,
                                                   double maximum, double skew, double value, bool wholeNumbers = false);

/** A parameter that copies name, range, skew, units and quantisation (not the value) of
    another; its value is the range's nearest to 0. */
ParameterValueObject::Ptr MakeMirrorParameter (const ParameterValueObject& source, const juce::String& label);

/** The first parameter of the plug-in, in index order and leaving out the skipped indices,
    whose automator is on; null when none is. The "Mod Wheel" drives that automator's depth. */
ParameterValueObject* FindFirstAutomated (const InternalPlugin& plugin, std::initializer_list<int> skipped);

/** Sets an automated parameter's automator depth to x (0..1): through the depth's own
    automator when that is on, else as its normalised value. */
void SetAutomatorDepth (ParameterValueObject& automated, double x);
