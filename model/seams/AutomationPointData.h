#pragma once

// Stand-in for the song model's automation point, replaced when the automation model lands.

#include "model/ServerObject.h"

class AutomationPointData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationPointData>;

    double GetPosition() const noexcept { return position; }
    double GetValue() const noexcept { return value; }
    void SetPosition (double beats) noexcept { position = beats; }
    double SetValue (double v) noexcept { value = juce::jlimit (0.0, 1.0, v); return value; }

private:
    double position = 0.0, value = 0.0;
};
