/*
 * Builds automation points and copies one into another, with constructor values going through
 * SetValue so that they are stored within 0..1.
 */
#include "model/AutomationPointData.h"

#include <cmath>

AutomationPointData::AutomationPointData (int type) : dataType (type) {}

AutomationPointData::AutomationPointData (int type, double x, double v, bool isNode)
    : dataType (type), node (isNode ? 1 : 0), position (x)
{
    SetValue (v);
}

AutomationPointData::~AutomationPointData() = default;

double AutomationPointData::SetValue (double v) noexcept
{
    // NaN is caught first because it compares false with both limits, so jlimit would hand it back
    // unchanged.
    value = std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v);
    return value;
}

void AutomationPointData::CopyFrom (const ServerObject* other)
{
    ChildListData::CopyFrom (other);

    if (auto* point = dynamic_cast<const AutomationPointData*> (other))
    {
        value = point->value;
        position = point->position;
        node = point->node;
    }
}
