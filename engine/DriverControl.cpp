/*
 * Answers each driver call with the same fixed code and has no other effect.
 */
#include "engine/DriverControl.h"

juce::uint32 OpenDriverControl()    { return DriverControl::noControlObject; }
juce::uint32 CloseDriverControl()   { return DriverControl::noControlObject; }
juce::uint32 LogDriverProperties()  { return DriverControl::noControlObject; }
